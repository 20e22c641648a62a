#pragma once

#include "platform/script/ScriptWatchdog.h"

#include <QJSValue>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QJSEngine;

// The script engine behind the script host: one JScript engine with no host objects and no I/O.
// Errors are not raised: they are recorded in Error() and announced through the error handler
// before the failing call returns.
class ScriptControl
{
public:
    struct ScriptError
    {
        int Line = 0;
        int Column = 0;
        QString Description;
    };

    ScriptControl();
    ~ScriptControl();
    ScriptControl(const ScriptControl&) = delete;
    ScriptControl& operator=(const ScriptControl&) = delete;

    static bool IsSupportedLanguage(const QString& language);
    // Raises Exception for a language other than JScript and its other names.
    void SetLanguage(const QString& language);
    QString Language() const { return m_language; }
    // Drops the loaded code and everything it defined; the language stays.
    void Reset();
    void AddCode(const QString& code);
    // The value's text form; empty for undefined and null, and on an error.
    QString Eval(const QString& expression);

    const ScriptError& Error() const { return m_error; }
    void SetErrorHandler(std::function<void()> handler) { m_onError = std::move(handler); }

    // How long one load or call may run before it is interrupted; taken by each new control.
    // 30 s unless changed.
    static void SetDefaultTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds DefaultTimeLimit();

private:
    // The engine is made on first use after SetLanguage or Reset, with the prelude loaded.
    void EnsureEngine();
    // Evaluates under the watchdog and gives the value's text; empty, with the error reported, when
    // the code threw or ran out of time.
    QString Evaluate(const QString& source, const QString& fileName);
    void Report(ScriptError error);

    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_toText;
    ScriptWatchdog m_watchdog;
    QString m_language;
    ScriptError m_error;
    std::function<void()> m_onError;
    std::chrono::milliseconds m_timeLimit;
};
