#include "converter/ProjTableCopy.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/jet/MdbTableRead.h"
#include "tests/support/ProjectDbFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const TableCopy& commentsCopy()
{
    for (const TableCopy& copy : ProjTableCopies()) {
        if (copy.table == u"comments"_s)
            return copy;
    }
    throw std::logic_error("no comments table");
}

} // namespace

// The reader's text reaches the database as the text it decodes to: valid UTF-8 as it stands (a leading
// U+FEFF, characters outside the BMP, a text too long for a message field), malformed bytes replaced as
// the decoder replaces them, nothing as "" and never as NULL, a number as its digits.
TEST(ProjTableCopy, TextIsStoredAsTheReaderDecodesIt)
{
    const jet::RawValue texts[] = {
        QByteArray("http://example.jp/entry/1"),
        QByteArray("\xEF\xBB\xBF髙橋"),
        QByteArray("日本語 🎌"),
        u"長いコメント、"_s.repeated(3000).toUtf8(),
        QByteArray("\xFF\xFE"
                   "ab"),
        QByteArray("cut \xE3\x81"),
        QByteArray("overlong \xC0\xAF"),
        QByteArray("surrogate \xED\xA0\x80"),
        QByteArray("beyond \xF4\x90\x80\x80"),
        QByteArray(),
        std::monostate {},
        qint32(-12),
    };
    jet::TableRows rows;
    for (size_t i = 0; i < std::size(texts); ++i)
        rows.rows.push_back({QByteArray::number(qulonglong(i)), texts[i]});

    QTemporaryDir dir;
    fb::FbDatabase db;
    db.Attach(testsupport::copyEmptyProjectDb(dir.path(), u"copy.FDB"_s), {});
    fb::FbQuery query(db);
    CopyTable(rows, commentsCopy(), query);
    db.Commit();

    query.SetSql(u"select url, comment, comment is null as missing from comments"_s);
    query.Open();
    size_t count = 0;
    for (; !query.Eof(); query.Next(), ++count) {
        const size_t i = query.FieldAsString(u"url"_s).toULongLong();
        ASSERT_LT(i, std::size(texts));
        SCOPED_TRACE(i);
        EXPECT_EQ(query.FieldAsString(u"comment"_s), ReadText(jet::ToValue(texts[i]), u"comments"_s, u"comment"_s));
        EXPECT_EQ(query.FieldAsInteger(u"missing"_s), 0);
    }
    EXPECT_EQ(count, std::size(texts));
    EXPECT_EQ(ReadText(jet::ToValue(texts[1]), {}, {}).front(), QChar(0xFEFF));
    EXPECT_TRUE(ReadText(jet::ToValue(texts[4]), {}, {}).contains(QChar::ReplacementCharacter));
}
