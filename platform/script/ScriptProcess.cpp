#include "platform/script/ScriptProcess.h"

#include "platform/script/ScriptChannel.h"
#include "platform/script/ScriptHost.h"
#include "platform/shell/CloseOnExec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using scriptchannel::Reply;

// Starting is not up to the script: a loaded machine may take a while.
constexpr auto kStartTime = 20s;
// Twice the largest page a download accepts.
constexpr qsizetype kMaxReplyText = qsizetype(1) << 26;
constexpr int kBufferSize = 4 << 20;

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
    shell::MarkDescriptorsCloseOnExec();

    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, ends[1], 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigmask(&setup.attributes, &mask);
    sigfillset(&mask);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &mask);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string name = "kestrix-script-host";
    std::string flag = scripthost::Flag();
    std::string parent = std::to_string(::getpid());
    std::string limit = std::to_string(qMax<qint64>(1, timeLimit.count()));
    std::string memory = std::to_string(qMax<qint64>(0, memoryLimit));
    char* argv[] = {name.data(), flag.data(), parent.data(), limit.data(), memory.data(), nullptr};
    // The program itself, whatever became of its file since it started.
    const int failed = ::posix_spawn(&m_pid, "/proc/self/exe", &setup.actions, &setup.attributes, argv, environ);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        m_pid = 0;
        return false;
    }
    m_fd = ends[0];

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
    scriptchannel::Reader in(m_fd, deadline, kMaxReplyText);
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
        default:
            complete = false;
        }
    }
    if (complete)
        return result;

    const Result::Kind ended = Reap();
    result = Result();
    switch (in.Failure()) {
    case scriptchannel::Reader::Status::TimedOut:
        result.What = Result::Kind::TimedOut;
        break;
    case scriptchannel::Reader::Status::TooLarge:
        result.What = Result::Kind::OutOfMemory;
        break;
    default:
        result.What = ended;
    }
    return result;
}

void ScriptProcess::Stop()
{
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
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == scriptchannel::kExitOutOfMemory ? Result::Kind::OutOfMemory
                                                                                       : Result::Kind::Crashed;
}
