/*
 * Runs the Hatena Diary site script from the source tree over saved EUC-JP pages, through
 * TEntryParser and TCategoryParser. PageFor maps an entry address to its saved page by the
 * eight-digit date and decodes it with ICU. It returns empty when the address has no such date or
 * no page was saved, and that empty result ends the walk in the first test. The tests that need
 * the pages skip when they are absent.
 */
#include "engine/TEntryParser.h"
#include "engine/Tcategoryparser.h"
#include "tests/platform/ScriptTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>

namespace {

// The saved pages are EUC-JP; decoded here with ICU so the test stands on its own.
QString DecodeEucJp(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    // The unique_ptr closes the converter on every return path.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("EUC-JP", &status), &ucnv_close);
    if (U_FAILURE(status))
        return QString();
    // Room for one unit per input byte plus one for the terminator; if ICU still runs out of room,
    // the status fails and the result is empty.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t size = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                       bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString();
    // ucnv_toUChars returns the decoded length, which drops the unused room.
    text.truncate(size);
    return text;
}

QString Script()
{
    return QString::fromUtf8(testsupport::readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/data/blog/hatena-diary.js")));
}

// http://d.hatena.ne.jp/rudeboyjet/20111003/p1 -> the saved page of that date, or empty.
QString PageFor(const QString& url)
{
    // Static, so it is compiled once; it takes the eight digits just before a trailing "/p1".
    static const QRegularExpression date(QStringLiteral("/(\\d{8})/p1$"));
    const QRegularExpressionMatch m = date.match(url);
    if (!m.hasMatch())
        return QString();
    const QString path
        = testsupport::fixturePath(QStringLiteral("pages/hatena-diary/") + m.captured(1) + QStringLiteral(".html"));
    return path.isEmpty() ? QString() : DecodeEucJp(testsupport::readFile(path));
}

TEST(EntryParserOnSavedPages, WalksTheDiaryFromTheNewestEntryToTheOldest)
{
    if (testsupport::fixturePath(QStringLiteral("pages/hatena-diary/20121126.html")).isEmpty())
        GTEST_SKIP() << "the saved Hatena Diary pages are not there";

    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"), Script());
    // Given the newest page, the script names that page's own address as the most recent entry.
    QString url = parser.GetRecentEntry(PageFor(QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20121126/p1")));
    EXPECT_EQ(url, QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20121126/p1"));

    QStringList dates;
    QStringList titles;
    // Each step loads the page for the NextUrl of the one before, until no saved page matches.
    for (QString page = PageFor(url); !page.isEmpty(); page = PageFor(url)) {
        const TParsedEntry entry = parser.Parse(page);
        dates << entry.Date;
        titles << entry.Title;
        url = entry.NextUrl;
    }
    // Months and days have no leading zero, as in 2011/9/3.
    EXPECT_EQ(dates,
              (QStringList {QStringLiteral("2012/11/26"), QStringLiteral("2011/10/14"), QStringLiteral("2011/10/3"),
                            QStringLiteral("2011/9/3"), QStringLiteral("2011/8/3")}));
    ASSERT_EQ(titles.size(), 5);
    EXPECT_EQ(titles[2], QStringLiteral("minami.rbの第9回勉強会で発表してきました。"));
    // Every title has its blog name suffix removed and no leading space.
    for (const QString& title : titles)
        EXPECT_FALSE(title.isEmpty() || title.front().isSpace() || title.contains(QStringLiteral("よしだメモ")))
            << qPrintable(title);
    // The oldest saved page still names its older neighbour, which was not saved.
    EXPECT_EQ(url, QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20110629/p1"));
}

TEST(EntryParserOnSavedPages, TitleEscapesAreUndoneOnce)
{
    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"), Script());
    const TParsedEntry entry
        = parser.Parse(QStringLiteral("<title>&lt;br&gt; &amp;lt;p&amp;gt; &quot;引用&quot; &amp; - よしだメモ</title>"
                                      "<span class=\"date\">2010-05-29</span>"));
    // Entities are undone once: "&amp;lt;" becomes "&lt;", not "<", and the " - よしだメモ" suffix is
    // dropped.
    EXPECT_EQ(entry.Title, QStringLiteral("<br> &lt;p&gt; \"引用\" &"));
}

TEST(EntryParserOnSavedPages, CategoryParserListsTheEntriesOfAPage)
{
    const QString page = PageFor(QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20111003/p1"));
    if (page.isEmpty())
        GTEST_SKIP() << "the saved Hatena Diary pages are not there";

    TCategoryParser parser;
    parser.SetScript(QStringLiteral("JScript"), Script());
    // The page lists only its own entry, and the next category address is the older date.
    EXPECT_EQ(parser.GetEntryUrls(page), QStringList {QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20111003/p1")});
    EXPECT_EQ(parser.GetNextCategoryUrl(page), QStringLiteral("http://d.hatena.ne.jp/rudeboyjet/20110903/p1"));
    EXPECT_FALSE(parser.HasError()) << qPrintable(parser.GetErrorMessage());
}

} // namespace
