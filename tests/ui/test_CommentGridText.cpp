/*
 * Tests of the comment grid's text helpers: CommentCategoryText joins an entry's category names,
 * CommentDateText formats a day-number date, CommentCellLines wraps text to a pixel width, and
 * DrawCellText paints text into a cell. The first three are checked against tables of cases or
 * fixed expected lines; the drawing is checked by painting on a white image and counting the pixel
 * rows that hold ink.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/CommentGridText.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(CommentGridText, CategoryTextOfAnEntry)
{
    // Id 0 is a single blank and id 7 holds control characters only; the others test trimming and
    // quoting.
    const std::map<qint32, TCategory> categories = {
        {0, TCategory(0, u" "_s, QString())},          {1, TCategory(1, u"日記"_s, QString())},
        {2, TCategory(2, u"  旅行\t"_s, QString())},   {3, TCategory(3, u"本 と 映画"_s, QString())},
        {4, TCategory(4, u"A,B"_s, QString())},        {5, TCategory(5, u"say \"hi\""_s, QString())},
        {6, TCategory(6, u"全角　空白"_s, QString())}, {7, TCategory(7, u"\t\r\n"_s, QString())},
        {8, TCategory(8, u"a&b"_s, QString())},        {9, TCategory(9, u"x\"y"_s, QString())},
    };
    struct Case
    {
        const char* what;
        std::vector<qint32> ids;
        QString text;
    };
    // Names are trimmed and joined with commas; one with an ASCII blank, comma or quote is quoted
    // with its quotes doubled, so say "hi" becomes "say ""hi""".
    const Case cases[] = {
        {"no link: the placeholder never shows", {0}, QString()},
        {"no ids at all", {}, QString()},
        {"one name", {1}, u"日記"_s},
        {"in the entry's order, trimmed", {2, 1}, u"旅行,日記"_s},
        {"a repeated id repeats its name", {1, 1}, u"日記,日記"_s},
        {"blank inside is quoted", {3}, u"\"本 と 映画\""_s},
        {"a comma is quoted", {4, 1}, u"\"A,B\",日記"_s},
        {"quotes are doubled", {5}, u"\"say \"\"hi\"\"\""_s},
        {"a lone quote is quoted too", {9}, u"\"x\"\"y\""_s},
        {"a full-width blank is not quoted", {6}, u"全角　空白"_s},
        {"a name of controls only is left out", {7, 1}, u"日記"_s},
        {"an id the table lacks adds nothing", {42, 1, 0}, u"日記"_s},
        {"an ampersand stays", {8}, u"a&b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentCategoryText(c.ids, categories), c.text) << c.what;
}

TEST(CommentGridText, DateText)
{
    struct Case
    {
        double value;
        QString text;
    };
    // Days are counted from 1899/12/30 as day 0 and the fraction is dropped: -1.25 goes to -1,
    // 1899/12/29. Past 9999/12/31 and NaN give empty text.
    const Case cases[] = {
        {0.0, u"1899/12/30"_s}, // an unreadable date was stored as 0
        {40327.4167, u"2010/05/29"_s}, // the time of day does not show
        {40327.9999, u"2010/05/29"_s}, {1.0, u"1899/12/31"_s},
        {-1.25, u"1899/12/29"_s}, // the whole part towards zero
        {-693593.0, u"0001/01/01"_s},  {2958465.5, u"9999/12/31"_s},
        {2958466.0, QString()},        {std::numeric_limits<double>::quiet_NaN(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentDateText(c.value), c.text) << c.value;
}

TEST(CommentGridText, CommentLinesWrapBreakAndCutWideWords)
{
    const QFont font;
    const QFontMetrics metrics(font);
    // The cell is as wide as ten M's in the default font.
    const int width = metrics.horizontalAdvance(u"MMMMMMMMMM"_s);

    // CRLF, LF and a lone CR each end a line: "三\r\r\n" gives 三, an empty line for the CR-LF, and
    // a last empty line after the final break.
    EXPECT_EQ(CommentCellLines(font, u"一行目\r\n二行目\n三\r\r\n"_s, width),
              QStringList({u"一行目"_s, u"二行目"_s, u"三"_s, QString(), QString()}));
    // Empty text still gives one empty line; a zero width gives none.
    EXPECT_EQ(CommentCellLines(font, QString(), width), QStringList({QString()}));
    EXPECT_EQ(CommentCellLines(font, u"abc"_s, 0), QStringList());

    // Wrapped at word boundaries; Japanese text breaks between characters.
    const QString words = u"one two three four five six seven eight nine ten"_s;
    const QStringList wrapped = CommentCellLines(font, words, width);
    EXPECT_GT(wrapped.size(), 2);
    // Joined back, the lines give the text exactly, so the blanks are kept at the breaks.
    EXPECT_EQ(wrapped.join(QString()), words);
    for (const QString& line : wrapped) {
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << line.toStdString();
        EXPECT_FALSE(line.trimmed().contains(u' ') && line.trimmed().split(u' ').size() > 3);
    }
    // Forty hiragana without any blank still wrap.
    EXPECT_GT(CommentCellLines(font, QString(40, QChar(0x3042)), width).size(), 1);

    // A word wider than the cell is cut and ends in an ellipsis; the next word starts a line.
    const QStringList cut = CommentCellLines(font, u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz ok"_s, width);
    ASSERT_EQ(cut.size(), 2) << cut.join(u'|').toStdString();
    EXPECT_TRUE(cut[0].endsWith(QChar(0x2026))) << cut[0].toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut[0]), width);
    EXPECT_EQ(cut[1], u"ok"_s);
}

// How many pixel rows of the image hold ink.
int inkedRows(const QImage& image)
{
    // A row counts once its first non-white pixel is found; the scan of that row then stops.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(CommentGridText, DrawingKeepsInsideTheCellAndShowsOnlyWhatTheHeightHolds)
{
    QImage image(200, 100, QImage::Format_RGB32);
    const QRect cell(10, 10, 100, 40);
    const auto draw = [&](const QString& text, TCellLayout layout) {
        // Refilled white each time, so the counts see only the latest drawing.
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawCellText(painter, cell, text, layout);
    };
    const QString many = u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8"_s;
    draw(many, TCellLayout::Comment);
    // Nothing outside the cell.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!cell.contains(x, y)) {
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
    const int rowsOfMany = inkedRows(image);
    draw(u"1"_s, TCellLayout::Comment);
    // Eight lines ink more rows than one, so more than the first line shows.
    EXPECT_GT(rowsOfMany, inkedRows(image)); // more than one line shows
    draw(many, TCellLayout::SingleLine);
    // The same text in the SingleLine layout inks fewer rows than in Comment.
    EXPECT_LT(inkedRows(image), rowsOfMany); // one line only
}
} // namespace
