/*
 * Runs one thread that sleeps until Arm sets a deadline and interrupts the armed engine once it
 * passes, unless Disarm came first. All fields are shared under m_mutex, and Arm clears m_fired so
 * each arming fires at most once.
 */
#include "platform/script/ScriptWatchdog.h"

#include <QJSEngine>

ScriptWatchdog::ScriptWatchdog()
    : m_thread([this] { run(); })
{ }

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ScriptWatchdog::Arm(QJSEngine* engine, std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_engine = engine;
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_armed = true;
        m_fired = false;
    }
    m_wake.notify_all();
}

bool ScriptWatchdog::Disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_engine = nullptr;
    return m_fired;
}

void ScriptWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed || m_fired) {
            m_wake.wait(lock);
            continue;
        }
        // A new Arm wakes this wait early, and the loop then waits on the moved deadline; the
        // checks after a timeout skip a deadline that has since moved.
        if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && !m_fired
            && std::chrono::steady_clock::now() >= m_deadline) {
            // Under the lock, so a Disarm that has returned can never be followed by this.
            m_engine->setInterrupted(true);
            m_fired = true;
        }
    }
}
