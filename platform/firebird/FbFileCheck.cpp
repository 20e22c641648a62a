#include "platform/firebird/FbFileCheck.h"

#include "platform/firebird/FbDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char** environ;

namespace fb {

namespace {

// "<pid of the asking process>:<path>" in the child's environment.
constexpr char kVariable[] = "KESTRIX_DB_CHECK";
constexpr int kSound = 0;
constexpr int kUnsound = 1;
constexpr int kNotStarted = 127;
constexpr qint64 kExtraMsPerMebibyte = 100;

std::atomic<qint64> g_timeLimitMs {DefaultDatabaseCheckTimeLimit.count()};

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Every row of every table, and every single-column index walked in its order, so that whatever the program
// reads later has been read once here.
void readEverything(const QString& path)
{
    FbDatabase database;
    database.Attach(path, {});
    FbQuery query(database);
    QStringList statements;
    query.SetSql(QStringLiteral("select rdb$relation_name as name from rdb$relations"
                                " where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"));
    for (query.Open(); !query.Eof(); query.Next())
        statements.append(QStringLiteral("select * from ")
                          + quoted(query.FieldAsString(QStringLiteral("name")).trimmed()));
    query.SetSql(QStringLiteral("select i.rdb$relation_name as rel, s.rdb$field_name as field, i.rdb$index_type as kind"
                                " from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name"
                                " where coalesce(i.rdb$system_flag, 0) = 0 and i.rdb$segment_count = 1"));
    for (query.Open(); !query.Eof(); query.Next()) {
        const QString field = quoted(query.FieldAsString(QStringLiteral("field")).trimmed());
        statements.append(QStringLiteral("select ") + field + QStringLiteral(" from ")
                          + quoted(query.FieldAsString(QStringLiteral("rel")).trimmed()) + QStringLiteral(" order by ")
                          + field
                          + (query.FieldAsInteger(QStringLiteral("kind")) == 1 ? QStringLiteral(" desc") : QString()));
    }
    for (const QString& statement : std::as_const(statements)) {
        query.SetSql(statement);
        for (query.Open(); !query.Eof(); query.Next()) { }
    }
    query.Close();
    database.Rollback();
    database.Detach();
}

// The child's side: runs before anything else of the program, which then never starts.
__attribute__((constructor(101))) void runAskedCheck()
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr)
        return;
    char* end = nullptr;
    const long asker = std::strtol(value, &end, 10);
    if (end == value || *end != ':' || asker != static_cast<long>(::getppid())) {
        // Not asked by our parent: an inherited setting means nothing.
        ::unsetenv(kVariable);
        return;
    }
    int code = kUnsound;
    try {
        readEverything(QFile::decodeName(end + 1));
        code = kSound;
    } catch (...) { }
    ::_exit(code);
}

void closeDescriptorsFrom3(long maxFd)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    for (long fd = 3; fd < maxFd; ++fd)
        ::close(static_cast<int>(fd));
}

void sleepMs(long ms)
{
    timespec pause {0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// The child's exit code, or -1 when it was killed, crashed or went missing.
int waitWithDeadline(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            // A hung engine ignores SIGTERM.
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            return -1;
        }
        sleepMs(5);
    }
}

} // namespace

bool CheckDatabaseFile(const QString& path)
{
    // Everything the child needs is made before the fork: between fork and exec only async-signal-safe calls.
    QByteArray setting = QByteArray(kVariable) + '=' + QByteArray::number(::getpid()) + ':'
        + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray prefix = QByteArray(kVariable) + '=';
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.constData(), static_cast<size_t>(prefix.size())) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(setting.data());
    environment.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* arguments[] = {self, nullptr};
    const long maxFd = ::sysconf(_SC_OPEN_MAX);
    const pid_t parent = ::getpid();
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return false;
    sigset_t none;
    sigemptyset(&none);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kNotStarted);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        // Above all the engine's lock on our working copy: the child must not hold it.
        closeDescriptorsFrom3(maxFd);
        ::execve(self, arguments, environment.data());
        ::_exit(kNotStarted);
    }
    ::close(devNull);
    if (pid < 0)
        return false;
    // A sound file is read at tens of megabytes a second: a large project must not run out of time.
    const qint64 extraMs = QFileInfo(path).size() / (1024 * 1024) * kExtraMsPerMebibyte;
    return waitWithDeadline(pid, std::chrono::milliseconds(g_timeLimitMs.load() + extraMs)) == kSound;
}

void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimitMs = limit.count() > 0 ? limit.count() : DefaultDatabaseCheckTimeLimit.count();
}

} // namespace fb
