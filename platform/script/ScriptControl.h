#pragma once

#include "platform/script/ScriptProcess.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>

// The script engine behind the script host: one JScript engine with no host objects and no I/O, in a
// child process of its own, so that no script can crash, freeze or exhaust the program. Errors are not
// raised: they are recorded in Error() and announced through the error handler before the failing
// call returns. A child that fails is killed; the next call starts a fresh one with the same code.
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
    // Raises Exception when no engine can be started.
    void AddCode(const QString& code);
    // The value's text form; empty for undefined and null, and on an error.
    QString Eval(const QString& expression);
    // As Eval of a call of the global function, with the text passed as a value: no literal to parse.
    // The script sees its line ends as a literal gives them: CR LF and a lone CR each as LF.
    QString Call(const QString& function, const QString& argument);
    // The same calls of several functions on one text, in order, with the text sent once; stops at the
    // first failure, which is reported as Call reports it. The values of the calls that ran.
    QStringList CallEach(const QStringList& functions, const QString& argument);

    const ScriptError& Error() const { return m_error; }
    void SetErrorHandler(std::function<void()> handler) { m_onError = std::move(handler); }
    // The child's process id, 0 while there is none.
    pid_t ProcessId() const { return m_process.ProcessId(); }

    // How long one load or call may run before it is stopped; taken by each new control. 30 s unless
    // changed.
    static void SetDefaultTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds DefaultTimeLimit();
    // Bytes the script may allocate beyond what the engine needs; taken by each new control. 1 GiB
    // unless changed.
    static void SetDefaultMemoryLimit(qint64 bytes);
    static qint64 DefaultMemoryLimit();

private:
    // Starts a child and loads the code again when there is none; false, with the error reported,
    // when that fails.
    bool ensureProcess();
    // Gives the value's text; empty, with the error reported, on any failure.
    QString run(const scriptchannel::Writer& request);
    ScriptProcess::Result ask(const scriptchannel::Writer& request);
    std::chrono::steady_clock::time_point callDeadline() const;
    void report(ScriptError error);
    void report(const ScriptProcess::Result& failure);

    ScriptProcess m_process;
    // What AddCode loaded since the last Reset, for a fresh child.
    QStringList m_code;
    QString m_language;
    ScriptError m_error;
    std::function<void()> m_onError;
    std::chrono::milliseconds m_timeLimit;
    qint64 m_memoryLimit;
};
