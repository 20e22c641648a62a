#pragma once

#include <QString>

#include <memory>

class ScriptControl;

// Runs one blog-type script: calls one of its functions on one text and keeps the last script error.
class TScriptController
{
public:
    TScriptController();
    ~TScriptController();
    TScriptController(const TScriptController&) = delete;
    TScriptController& operator=(const TScriptController&) = delete;

    // Raises Exception for a language the engine does not run; a script that fails to load is
    // only recorded, and the next call clears it.
    void SetScript(const QString& language, const QString& code);
    // The argument is already a literal of the script language (see QuoteString).
    QString CallFunction(const QString& name, const QString& argument);
    // The same call with the text passed to the script as a string value, so no literal of the whole
    // page is built and parsed for each call.
    QString CallFunctionWithText(const QString& name, const QString& text);
    // "line,column:description" while an error is recorded, else empty.
    QString GetErrorMessage() const;
    bool HasError() const { return m_hasError; }
    void ClearError();

    static QString QuoteString(const QString& text);

private:
    void OnScriptError();

    std::unique_ptr<ScriptControl> m_control;
    qint32 m_errorLine = 0;
    qint32 m_errorColumn = 0;
    QString m_errorDescription;
    bool m_hasError = false;
};
