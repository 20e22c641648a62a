#include "platform/firebird/FbFileCheck.h"

#include "platform/firebird/FbDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace fb {

namespace {

// "<pid of the asking process>:<path>" in the child's environment.
constexpr char kVariable[] = "KESTRIX_DB_CHECK";
// The child writes this byte on descriptor 3 when the file is sound, and nothing otherwise.
constexpr char kSound = 'S';
constexpr int kReportFd = 3;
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
    try {
        readEverything(QFile::decodeName(end + 1));
        const char sound = kSound;
        while (::write(kReportFd, &sound, 1) < 0 && errno == EINTR) { }
    } catch (...) { }
    ::_exit(0);
}

// Only async-signal-safe calls: the child of a threaded process.
void closeDescriptorsFrom(int first, long maxFd)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0)
        return;
#endif
    for (long fd = first; fd < maxFd; ++fd)
        ::close(static_cast<int>(fd));
}

// Owns a descriptor.
struct Descriptor
{
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// True when the child reported the file sound before the deadline; a child still running then is killed.
bool awaitReport(pid_t pid, int report, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool sound = false;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait {report, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<qint64>(left.count(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t n = ::read(report, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the pipe without a report: the child failed, crashed or could not start.
        sound = n == 1 && byte == kSound;
        break;
    }
    // A hung engine ignores SIGTERM; a child that has reported is on its way out anyway.
    if (!sound)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return sound;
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
    Descriptor devNull;
    devNull.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int ends[2];
    if (devNull.fd < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    Descriptor reportRead;
    reportRead.fd = ends[0];
    Descriptor reportWrite;
    reportWrite.fd = ends[1];
    sigset_t none;
    sigemptyset(&none);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(devNull.fd, STDIN_FILENO);
        ::dup2(devNull.fd, STDOUT_FILENO);
        if (reportWrite.fd == kReportFd)
            ::fcntl(kReportFd, F_SETFD, 0);
        else
            ::dup2(reportWrite.fd, kReportFd);
        // Above all the engine's lock on our working copy: the child must not hold it.
        closeDescriptorsFrom(kReportFd + 1, maxFd);
        ::execve(self, arguments, environment.data());
        ::_exit(0);
    }
    reportWrite.reset();
    if (pid < 0)
        return false;
    // A sound file is read at tens of megabytes a second: a large project must not run out of time.
    const qint64 extraMs = QFileInfo(path).size() / (1024 * 1024) * kExtraMsPerMebibyte;
    return awaitReport(pid, reportRead.fd, std::chrono::milliseconds(g_timeLimitMs.load() + extraMs));
}

void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimitMs = limit.count() > 0 ? limit.count() : DefaultDatabaseCheckTimeLimit.count();
}

} // namespace fb
