#include "platform/script/ScriptEngine.h"

#include "platform/script/JScriptPrelude.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString& scriptFileName()
{
    static const QString kName = QStringLiteral("script.js");
    return kName;
}

const QString& callFileName()
{
    static const QString kName = QStringLiteral("call.js");
    return kName;
}

// Where a call's argument waits on the global object while the call expression runs; no identifier
// can name it, so no script's own global collides with it.
const QString& argumentKey()
{
    static const QString kKey = QStringLiteral("\u0001argument");
    return kKey;
}

// The engine's stack frames read "function:line:column:file"; the error's place is the first frame
// outside the prelude, so a failure inside a wrapped built-in points at the script's own line.
void placeOf(const QStringList& stack, ScriptEngine::Outcome& outcome)
{
    static const QRegularExpression frame(QStringLiteral("^(.*?):(-?\\d+):(-?\\d+):(.*)$"));
    for (const QString& line : stack) {
        const QRegularExpressionMatch m = frame.match(line);
        if (!m.hasMatch() || m.captured(4).endsWith(jscriptprelude::FileName()))
            continue;
        outcome.Line = qMax(0, m.captured(2).toInt());
        outcome.Column = qMax(0, m.captured(3).toInt());
        return;
    }
}

} // namespace

ScriptEngine::ScriptEngine(std::chrono::milliseconds timeLimit)
    : m_engine(std::make_unique<QJSEngine>())
    , m_toText(std::make_unique<QJSValue>())
    , m_stash(std::make_unique<QJSValue>())
    , m_timeLimit(timeLimit)
{
    evaluate(jscriptprelude::Source(), jscriptprelude::FileName());
    // The engine's own conversion swallows what an object's toString throws and gives that error's
    // text as if it were the result.
    *m_toText = m_engine->evaluate(
        QStringLiteral("(function (v) { try { return [true, String(v)]; } catch (e) { return [false, e]; } })"));
    // Taken before any script runs, so no script can redefine what puts the argument in place.
    *m_stash = m_engine->evaluate(QStringLiteral("(function (define) { return function (g, k, v) {"
                                                 " define(g, k, { value: v, writable: true, configurable: true });"
                                                 " }; })(Object.defineProperty)"));
}

ScriptEngine::~ScriptEngine() = default;

ScriptEngine::Outcome ScriptEngine::AddCode(const QString& code)
{
    return evaluate(code, scriptFileName());
}

ScriptEngine::Outcome ScriptEngine::Eval(const QString& expression)
{
    return evaluate(expression, callFileName());
}

ScriptEngine::Outcome ScriptEngine::Call(const QString& function, const QString& argument)
{
    QJSValue global = m_engine->globalObject();
    m_stash->call({global, argumentKey(), argument});
    Outcome outcome = evaluate(function % u"(this[\"\\u0001argument\"])", callFileName());
    global.deleteProperty(argumentKey());
    return outcome;
}

ScriptEngine::Outcome ScriptEngine::evaluate(const QString& source, const QString& fileName)
{
    QStringList stack;
    m_watchdog.Arm(m_engine.get(), m_timeLimit);
    QJSValue result = m_engine->evaluate(source, fileName, 1, &stack);
    // Only a thrown value leaves a stack trace; an Error object returned as a value is no failure.
    bool thrown = !stack.isEmpty();
    // Still under the watchdog: an object's text comes from its own toString, which may loop too.
    if (!thrown && result.isObject()) {
        const QJSValue converted = m_toText->call({result});
        thrown = !converted.property(0).toBool();
        result = converted.property(1);
    }
    Outcome outcome;
    outcome.Text = thrown || (!result.isUndefined() && !result.isNull()) ? result.toString() : QString();
    placeOf(stack, outcome);
    if (thrown && outcome.Line == 0 && result.isError())
        outcome.Line = qMax(0, result.property(QStringLiteral("lineNumber")).toInt());
    const bool timedOut = m_watchdog.Disarm();
    m_engine->setInterrupted(false);

    if (timedOut)
        return {Outcome::Kind::TimedOut, QString(), 0, 0};
    if (thrown)
        outcome.What = Outcome::Kind::Error;
    else
        outcome.Line = outcome.Column = 0;
    return outcome;
}
