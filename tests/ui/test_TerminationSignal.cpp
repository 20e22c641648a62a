// The real program under a kill or a logout: it ends as its close box would, leaving no working copy; what
// a run killed outright leaves is taken away by the next start, and a file size limit is only an error.

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgram = testsupport::programDir() + QStringLiteral("/kestrix");

// Runs of the program in a home and a temporary folder of their own.
class ProgramHome
{
public:
    QTemporaryDir home;

    QString privateTemp() const { return home.filePath(u"tmp/kestrix-"_s + QString::number(::geteuid())); }
    QString lockFolder() const { return privateTemp() + u"/firebird"_s; }

    QStringList workFiles() const { return QDir(privateTemp()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // As many working copies as runs, each holding the project template, and the engine has made its locks:
    // every run attached.
    bool attached(int runs = 1) const
    {
        const QStringList files = workFiles();
        for (const QString& file : files) {
            if (QFileInfo(QDir(privateTemp()).filePath(file)).size() == 0)
                return false;
        }
        return files.size() == runs && !QDir(lockFolder()).isEmpty(QDir::Files | QDir::Hidden | QDir::System);
    }

    void start(QProcess& program, const std::function<void()>& inChild = {})
    {
        ASSERT_TRUE(QDir(home.path()).mkpath(u"tmp"_s));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"TMPDIR"_s, home.filePath(u"tmp"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (inChild)
            program.setChildProcessModifier(inChild);
        program.start(kProgram, {});
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    }

    // Waits until ready while the program runs; false when it never got there.
    static bool waitUntil(QProcess& program, const std::function<bool()>& ready)
    {
        const QDeadlineTimer deadline(30000);
        while (!ready() && !deadline.hasExpired()) {
            if (program.state() != QProcess::Running || program.waitForFinished(50))
                break;
        }
        return ready();
    }

    // Sends the signal; true when the program then ended.
    static bool signalProgram(QProcess& program, int signal)
    {
        // A program that has ended has the id 0, and a kill of 0 would reach the whole process group: the
        // test run itself.
        if (program.processId() > 0)
            ::kill(static_cast<pid_t>(program.processId()), signal);
        if (program.waitForFinished(20000))
            return true;
        program.kill();
        program.waitForFinished(5000);
        return false;
    }

    void expectEndedClean(QProcess& program, bool finished, int runsLeft = 0)
    {
        ASSERT_TRUE(finished) << "the program went on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(workFiles().size(), runsLeft) << workFiles().join(u' ').toStdString();
    }
};

class TerminationSignalTest : public ::testing::TestWithParam<int>, public ProgramHome
{
};

TEST_P(TerminationSignalTest, ClosesTheWindowAndRemovesTheWorkingCopy)
{
    ASSERT_TRUE(home.isValid());
    QProcess program;
    start(program);
    EXPECT_TRUE(waitUntil(program, [this] { return attached(); })) << "the program never got ready";
    expectEndedClean(program, signalProgram(program, GetParam()));
}

TEST_P(TerminationSignalTest, ClosesAnErrorBoxShownBeforeTheFirstAttach)
{
    ASSERT_TRUE(home.isValid());
    // A folder where the settings file should be: reading it fails, and its error box waits for a click
    // while the working copy is still empty and unattached.
    const QString title = u"ブログ目次作成ソフト Kestrix"_s;
    ASSERT_TRUE(QDir(home.path()).mkpath(u"config/Tarnwell/"_s + title + u'/' + title + u".ini"_s));
    QProcess program;
    start(program);
    QDeadlineTimer settle(QDeadlineTimer::Forever);
    EXPECT_TRUE(waitUntil(program, [this, &settle] {
        if (workFiles().isEmpty())
            return false;
        if (settle.isForever())
            settle.setRemainingTime(1000);
        return settle.hasExpired();
    })) << "the program never got ready";
    expectEndedClean(program, signalProgram(program, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

class ProgramRunsTest : public ::testing::Test, public ProgramHome
{
};

TEST_F(ProgramRunsTest, WhatAKilledRunLeftIsGoneAfterTheNextStart)
{
    ASSERT_TRUE(home.isValid());
    QProcess killed;
    start(killed);
    ASSERT_TRUE(waitUntil(killed, [this] { return attached(); })) << "the program never got ready";
    const QString deadCopy = workFiles().front();
    const QStringList deadEngineFiles
        = testsupport::engineFilesOf(lockFolder(), QDir(privateTemp()).filePath(deadCopy));
    ASSERT_TRUE(signalProgram(killed, SIGKILL));
    ASSERT_TRUE(QFileInfo::exists(QDir(privateTemp()).filePath(deadCopy)));
    // Named as the engine names them: the lock table is among them.
    ASSERT_EQ(deadEngineFiles.filter(u"fb_lock_"_s).size(), 1) << deadEngineFiles.join(u' ').toStdString();
    // Kept by a second name, the dead copy's inode cannot pass to the next working copy, whose engine files
    // would then have the same names.
    ASSERT_TRUE(QFile::link(QDir(privateTemp()).filePath(deadCopy), home.filePath(u"dead-copy"_s)));

    QProcess next;
    start(next);
    EXPECT_TRUE(waitUntil(next, [this, &deadCopy] { return attached() && workFiles().front() != deadCopy; }))
        << workFiles().join(u' ').toStdString();
    for (const QString& file : deadEngineFiles)
        EXPECT_FALSE(QFileInfo::exists(QDir(lockFolder()).filePath(file))) << file.toStdString();
    expectEndedClean(next, signalProgram(next, SIGTERM));
}

TEST_F(ProgramRunsTest, TwoRunningProgramsKeepTheirWorkingCopies)
{
    ASSERT_TRUE(home.isValid());
    QProcess first;
    start(first);
    ASSERT_TRUE(waitUntil(first, [this] { return attached(); })) << "the first program never got ready";
    const QString firstCopy = workFiles().front();

    // The second one's start-up is over once its own working copy holds the project template.
    QProcess second;
    start(second);
    EXPECT_TRUE(waitUntil(second, [this] { return attached(2); })) << workFiles().join(u' ').toStdString();
    EXPECT_TRUE(workFiles().contains(firstCopy));

    expectEndedClean(second, signalProgram(second, SIGTERM), 1);
    expectEndedClean(first, signalProgram(first, SIGTERM));
}

TEST_F(ProgramRunsTest, AFileSizeLimitMakesTheFirstCopyFailWithoutKillingTheProgram)
{
    ASSERT_TRUE(home.isValid());
    // The working copy's start as an empty file, its staged copy of the project template cut at the limit
    // and removed again: then the error box is up.
    ASSERT_TRUE(QDir().mkpath(privateTemp()));
    ASSERT_EQ(::chmod(QFile::encodeName(privateTemp()).constData(), 0700), 0);
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(events, 0);
    ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(privateTemp()).constData(), IN_DELETE), 0);
    bool removed = false;
    const auto stagedCopyRemoved = [events, &removed] {
        alignas(struct inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(events, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                removed = removed || (event->len > 0 && QByteArray(event->name).startsWith("work-"));
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        return removed;
    };

    QProcess program;
    start(program, [] {
        const struct rlimit limit = {100 * 1024, 100 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    const bool failed = waitUntil(program, stagedCopyRemoved);
    ::close(events);
    ASSERT_EQ(program.state(), QProcess::Running) << "killed by signal " << ::strsignal(program.exitCode());
    EXPECT_TRUE(failed) << "the copy never failed";
    expectEndedClean(program, signalProgram(program, SIGTERM));
}

} // namespace
