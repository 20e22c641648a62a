/*
 * Tests ScriptControl, which runs JScript code and counts errors through the handler the fixture
 * installs. Each fixture test sets that handler and the language before it runs expressions
 * through Eval. The RegExp cases check that the static RegExp properties and the replace templates
 * keep what a match or a failed match leaves. Other cases cover getYear, loaded code, Reset and
 * error line numbers. Only JScript's names, in any case, are accepted as languages.
 */
#include "platform/Exception.h"
#include "platform/script/ScriptControl.h"
#include "tests/platform/ScriptTestApplication.h"

#include <gtest/gtest.h>

namespace {

struct EvalCase
{
    const char* name;
    const char* expression;
    const char* expected;
};

class ScriptControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every script error runs this handler, so errors counts them for the test to check.
        control.SetErrorHandler([this] { ++errors; });
        control.SetLanguage(QStringLiteral("JScript"));
    }

    QString Eval(const char* expression) { return control.Eval(QString::fromUtf8(expression)); }

    ScriptControl control;
    int errors = 0;
};

TEST_F(ScriptControlTest, JScriptBuiltInsBehaveAsJScript)
{
    const EvalCase cases[] = {
        {"exec sets the statics",
         "/a(b)(c)?/.exec('xxabyy'); [RegExp.$1, RegExp.$2, RegExp.lastMatch, RegExp.index, "
         "RegExp.lastIndex, RegExp.leftContext, RegExp.rightContext, RegExp.input, "
         "RegExp['$_'], RegExp['$&']].join('|')",
         "b||ab|2|4|xx|yy|xxabyy|xxabyy|ab"},
        {"lastParen", "/(a)(b)/.exec('ab'); RegExp.lastParen + RegExp['$+']", "bb"},
        {"match", "'qq12zz'.match(/(\\d)(\\d)/)[0] + RegExp.$1 + RegExp.$2", "1212"},
        {"global match keeps the last", "'a1b2c3'.match(/[a-z](\\d)/g).join() + '|' + RegExp.$1 + '|' + RegExp.index",
         "a1,b2,c3|3|4"},
        {"global match of nothing", "String('abc'.match(/x/g))", "null"},
        {"global match of empty matches", "'ab'.match(/x*/g).length", "3"},
        {"test", "/x(y)/.test('axyb') + RegExp.$1", "truey"},
        {"search", "'hello'.search(/l(l)/) + RegExp.$1 + RegExp.rightContext", "2lo"},
        {"search with a string pattern", "'a.c'.search('\\\\.')", "1"},
        {"replace with a template", "'xay'.replace(/(a)/, '[$1$1]') + RegExp.$1 + RegExp.lastMatch", "x[aa]yaa"},
        {"replace template specials", "'abc'.replace(/b/g, \"<$`|$&|$'|$$>\")", "a<a|b|c|$>c"},
        {"replace two-digit group beyond count", "'ab'.replace(/(a)/, '$10') + 'ab'.replace(/(a)/, '$2')", "a0b$2b"},
        {"replace with a function sees each match",
         "'k1k2'.replace(/k(\\d)/g, function (m, d) { return RegExp.$1 + d; }) + RegExp.$1", "11222"},
        {"replace with a string pattern", "'a+a'.replace('+', '-')", "a-a"},
        {"a failed match keeps the statics", "/(q)/.exec('q'); /(z)/.exec('a'); RegExp.$1", "q"},
        {"getYear in this century", "new Date(2008, 0, 1).getYear()", "2008"},
        {"getYear in the 1900s", "new Date(1998, 5, 1).getYear()", "98"},
        {"getYear before 1900", "new Date(1850, 0, 1).getYear()", "1850"},
        {"wrappers are not enumerable", "var k = []; for (var p in 'ab') k.push(p); k.join()", "0,1"},
        {"no host objects",
         "[typeof print, typeof console, typeof Qt, typeof XMLHttpRequest, typeof ActiveXObject].join()",
         "undefined,undefined,undefined,undefined,undefined"},
    };
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.expression), QString::fromUtf8(c.expected)) << c.name;
    EXPECT_EQ(errors, 0);
}

TEST_F(ScriptControlTest, ErrorInsideAWrappedBuiltInPointsAtTheScriptLine)
{
    control.AddCode(QStringLiteral("var x = 1;\n\nfunction F() { return 'x'.match('('); }\n"));
    // A failing evaluation returns an empty string and calls the handler once.
    EXPECT_EQ(Eval("F()"), QString());
    ASSERT_EQ(errors, 1);
    EXPECT_EQ(control.Error().Line, 3);
    EXPECT_TRUE(control.Error().Description.startsWith(QStringLiteral("SyntaxError")))
        << qPrintable(control.Error().Description);
}

TEST_F(ScriptControlTest, ResetDropsTheLoadedCode)
{
    control.AddCode(QStringLiteral("var kept = 'yes';"));
    EXPECT_EQ(Eval("kept"), QStringLiteral("yes"));
    control.Reset();
    // After Reset, both the loaded variable and the RegExp statics are gone, and RegExp.index
    // reads -1.
    EXPECT_EQ(Eval("typeof kept + RegExp.index"), QStringLiteral("undefined-1"));
    EXPECT_EQ(errors, 0);
}

TEST(ScriptControlLanguage, JScriptNamesInAnyCaseOnly)
{
    for (const char* name : {"JScript", "jscript", "JAVASCRIPT", "JavaScript", "ecmascript", "ECMAScript"})
        EXPECT_TRUE(ScriptControl::IsSupportedLanguage(QString::fromUtf8(name))) << name;
    // A leading space and a suffixed name are refused, so only the bare names match, in whatever
    // case.
    for (const char* name : {"VBScript", "", "JScript.Encode", " JScript", "Python"})
        EXPECT_FALSE(ScriptControl::IsSupportedLanguage(QString::fromUtf8(name))) << name;

    ScriptControl control;
    EXPECT_THROW(control.SetLanguage(QStringLiteral("VBScript")), Exception);
}

} // namespace
