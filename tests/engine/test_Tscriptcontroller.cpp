/*
 * Tests TScriptController end to end. QuoteString turns text into a JScript string literal, and
 * SetScript loads source under a language name. CallFunction and CallFunctionWithText run a named
 * function and return its result as text, while HasError and GetErrorMessage report failures as
 * "line,column:message". The watchdog fixture shortens ScriptControl's static default time limit
 * to 200 ms and restores the old value afterwards, so no other test inherits it.
 */
#include "engine/Tscriptcontroller.h"
#include "platform/Exception.h"
#include "platform/script/ScriptControl.h"
#include "tests/platform/ScriptTestApplication.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString Js(const char* code)
{
    return QString::fromUtf8(code);
}

TEST(TScriptControllerQuote, EscapesBackslashesLineEndsQuotesAndLineSeparators)
{
    const struct
    {
        QString text;
        QString quoted;
    } cases[] = {
        {QString(), QStringLiteral(R"("")")},
        {QStringLiteral("\r"), QStringLiteral(R"("\n")")},
        {QStringLiteral("\n"), QStringLiteral(R"("\n")")},
        {QStringLiteral("\r\n"), QStringLiteral(R"("\n")")},
        {QStringLiteral("\n\r"), QStringLiteral(R"("\n\n")")},
        {QStringLiteral("\r\r\n\n"), QStringLiteral(R"("\n\n\n")")},
        {QStringLiteral(R"(\n)"), QStringLiteral(R"("\\n")")},
        {QStringLiteral("\\\r\n"), QStringLiteral(R"("\\\n")")},
        {QStringLiteral(R"(a"b)"), QStringLiteral(R"("a\"b")")},
        {QStringLiteral(R"(\")"), QStringLiteral(R"("\\\"")")},
        {QStringLiteral("\t\x01\u3042'"), QStringLiteral("\"\t\x01\u3042'\"")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral(R"("a\u2028b\u2029c")")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TScriptController::QuoteString(c.text), c.quoted) << qPrintable(c.quoted);
}

class TScriptControllerTest : public ::testing::Test
{
protected:
    void Load(const char* code) { host.SetScript(QStringLiteral("JScript"), Js(code)); }
    // CallFunction receives the argument already written as a script literal; the default null
    // text quotes to "" so every call passes one string argument.
    QString Call(const char* name, const QString& text = QString())
    {
        return host.CallFunction(Js(name), TScriptController::QuoteString(text));
    }

    TScriptController host;
};

TEST_F(TScriptControllerTest, QuotedTextReachesTheScriptUnchanged)
{
    Load("function Echo(s) { return s; }");
    // Holds a literal backslash-n, a double quote, a tab, both line separators, two backslashes, a
    // single quote, a BMP character and a surrogate pair, all of which must survive quoting
    // unchanged.
    const QString text = QStringLiteral("a\\nb\"c\td\u2028e\u2029f\\\\g'h\u3042\U0001F600");
    EXPECT_EQ(Call("Echo", text), text);
    // CR and CRLF come back as LF, because QuoteString normalises line ends before the script sees
    // the text.
    EXPECT_EQ(Call("Echo", QStringLiteral("1\r\n2\r3\n")), QStringLiteral("1\n2\n3\n"));
    EXPECT_FALSE(host.HasError());
}

TEST_F(TScriptControllerTest, ResultsConvertToText)
{
    Load("function Nothing() {}\n"
         "function Null() { return null; }\n"
         "function Count() { return 42; }\n"
         "function Fraction() { return 3.25; }\n"
         "function Flag() { return true; }\n"
         "function Made() { return new Error('not thrown'); }\n");
    // undefined and null both give empty text without an error, and numbers and booleans give
    // their script text. An Error object that is returned rather than thrown converts through its
    // own toString and sets no error.
    EXPECT_EQ(Call("Nothing"), QString());
    EXPECT_EQ(Call("Null"), QString());
    EXPECT_EQ(Call("Count"), QStringLiteral("42"));
    EXPECT_EQ(Call("Fraction"), QStringLiteral("3.25"));
    EXPECT_EQ(Call("Flag"), QStringLiteral("true"));
    EXPECT_EQ(Call("Made"), QStringLiteral("Error: not thrown"));
    EXPECT_FALSE(host.HasError());
    EXPECT_EQ(host.GetErrorMessage(), QString());
}

TEST_F(TScriptControllerTest, RuntimeErrorGivesLineColumnAndDescription)
{
    Load("function GetDate(page) {\n"
         "    var x = 1;\n"
         "    return x.y.z;\n"
         "}\n"
         "function Throws() {\n"
         "    throw 'custom text';\n"
         "}\n"
         "function Deep() { return Deep() + 1; }\n");
    EXPECT_EQ(Call("GetDate"), QString());
    EXPECT_TRUE(host.HasError());
    // The line counts from 1 within the loaded source (x.y.z sits on its third line), and the
    // column shows as 0 for these runtime errors.
    EXPECT_TRUE(host.GetErrorMessage().startsWith(QStringLiteral("3,0:TypeError: ")))
        << qPrintable(host.GetErrorMessage());

    EXPECT_EQ(Call("Throws"), QString());
    // A thrown string is reported as it is, with no type prefix, and its message replaces the
    // previous one.
    EXPECT_EQ(host.GetErrorMessage(), QStringLiteral("6,0:custom text"));

    // Unbounded recursion is caught as a RangeError and reported like any other script error.
    EXPECT_EQ(Call("Deep"), QString());
    EXPECT_TRUE(host.GetErrorMessage().contains(QStringLiteral("RangeError"))) << qPrintable(host.GetErrorMessage());
}

TEST_F(TScriptControllerTest, ResultWhoseTextFormThrowsIsAnErrorNotItsText)
{
    Load("function Odd() {\n"
         "    return { toString: function () { throw new Error('no text'); } };\n"
         "}\n");
    EXPECT_EQ(Call("Odd"), QString());
    ASSERT_TRUE(host.HasError());
    // The failure is placed where toString threw, and the call yields empty text instead of a
    // partial result.
    EXPECT_EQ(host.GetErrorMessage(), QStringLiteral("2,0:Error: no text"));
}

TEST_F(TScriptControllerTest, UndefinedFunctionIsAnErrorAndTheNextCallStartsClear)
{
    Load("function Echo(s) { return s; }");
    EXPECT_EQ(Call("GetNothing"), QString());
    ASSERT_TRUE(host.HasError());
    const QRegularExpression text(QStringLiteral("^\\d+,\\d+:ReferenceError: GetNothing is not defined$"));
    EXPECT_TRUE(text.match(host.GetErrorMessage()).hasMatch()) << qPrintable(host.GetErrorMessage());

    // A successful call clears both the error flag and its message.
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(host.HasError());
    EXPECT_EQ(host.GetErrorMessage(), QString());
}

TEST_F(TScriptControllerTest, SyntaxErrorAtLoadIsWhatTheFirstCallReports)
{
    Load("function Echo(s) { return s; }\n"
         "\n"
         "function GetDate(page {\n");
    // SetScript records the syntax error itself, before any call; counted from 1, column 23 of the
    // third line is the { that stands where ) was expected.
    ASSERT_TRUE(host.HasError());
    const QString loadError = host.GetErrorMessage();
    EXPECT_EQ(loadError, QStringLiteral("3,23:SyntaxError: Expected token `)'"));

    // Either way of calling, the first call gives the load's error, not a missing function.
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QString());
    ASSERT_TRUE(host.HasError());
    EXPECT_EQ(host.GetErrorMessage(), loadError);
    // Reported once: later calls fail as the unloaded script makes them fail.
    EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Echo"), QStringLiteral("x")), QString());
    EXPECT_TRUE(host.GetErrorMessage().contains(QStringLiteral("ReferenceError: Echo is not defined")))
        << qPrintable(host.GetErrorMessage());

    // A second failing load sets up the same once-only report; the message points at the script's
    // second line, where the unnamed function breaks.
    Load("function Echo(s) { return s; }\nfunction (\n");
    EXPECT_EQ(host.CallFunctionWithText(QStringLiteral("Echo"), QStringLiteral("x")), QString());
    EXPECT_TRUE(host.GetErrorMessage().startsWith(QStringLiteral("2,"))) << qPrintable(host.GetErrorMessage());
    // A script that loads cleanly leaves nothing of the failed one behind.
    Load("function Echo(s) { return s; }");
    EXPECT_FALSE(host.HasError());
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(host.HasError());
}

TEST_F(TScriptControllerTest, OtherLanguagesAreRefusedAndJScriptNamesAccepted)
{
    EXPECT_THROW(host.SetScript(QStringLiteral("VBScript"), QStringLiteral("Function F\nEnd Function")), Exception);
    // The refused load leaves no script and no error, so calling F just yields empty text.
    EXPECT_EQ(Call("F"), QString());
    EXPECT_FALSE(host.HasError());
    // Language names compare without regard to case, and JavaScript and ECMAScript are accepted
    // besides JScript.
    for (const char* language : {"jscript", "JAVASCRIPT", "ECMAScript"}) {
        host.SetScript(Js(language), QStringLiteral("function F() { return 'ok'; }"));
        EXPECT_EQ(Call("F"), QStringLiteral("ok")) << language;
    }
}

TEST_F(TScriptControllerTest, SecondScriptReplacesTheFirst)
{
    Load("function A() { return 'a'; }");
    Load("function B() { return 'b'; }");
    EXPECT_EQ(Call("B"), QStringLiteral("b"));
    // Loading replaces the whole script, so A is gone and calling it sets the error.
    EXPECT_EQ(Call("A"), QString());
    EXPECT_TRUE(host.HasError());
}

class TScriptControllerWatchdogTest : public TScriptControllerTest
{
protected:
    // Runs before each watchdog test; the previous limit is saved so TearDown can restore it even
    // after a failed assertion.
    void SetUp() override
    {
        saved = ScriptControl::DefaultTimeLimit();
        ScriptControl::SetDefaultTimeLimit(200ms);
    }
    void TearDown() override { ScriptControl::SetDefaultTimeLimit(saved); }

    std::chrono::milliseconds saved {};
};

TEST_F(TScriptControllerWatchdogTest, EndlessCallIsStoppedAndTheHostStaysUsable)
{
    Load("function Loop(s) { for (;;) {} }\n"
         "function Echo(s) { return s; }\n");
    EXPECT_EQ(Call("Loop"), QString());
    ASSERT_TRUE(host.HasError());
    // A timeout carries position 0,0 and a fixed message instead of a script location.
    EXPECT_EQ(host.GetErrorMessage(), QStringLiteral("0,0:スクリプトの実行が制限時間を超えたため中止しました。"));

    // The stopped call leaves the engine usable, and the limit applies afresh on each later call.
    EXPECT_EQ(Call("Echo", QStringLiteral("after")), QStringLiteral("after"));
    EXPECT_FALSE(host.HasError());
    EXPECT_EQ(Call("Loop"), QString());
    EXPECT_TRUE(host.HasError());
}

TEST_F(TScriptControllerWatchdogTest, EndlessToStringOfTheResultIsStoppedToo)
{
    Load("function Sly(s) { return { toString: function () { for (;;) {} } }; }\n"
         "function Echo(s) { return s; }\n");
    // The limit also covers converting the result to text, since that runs script code inside
    // toString.
    EXPECT_EQ(Call("Sly"), QString());
    EXPECT_TRUE(host.HasError());
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(TScriptControllerWatchdogTest, EndlessLoadIsStoppedAndReportedThenDeclaredFunctionsRun)
{
    Load("function Echo(s) { return s; }\n"
         "while (true) {}\n");
    EXPECT_TRUE(host.HasError());
    // As with a syntax error, the load's timeout is what the first call reports; Echo was declared
    // before the loop ran, so the second call finds it.
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QString());
    EXPECT_EQ(host.GetErrorMessage(), QStringLiteral("0,0:スクリプトの実行が制限時間を超えたため中止しました。"));
    EXPECT_EQ(Call("Echo", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(host.HasError());
}

} // namespace
