/*
 * Starts this same program again as a helper and runs the helper side when started that way. On
 * the parent side, StartChild builds the command line and wires descriptors through posix_spawn,
 * and Child::Start adds a request pipe, filled before the spawn, and a report pipe read back
 * through Reader. On the child side, RunChildIfAsked spots the flag, runChild checks the parent
 * id, and runReporting hands standard input and descriptor 3 to the job through Report. Writer and
 * Reader share one layout: each value in host memory order, and byte strings after a qint32
 * length. Both ends agree on it because both run /proc/self/exe.
 */
#include "platform/HelperChild.h"

#include "platform/firebird/FbFileCheck.h"
#include "platform/jet/MdbTableRead.h"
#include "platform/script/ScriptHost.h"
#include "platform/shell/Fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

extern char** environ;

namespace helper {

namespace {

// A child's command line: its name, the flag, the job, the process id of its parent, the job's arguments.
constexpr char kChildFlag[] = "--kestrix-child";
// The child's report descriptor: StartChild dup2s the caller's report end onto this number and
// keeps it open past the closefrom.
constexpr int kReportFd = 3;
// Report writes once its buffer reaches this many bytes, and Child reads the pipe in steps of this
// size.
constexpr qsizetype kReportChunk = 64 * 1024;
// How a child ends that was started wrongly or by someone else.
constexpr int kExitBadStart = 2;

struct JobName
{
    Job job;
    std::string_view name;
};

// The one table behind both nameOf and jobNamed, so the name StartChild puts on the command line
// is the one runChild looks up.
constexpr JobName kJobNames[] = {
    {Job::DatabaseCheck, "database-check"},
    {Job::TableRead, "table-read"},
    {Job::ScriptHost, "script-host"},
};

std::string_view nameOf(Job job)
{
    for (const JobName& entry : kJobNames) {
        if (entry.job == job)
            return entry.name;
    }
    // Empty only for a Job value outside the table; jobNamed never matches an empty name, so such
    // a child ends with kExitBadStart.
    return {};
}

std::optional<Job> jobNamed(std::string_view name)
{
    for (const JobName& entry : kJobNames) {
        if (entry.name == name)
            return entry.job;
    }
    return std::nullopt;
}

bool writeAll(int fd, const char* data, size_t size)
{
    // Loops over partial writes and retries on EINTR. An error such as EAGAIN on a non-blocking
    // pipe, or a zero-byte write, gives false with part of the data possibly already written.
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
    // Reads until end of file; a read error also ends it, returning what arrived so far.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(chunk, n);
    }
}

// No error check: text without leading digits gives 0, and anything after the digits is ignored.
qint64 number(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

// A job that reads its whole request and answers with one report.
int runReporting(void (*run)(const QByteArray& request, Report& report))
{
    // Blocks until every write end of the request pipe is closed, so the job always starts with
    // the whole request.
    const QByteArray request = readToEnd(STDIN_FILENO);
    Report report(kReportFd);
    run(request, report);
    // Forces out whatever is still below kReportChunk. Its result is not used, and the exit code
    // is 0 either way.
    report.Flush(true);
    return 0;
}

int runChild(int argc, char** argv)
{
    if (argc < 4)
        return kExitBadStart;
    // Dies with the parent; the check catches a parent that died before this line, and a start by anyone else.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (number(argv[3]) != ::getppid())
        return kExitBadStart;
    // A crash on a damaged file or in a script leaves no core file behind in the user's folder.
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const std::optional<Job> job = jobNamed(argv[2]);
    char** arguments = argv + 4;
    const int count = argc - 4;
    if (!job)
        return kExitBadStart;
    // Each job fixes its argument count. The reporting jobs take none. The script host takes two
    // numbers, the first turned into milliseconds, and also gets argv[0].
    switch (*job) {
    case Job::DatabaseCheck:
        return count == 0 ? runReporting(fb::RunDatabaseCheck) : kExitBadStart;
    case Job::TableRead:
        return count == 0 ? runReporting(jet::RunTableRead) : kExitBadStart;
    case Job::ScriptHost:
        return count == 2
            ? scripthost::Run(argv[0], std::chrono::milliseconds(number(arguments[0])), number(arguments[1]))
            : kExitBadStart;
    }
    // Reached only for a Job value outside the enumerators.
    return kExitBadStart;
}

// Owns the posix_spawn action list and attributes, so both are destroyed on every return path of
// StartChild.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Both ends carry O_CLOEXEC, so no exec'd process inherits them. The exception is a spawn action
// that dup2s one to a new number, which clears the flag on that copy. On failure neither Fd is
// touched.
bool makePipe(shell::Fd& read, shell::Fd& write)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read.Reset(ends[0]);
    write.Reset(ends[1]);
    return true;
}

} // namespace

// _exit ends the child without atexit handlers or static destructors, so none of the program's
// exit-time cleanup runs there.
void RunChildIfAsked(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], kChildFlag) != 0)
        return;
    ::_exit(runChild(argc, argv));
}

