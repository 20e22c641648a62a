#include "ui/CommentGridText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(CommentGridText, CategoryTextOfAnEntry)
{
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

} // namespace
