#include "platform/HelperChild.h"

#include "platform/firebird/FbFileCheck.h"
#include "platform/jet/MdbTableRead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace helper {

namespace {

// "<pid of the asking process>:<job>" in the child's environment.
constexpr char kVariable[] = "KESTRIX_HELPER";
constexpr int kReportFd = 3;
constexpr qsizetype kReportChunk = 64 * 1024;

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(chunk, n);
    }
}

// The child's side: runs before anything else of the program, which then never starts.
__attribute__((constructor(101))) void runAskedJob()
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr)
        return;
    char* end = nullptr;
    const long asker = std::strtol(value, &end, 10);
    const char job = end != value && *end == ':' ? end[1] : '\0';
    // Not asked by our parent: an inherited setting means nothing.
    ::unsetenv(kVariable);
    if (asker != static_cast<long>(::getppid()))
        return;
    const QByteArray request = readToEnd(STDIN_FILENO);
    Report report(kReportFd);
    switch (Job(job)) {
    case Job::DatabaseCheck:
        fb::RunDatabaseCheck(request, report);
        break;
    case Job::TableRead:
        jet::RunTableRead(request, report);
        break;
    }
    report.Flush(true);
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
    int release() { return std::exchange(fd, -1); }
};

bool makePipe(Descriptor& read, Descriptor& write)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read.fd = ends[0];
    write.fd = ends[1];
    return true;
}

} // namespace

Writer& Writer::Byte(quint8 value)
{
    m_data.append(static_cast<char>(value));
    return *this;
}

Writer& Writer::Int(qint32 value)
{
    m_data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::Double(double value)
{
    m_data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::Bytes(QByteArrayView bytes)
{
    Int(static_cast<qint32>(bytes.size()));
    m_data.append(bytes);
    return *this;
}

Report::Report(int fd)
    : m_fd(fd)
{ }

bool Report::Flush(bool now)
{
    if (!now && m_writer.Data().size() < kReportChunk)
        return true;
    const bool written = writeAll(m_fd, m_writer.Data().constData(), static_cast<size_t>(m_writer.Data().size()));
    m_writer.Clear();
    return written;
}

bool Reader::Byte(quint8& value)
{
    return ReadExact(reinterpret_cast<char*>(&value), sizeof value);
}

bool Reader::Int(qint32& value)
{
    return ReadExact(reinterpret_cast<char*>(&value), sizeof value);
}

bool Reader::Double(double& value)
{
    return ReadExact(reinterpret_cast<char*>(&value), sizeof value);
}

bool Reader::Bytes(QByteArray& bytes, qsizetype maxSize)
{
    qint32 size = 0;
    if (!Int(size) || size < 0 || size > maxSize)
        return false;
    bytes.resize(size);
    return ReadExact(bytes.data(), size);
}

bool BytesReader::ReadExact(char* data, qsizetype size)
{
    if (size > m_bytes.size())
        return false;
    std::memcpy(data, m_bytes.data(), static_cast<size_t>(size));
    m_bytes = m_bytes.sliced(size);
    return true;
}

std::unique_ptr<Child> Child::Start(Job job, const QByteArray& request, std::chrono::steady_clock::time_point deadline)
{
    // Everything the child needs is made before the fork: between fork and exec only async-signal-safe calls.
    QByteArray setting = QByteArray(kVariable) + '=' + QByteArray::number(::getpid()) + ':' + char(job);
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
    Descriptor requestRead;
    Descriptor requestWrite;
    Descriptor reportRead;
    Descriptor reportWrite;
    if (devNull.fd < 0 || !makePipe(requestRead, requestWrite) || !makePipe(reportRead, reportWrite))
        return nullptr;
    // Written whole while nobody reads: a request that does not fit the pipe must not block.
    ::fcntl(requestWrite.fd, F_SETFL, O_NONBLOCK);
    if (!writeAll(requestWrite.fd, request.constData(), static_cast<size_t>(request.size())))
        return nullptr;
    requestWrite.reset();
    sigset_t none;
    sigemptyset(&none);
    // A crash on a damaged file leaves no core file behind in the user's folder.
    const rlimit noCore {0, 0};

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(requestRead.fd, STDIN_FILENO);
        ::dup2(devNull.fd, STDOUT_FILENO);
        ::dup2(devNull.fd, STDERR_FILENO);
        if (reportWrite.fd == kReportFd)
            ::fcntl(kReportFd, F_SETFD, 0);
        else
            ::dup2(reportWrite.fd, kReportFd);
        // Above all the engine's lock on our working copy: the child must not hold it.
        closeDescriptorsFrom(kReportFd + 1, maxFd);
        ::execve(self, arguments, environment.data());
        ::_exit(0);
    }
    if (pid < 0)
        return nullptr;
    return std::unique_ptr<Child>(new Child(pid, reportRead.release(), deadline));
}

Child::Child(pid_t pid, int report, std::chrono::steady_clock::time_point deadline)
    : m_pid(pid)
    , m_report(report)
    , m_deadline(deadline)
{ }

Child::~Child()
{
    ::close(m_report);
    if (m_pid > 0) {
        // A hung engine ignores SIGTERM.
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    }
}

void Child::Finish()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = 0;
}

bool Child::ReadExact(char* data, qsizetype size)
{
    while (m_buffer.size() - m_at < size) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait {m_report, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<qint64>(left.count(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        m_buffer.remove(0, m_at);
        m_at = 0;
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kReportChunk);
        const ssize_t n = ::read(m_report, m_buffer.data() + had, kReportChunk);
        m_buffer.resize(had + std::max<ssize_t>(n, 0));
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the report: the child is done, failed, crashed or could not start.
        if (n <= 0)
            return false;
    }
    std::memcpy(data, m_buffer.constData() + m_at, static_cast<size_t>(size));
    m_at += size;
    return true;
}

} // namespace helper
