/*
 * Runs the script host child on one end of a Unix socket pair and keeps the other end and its pid.
 * Start counts the child usable only after it sends Ready within kStartTime. Ask sends a request
 * and Receive reads one reply; any send failure or incomplete reply ends the child through Reap,
 * which kills and waits for it and turns its exit status into OutOfMemory or Crashed.
 */
#include "platform/script/ScriptProcess.h"

#include "platform/HelperChild.h"
#include "platform/script/ScriptChannel.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

using namespace std::chrono_literals;
using scriptchannel::Reply;

// Starting is not up to the script: a loaded machine may take a while.
constexpr auto kStartTime = 20s;
// 4 MiB, set on both ends.
constexpr int kBufferSize = 4 << 20;

} // namespace

ScriptProcess::~ScriptProcess()
{
    Stop();
}

bool ScriptProcess::Start(std::chrono::milliseconds timeLimit, qint64 memoryLimit)
{
    Stop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Room for a whole page in one send, so that neither side waits on the other in the middle of it.
    for (const int end : ends) {
        const int size = kBufferSize;
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }

    // Limits go as decimal arguments: the time at least 1 ms, the memory at least 0.
    const pid_t pid = helper::StartChild(
        helper::Job::ScriptHost,
        {QByteArray::number(qMax<qint64>(1, timeLimit.count())), QByteArray::number(qMax<qint64>(0, memoryLimit))},
        {.input = ends[1], .keepErrors = true});
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_fd = ends[0];

    // Size 0 for texts: only the Ready byte is read.
    scriptchannel::Reader in(m_fd, std::chrono::steady_clock::now() + kStartTime, 0);
    quint8 ready = 0;
    if (in.Byte(ready) && Reply(ready) == Reply::Ready)
        return true;
    Stop();
    return false;
}

ScriptProcess::Result ScriptProcess::Ask(const scriptchannel::Writer& request,
                                         std::chrono::steady_clock::time_point deadline)
{
    Result result;
    if (!IsRunning()) {
        result.What = Result::Kind::Crashed;
        return result;
    }
    // A failed send means the child is gone; its exit status decides the kind.
    if (!request.Send(m_fd)) {
        result.What = Reap();
        return result;
    }
    return Receive(deadline);
}

ScriptProcess::Result ScriptProcess::Receive(std::chrono::steady_clock::time_point deadline)
{
    Result result;
    if (!IsRunning()) {
        result.What = Result::Kind::Crashed;
        return result;
    }
    scriptchannel::Reader in(m_fd, deadline, scriptchannel::kMaxReplyText);
    quint8 kind = 0;
    bool complete = in.Byte(kind);
    if (complete) {
        switch (Reply(kind)) {
        case Reply::Value:
            complete = in.Text(result.Text);
            break;
        case Reply::Error:
            result.What = Result::Kind::Error;
            complete = in.Int(result.Line) && in.Int(result.Column) && in.Text(result.Text);
            break;
        case Reply::TimedOut:
            result.What = Result::Kind::TimedOut;
            break;
        // An unknown reply kind leaves the reader's status Ok, so the exit status decides the
        // result below.
        default:
            complete = false;
        }
    }
    if (complete)
        return result;

    // The child is ended whatever the cause, since the stream is no longer at a message boundary.
    const Result::Kind ended = Reap();
    // Drops any partial text, line or column read before the failure.
    result = Result();
    switch (in.Failure()) {
    case scriptchannel::Reader::Status::TimedOut:
        // Reported as a timeout, even though the child was killed for it.
        result.What = Result::Kind::TimedOut;
        break;
    case scriptchannel::Reader::Status::TooLarge:
        // A reply text over the limit is taken as the script's memory running out.
        result.What = Result::Kind::OutOfMemory;
        break;
    default:
        result.What = ended;
    }
    return result;
}

void ScriptProcess::Stop()
{
    // With no child running, nothing happens; the destructor relies on this.
    if (IsRunning())
        Reap();
}

ScriptProcess::Result::Kind ScriptProcess::Reap()
{
    ::close(m_fd);
    m_fd = -1;
    // A child that ends by itself has its exit code already; the kill cannot change it.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = 0;
    // Only the child's own out-of-memory exit code counts as OutOfMemory; the kill signal or any
    // other exit gives Crashed.
    return WIFEXITED(status) && WEXITSTATUS(status) == scriptchannel::kExitOutOfMemory ? Result::Kind::OutOfMemory
                                                                                       : Result::Kind::Crashed;
}
