#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a script engine whose evaluation outlasts its time limit. One thread per watchdog,
// idle while nothing is armed.
class ScriptWatchdog
{
public:
    ScriptWatchdog();
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    void Arm(QJSEngine* engine, std::chrono::milliseconds limit);
    // Returns whether the engine was interrupted since Arm. After it returns, the engine is
    // never interrupted for this arming.
    bool Disarm();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QJSEngine* m_engine = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};
