/*
 * Wraps one ScriptControl, made on the first SetScript and reset on each later one, whose error
 * callback fills m_error. An error raised while adding the code is parked in m_loadError.
 * StartCall runs at the start of every call: it clears the error and, on the first call after a
 * failed load, puts the parked error back and refuses the call. QuoteString builds the literal
 * that CallFunction expects.
 */
#include "engine/Tscriptcontroller.h"

#include "platform/script/ScriptControl.h"

TScriptController::TScriptController() = default;

TScriptController::~TScriptController() = default;

void TScriptController::SetScript(const QString& language, const QString& code)
{
    if (!m_control)
        m_control = std::make_unique<ScriptControl>();
    else
        m_control->Reset();
    // Set again after each reset; the handler copies the control's current error into m_error.
    m_control->SetErrorHandler([this] { OnScriptError(); });
    m_loadError.reset();
    m_control->SetLanguage(language);
    // Any error recorded while setting the language is cleared, so only an error from AddCode
    // becomes the load error.
    ClearError();
    m_control->AddCode(code);
    // Kept for the first call: otherwise it would report a missing function, not the cause.
    if (m_hasError)
        m_loadError = m_error;
}

QString TScriptController::CallFunction(const QString& name, const QString& argument)
{
    // With no script set yet, the call gives the empty text.
    if (!StartCall() || !m_control)
        return QString();
    // For example, name f and argument "a" in quotes evaluate f("a").
    return m_control->Eval(name % u'(' % argument % u')');
}

QString TScriptController::CallFunctionWithText(const QString& name, const QString& text)
{
    if (!StartCall() || !m_control)
        return QString();
    return m_control->Call(name, text);
}

QStringList TScriptController::CallFunctionsWithText(const QStringList& names, const QString& text)
{
    if (!StartCall() || !m_control)
        return QStringList();
    return m_control->CallEach(names, text);
}

QString TScriptController::GetErrorMessage() const
{
    if (!m_hasError)
        return QString();
    return QString::number(m_error.Line) % u',' % QString::number(m_error.Column) % u':' % m_error.Description;
}

void TScriptController::ClearError()
{
    m_error = Error();
    m_hasError = false;
}

bool TScriptController::StartCall()
{
    ClearError();
    if (!m_loadError)
        return true;
    // Moved out and then reset, so only one call reports the load error; the calls after it run
    // normally.
    m_error = std::move(*m_loadError);
    m_loadError.reset();
    m_hasError = true;
    return false;
}

QString TScriptController::QuoteString(const QString& text)
{
    // One pass; the same result as escaping backslashes first, then line ends, then quotes.
    QString quoted;
    // Room for roughly one escape per 16 characters, plus the two quotes.
    quoted.reserve(text.size() + text.size() / 16 + 2);
    quoted += u'"';
    const qsizetype size = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\\' && c != u'\r' && c != u'\n' && c != u'"' && c != 0x2028 && c != 0x2029)
            continue;
        // Copies the unchanged run since the last escape, then appends this character's escape.
        quoted += QStringView(text).mid(plain, i - plain);
        switch (c) {
        case u'\\':
            quoted += QLatin1String("\\\\");
            break;
        case u'"':
            quoted += QLatin1String("\\\"");
            break;
        // Raw, these two end a JavaScript string literal early.
        case 0x2028:
            quoted += QLatin1String("\\u2028");
            break;
        case 0x2029:
            quoted += QLatin1String("\\u2029");
            break;
        default:
            // A CR LF pair becomes a single \n, and a lone CR or LF also becomes \n.
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            quoted += QLatin1String("\\n");
        }
        // The next run starts after this character, or after the LF of a pair.
        plain = i + 1;
    }
    quoted += QStringView(text).mid(plain);
    quoted += u'"';
    return quoted;
}

void TScriptController::OnScriptError()
{
    const ScriptControl::ScriptError& error = m_control->Error();
    m_error = {error.Line, error.Column, error.Description};
    m_hasError = true;
}
