#include "platform/HelperChild.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

QString descriptorTarget(pid_t pid, const QString& fd)
{
    char target[4096];
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/fd/").arg(pid) + fd);
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(target, size));
}

// The soft limit on core files of a process: "0", "unlimited" or a number of bytes.
QByteArray coreLimitOf(pid_t pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size"))
            return line.simplified().split(' ').value(4);
    }
    return {};
}

struct Ended
{
    int status = -1;
    QByteArray output;
};

// This test program started by this process with arguments, its standard output caught.
Ended runSelf(const std::vector<std::string>& arguments)
{
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> words {"self"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Ended ended;
    char chunk[4096];
    for (ssize_t n; failed == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        ended.output.append(chunk, n);
    ::close(out[0]);
    if (failed == 0)
        ::waitpid(pid, &ended.status, 0);
    return ended;
}

// Every job starts the same way: without our descriptors, with no core file, standard output nowhere.
TEST(HelperChild, EveryJobHoldsOnlyWhatItIsGivenAndLeavesNoCoreFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("marker"));
    testsupport::writeFile(marker, "x");
    const int inherited = testsupport::openInheritable(marker);
    ASSERT_GE(inherited, 100);
    // Core files allowed here, so that the children's limit is their own.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
    rlimit allowed = saved;
    allowed.rlim_cur = saved.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &allowed), 0);

    struct Case
    {
        const char* name;
        helper::Job job;
        std::vector<QByteArray> arguments;
    };
    const Case cases[] = {
        {"database check", helper::Job::DatabaseCheck, {}},
        {"table read", helper::Job::TableRead, {}},
        {"script host", helper::Job::ScriptHost, {"60000", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held open, so that the job waits for its request.
        int channel[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t pid = helper::StartChild(c.job, c.arguments, {channel[1], report[1], false});
        ::close(channel[1]);
        ::close(report[1]);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 500 && coreLimitOf(pid) != "0"; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(coreLimitOf(pid), "0");
        const QStringList targets = testsupport::descriptorTargets(QString::number(pid));
        EXPECT_FALSE(targets.contains(QFileInfo(marker).canonicalFilePath())) << targets.join(u' ').toStdString();
        EXPECT_TRUE(descriptorTarget(pid, QStringLiteral("0")).startsWith(QStringLiteral("socket:")));
        EXPECT_EQ(descriptorTarget(pid, QStringLiteral("1")), QStringLiteral("/dev/null"));

        // The end of its channel ends each job; the report is read from until then, or writing it would
        // kill the job.
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(report[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::setrlimit(RLIMIT_CORE, &saved);
    ::close(inherited);
}

// A command line of ours that we did not give ends the program at once, with none of its tests run.
TEST(HelperChild, AChildsCommandLineThatIsNotOursRunsNothing)
{
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> lines[] = {
        {"--kestrix-child"},
        {"--kestrix-child", "database-check", "1"},
        {"--kestrix-child", "script-host", "1", "60000", "0"},
        {"--kestrix-child", "no-such-job", self},
        {"--kestrix-child", "database-check", self, "extra"},
        {"--kestrix-child", "script-host", self},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.back());
        const Ended ended = runSelf(line);
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 2) << ended.status;
        EXPECT_EQ(ended.output, QByteArray());
    }
}

} // namespace
