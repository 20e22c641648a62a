#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetHeader.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mdbtools.h>

#include <cstring>
#include <limits>

using namespace jet;

namespace {

using Rows = std::vector<std::vector<Value>>;

QString repeated(const QString& piece, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

// The row count as libmdb reads it from the table definition.
long rowCount(const QString& path, const QString& table)
{
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    long count = -1;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(mdb, table.toUtf8().constData());
        if (MdbTableDef* def = entry ? mdb_read_table(entry) : nullptr) {
            count = long(def->num_rows);
            mdb_free_tabledef(def);
        }
    }
    mdb_close(mdb);
    return count;
}

std::string show(const Value& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return "NULL";
    if (auto* i = std::get_if<qint32>(&v))
        return std::to_string(*i);
    if (auto* d = std::get_if<DateTime>(&v))
        return "date " + std::to_string(d->days);
    const QString& s = std::get<QString>(v);
    return "text(" + std::to_string(s.size()) + ") " + s.left(40).toStdString();
}

void expectRows(const Rows& actual, const Rows& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size());
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_TRUE(actual[r][c] == expected[r][c])
                << "row " << r << " column " << c << ": " << show(actual[r][c]) << " != " << show(expected[r][c]);
    }
}

Row rowOf(const QStringList& columns, const std::vector<Value>& values)
{
    Row row;
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.emplace_back(columns[i], values[size_t(i)]);
    return row;
}

class JetDatabaseTest : public ::testing::Test
{
protected:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

const TableDef Kinds {QStringLiteral("種類"),
                      {{QStringLiteral("id"), ColumnType::Long},
                       {QStringLiteral("日付"), ColumnType::DateTime},
                       {QStringLiteral("名前"), ColumnType::Text, 20},
                       {QStringLiteral("コメント"), ColumnType::Memo}}};
const QStringList KindColumns {QStringLiteral("id"), QStringLiteral("日付"), QStringLiteral("名前"),
                               QStringLiteral("コメント")};

} // namespace

TEST_F(JetDatabaseTest, EveryKindOfValueReadsBackExactly)
{
    const Rows rows = {
        {qint32(1), DateTime {40000.5}, QStringLiteral("日本語のテキスト"), QStringLiteral("短いメモ")},
        {qint32(2), DateTime {0.0}, QStringLiteral("全角ＡＢＣ①"), QStringLiteral("改行\r\nとタブ\t")},
        {qint32(3), DateTime {45000.123456789}, QString(), QString()},
        {qint32(4), std::monostate {}, std::monostate {}, std::monostate {}},
        {std::numeric_limits<qint32>::min(), DateTime {-1.25}, QStringLiteral("ascii only"), QStringLiteral("plain")},
        {std::numeric_limits<qint32>::max(), DateTime {2958465.999}, repeated(QStringLiteral("あ"), 20),
         repeated(QStringLiteral("x"), 1000)},
        // One long-value page, then chains over several pages (20 KiB and 200 KiB).
        {qint32(7), DateTime {1.0}, QStringLiteral("a"), repeated(QStringLiteral("長"), 1500)},
        {qint32(8), DateTime {2.0}, QStringLiteral("b"), repeated(QStringLiteral("コメント。"), 2000)},
        {qint32(9), DateTime {3.0}, QStringLiteral("c"), repeated(QStringLiteral("0123456789abcdeé"), 6400)},
        {qint32(10), DateTime {4.0}, QStringLiteral("d"), repeated(QStringLiteral("x"), 1025)},
    };
    const QString path = pathOf(QStringLiteral("kinds.mdb"));
    CreateDatabase(path, {Kinds});
    {
        Database db(path);
        for (const auto& values : rows)
            db.Append(QStringLiteral("種類"), rowOf(KindColumns, values));
        db.Close();
    }
    MdbReader reader(path);
    EXPECT_EQ(reader.TableNames(), QStringList {QStringLiteral("種類")});
    expectRows(reader.ReadRows(QStringLiteral("種類"), KindColumns), rows);
    EXPECT_EQ(rowCount(path, QStringLiteral("種類")), long(rows.size()));
}

TEST_F(JetDatabaseTest, ThousandsOfRowsOverManyPagesInTwoTables)
{
    const TableDef a {QStringLiteral("a"),
                      {{QStringLiteral("n"), ColumnType::Long}, {QStringLiteral("t"), ColumnType::Text, 255}}};
    const TableDef b {QStringLiteral("b"),
                      {{QStringLiteral("n"), ColumnType::Long}, {QStringLiteral("m"), ColumnType::Memo}}};
    const QString path = pathOf(QStringLiteral("many.mdb"));
    CreateDatabase(path, {a, b});
    constexpr int Count = 5200;
    Rows expectedA;
    Rows expectedB;
    {
        Database db(path);
        for (int i = 0; i < Count; ++i) {
            const QString title = QString::number(i) + repeated(QStringLiteral("漢"), 200);
            db.Append(QStringLiteral("a"), {{QStringLiteral("n"), qint32(i)}, {QStringLiteral("t"), title}});
            expectedA.push_back({qint32(i), title});
            if (i % 5 == 0) {
                const QString memo = repeated(QString::number(i) + QStringLiteral("メモ"), 1 + i % 700);
                db.Append(QStringLiteral("B"), {{QStringLiteral("m"), memo}, {QStringLiteral("n"), qint32(i)}});
                expectedB.push_back({qint32(i), memo});
            }
        }
    }
    // Past what one inline usage map covers (512 pages).
    EXPECT_GT(QFileInfo(path).size(), 600 * 4096);
    MdbReader reader(path);
    expectRows(reader.ReadRows(QStringLiteral("a"), {QStringLiteral("n"), QStringLiteral("t")}), expectedA);
    expectRows(reader.ReadRows(QStringLiteral("b"), {QStringLiteral("n"), QStringLiteral("m")}), expectedB);
    EXPECT_EQ(rowCount(path, QStringLiteral("a")), Count);
    EXPECT_EQ(rowCount(path, QStringLiteral("b")), long(expectedB.size()));
}
