#include "platform/firebird/FbSignals.h"

#include <fcntl.h>
#include <ibase.h>
#include <unistd.h>

#include <mutex>

namespace fb {

namespace {

int g_pipe[2] = {-1, -1};

// Runs in the library's signal handling: only async-signal-safe calls.
int onShutdown(const int reason, const int, void*)
{
    if (reason != fb_shutrsn_signal)
        return 0;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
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
    }
}

} // namespace

int TerminationSignalPipe()
{
    static std::once_flag once;
    std::call_once(once, setUp);
    return g_pipe[0];
}

} // namespace fb
