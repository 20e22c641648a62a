/*
 * Tests TEntryParser, which runs a JScript text given by SetScript and calls its functions on a
 * page: GetRecentEntry on its own, and GetDate, GetTitle and GetNextUrl in that order through
 * Parse into a TParsedEntry. Only the title is trimmed, by TrimTitle. Every page reaches the
 * script with LF line ends, and an empty page arrives as an empty string. A script failure raises
 * an Exception whose text stays as the error state until a later call succeeds. All calls share
 * the script's globals, so later calls see what earlier ones left.
 */
#include "engine/TEntryParser.h"
#include "engine/Tscriptcontroller.h"
#include "platform/Exception.h"
#include "tests/platform/ScriptTestApplication.h"

#include <gtest/gtest.h>

namespace {

// Only characters up to U+0020 count as blanks and controls here. DEL, the ideographic space and
// the no-break space stay, inner tabs stay, and a title made of nothing else becomes a null
// string.
TEST(TEntryParserTrim, DropsBlanksAndControlsAroundTheTitleOnly)
{
    const struct
    {
        QString title;
        QString trimmed;
    } cases[] = {
        {QStringLiteral(" \t\r\n タイトル \t\n"), QStringLiteral("タイトル")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("a \t b"), QStringLiteral("a \t b")},
        {QStringLiteral("\x01\x1f"
                        "x"
                        "\x7f"),
         QStringLiteral("x\x7f")},
        {QStringLiteral("\u3000全角\u3000"), QStringLiteral("\u3000全角\u3000")},
        {QStringLiteral("\u00a0x"), QStringLiteral("\u00a0x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEntryParser::TrimTitle(c.title), c.trimmed) << qPrintable(c.title);
}

TEST(TEntryParser, ParseTrimsOnlyTheTitle)
{
    TEntryParser parser;
    // Every function returns text padded with blanks or line ends, so the checks below show which
    // results are trimmed.
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetRecentEntry(p) { return ' http://example.test/new '; }\n"
                                    "function GetDate(p) { return ' 2010/05/29 10:00 '; }\n"
                                    "function GetTitle(p) { return '\\r\\n\\t  見出し  \\n'; }\n"
                                    "function GetNextUrl(p) { return ' http://example.test/older\\n'; }\n"));
    // GetRecentEntry is outside Parse and keeps its blanks exactly as the script returned them.
    EXPECT_EQ(parser.GetRecentEntry(QStringLiteral("<html>")), QStringLiteral(" http://example.test/new "));
    const TParsedEntry entry = parser.Parse(QStringLiteral("<html>"));
    EXPECT_EQ(entry.Date, QStringLiteral(" 2010/05/29 10:00 "));
    EXPECT_EQ(entry.Title, QStringLiteral("見出し"));
    // The next URL keeps even its trailing LF, since only Title goes through TrimTitle.
    EXPECT_EQ(entry.NextUrl, QStringLiteral(" http://example.test/older\n"));
    EXPECT_FALSE(parser.HasError());
}

TEST(TEntryParser, PagesOfEveryLineEndReachTheScriptWithLf)
{
    // Written against LF pages, as blog-type scripts are.
    TEntryParser parser;
    // These regular expressions match only LF, so a CR left in the page would make them return
    // empty strings.
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetRecentEntry(p) {\n"
                                    "    return /<ul>\\n<li>(.+)<\\/li>\\n/.test(p) ? RegExp.$1 : '';\n"
                                    "}\n"
                                    "function GetDate(p) { return /\\n<p>(\\d+\\/\\d+\\/\\d+)\\n/.test(p) ? "
                                    "RegExp.$1 : ''; }\n"
                                    "function GetTitle(p) { return /<h2>([^<]*)<\\/h2>/.test(p) ? RegExp.$1 : ''; }\n"
                                    "function GetNextUrl(p) { return p.split('\\n').length + ' lines'; }\n"));
    // The page has eight LFs, so splitting it on LF gives nine pieces; a page handed over with CR
    // line ends would not split at all.
    const QString lfPage = QStringLiteral("<ul>\n<li>http://blog.test/9</li>\n</ul>\n"
                                          "<p>2012/11/26\n<h2>\n first\nsecond \n</h2>\n");
    for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        // Each pass rebuilds the same page with one kind of line end; CRLF gives the same count
        // only if each pair became a single LF.
        const QString page = QString(lfPage).replace(u'\n', lineEnd);
        SCOPED_TRACE(qPrintable(TScriptController::QuoteString(lineEnd)));
        EXPECT_EQ(parser.GetRecentEntry(page), QStringLiteral("http://blog.test/9"));
        const TParsedEntry entry = parser.Parse(page);
        EXPECT_EQ(entry.Date, QStringLiteral("2012/11/26"));
        // The captured heading is LF, blank, first, LF, second, blank, LF; trimming removes the
        // outer blanks and LFs and keeps the inner LF.
        EXPECT_EQ(entry.Title, QStringLiteral("first\nsecond"));
        EXPECT_EQ(entry.NextUrl, QStringLiteral("9 lines"));
    }
}

