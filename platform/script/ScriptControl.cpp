#include "platform/script/ScriptControl.h"

#include "platform/Exception.h"
#include "platform/script/JScriptPrelude.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>

namespace {

std::atomic<std::chrono::milliseconds::rep> g_defaultTimeLimit {30'000};

const QString& ScriptFileName()
{
    static const QString name = QStringLiteral("script.js");
    return name;
}

const QString& CallFileName()
{
    static const QString name = QStringLiteral("call.js");
    return name;
}

// The engine's stack frames read "function:line:column:file"; the error's place is the first frame
// outside the prelude, so a failure inside a wrapped built-in points at the script's own line.
ScriptControl::ScriptError PlaceOf(const QStringList& stack)
{
    static const QRegularExpression frame(QStringLiteral("^(.*?):(-?\\d+):(-?\\d+):(.*)$"));
    ScriptControl::ScriptError place;
    for (const QString& line : stack) {
        const QRegularExpressionMatch m = frame.match(line);
        if (!m.hasMatch() || m.captured(4).endsWith(JScriptPrelude::FileName()))
            continue;
        place.Line = qMax(0, m.captured(2).toInt());
        place.Column = qMax(0, m.captured(3).toInt());
        break;
    }
    return place;
}

} // namespace

ScriptControl::ScriptControl()
    : m_timeLimit(DefaultTimeLimit())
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
    m_toText = QJSValue();
    m_engine.reset();
}

void ScriptControl::EnsureEngine()
{
    if (m_engine)
        return;
    if (m_language.isEmpty())
        throw Exception(QStringLiteral("スクリプト言語が設定されていません。"));
    // Without an application object the engine aborts the process instead of failing.
    if (QCoreApplication::instance() == nullptr)
        throw Exception(QStringLiteral("スクリプトエンジンを作成できませんでした。"));
    m_engine = std::make_unique<QJSEngine>();
    Evaluate(JScriptPrelude::Source(), JScriptPrelude::FileName());
    // The engine's own conversion swallows what an object's toString throws and gives that error's
    // text as if it were the result.
    m_toText = m_engine->evaluate(
        QStringLiteral("(function (v) { try { return [true, String(v)]; } catch (e) { return [false, e]; } })"));
}

void ScriptControl::AddCode(const QString& code)
{
    EnsureEngine();
    Evaluate(code, ScriptFileName());
}

QString ScriptControl::Eval(const QString& expression)
{
    // As the engine without a language: no value and no error event.
    if (m_language.isEmpty())
        return QString();
    EnsureEngine();
    return Evaluate(expression, CallFileName());
}

QString ScriptControl::Evaluate(const QString& source, const QString& fileName)
{
    QStringList stack;
    m_watchdog.Arm(m_engine.get(), m_timeLimit);
    QJSValue result = m_engine->evaluate(source, fileName, 1, &stack);
    // Only a thrown value leaves a stack trace; an Error object returned as a value is no failure.
    bool thrown = !stack.isEmpty();
    // Still under the watchdog: an object's text comes from its own toString, which may loop too.
    if (!thrown && result.isObject()) {
        const QJSValue converted = m_toText.call({result});
        thrown = !converted.property(0).toBool();
        result = converted.property(1);
    }
    const QString text = thrown || (!result.isUndefined() && !result.isNull()) ? result.toString() : QString();
    ScriptError error = PlaceOf(stack);
    if (thrown && error.Line == 0 && result.isError())
        error.Line = qMax(0, result.property(QStringLiteral("lineNumber")).toInt());
    const bool timedOut = m_watchdog.Disarm();
    m_engine->setInterrupted(false);

    if (timedOut) {
        Report({0, 0, QStringLiteral("スクリプトの実行が制限時間を超えたため中止しました。")});
        return QString();
    }
    if (!thrown)
        return text;
    error.Description = text;
    Report(std::move(error));
    return QString();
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
