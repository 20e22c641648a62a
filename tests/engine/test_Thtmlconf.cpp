/*
 * Checks the free functions of THtmlConf that work on Rows, an ordered list of name/value pairs:
 * building rows from names or lines, setting and reading values, and folding rows into a map.
 * Names match without regard to letter case, the first matching row wins, and rows keep their
 * order.
 */
#include "engine/Thtmlconf.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rows = THtmlConf::Rows;

TEST(HtmlConf, RowsBecomeSettingsByTheFirstRowOfTheirName)
{
    struct Case
    {
        const char* what;
        Rows rows;
        std::map<QString, QString> saved;
    };
    // Names match without regard to case: in the third case A takes a's value 1 although its own
    // row says 2, while both spellings remain keys of the map.
    const Case cases[] = {
        {"plain", {{u"a"_s, u"1"_s}, {u"b"_s, QString()}}, {{u"a"_s, u"1"_s}, {u"b"_s, QString()}}},
        {"same name twice", {{u"a"_s, u"1"_s}, {u"a"_s, u"2"_s}}, {{u"a"_s, u"1"_s}}},
        {"names apart in case", {{u"a"_s, u"1"_s}, {u"A"_s, u"2"_s}}, {{u"a"_s, u"1"_s}, {u"A"_s, u"1"_s}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(THtmlConf::Fold(c.rows), c.saved);
    }
}

TEST(HtmlConf, AValueGoesToTheFirstRowOfItsNameWhichTakesItsLetterCase)
{
    Rows rows = THtmlConf::FromNames({u"title"_s, u"Color"_s, u"color"_s});
    EXPECT_EQ(rows, (Rows {{u"title"_s, QString()}, {u"Color"_s, QString()}, {u"color"_s, QString()}}));
    // COLOR matches Color, the first row of that name, which is renamed COLOR and takes red while
    // color stays empty; extra has no row yet, so one is appended.
    THtmlConf::SetValue(rows, u"COLOR"_s, u"red"_s);
    THtmlConf::SetValue(rows, u"title"_s, u"目次"_s);
    THtmlConf::SetValue(rows, u"extra"_s, u"x"_s);
    EXPECT_EQ(rows,
              (Rows {{u"title"_s, u"目次"_s}, {u"COLOR"_s, u"red"_s}, {u"color"_s, QString()}, {u"extra"_s, u"x"_s}}));
    // Set again, the row keeps its place and takes the newer name and value.
    THtmlConf::SetValue(rows, u"Extra"_s, u"y"_s);
    EXPECT_EQ(rows.back(), (THtmlConf::Row {u"Extra"_s, u"y"_s}));
    EXPECT_EQ(rows.size(), 4u);
}

TEST(HtmlConf, LinesSplitAtTheirFirstEqualsSign)
{
    // The first line keeps its second '=' in the value; a line without '=' gives an empty name and
    // value; a leading '=' gives an empty name.
    const Rows rows = THtmlConf::FromLines({u"タイトル=私の=ブログ"_s, u"等号なし"_s, u"=空の名前"_s, u"説明="_s});
    EXPECT_EQ(rows,
              (Rows {{u"タイトル"_s, u"私の=ブログ"_s},
                     {QString(), QString()},
                     {QString(), u"空の名前"_s},
                     {u"説明"_s, QString()}}));
    // The line without "=" is the first of the empty name.
    EXPECT_EQ(THtmlConf::ValueOf(rows, QString()), QString());
    // An unknown name gives an empty value.
    EXPECT_EQ(THtmlConf::ValueOf(rows, u"missing"_s), QString());
    // ToLines writes name=value and keeps the '=' when the value is empty.
    EXPECT_EQ(THtmlConf::ToLines({{u"a"_s, u"1"_s}, {u"b"_s, QString()}}), (QStringList {u"a=1"_s, u"b="_s}));
}

} // namespace
