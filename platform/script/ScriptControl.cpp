#include "platform/script/ScriptControl.h"

#include "platform/Exception.h"
#include "platform/script/ScriptChannel.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace std::chrono_literals;
using scriptchannel::Request;
using Kind = ScriptProcess::Result::Kind;

std::atomic<std::chrono::milliseconds::rep> g_defaultTimeLimit {30'000};
std::atomic<qint64> g_defaultMemoryLimit {qint64(1) << 30};

// The child interrupts a call at the time limit itself; past this margin it is killed, since no
// interrupt reaches the inside of a built-in.
constexpr auto kKillMargin = 500ms;

QString StartFailedText()
{
    return QStringLiteral("スクリプトエンジンを作成できませんでした。");
}

// A page reaches the script as the quoted literal of the page would give it: CR LF, then each lone CR,
// as LF. Scripts match "\n" against pages of every kind of line end.
QString LineEndsAsLiteral(const QString& text)
{
    qsizetype cr = text.indexOf(u'\r');
    if (cr < 0)
        return text;
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    qsizetype plain = 0;
    for (; cr >= 0; cr = text.indexOf(u'\r', plain)) {
        out = std::copy(in + plain, in + cr, out);
        *out++ = u'\n';
        plain = cr + 1 < size && in[cr + 1] == u'\n' ? cr + 2 : cr + 1;
    }
    out = std::copy(in + plain, in + size, out);
    result.truncate(out - result.constData());
    return result;
}

scriptchannel::Writer OneText(Request request, const QString& text)
{
    scriptchannel::Writer message;
    message.Byte(quint8(request)).Text(text);
    return message;
}

} // namespace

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

bool ScriptControl::EnsureProcess()
{
    if (m_process.IsRunning())
        return true;
    if (!m_process.Start(m_timeLimit, m_memoryLimit)) {
        Report({0, 0, StartFailedText()});
        return false;
    }
    // What a load reported was reported when it was first made.
    for (qsizetype i = 0; i < m_code.size(); ++i) {
        const ScriptProcess::Result result = Ask(OneText(Request::AddCode, m_code.at(i)));
        if (!m_process.IsRunning()) {
            m_code.removeAt(i);
            Report(result);
            return false;
        }
    }
    return true;
}

void ScriptControl::AddCode(const QString& code)
{
    if (m_language.isEmpty())
        throw Exception(QStringLiteral("スクリプト言語が設定されていません。"));
    if (!m_process.IsRunning() && m_code.isEmpty() && !m_process.Start(m_timeLimit, m_memoryLimit))
        throw Exception(StartFailedText());
    if (!EnsureProcess())
        return;
    const ScriptProcess::Result result = Ask(OneText(Request::AddCode, code));
    // A load that took the child down is dropped: it never loaded, as if it did not parse.
    if (m_process.IsRunning())
        m_code.append(code);
    if (result.What != Kind::Value)
        Report(result);
}

QString ScriptControl::Eval(const QString& expression)
{
    // As the engine without a language: no value and no error event.
    if (m_language.isEmpty())
        return QString();
    return Run(OneText(Request::Eval, expression));
}

QString ScriptControl::Call(const QString& function, const QString& argument)
{
    if (m_language.isEmpty())
        return QString();
    const QString value = LineEndsAsLiteral(argument);
    scriptchannel::Writer message;
    message.Byte(quint8(Request::Call)).Text(function).Text(value);
    return Run(message);
}

QStringList ScriptControl::CallEach(const QStringList& functions, const QString& argument)
{
    QStringList values;
    if (m_language.isEmpty()) {
        values.resize(functions.size());
        return values;
    }
    if (functions.isEmpty() || !EnsureProcess())
        return values;
    const QString value = LineEndsAsLiteral(argument);
    scriptchannel::Writer message;
    message.Byte(quint8(Request::CallEach)).Text(value).Int(qint32(functions.size()));
    for (const QString& function : functions)
        message.Text(function);
    // Each call has the whole time limit, as when called one by one.
    ScriptProcess::Result result = Ask(message);
    while (result.What == Kind::Value) {
        values.append(std::move(result.Text));
        if (values.size() == functions.size())
            return values;
        result = m_process.Receive(callDeadline());
    }
    Report(result);
    return values;
}

QString ScriptControl::Run(const scriptchannel::Writer& request)
{
    if (!EnsureProcess())
        return QString();
    ScriptProcess::Result result = Ask(request);
    if (result.What == Kind::Value)
        return std::move(result.Text);
    Report(result);
    return QString();
}

ScriptProcess::Result ScriptControl::Ask(const scriptchannel::Writer& request)
{
    return m_process.Ask(request, callDeadline());
}

std::chrono::steady_clock::time_point ScriptControl::callDeadline() const
{
    return std::chrono::steady_clock::now() + m_timeLimit + kKillMargin;
}

void ScriptControl::Report(const ScriptProcess::Result& failure)
{
    switch (failure.What) {
    case Kind::Value:
        return;
    case Kind::Error:
        Report({failure.Line, failure.Column, failure.Text});
        return;
    case Kind::TimedOut:
        Report({0, 0, QStringLiteral("スクリプトの実行が制限時間を超えたため中止しました。")});
        return;
    case Kind::OutOfMemory:
        Report({0, 0, QStringLiteral("スクリプトが使用できるメモリの上限を超えたため中止しました。")});
        return;
    case Kind::Crashed:
        Report({0, 0, QStringLiteral("スクリプトの実行中にスクリプトエンジンが異常終了しました。")});
        return;
    }
}

void ScriptControl::Report(ScriptError error)
{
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