TEST(TEntryParser, EmptyPageReachesEveryFunctionAsAnEmptyString)
{
    TEntryParser parser;
    // One function under four names reports the type and length of what it was given.
    parser.SetScript(
        QStringLiteral("JScript"),
        QStringLiteral("function Show(p) { return typeof p + ':' + p.length; }\n"
                       "var GetRecentEntry = Show, GetDate = Show, GetTitle = Show, GetNextUrl = Show;\n"));
    // A null QString arrives as a JavaScript string of length zero, not as undefined or null.
    EXPECT_EQ(parser.GetRecentEntry(QString()), QStringLiteral("string:0"));
    const TParsedEntry entry = parser.Parse(QString());
    EXPECT_EQ(entry.Date, QStringLiteral("string:0"));
    EXPECT_EQ(entry.Title, QStringLiteral("string:0"));
    EXPECT_EQ(entry.NextUrl, QStringLiteral("string:0"));
}

TEST(TEntryParser, FailingGetDateRaisesItsTextAndStopsParse)
{
    TEntryParser parser;
    // GetDate reads a property of undefined and so throws a TypeError. GetTitle and GetNextUrl
    // only record themselves, and GetRecentEntry reports what they recorded.
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("var calls = [];\n"
                                    "function GetDate(p) {\n"
                                    "    return p.nothing.here;\n"
                                    "}\n"
                                    "function GetTitle(p) { calls.push('title'); }\n"
                                    "function GetNextUrl(p) { calls.push('next'); }\n"
                                    "function GetRecentEntry(p) { return calls.join(); }\n"));
    try {
        parser.Parse(QStringLiteral("page"));
        FAIL() << "Parse did not raise";
    } catch (const Exception& e) {
        // The message starts with the script line of the failure, the third, and a column of 0,
        // followed by the script's error text.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("3,0:TypeError: "))) << qPrintable(e.Message());
        EXPECT_TRUE(parser.HasError());
        EXPECT_EQ(e.Message(), parser.GetErrorMessage());
    }
    // An empty list shows that neither GetTitle nor GetNextUrl ran after the failure, and this
    // successful call also clears the error state.
    EXPECT_EQ(parser.GetRecentEntry(QString()), QString());
    EXPECT_FALSE(parser.HasError());
}

TEST(TEntryParser, ParseCallsInOrderSharesGlobalsAndStopsAtTheFirstFailingCall)
{
    // Each function records itself and fails when its name is the page.
    const QString script
        = QStringLiteral("var calls = [];\n"
                         "function step(name, page, value) {\n"
                         "    calls.push(name + ':' + calls.length);\n"
                         "    if (page == name) throw new Error(name + ' failed');\n"
                         "    return value;\n"
                         "}\n"
                         "function GetDate(p) { return step('GetDate', p, '2024/05/29'); }\n"
                         "function GetTitle(p) { return step('GetTitle', p, ' ' + calls + ' '); }\n"
                         "function GetNextUrl(p) { return step('GetNextUrl', p, 'next' + p); }\n"
                         "function GetRecentEntry(p) { var c = calls.join(); calls = []; return c; }\n");
    // Each case names the function that fails and the calls recorded up to it; the error prefix
    // points at the fourth script line, where step throws.
    const struct
    {
        QString page;
        QString error; // empty when Parse gives a value
        QString ran;
    } cases[] = {
        {QStringLiteral("x"), QString(), QStringLiteral("GetDate:0,GetTitle:1,GetNextUrl:2")},
        {QStringLiteral("GetDate"), QStringLiteral("4,0:Error: GetDate failed"), QStringLiteral("GetDate:0")},
        {QStringLiteral("GetTitle"), QStringLiteral("4,0:Error: GetTitle failed"),
         QStringLiteral("GetDate:0,GetTitle:1")},
        {QStringLiteral("GetNextUrl"), QStringLiteral("4,0:Error: GetNextUrl failed"),
         QStringLiteral("GetDate:0,GetTitle:1,GetNextUrl:2")},
    };
    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"), script);
    for (const auto& c : cases) {
        try {
            // The title value is built from calls before step records GetTitle, so once its
            // padding is trimmed it is GetDate:0.
            const TParsedEntry entry = parser.Parse(c.page);
            EXPECT_TRUE(c.error.isEmpty()) << qPrintable(c.page);
            EXPECT_EQ(entry.Date, QStringLiteral("2024/05/29"));
            // What GetDate left in a global is there for GetTitle.
            EXPECT_EQ(entry.Title, QStringLiteral("GetDate:0"));
            EXPECT_EQ(entry.NextUrl, QStringLiteral("nextx"));
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error) << qPrintable(c.page);
            EXPECT_EQ(parser.GetErrorMessage(), c.error);
        }
        // GetRecentEntry returns the calls made by the last Parse and empties the list, so each
        // case starts its counter at zero.
        EXPECT_EQ(parser.GetRecentEntry(QString()), c.ran) << qPrintable(c.page);
    }
}

TEST(TEntryParser, EveryCallRaisesOnAScriptError)
{
    TEntryParser parser;
    // The script defines none of the functions the parser calls.
    parser.SetScript(QStringLiteral("JScript"), QStringLiteral("function Unrelated() {}"));
    const QString page = QStringLiteral("x");
    EXPECT_THROW(parser.GetRecentEntry(page), Exception);
    EXPECT_THROW(parser.GetDate(page), Exception);
    EXPECT_THROW(parser.GetTitle(page), Exception);
    EXPECT_THROW(parser.GetNextUrl(page), Exception);
    // A VBScript language name raises, even with an empty script.
    EXPECT_THROW(parser.SetScript(QStringLiteral("VBScript"), QString()), Exception);
}

} // namespace
