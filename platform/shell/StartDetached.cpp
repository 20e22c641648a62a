#include "platform/shell/StartDetached.h"

#include "platform/shell/CloseOnExec.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace shell {

namespace {

// Between fork and exec only async-signal-safe calls: another thread may hold the allocator's lock.
void markDescriptorsCloseOnExecInChild() noexcept
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit limit {};
    const rlim_t last
        = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

[[noreturn]] void reportAndExit(int reportFd, int error) noexcept
{
    while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

// The grandchild: runs the program or reports why not through reportFd (close-on-exec, so a successful
// exec closes it without a word).
[[noreturn]] void runProgram(int reportFd, const char* folder, const char* path, char* const* argv) noexcept
{
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    markDescriptorsCloseOnExecInChild();
    if (::chdir(folder) != 0)
        reportAndExit(reportFd, errno);
    ::execv(path, argv);
    reportAndExit(reportFd, errno);
}

} // namespace

int StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    if (program.isEmpty())
        return ENOENT;
    // Everything the children need is made before the fork.
    std::vector<QByteArray> encoded;
    encoded.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    // The working folder changes before the exec, so a relative path must not be looked up from there.
    const QByteArray path = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    const QByteArray folder = QFile::encodeName(workingFolder.isEmpty() ? QStringLiteral(".") : workingFolder);

    MarkDescriptorsCloseOnExec();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (middle == 0) {
        // The middle child leaves at once, so the program is nobody's child of ours and needs no reaping.
        ::close(report[0]);
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0)
            reportAndExit(report[1], errno);
        if (program == 0)
            runProgram(report[1], folder.constData(), path.constData(), argv.data());
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error))
        return error;
    // No report and no clean exit of the middle child: it died before it could start the program.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
}

} // namespace shell
