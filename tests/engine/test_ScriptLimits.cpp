/*
 * Checks that scripts run through TEntryParser, TCategoryParser and TScriptController end in a
 * script error, not a dead process, when they overflow the stack, use too much memory or run past
 * the time limit. It also checks that the same object works again afterwards. Limits sets
 * ScriptControl's defaults for hosts made while it lives and puts back the previous ones when it
 * goes, so each test creates it before its parsers. ExpectEachEndsAsAScriptError gives each case a
 * new parser with a hostile GetTitle and a plain GetDate. TextArgumentTest compares
 * CallFunctionWithText with CallFunction on a QuoteString literal.
 */
#include "engine/TEntryParser.h"
#include "engine/Tcategoryparser.h"
#include "engine/Tscriptcontroller.h"
#include "platform/Exception.h"
#include "platform/script/ScriptControl.h"
#include "tests/platform/ScriptTestApplication.h"
#include "tests/support/TableTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Whole expected messages, prefix included, so that the tests compare with EXPECT_EQ.
const QString kTimeLimit = QStringLiteral("0,0:スクリプトの実行が制限時間を超えたため中止しました。");
const QString kMemory = QStringLiteral("0,0:スクリプトが使用できるメモリの上限を超えたため中止しました。");
const QString kAbnormalEnd = QStringLiteral("0,0:スクリプトの実行中にスクリプトエンジンが異常終了しました。");

struct HostileCase
{
    // Shown in each failure message to tell the cases apart.
    const char* name;
    // The body of GetTitle.
    const char* body;
    // The whole error text; empty where any script error will do.
    QString error;
};

// Sets the limits that each new host takes, for the life of one test.
class Limits
{
public:
    // Saves the current defaults first, so the destructor can restore them.
    Limits(std::chrono::milliseconds time, qint64 memory)
        : m_time(ScriptControl::DefaultTimeLimit())
        , m_memory(ScriptControl::DefaultMemoryLimit())
    {
        ScriptControl::SetDefaultTimeLimit(time);
        ScriptControl::SetDefaultMemoryLimit(memory);
    }
    ~Limits()
    {
        ScriptControl::SetDefaultTimeLimit(m_time);
        ScriptControl::SetDefaultMemoryLimit(m_memory);
    }
    // Not copyable, so the restore happens exactly once.
    Limits(const Limits&) = delete;
    Limits& operator=(const Limits&) = delete;

private:
    std::chrono::milliseconds m_time;
    qint64 m_memory;
};

