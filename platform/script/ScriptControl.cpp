/*
 * Keeps one child engine process and the code loaded into it since the last Reset. Each load, eval
 * or call goes through ensureProcess, which starts a child and replays m_code when none runs, then
 * through ask, which sends one request and waits until the time limit plus a kill margin. Failures
 * come back as ScriptProcess results and report turns them into a ScriptError, stores it and calls
 * the handler. The default limits are process-wide atomics that each control copies when it is
 * constructed.
 */
#include "platform/script/ScriptControl.h"

#include "platform/Exception.h"
#include "platform/script/ScriptChannel.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace std::chrono_literals;
using scriptchannel::Request;
using Kind = ScriptProcess::Result::Kind;

// Atomics, so the setters may run on any thread; 30 000 ms and 2^30 bytes.
std::atomic<std::chrono::milliseconds::rep> g_defaultTimeLimit {30'000};
std::atomic<qint64> g_defaultMemoryLimit {qint64(1) << 30};

// The child interrupts a call at the time limit itself; past this margin it is killed, since no
// interrupt reaches the inside of a built-in.
constexpr auto kKillMargin = 500ms;

QString startFailedText()
{
    return QStringLiteral("スクリプトエンジンを作成できませんでした。");
}

// A page reaches the script as the quoted literal of the page would give it: CR LF, then each lone CR,
// as LF. Scripts match "\n" against pages of every kind of line end.
QString lineEndsAsLiteral(const QString& text)
{
    // No CR: the text is returned unchanged, with no copy.
    qsizetype cr = text.indexOf(u'\r');
    if (cr < 0)
        return text;
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    // The output is never longer than the input, so it is allocated at the input's size and
    // truncated after.
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    qsizetype plain = 0;
    for (; cr >= 0; cr = text.indexOf(u'\r', plain)) {
        out = std::copy(in + plain, in + cr, out);
        *out++ = u'\n';
        // Skips the LF after a CR. Example: "a\r\nb\rc" copies "a", writes LF, resumes at 3;
        // copies "b", LF, resumes at 5; copies "c", giving "a\nb\nc", 5 units of 6.
        plain = cr + 1 < size && in[cr + 1] == u'\n' ? cr + 2 : cr + 1;
    }
    out = std::copy(in + plain, in + size, out);
    result.truncate(out - result.constData());
    return result;
}

// The Writer holds a view of text, so the QString must live until the message is sent.
scriptchannel::Writer oneText(Request request, const QString& text)
{
    scriptchannel::Writer message;
    message.Byte(quint8(request)).Text(text);
    return message;
}

} // namespace

// Later changes to the defaults do not reach a control already made.
ScriptControl::ScriptControl()
    : m_timeLimit(DefaultTimeLimit())
    , m_memoryLimit(DefaultMemoryLimit())
{ }

ScriptControl::~ScriptControl() = default;