pid_t StartChild(Job job, const std::vector<QByteArray>& arguments, const ChildDescriptors& descriptors)
{
    const std::string_view name = nameOf(job);
    // argv[0] is kestrix- plus the job name; the fourth word is our pid, which the child compares
    // with its getppid.
    std::vector<QByteArray> words {QByteArray("kestrix-") + QByteArrayView(name.data(), qsizetype(name.size())),
                                   kChildFlag, QByteArray(name.data(), qsizetype(name.size())),
                                   QByteArray::number(::getpid())};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // words must outlive argv, whose pointers point into their buffers; the non-const data() gives
    // the writable char* that posix_spawn's argv takes.
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    // Standard input is the given descriptor, otherwise /dev/null, so a job that reads its input
    // finds end of file at once.
    if (descriptors.input >= 0)
        ::posix_spawn_file_actions_adddup2(&setup.actions, descriptors.input, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!descriptors.keepErrors)
        ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (descriptors.report >= 0)
        ::posix_spawn_file_actions_adddup2(&setup.actions, descriptors.report, kReportFd);
    // Above all the engine's lock on our working copy: the child must not hold it.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, descriptors.report >= 0 ? kReportFd + 1 : kReportFd);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process had blocked or handled.
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigmask(&setup.attributes, &mask);
    sigfillset(&mask);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &mask);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // The program itself, whatever became of its file since it started.
    if (const int error
        = ::posix_spawn(&pid, "/proc/self/exe", &setup.actions, &setup.attributes, argv.data(), environ);
        error != 0) {
        // posix_spawn returns its error instead of setting errno; it is copied there for callers
        // that report it.
        errno = error;
        return -1;
    }
    return pid;
}

Writer& Writer::Byte(quint8 value)
{
    m_data.append(static_cast<char>(value));
    return *this;
}

Writer& Writer::Int(qint32 value)
{
    // Host byte order and native size; Reader::Int reads the same four bytes back.
    m_data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::Double(double value)
{
    m_data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

// Example: "abc" goes out as a four-byte length of 3, then the three bytes, seven bytes in all.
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
    // Below kReportChunk, an unforced flush writes nothing and reports success.
    if (!now && m_writer.Data().size() < kReportChunk)
        return true;
    const bool written = writeAll(m_fd, m_writer.Data().constData(), static_cast<size_t>(m_writer.Data().size()));
    // Cleared even when the write failed, so the buffer does not keep growing once the caller is
    // gone.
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
    // Checked before anything is allocated: a negative length or one above maxSize fails with only
    // the four length bytes consumed.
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
    // Consumed bytes are dropped from the view; a short read consumes nothing.
    m_bytes = m_bytes.sliced(size);
    return true;
}

std::unique_ptr<Child> Child::Start(Job job, const QByteArray& request, std::chrono::steady_clock::time_point deadline)
{
    shell::Fd requestRead;
    shell::Fd requestWrite;
    shell::Fd reportRead;
    shell::Fd reportWrite;
    if (!makePipe(requestRead, requestWrite) || !makePipe(reportRead, reportWrite))
        return nullptr;
    // Written whole while nobody reads: a request that does not fit the pipe must not block.
    ::fcntl(requestWrite.Get(), F_SETFL, O_NONBLOCK);
    // A request larger than the pipe holds makes the write fail with EAGAIN, and Start gives null
    // before anything is spawned.
    if (!writeAll(requestWrite.Get(), request.constData(), static_cast<size_t>(request.size())))
        return nullptr;
    // Done before the spawn: the child's readToEnd stops only at end of file, which needs this
    // write end closed.
    requestWrite.Reset();
    // The child gets the request read end as standard input, the report write end as descriptor 3,
    // and standard error sent to /dev/null.
    const pid_t pid = StartChild(job, {}, {requestRead.Get(), reportWrite.Get(), false});
    if (pid < 0)
        return nullptr;
    // The report read end passes to Child, which closes it in its destructor.
    return std::unique_ptr<Child>(new Child(pid, reportRead.Release(), deadline));
}

Child::Child(pid_t pid, int report, std::chrono::steady_clock::time_point deadline)
    : m_pid(pid)
    , m_report(report)
    , m_deadline(deadline)
{ }

Child::~Child()
{
    ::close(m_report);
    // Finish sets m_pid to 0, so a child already reaped is neither killed nor waited for again.
    if (m_pid > 0) {
        // A hung engine ignores SIGTERM.
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Waiting reaps the killed child so no zombie remains; EINTR retries.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    }
}

// Blocks until the child exits by itself, with no deadline, so it belongs after the report has
// been read to its end.
void Child::Finish()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = 0;
}

// Serves size bytes from m_buffer at m_at, reading more from the pipe while too few are at hand
// and the deadline has not passed.
bool Child::ReadExact(char* data, qsizetype size)
{
    while (m_buffer.size() - m_at < size) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait {m_report, POLLIN, 0};
        // Each poll waits until the deadline but at most 60 s; a timeout loops back to the
        // deadline check, which then ends the read.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<qint64>(left.count(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        // Consumed bytes are removed before growing, so the buffer holds only unread data plus one
        // chunk.
        m_buffer.remove(0, m_at);
        m_at = 0;
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kReportChunk);
        const ssize_t n = ::read(m_report, m_buffer.data() + had, kReportChunk);
        // A failed read leaves the buffer at its old size.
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