// Each case ends as a script error, and the same parser then runs the next call in a fresh engine.
void ExpectEachEndsAsAScriptError(const std::vector<HostileCase>& cases)
{
    for (const HostileCase& c : cases) {
        TEntryParser parser;
        // GetDate is plain, so it shows whether the parser can still run a call after GetTitle
        // fails.
        parser.SetScript(QStringLiteral("JScript"),
                         QStringLiteral("function GetTitle(page) {\n") + QString::fromUtf8(c.body)
                             + QStringLiteral("\n}\nfunction GetDate(page) { return 'after ' + page; }\n"));
        // Any Exception counts; its message is compared only when the case gives one.
        try {
            parser.GetTitle(QStringLiteral("page"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& error) {
            if (!c.error.isEmpty()) {
                EXPECT_EQ(error.Message(), c.error) << c.name;
            }
        }
        // The failure must leave HasError set, and the next plain call must clear it again.
        EXPECT_TRUE(parser.HasError()) << c.name;
        EXPECT_EQ(parser.GetDate(QStringLiteral("x")), QStringLiteral("after x")) << c.name;
        EXPECT_FALSE(parser.HasError()) << c.name;
    }
}

TEST(ScriptLimits, ScriptsThatOverflowTheEnginesStackEndAsAnAbnormalEnd)
{
    // Each case overflows the engine's stack: a self-containing array turned into text, 15000
    // nested arrays, 100000 proxies, or a regular expression nested 100000 deep. They run under
    // the default limits.
    ExpectEachEndsAsAScriptError({
        {"self-containing array as the result", "var a = [1]; a.push(a); return a;", kAbnormalEnd},
        {"String of a self-containing array", "var a = [1]; a.push(a); return String(a);", kAbnormalEnd},
        {"join of a self-containing array", "var a = [1]; a.push(a); return a.join();", kAbnormalEnd},
        {"arrays nested 15000 deep", "var a = []; for (var i = 0; i < 15000; ++i) a = [a]; return String(a);",
         kAbnormalEnd},
        {"a chain of 100000 proxies", "var p = {}; for (var i = 0; i < 100000; ++i) p = new Proxy(p, {}); return p.x;",
         kAbnormalEnd},
        {"a regular expression nested 100000 deep",
         "return String(new RegExp('('.repeat(100000) + 'a' + ')'.repeat(100000)));", kAbnormalEnd},
    });
}

TEST(ScriptLimits, ScriptsThatExhaustMemoryEndAtTheCap)
{
    // 20 s leaves time to spare, so the 256 MiB cap (256 << 20 bytes) is what stops these cases,
    // not the clock. The typed array case accepts any error.
    const Limits limits(20s, qint64(256) << 20);
    ExpectEachEndsAsAScriptError({
        {"a huge filled array", "return new Array(2e8).fill(1.5).length;", kMemory},
        {"a larger one still", "return new Array(1e9).fill(1.5).length;", kMemory},
        {"padEnd to the longest string", "return 'x'.padEnd(Math.pow(2, 31) - 1).length;", kMemory},
        {"repeat to a gigabyte", "return 'x'.repeat(1 << 30).length;", kMemory},
        {"an allocation loop", "var a = []; for (;;) a.push({ x: a.length });", kMemory},
        {"a string-doubling loop", "var s = 'x'; for (;;) s += s;", kMemory},
        {"a four-gigabyte typed array", "return new Uint8Array(4e9).length;", QString()},
    });

    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetTitle(page) { return String(new Array(5e6).fill(1.5).length); }"));
    // Five million numbers, about 40 MB at eight bytes each, fit under the cap, which shows the
    // cap does not stop ordinary work.
    EXPECT_EQ(parser.GetTitle(QString()), QStringLiteral("5000000"));
}

TEST(ScriptLimits, BuiltInsThatCannotBeInterruptedEndAtTheDeadline)
{
    // 200 ms with 1 GiB of memory, so the clock and not the memory cap stops these; 2e7 numbers
    // need only about 160 MB.
    const Limits limits(200ms, qint64(1) << 30);
    ExpectEachEndsAsAScriptError({
        {"a long fill", "return new Array(2e7).fill(1.5).length;", kTimeLimit},
        {"an endless loop", "for (;;) {}", kTimeLimit},
    });
}

TEST(ScriptLimits, EachCallOfAParseHasTheWholeTimeLimitAndAStoppedOneEndsIt)
{
    const Limits limits(1000ms, qint64(1) << 30);
    TEntryParser parser;
    // Together longer than one limit and its margin; each well within it.
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }\n"
                                    "function GetDate(p) { busy(600); return 'd'; }\n"
                                    "function GetTitle(p) { busy(600); if (p == 'loop') for (;;) {} return 't'; }\n"
                                    "function GetNextUrl(p) { busy(600); return 'n'; }\n"));
    // The three calls take about 1800 ms together against a 1000 ms limit, so this passes only if
    // each call gets its own full limit.
    const TParsedEntry entry = parser.Parse(QStringLiteral("page"));
    EXPECT_EQ(entry.Date + entry.Title + entry.NextUrl, QStringLiteral("dtn"));
    // On "loop", GetTitle spins forever after its 600 ms; the whole Parse must end with the time
    // limit error.
    try {
        parser.Parse(QStringLiteral("loop"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), kTimeLimit);
    }
    // The next page runs in a fresh engine.
    EXPECT_EQ(parser.Parse(QStringLiteral("page")).NextUrl, QStringLiteral("n"));
}

TEST(ScriptLimits, PendingPromiseJobsNeverRun)
{
    // If the queued job ran its endless loop, it would hit this 500 ms limit.
    const Limits limits(500ms, ScriptControl::DefaultMemoryLimit());
    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetTitle(page) {\n"
                                    "    Promise.resolve().then(function () { ran = true; for (;;) {} });\n"
                                    "    return 'now';\n"
                                    "}\n"
                                    "function GetDate(page) { return typeof ran; }\n"));
    // The then callback is queued but never run: a later call still sees ran as undefined, and
    // GetTitle keeps returning at once.
    EXPECT_EQ(parser.GetTitle(QString()), QStringLiteral("now"));
    EXPECT_EQ(parser.GetDate(QString()), QStringLiteral("undefined"));
    EXPECT_EQ(parser.GetTitle(QString()), QStringLiteral("now"));
    EXPECT_FALSE(parser.HasError());
}

