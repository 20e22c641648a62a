#pragma once

#include "platform/script/ScriptOutcome.h"
#include "platform/script/ScriptWatchdog.h"

#include <chrono>
#include <memory>

class QJSEngine;
class QJSValue;

// One JScript engine with the prelude loaded, no host objects and no I/O; it runs inside the script
// host's child process. Every evaluation runs under a watchdog that interrupts it at the time limit.
// Needs an application object in the process.
class ScriptEngine
{
public:
    using Outcome = ScriptOutcome;

    explicit ScriptEngine(std::chrono::milliseconds timeLimit);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    Outcome AddCode(const QString& code);
    Outcome Eval(const QString& expression);
    // Calls the global function with the text as its one argument, a string value, not a literal.
    Outcome Call(const QString& function, const QString& argument);

private:
    Outcome evaluate(const QString& source, const QString& fileName);

    std::unique_ptr<QJSEngine> m_engine;
    // Values of m_engine: released before it.
    std::unique_ptr<QJSValue> m_toText;
    std::unique_ptr<QJSValue> m_stash;
    ScriptWatchdog m_watchdog;
    std::chrono::milliseconds m_timeLimit;
};
