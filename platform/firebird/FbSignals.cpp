#include "platform/firebird/FbSignals.h"

#include <fcntl.h>
#include <ibase.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace fb {

namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe calls: it runs in signal handling.
void request()
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void onSignal(int)
{
    request();
}

int onShutdown(const int reason, const int, void*)
{
    if (reason != fb_shutrsn_signal)
        return 0;
    request();
    return 1;
}

void setUp()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    ISC_STATUS_ARRAY status {};
    if (fb_shutdown_callback(status, onShutdown, fb_shut_confirmation, nullptr) != 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // Until the first attach the signals are still ours; then the library takes them over and asks the
    // callback.
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int TerminationSignalPipe()
{
    static std::once_flag once;
    std::call_once(once, setUp);
    return g_pipe[0];
}

} // namespace fb