class TextArgumentTest : public ::testing::Test
{
protected:
    // Functions that return each kind of value: text, undefined, null, a number, a boolean, an
    // object, an array, a symbol, and an object whose toString throws.
    void SetUp() override
    {
        host.SetScript(QStringLiteral("JScript"),
                       QStringLiteral("function Echo(s) { return s; }\n"
                                      "function Codes(s) {\n"
                                      "    var c = [];\n"
                                      "    for (var i = 0; i < s.length; ++i) c.push(s.charCodeAt(i).toString(16));\n"
                                      "    return typeof s + ':' + c.join(' ');\n"
                                      "}\n"
                                      "function Nothing() {}\n"
                                      "function Null() { return null; }\n"
                                      "function Count() { return 42.5; }\n"
                                      "function Flag() { return false; }\n"
                                      "function Thing() { return { a: 1 }; }\n"
                                      "function List() { return [1, 'b', null]; }\n"
                                      "function Sym() { return Symbol('s'); }\n"
                                      "function Odd() {\n"
                                      "    return { toString: function () { throw new Error('no text'); } };\n"
                                      "}\n"));
    }

    TScriptController host;
};

TEST_F(TextArgumentTest, TheScriptSeesThePageWithItsLineEndsAsLfAndEverythingElseAsItIs)
{
    // A trace of the line ends: CR LF gives one a, a lone CR gives a, and LF CR gives a a. Lone
    // surrogates, U+2028, U+2029, the quote, the backslash and the BOM pass through unchanged.
    const char16_t units[] = {u'a',   0x2028, u'"',  0x2029, u'\\', u'\r', u'\n', 0xD800, u'x',
                              0xDC00, 0xFEFF, u'\t', u'\r',  u'b',  u'\n', u'\r', 0xD83D, 0xDE00};
    const QString page(reinterpret_cast<const QChar*>(units), std::size(units));
    EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Codes"), page),
              QStringLiteral("string:61 2028 22 2029 5c a d800 78 dc00 feff 9 a 62 a a d83d de00"));
    // Empty text still reaches the script as a string, of length 0.
    EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Codes"), QString()), QStringLiteral("string:"));
    EXPECT_FALSE(host.HasError());

    // What the value gives is what the quoted literal gives.
    for (const QString& text : {page, QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\n\r"),
                                QStringLiteral("\r\r\n\n"), QStringLiteral("x\r\n\r\ny\r"), QStringLiteral("plain")}) {
        // Both ways of passing text must give the same result for each mix of line ends.
        EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Echo"), text),
                  host.CallFunction(QStringLiteral("Echo"), TScriptController::QuoteString(text)))
            << qPrintable(TScriptController::QuoteString(text));
    }
}

TEST_F(TextArgumentTest, ResultsOfEveryKindComeBackAsFromALiteralArgument)
{
    const struct
    {
        const char* function;
        QString text;
        QString error;
    } cases[] = {
        {"Echo", QStringLiteral("page"), QString()},
        {"Nothing", QString(), QString()},
        {"Null", QString(), QString()},
        {"Count", QStringLiteral("42.5"), QString()},
        {"Flag", QStringLiteral("false"), QString()},
        {"Thing", QStringLiteral("[object Object]"), QString()},
        {"List", QStringLiteral("1,b,"), QString()},
        {"Sym", QStringLiteral("Symbol(s)"), QString()},
        {"Odd", QString(), QStringLiteral("15,0:Error: no text")},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.function);
        // Both paths must give the same text and the same error; undefined and null give empty
        // text, and [1, 'b', null] gives "1,b,".
        EXPECT_EQ(host.CallFunctionWithText(name, QStringLiteral("page")), c.text) << c.function;
        EXPECT_EQ(host.GetErrorMessage(), c.error) << c.function;
        EXPECT_EQ(host.CallFunction(name, TScriptController::QuoteString(QStringLiteral("page"))), c.text)
            << c.function;
        EXPECT_EQ(host.GetErrorMessage(), c.error) << c.function;
    }
    // An unknown function gives empty text and a ReferenceError message instead of an exception.
    EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Missing"), QString()), QString());
    EXPECT_EQ(host.GetErrorMessage(), QStringLiteral("1,0:ReferenceError: Missing is not defined"));
}

TEST(ScriptLimits, CategoryParserReportsAnAbnormalEndAndGoesOn)
{
    TCategoryParser parser;
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetEntryUrl(p) { var a = [1]; a.push(a); return a.join(); }\n"
                                    "function GetNextCategoryUrl(p) { return 'next:' + p; }\n"));
    // A stack overflow in GetEntryUrl gives an empty list with kAbnormalEnd as the message, and
    // the next call works with no error left.
    EXPECT_TRUE(parser.GetEntryUrls(QStringLiteral("p")).isEmpty());
    EXPECT_EQ(parser.GetErrorMessage(), kAbnormalEnd);
    EXPECT_EQ(parser.GetNextCategoryUrl(QStringLiteral("p")), QStringLiteral("next:p"));
    EXPECT_FALSE(parser.HasError());
}

} // namespace
