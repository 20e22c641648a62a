#pragma once

#include "platform/script/ScriptOutcome.h"

#include <sys/types.h>

#include <chrono>

namespace scriptchannel {
class Writer;
}

// The script host's child process, seen from the program: started on demand, asked one request at a
// time, and killed on any failure so that nothing it did survives into the next start.
class ScriptProcess
{
public:
    using Result = ScriptOutcome;

    ScriptProcess() = default;
    ~ScriptProcess();
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    // Starts the child and waits until its engine is ready; false when it cannot be started. The child
    // dies with the thread that started it, so only a thread that outlives the host may start it.
    bool Start(std::chrono::milliseconds timeLimit, qint64 memoryLimit);
    bool IsRunning() const { return m_pid > 0; }
    pid_t ProcessId() const { return m_pid; }
    // One request and its reply. A reply that does not come by the deadline, a child that ends, or a
    // reply too large to take stops the child.
    Result Ask(const scriptchannel::Writer& request, std::chrono::steady_clock::time_point deadline);
    // The next reply of a request that has one per call, under the same rules.
    Result Receive(std::chrono::steady_clock::time_point deadline);
    void Stop();

private:
    // Stops the child and tells how it ended.
    Result::Kind Reap();

    pid_t m_pid = 0;
    int m_fd = -1;
};
