/*
 * Tests TCategoryParser, which runs a blog-type script's GetEntryUrl and GetNextCategoryUrl on
 * page text and hands back their results. SplitLines breaks a script result into lines. The other
 * tests set a JScript source with SetScript before calling GetEntryUrls or GetNextCategoryUrl,
 * then check HasError and GetErrorMessage, which describe only the latest call.
 */
#include "engine/Tcategoryparser.h"
#include "tests/platform/ScriptTestApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(TCategoryParserSplit, LinesEndAtCrLfLfOrCr)
{
    const struct
    {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("u1"), {QStringLiteral("u1")}},
        {QStringLiteral("u1\r\nu2\r\n"), {QStringLiteral("u1"), QStringLiteral("u2")}},
        {QStringLiteral("u1\n\nu2"), {QStringLiteral("u1"), QString(), QStringLiteral("u2")}},
        {QStringLiteral("u1\n\ru2"), {QStringLiteral("u1"), QString(), QStringLiteral("u2")}},
        {QStringLiteral("u1\ru2\r"), {QStringLiteral("u1"), QStringLiteral("u2")}},
        {QStringLiteral("u1  \n u2"), {QStringLiteral("u1  "), QStringLiteral(" u2")}},
        {QStringLiteral("\n"), {QString()}},
        {QStringLiteral("\r\n\r\n"), {QString(), QString()}},
        {QStringLiteral("u1\nu1\n"), {QStringLiteral("u1"), QStringLiteral("u1")}},
        {QStringLiteral("u1\nu2") + QChar(u'\0') + QStringLiteral("u3\n"),
         {QStringLiteral("u1"), QStringLiteral("u2")}},
        {QChar(u'\0') + QStringLiteral("u1"), {}},
    };
    // CR LF, LF and CR each end a line, and a final line end adds no empty line, while "\n\r"
    // counts as two ends. Spaces and repeats are kept, and the text stops at the first NUL:
    // "u1\nu2\0u3\n" gives u1 and u2, and a leading NUL gives nothing.
    for (const auto& c : cases)
        EXPECT_EQ(TCategoryParser::SplitLines(c.text), c.lines) << qPrintable(c.text);
}

TEST(TCategoryParser, ScriptResultsComeBackSplitAndUntrimmed)
{
    TCategoryParser parser;
    parser.SetScript(
        QStringLiteral("JScript"),
        QStringLiteral("function GetEntryUrl(p) { return 'http://a.test/1\\r\\nhttp://a.test/2 \\r\\n'; }\n"
                       "function GetNextCategoryUrl(p) { return ' http://a.test/c?page=2 '; }\n"));
    // Split on the CR LF inside the result, with the trailing space left in place.
    EXPECT_EQ(parser.GetEntryUrls(QStringLiteral("<html>")),
              (QStringList {QStringLiteral("http://a.test/1"), QStringLiteral("http://a.test/2 ")}));
    EXPECT_EQ(parser.GetNextCategoryUrl(QStringLiteral("<html>")), QStringLiteral(" http://a.test/c?page=2 "));
    // A normal call leaves no error behind.
    EXPECT_FALSE(parser.HasError());
}

TEST(TCategoryParser, PagesOfEveryLineEndReachTheScriptWithLf)
{
    TCategoryParser parser;
    parser.SetScript(
        QStringLiteral("JScript"),
        QStringLiteral("function GetEntryUrl(p) {\n"
                       "    var urls = [], lines = p.split(\"\\n\");\n"
                       "    for (var i = 0; i < lines.length; ++i)\n"
                       "        if (/^<li>(.*)<\\/li>$/.test(lines[i])) urls.push(RegExp.$1);\n"
                       "    return urls.join(\"\\n\");\n"
                       "}\n"
                       "function GetNextCategoryUrl(p) { return /\\n<a>(.*)<\\/a>$/.test(p) ? RegExp.$1 : ''; }\n"));
    const QString lfPage
        = QStringLiteral("<ul>\n<li>http://a.test/1</li>\n<li>http://a.test/2</li>\n</ul>\n<a>http://a.test/c2</a>");
    // The script splits on "\n" and anchors with $, so a CR left in the page would spoil the
    // matches; equal results for all three line ends show that pages reach the script with LF
    // only.
    for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        const QString page = QString(lfPage).replace(u'\n', lineEnd);
        EXPECT_EQ(parser.GetEntryUrls(page),
                  (QStringList {QStringLiteral("http://a.test/1"), QStringLiteral("http://a.test/2")}))
            << qPrintable(page);
        EXPECT_EQ(parser.GetNextCategoryUrl(page), QStringLiteral("http://a.test/c2")) << qPrintable(page);
    }
}

TEST(TCategoryParser, FailingGetEntryUrlGivesNothingAndTheNextCallClearsTheError)
{
    TCategoryParser parser;
    parser.SetScript(QStringLiteral("JScript"),
                     QStringLiteral("function GetEntryUrl(p) {\n"
                                    "    throw new Error('no list');\n"
                                    "}\n"
                                    "function GetNextCategoryUrl(p) { return ''; }\n"));
    EXPECT_TRUE(parser.GetEntryUrls(QStringLiteral("page")).isEmpty());
    EXPECT_TRUE(parser.HasError());
    EXPECT_EQ(parser.GetErrorMessage(), QStringLiteral("2,0:Error: no list"));

    // The next call, which succeeds, clears the error and its message.
    EXPECT_EQ(parser.GetNextCategoryUrl(QStringLiteral("page")), QString());
    EXPECT_FALSE(parser.HasError());
    EXPECT_EQ(parser.GetErrorMessage(), QString());
}

} // namespace
