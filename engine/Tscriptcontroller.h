#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ScriptControl;

// Runs one blog-type script: calls one of its functions on one text and keeps the last script error.
class TScriptController
{
public:
    TScriptController();
    ~TScriptController();
    TScriptController(const TScriptController&) = delete;
    TScriptController& operator=(const TScriptController&) = delete;

    // Raises Exception for a language the engine does not run. A script that fails to load records
    // its error, and the first call after it reports that error in place of its own.
    void SetScript(const QString& language, const QString& code);
    // The argument is already a literal of the script language (see QuoteString).
    QString CallFunction(const QString& name, const QString& argument);
    // The same call with the text passed to the script as a string value, so no literal of the whole
    // page is built and parsed for each call; the script sees what the quoted literal would give it.
    QString CallFunctionWithText(const QString& name, const QString& text);
    // Those calls of several functions in order, the text crossing once; stops at the first error. The
    // values of the calls that ran.
    QStringList CallFunctionsWithText(const QStringList& names, const QString& text);
    // "line,column:description" while an error is recorded, else empty.
    QString GetErrorMessage() const;
    bool HasError() const { return m_hasError; }
    void ClearError();

    static QString QuoteString(const QString& text);

private:
    struct Error
    {
        qint32 Line = 0;
        qint32 Column = 0;
        QString Description;
    };

    void OnScriptError();
    // Clears the error state; true, with the load's error recorded again, on the first call after a
    // script that failed to load.
    bool StartCall();

    std::unique_ptr<ScriptControl> m_control;
    Error m_error;
    bool m_hasError = false;
    std::optional<Error> m_loadError;
};