bool ScriptControl::IsSupportedLanguage(const QString& language)
{
    for (const char* name : {"JScript", "JavaScript", "ECMAScript"}) {
        if (language.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void ScriptControl::SetLanguage(const QString& language)
{
    if (!IsSupportedLanguage(language))
        throw Exception(QStringLiteral("スクリプト言語「%1」には対応していません。").arg(language));
    m_language = language;
}

void ScriptControl::Reset()
{
    m_process.Stop();
    m_code.clear();
}

bool ScriptControl::ensureProcess()
{
    if (m_process.IsRunning())
        return true;
    if (!m_process.Start(m_timeLimit, m_memoryLimit)) {
        report({0, 0, startFailedText()});
        return false;
    }
    // What a load reported was reported when it was first made.
    for (qsizetype i = 0; i < m_code.size(); ++i) {
        // Replayed code that raised an error is not reported again; only code that took the child
        // down is dropped and reported, so the next start does not meet it.
        const ScriptProcess::Result result = ask(oneText(Request::AddCode, m_code.at(i)));
        if (!m_process.IsRunning()) {
            m_code.removeAt(i);
            report(result);
            return false;
        }
    }
    return true;
}

void ScriptControl::AddCode(const QString& code)
{
    if (m_language.isEmpty())
        throw Exception(QStringLiteral("スクリプト言語が設定されていません。"));
    // Only with no code to replay does a failed start raise; otherwise ensureProcess reports it as
    // an error event.
    if (!m_process.IsRunning() && m_code.isEmpty() && !m_process.Start(m_timeLimit, m_memoryLimit))
        throw Exception(startFailedText());
    if (!ensureProcess())
        return;
    const ScriptProcess::Result result = ask(oneText(Request::AddCode, code));
    // A load that took the child down is dropped: it never loaded, as if it did not parse.
    if (m_process.IsRunning())
        m_code.append(code);
    // Code that raised an error still stays in m_code while the child lives, and is replayed into
    // each fresh child.
    if (result.What != Kind::Value)
        report(result);
}

QString ScriptControl::Eval(const QString& expression)
{
    // As the engine without a language: no value and no error event.
    if (m_language.isEmpty())
        return QString();
    return run(oneText(Request::Eval, expression));
}

QString ScriptControl::Call(const QString& function, const QString& argument)
{
    if (m_language.isEmpty())
        return QString();
    // Only the argument is rewritten; the function name is sent as given.
    const QString value = lineEndsAsLiteral(argument);
    scriptchannel::Writer message;
    message.Byte(quint8(Request::Call)).Text(function).Text(value);
    return run(message);
}

QStringList ScriptControl::CallEach(const QStringList& functions, const QString& argument)
{
    QStringList values;
    if (m_language.isEmpty()) {
        // One empty value per function, as that many Calls would give.
        values.resize(functions.size());
        return values;
    }
    // An empty list returns at once, without starting a child.
    if (functions.isEmpty() || !ensureProcess())
        return values;
    const QString value = lineEndsAsLiteral(argument);
    scriptchannel::Writer message;
    message.Byte(quint8(Request::CallEach)).Text(value).Int(qint32(functions.size()));
    for (const QString& function : functions)
        message.Text(function);
    // Each call has the whole time limit, as when called one by one.
    ScriptProcess::Result result = ask(message);
    while (result.What == Kind::Value) {
        values.append(std::move(result.Text));
        if (values.size() == functions.size())
            return values;
        // Each further reply is one of the same request, read without sending anything.
        result = m_process.Receive(callDeadline());
    }
    // Reached only at the first non-value; the values before it are kept. Example: three functions
    // whose second throws gives one value and one error event.
    report(result);
    return values;
}

QString ScriptControl::run(const scriptchannel::Writer& request)
{
    if (!ensureProcess())
        return QString();
    ScriptProcess::Result result = ask(request);
    if (result.What == Kind::Value)
        return std::move(result.Text);
    report(result);
    return QString();
}

ScriptProcess::Result ScriptControl::ask(const scriptchannel::Writer& request)
{
    return m_process.Ask(request, callDeadline());
}

std::chrono::steady_clock::time_point ScriptControl::callDeadline() const
{
    // Example: a 30 s limit gives now plus 30.5 s before the child is taken as hung.
    return std::chrono::steady_clock::now() + m_timeLimit + kKillMargin;
}

void ScriptControl::report(const ScriptProcess::Result& failure)
{
    switch (failure.What) {
    case Kind::Value:
        return;
    case Kind::Error:
        // Only a script error carries its own place; the other kinds report line and column 0.
        report({failure.Line, failure.Column, failure.Text});
        return;
    case Kind::TimedOut:
        report({0, 0, QStringLiteral("スクリプトの実行が制限時間を超えたため中止しました。")});
        return;
    case Kind::OutOfMemory:
        report({0, 0, QStringLiteral("スクリプトが使用できるメモリの上限を超えたため中止しました。")});
        return;
    case Kind::Crashed:
        report({0, 0, QStringLiteral("スクリプトの実行中にスクリプトエンジンが異常終了しました。")});
        return;
    }
}

void ScriptControl::report(ScriptError error)
{
    // Stored before the handler runs, so the handler can read it through Error().
    m_error = std::move(error);
    if (m_onError)
        m_onError();
}

void ScriptControl::SetDefaultTimeLimit(std::chrono::milliseconds limit)
{
    g_defaultTimeLimit = limit.count();
}

std::chrono::milliseconds ScriptControl::DefaultTimeLimit()
{
    return std::chrono::milliseconds(g_defaultTimeLimit.load());
}

void ScriptControl::SetDefaultMemoryLimit(qint64 bytes)
{
    g_defaultMemoryLimit = bytes;
}

qint64 ScriptControl::DefaultMemoryLimit()
{
    return g_defaultMemoryLimit.load();
}
