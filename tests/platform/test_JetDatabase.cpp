/*
 * Tests the Jet database writer end to end: CreateDatabase makes a file from table definitions,
 * Database appends rows to it, and each result is read back through the project's MdbReader or
 * through libmdb directly. Row counts, raw UTF-16 bytes and usage-map bits are checked against
 * what libmdb reports, so the writer is judged by an independent reader rather than by itself.
 * Other tests corrupt files byte by byte, give values that cannot fit, or cap the file size, and
 * then require an Exception whose message names the reason while the file stays byte-for-byte
 * unchanged. Each test works in its own temporary directory held by the fixture.
 */
#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetHeader.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mdbtools.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <numeric>

using namespace jet;

namespace {

using Rows = std::vector<std::vector<Value>>;

// Builds a string of count copies of piece; a count of zero or less gives an empty QString, which
// the tests use as an empty text distinct from NULL.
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
    // Returns -1 when the file cannot be opened, the catalog cannot be read or the table is not
    // found, so a failed lookup never equals a real count.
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

// Formats a value for failure messages only; text is shown with its full length but cut to its
// first 40 characters, so long memos stay readable in the log.
std::string show(const Value& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return "NULL";
    if (auto* i = std::get_if<qint32>(&v))
        return std::to_string(*i);
    if (auto* d = std::get_if<DateTime>(&v))
        return "date " + std::to_string(d->days);
    // Any alternative other than NULL, qint32 and DateTime is taken to be QString; a new Value
    // alternative would make std::get throw here.
    const QString& s = std::get<QString>(v);
    return "text(" + std::to_string(s.size()) + ") " + s.left(40).toStdString();
}

void expectRows(const Rows& actual, const Rows& expected)
{
    // Sizes use ASSERT so that a short result stops the test before the loops index past its end.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size());
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_TRUE(actual[r][c] == expected[r][c])
                << "row " << r << " column " << c << ": " << show(actual[r][c]) << " != " << show(expected[r][c]);
    }
}

// Pairs names with values by position; values must hold at least as many entries as columns, and a
// NULL entry becomes an explicit NULL in the row.
Row rowOf(const QStringList& columns, const std::vector<Value>& values)
{
    Row row;
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.emplace_back(columns[i], values[size_t(i)]);
    return row;
}

// Each test gets its own QTemporaryDir, removed with its files when the test ends.
class JetDatabaseTest : public ::testing::Test
{
protected:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Column order matters: libmdb's 1-based indices 3 and 4 used below name 名前 and コメント, and field
// index 2 and 3 in a cracked row are the same two columns.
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
    // Covers the qint32 limits, negative, zero and fractional dates, NULL in every column, and an
    // empty QString that must read back as empty text rather than NULL; 20 times あ exactly fills
    // the Text(20) column.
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
        // Compressed in a long-value page, and too long to be compressed.
        {qint32(10), DateTime {4.0}, QStringLiteral("d"), repeated(QStringLiteral("y"), 1024)},
        {qint32(11), DateTime {5.0}, QStringLiteral("e"), repeated(QStringLiteral("x"), 1025)},
    };
    const QString path = pathOf(QStringLiteral("kinds.mdb"));
    CreateDatabase(path, {Kinds});
    {
        Database db(path);
        for (const auto& values : rows)
            db.Append(QStringLiteral("種類"), rowOf(KindColumns, values));
        // Close ends the write before any reader opens the file, so the reader sees every appended
        // row.
        db.Close();
    }
    MdbReader reader(path);
    EXPECT_EQ(reader.TableNames(), QStringList {QStringLiteral("種類")});
    expectRows(reader.ReadRows(QStringLiteral("種類"), KindColumns), rows);
    // libmdb's num_rows from the table definition must agree with the rows actually found, so the
    // stored row count is checked as well as the data.
    EXPECT_EQ(rowCount(path, QStringLiteral("種類")), long(rows.size()));
}

// The text columns of every row in the UTF-8 that libmdb gives (QString::fromUtf8 would drop a
// leading U+FEFF).
std::vector<std::vector<QByteArray>> utf8Texts(const QString& path, const QString& table,
                                               const std::vector<int>& columns)
{
    // An empty result is returned when the file or table cannot be opened, which never equals a
    // non-empty expected list.
    std::vector<std::vector<QByteArray>> rows;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return rows;
    MdbCatalogEntry* entry
        = mdb_read_catalog(mdb, MDB_TABLE) ? mdb_get_catalogentry_by_name(mdb, table.toUtf8().constData()) : nullptr;
    if (MdbTableDef* def = entry ? mdb_read_table(entry) : nullptr) {
        mdb_read_columns(def);
        // One buffer per requested column, each MDB_BIND_SIZE bytes; the column numbers passed in
        // are libmdb's 1-based indices.
        std::vector<std::vector<char>> buffers(columns.size(), std::vector<char>(MDB_BIND_SIZE));
        for (size_t i = 0; i < columns.size(); ++i)
            mdb_bind_column(def, columns[i], buffers[i].data(), nullptr);
        mdb_rewind_table(def);
        while (mdb_fetch_row(def)) {
            rows.emplace_back();
            for (const std::vector<char>& b : buffers)
                rows.back().emplace_back(b.data());
        }
        mdb_free_tabledef(def);
    }
    mdb_close(mdb);
    return rows;
}

TEST_F(JetDatabaseTest, TextThatStartsWithU_FEFFReadsBackExactly)
{
    // Stored as plain UTF-16 its first bytes would be 0xFF 0xFE, the mark of compressed text.
    const QString mark(QChar(0xFEFF));
    // The mark alone, the mark before short text, and the mark before a 1000-character memo, so
    // both inline and long-value storage are covered.
    const std::vector<QStringList> texts = {
        {mark, mark},
        {mark + QStringLiteral("日本語"), mark + QStringLiteral("メモ")},
        {mark + QStringLiteral("abc"), mark + repeated(QStringLiteral("長"), 1000)},
    };
    const QString path = pathOf(QStringLiteral("mark.mdb"));
    CreateDatabase(path, {Kinds});
    {
        Database db(path);
        for (const QStringList& t : texts)
            db.Append(QStringLiteral("種類"), {{QStringLiteral("名前"), t[0]}, {QStringLiteral("コメント"), t[1]}});
    }
    std::vector<std::vector<QByteArray>> expected;
    for (const QStringList& t : texts)
        expected.push_back({t[0].toUtf8(), t[1].toUtf8()});
    // Indices 3 and 4 are 名前 and コメント in Kinds; each expected entry is the UTF-8 form of the
    // original string, mark included.
    EXPECT_EQ(utf8Texts(path, QStringLiteral("種類"), {3, 4}), expected);
}

TEST_F(JetDatabaseTest, ShortTextIsNotStoredLongerThanItsColumn)
{
    // The compressed form of one character takes three bytes; a Text(1) column holds two.
    const QString path = pathOf(QStringLiteral("short.mdb"));
    CreateDatabase(path, {{QStringLiteral("t"), {{QStringLiteral("c"), ColumnType::Text, 1}}}});
    {
        Database db(path);
        db.Append(QStringLiteral("t"), {{QStringLiteral("c"), QStringLiteral("q")}});
    }
    // The raw file must not hold the compressed bytes of "q", and the value must still read back
    // as one character.
    EXPECT_FALSE(testsupport::readFile(path).contains(QByteArray("\xFF\xFEq")));
    expectRows(MdbReader(path).ReadRows(QStringLiteral("t"), {QStringLiteral("c")}), {{QStringLiteral("q")}});
}

TEST_F(JetDatabaseTest, ThousandsOfRowsOverManyPagesInTwoTables)
{
    const TableDef a {QStringLiteral("a"),
                      {{QStringLiteral("n"), ColumnType::Long}, {QStringLiteral("t"), ColumnType::Text, 255}}};
    const TableDef b {QStringLiteral("b"),
                      {{QStringLiteral("n"), ColumnType::Long}, {QStringLiteral("m"), ColumnType::Memo}}};
    const QString path = pathOf(QStringLiteral("many.mdb"));
    CreateDatabase(path, {a, b});
    // 5200 rows of 200-plus characters each spread table a over many data pages; every fifth row
    // also goes into b.
    constexpr int Count = 5200;
    Rows expectedA;
    Rows expectedB;
    // Reopened once past what one inline usage map covers (512 pages), so that appending goes on from maps already in
    // their reference form.
    for (const auto& [from, to] : {std::pair {0, Count - 500}, std::pair {Count - 500, Count}}) {
        if (from > 0) {
            // Checked only before the second pass: more than 520 pages proves the first pass
            // already went past 512 pages.
            EXPECT_GT(QFileInfo(path).size(), 520 * 4096);
        }
        Database db(path);
        for (int i = from; i < to; ++i) {
            const QString title = QString::number(i) + repeated(QStringLiteral("漢"), 200);
            db.Append(QStringLiteral("a"), {{QStringLiteral("n"), qint32(i)}, {QStringLiteral("t"), title}});
            expectedA.push_back({qint32(i), title});
            if (i % 5 == 0) {
                // Memo lengths cycle from 1 to 700 repetitions, so some memos stay inline and
                // others go to long-value pages.
                const QString memo = repeated(QString::number(i) + QStringLiteral("メモ"), 1 + i % 700);
                // The table is named "B" and the columns are given in reverse order, so this
                // relies on table lookup ignoring case and on values being matched to columns by
                // name.
                db.Append(QStringLiteral("B"), {{QStringLiteral("m"), memo}, {QStringLiteral("n"), qint32(i)}});
                expectedB.push_back({qint32(i), memo});
            }
        }
    }
    MdbReader reader(path);
    expectRows(reader.ReadRows(QStringLiteral("a"), {QStringLiteral("n"), QStringLiteral("t")}), expectedA);
    expectRows(reader.ReadRows(QStringLiteral("b"), {QStringLiteral("n"), QStringLiteral("m")}), expectedB);
    // Table a gets exactly Count rows; b gets one row for each i divisible by 5, that is 1040.
    EXPECT_EQ(rowCount(path, QStringLiteral("a")), Count);
    EXPECT_EQ(rowCount(path, QStringLiteral("b")), long(expectedB.size()));
}

namespace {

QString copyOfDateTest(const QString& target)
{
    // An empty path means the fixture is missing or the copy failed; the caller skips the test on
    // that result.
    const QString fixture = testsupport::fixturePath(QStringLiteral("access/DateTestDatabase.mdb"));
    if (fixture.isEmpty() || !QFile::copy(fixture, target))
        return {};
    // Sets owner read and write on the copy so that Database can open it for writing.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

const QStringList DateTestColumns {QStringLiteral("IDCol"),       QStringLiteral("DateTimeCol"),
                                   QStringLiteral("DateCol"),     QStringLiteral("TimeCol"),
                                   QStringLiteral("LongTextCol"), QStringLiteral("ShortTextCol")};

} // namespace

TEST_F(JetDatabaseTest, AppendsToAnAccessMadeFileKeepingItsRows)
{
    const QString path = copyOfDateTest(pathOf(QStringLiteral("DateTest.mdb")));
    if (path.isEmpty())
        GTEST_SKIP() << "fixture access/DateTestDatabase.mdb is absent";
    Rows expected;
    {
        MdbReader reader(path);
        // The fixture must have no indexes, because the writer refuses indexed tables (see the
        // "indexed" case further down).
        ASSERT_EQ(reader.IndexCount(QStringLiteral("DateTest")), 0);
        expected = reader.ReadRows(QStringLiteral("DateTest"), DateTestColumns);
    }
    const long before = rowCount(path, QStringLiteral("DateTest"));
    ASSERT_EQ(before, long(expected.size()));
    // Row 101 has NULL in two date columns next to a zero date, an empty short text and a
    // 3000-character memo; row 102 fills the 255-character text column exactly.
    const Rows added = {
        {qint32(100), DateTime {44532.75}, DateTime {44532.0}, DateTime {0.5}, QStringLiteral("メモ"),
         QStringLiteral("日本語")},
        {qint32(101), std::monostate {}, DateTime {0.0}, std::monostate {}, repeated(QStringLiteral("長い"), 1500),
         QString()},
        {qint32(102), DateTime {1.0}, DateTime {2.0}, DateTime {3.0}, repeated(QStringLiteral("コメント"), 2600),
         repeated(QStringLiteral("字"), 255)},
    };
    {
        Database db(path);
        for (const auto& values : added)
            db.Append(QStringLiteral("datetest"), rowOf(DateTestColumns, values));
    }
    // The Access-made rows must come back unchanged and first, followed by the appended rows in
    // order.
    expected.insert(expected.end(), added.begin(), added.end());
    expectRows(MdbReader(path).ReadRows(QStringLiteral("DateTest"), DateTestColumns), expected);
    EXPECT_EQ(rowCount(path, QStringLiteral("DateTest")), before + long(added.size()));
}

TEST_F(JetDatabaseTest, NonBmpCharactersAreStoredAsSurrogatePairs)
{
    // libmdb's own text conversion reads UCS-2 and shows each half of a pair as "?", so the
    // stored bytes are taken through its row cracker and long-value reader.
    const QString emoji = QStringLiteral("絵文字😀と🎌");
    // The memo repeats the text 1, 200 and 2000 times, so it is stored inline, in one long-value
    // page, and across a chain of pages.
    const std::vector<QString> memos = {emoji, repeated(emoji, 200), repeated(emoji, 2000)};
    const QString path = pathOf(QStringLiteral("emoji.mdb"));
    CreateDatabase(path, {Kinds});
    {
        Database db(path);
        for (const QString& memo : memos)
            db.Append(QStringLiteral("種類"), {{QStringLiteral("名前"), emoji}, {QStringLiteral("コメント"), memo}});
    }
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    ASSERT_TRUE(mdb);
    ASSERT_TRUE(mdb_read_catalog(mdb, MDB_TABLE));
    // The result of the catalog lookup is passed straight to mdb_read_table here, without the
    // checks that the helpers above make.
    MdbTableDef* table = mdb_read_table(mdb_get_catalogentry_by_name(mdb, QStringLiteral("種類").toUtf8().constData()));
    ASSERT_TRUE(table);
    mdb_read_columns(table);
    // Index 3 in the 0-based column array is コメント, the same column bound below with libmdb's
    // 1-based index 4.
    auto* memoColumn = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, 3));
    // A 1 MiB bound buffer receives each chunk that mdb_ole_read and mdb_ole_read_next return
    // while the memo's pages are walked.
    std::vector<char> chunk(1 << 20);
    int chunkLength = 0;
    mdb_bind_column(table, 4, chunk.data(), &chunkLength);
    mdb_rewind_table(table);
    std::vector<MdbField> fields(table->num_cols);
    for (const QString& memo : memos) {
        ASSERT_TRUE(mdb_fetch_row(table));
        int start = 0;
        size_t size = 0;
        // mdb_fetch_row has already moved cur_row past the fetched row, so the row just read is
        // cur_row - 1; its raw bounds are then split into fields.
        ASSERT_EQ(mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size), 0);
        ASSERT_EQ(mdb_crack_row(table, start, size, fields.data()), int(table->num_cols));
        // Field 2 is 名前; its raw bytes are read as UTF-16 with siz / 2 code units, so a surrogate
        // pair must read back as the emoji.
        const auto* text = static_cast<const char16_t*>(fields[2].value);
        EXPECT_EQ(QString::fromUtf16(text, fields[2].siz / 2), emoji);
        QByteArray field(static_cast<const char*>(fields[3].value), fields[3].siz);
        QByteArray stored;
        // The memo is rebuilt chunk by chunk until a read returns 0, then decoded from UTF-16 and
        // compared with the full original memo.
        for (size_t n = mdb_ole_read(mdb, memoColumn, field.data(), chunk.size()); n > 0;
             n = mdb_ole_read_next(mdb, memoColumn, field.data()))
            stored.append(chunk.data(), qsizetype(n));
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(stored.constData()), stored.size() / 2), memo);
    }
    mdb_free_tabledef(table);
    mdb_close(mdb);
}

TEST_F(JetDatabaseTest, ExportDatabaseHoldsItsTablesEmpty)
{
    // The database shipped beside the program must exist and hold exactly these tables, in this
    // order, each empty and without indexes.
    const QString shipped = testsupport::programDir() + QStringLiteral("/db/html.mdb");
    ASSERT_TRUE(QFileInfo::exists(shipped));
    struct Expected
    {
        const char16_t* table;
        std::vector<std::pair<const char16_t*, std::pair<int, int>>> columns; // name, libmdb type, size
    };
    const std::vector<Expected> tables = {
        {u"entries",
         {{u"id", {MDB_LONGINT, 4}},
          {u"url", {MDB_MEMO, 0}},
          {u"タイトル", {MDB_MEMO, 0}},
          {u"日付", {MDB_DATETIME, 8}},
          {u"コメント", {MDB_MEMO, 0}}}},
        {u"entries_categories", {{u"entry_id", {MDB_LONGINT, 4}}, {u"category_id", {MDB_LONGINT, 4}}}},
        {u"categories", {{u"id", {MDB_LONGINT, 4}}, {u"name", {MDB_TEXT, 510}}, {u"url", {MDB_MEMO, 0}}}},
        {u"html", {{u"name", {MDB_TEXT, 510}}, {u"data", {MDB_MEMO, 0}}}},
    };
    MdbReader reader(shipped);
    QStringList names;
    for (const Expected& t : tables)
        names << QString::fromUtf16(t.table);
    EXPECT_EQ(reader.TableNames(), names);
    for (const Expected& t : tables) {
        const QString table = QString::fromUtf16(t.table);
        const std::vector<ColumnInfo> columns = reader.Columns(table);
        ASSERT_EQ(columns.size(), t.columns.size()) << table.toStdString();
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].name, QString::fromUtf16(t.columns[i].first));
            EXPECT_EQ(columns[i].type, t.columns[i].second.first) << columns[i].name.toStdString();
            // Size is compared only for text columns; the memo entries carry 0 and are not
            // checked.
            if (columns[i].type == MDB_TEXT) {
                EXPECT_EQ(columns[i].size, t.columns[i].second.second);
            }
        }
        EXPECT_EQ(reader.IndexCount(table), 0);
        EXPECT_EQ(rowCount(shipped, table), 0);
    }
}

namespace {

QByteArray readAll(const QString& path)
{
    return testsupport::readFile(path);
}

// The definition page of a table, as libmdb finds it.
int definitionPage(const QString& path, const QString& table)
{
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    int page = -1;
    if (mdb && mdb_read_catalog(mdb, MDB_TABLE)) {
        if (MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(mdb, table.toUtf8().constData()))
            page = int(entry->table_pg);
    }
    if (mdb)
        mdb_close(mdb);
    return page;
}

void setMaskedKey(QByteArray& file, quint32 key)
{
    // The four bytes are used only as the key passed to header::Rc4.
    constexpr uchar MaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    auto* masked = reinterpret_cast<uchar*>(file.data()) + 0x18;
    // The first call transforms the 128 header bytes starting at 0x18, the four key bytes are
    // written at 0x3E within them, and the second call with the same key transforms the block
    // back.
    header::Rc4(MaskKey, 4, masked, 128);
    std::memcpy(masked + 0x3E - 0x18, &key, 4);
    header::Rc4(MaskKey, 4, masked, 128);
}

} // namespace

TEST_F(JetDatabaseTest, RefusesFilesAndTablesItCannotWrite)
{
    const QString good = pathOf(QStringLiteral("good.mdb"));
    CreateDatabase(good, {Kinds});
    const QByteArray bytes = readAll(good);
    const int tdef = definitionPage(good, QStringLiteral("種類"));
    ASSERT_GT(tdef, 2);
    // Three 2048-byte zero pages with only the text at offset 4, which must be reported as Jet 3.
    QByteArray jet3(2048 * 3, '\0');
    jet3.replace(4, 15, "Standard Jet DB");
    // A long memo after a short row: the memo's page is the file's last.
    const QString memo = pathOf(QStringLiteral("memo.mdb"));
    CreateDatabase(memo, {Kinds});
    {
        Database db(memo);
        // A short row first and then a 2000-character memo, so that the memo's long-value page is
        // the last page of the file.
        db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(1)}});
        db.Append(QStringLiteral("種類"), {{QStringLiteral("コメント"), QString(2000, QLatin1Char('m'))}});
    }
    const QByteArray withLongMemo = readAll(memo);

    struct Case
    {
        const char* name;
        std::function<void(QByteArray&)> change;
        const char* reason;
    };
    // Each case edits a copy of a freshly created file; offsets from tdef * 4096 change single
    // bytes of the table's definition page, and reason is a fragment the message must contain.
    const std::vector<Case> cases = {
        {"jet3", [&](QByteArray& f) { f = jet3; }, "Jet 3"},
        {"ace", [](QByteArray& f) { f[0x14] = 2; }, "later engine version"},
        {"encrypted", [](QByteArray& f) { setMaskedKey(f, 0x12345678); }, "encrypted"},
        {"not jet", [](QByteArray& f) { f = QByteArray("just some text\n"); }, "not a Jet database"},
        {"empty", [](QByteArray& f) { f.clear(); }, "not a Jet database"},
        {"torn", [](QByteArray& f) { f.chop(100); }, "whole number"},
        {"cut at a page's end", [&](QByteArray& f) { f = withLongMemo.chopped(4096); }, "cut short"},
        {"indexed", [&](QByteArray& f) { f[tdef * 4096 + 47] = 1; }, "has indexes"},
        {"long definition", [&](QByteArray& f) { f[tdef * 4096 + 4] = 9; }, "spans several pages"},
        {"autonumber", [&](QByteArray& f) { f[tdef * 4096 + 63 + 15] = char(f[tdef * 4096 + 63 + 15] | 0x04); },
         "AutoNumber"},
        {"double column", [&](QByteArray& f) { f[tdef * 4096 + 63] = 0x07; }, "cannot write (type 0x07)"},
    };
    // For every case the error must name both the reason and the file path, and the file must stay
    // byte-for-byte as the case left it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = bytes;
        c.change(changed);
        const QString path = pathOf(QString::fromLatin1(c.name) + QStringLiteral(".mdb"));
        testsupport::writeFile(path, changed);
        try {
            Database db(path);
            db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(1)}});
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
        EXPECT_EQ(readAll(path), changed);
    }
}

TEST_F(JetDatabaseTest, AValueThatDoesNotFitRaisesAndWritesNothing)
{
    const QString path = pathOf(QStringLiteral("fit.mdb"));
    CreateDatabase(path, {Kinds});
    // No Batch is used, so a successful Append changes the file at once and readAll can compare
    // bytes after each refused call.
    Database db(path);
    db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(1)}});
    const QByteArray before = readAll(path);
    const QString big = repeated(QStringLiteral("大"), 3000);
    struct Case
    {
        const char* name;
        QString table;
        Row row;
        const char* reason;
    };
    // Text(20) limits code units: 21 characters fail, and 11 emoji fail as 22 UTF-16 units. "ID"
    // and "id" together count as the same column given twice.
    const std::vector<Case> cases = {
        {"too long", u"種類"_qs, {{u"名前"_qs, repeated(u"字"_qs, 21)}}, "longer than column"},
        {"pair counts twice", u"種類"_qs, {{u"名前"_qs, repeated(u"😀"_qs, 11)}}, "longer than column"},
        {"text into long", u"種類"_qs, {{u"id"_qs, u"1"_qs}}, "cannot take a value"},
        {"long into text", u"種類"_qs, {{u"名前"_qs, qint32(1)}}, "cannot take a value"},
        {"date into memo", u"種類"_qs, {{u"コメント"_qs, DateTime {1}}}, "cannot take a value"},
        {"long into date", u"種類"_qs, {{u"日付"_qs, qint32(1)}}, "cannot take a value"},
        {"not a date", u"種類"_qs, {{u"日付"_qs, DateTime {std::nan("")}}}, "not a number"},
        {"unknown column", u"種類"_qs, {{u"nope"_qs, qint32(1)}}, "has no column nope"},
        {"twice", u"種類"_qs, {{u"ID"_qs, qint32(1)}, {u"id"_qs, qint32(2)}}, "given twice"},
        {"after a memo", u"種類"_qs, {{u"コメント"_qs, big}, {u"名前"_qs, repeated(u"字"_qs, 30)}}, "longer than"},
        {"mark, then a zero low byte", u"種類"_qs, {{u"名前"_qs, u"\uFEFF一"_qs}}, "starting with U+FEFF"},
        {"mark, too long to compress",
         u"種類"_qs,
         {{u"コメント"_qs, u"\uFEFF"_qs + repeated(u"x"_qs, 1024)}},
         "starting with U+FEFF"},
        {"unknown table", u"nope"_qs, {{u"id"_qs, qint32(1)}}, "no table nope"},
        {"system table", u"MSysObjects"_qs, {{u"Id"_qs, qint32(1)}}, "no table MSysObjects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            db.Append(c.table, c.row);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
        }
        EXPECT_EQ(readAll(path), before);
    }
    // After all the refusals the same Database still appends, and only the rows written before and
    // after them are present.
    db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(2)}, {QStringLiteral("コメント"), big}});
    db.Close();
    expectRows(MdbReader(path).ReadRows(QStringLiteral("種類"), {QStringLiteral("id"), QStringLiteral("コメント")}),
               {{qint32(1), std::monostate {}}, {qint32(2), big}});
    EXPECT_EQ(rowCount(path, QStringLiteral("種類")), 2);
}

TEST_F(JetDatabaseTest, ABatchWritesItsRowsAtEachCommitAndAFailedCommitKeepsTheLastOne)
{
    const QString big = repeated(QStringLiteral("長"), 2000);
    // Each appended row carries a 2000-character memo, so every row also needs long-value pages.
    const auto append = [&big](Database& db, qint32 id) {
        db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), id}, {QStringLiteral("コメント"), big}});
    };
    const auto idsIn = [](const QString& path) {
        std::vector<qint32> found;
        for (const auto& row : MdbReader(path).ReadRows(QStringLiteral("種類"), {QStringLiteral("id")}))
            found.push_back(std::get<qint32>(row[0]));
        return found;
    };
    // Returns the ids 1 to last in ascending order; for last = 3 that is {1, 2, 3}.
    const auto oneTo = [](qint32 last) {
        std::vector<qint32> ids(static_cast<size_t>(last));
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    };

    // A refused value changes nothing; the rows around it reach the file at the commits and at the end.
    const QString path = pathOf(QStringLiteral("batch.mdb"));
    CreateDatabase(path, {Kinds});
    const QByteArray empty = readAll(path);
    {
        Database db(path);
        // The 1000 is passed to Batch as given. Until Commit the appended rows must not reach the
        // file at all.
        Database::Batch batch(db, 1000);
        for (qint32 id = 1; id <= 300; ++id)
            append(db, id);
        EXPECT_EQ(readAll(path), empty) << "nothing before the commit";
        batch.Commit();
        EXPECT_EQ(idsIn(path), oneTo(300));
        append(db, 301);
        // A value too long for Text(20) is refused inside the batch without dropping the rows
        // around it.
        EXPECT_THROW(db.Append(QStringLiteral("種類"), {{QStringLiteral("名前"), repeated(u"字"_qs, 21)}}), Exception);
        append(db, 302);
    }
    // Rows 301 and 302 were never committed explicitly; they reach the file when the batch and
    // database go out of scope.
    EXPECT_EQ(idsIn(path), oneTo(302));
    EXPECT_EQ(rowCount(path, QStringLiteral("種類")), 302);

    // A commit that cannot grow the file leaves it as the commit before made it, and the database closed.
    const QString full = pathOf(QStringLiteral("full-batch.mdb"));
    CreateDatabase(full, {Kinds});
    Database db(full);
    // A fresh database with one committed row gives the baseline that the failing commit must
    // leave intact.
    Database::Batch batch(db, 1000);
    append(db, 1);
    batch.Commit();
    const QByteArray committed = readAll(full);
    for (qint32 id = 2; id <= 100; ++id)
        append(db, id);
    {
        // The limit keeps the file at its committed size while it is in scope, so the commit of
        // rows 2 to 100 cannot grow it.
        const testsupport::FileSizeLimit limit(committed.size());
        EXPECT_THROW(batch.Commit(), Exception);
    }
    EXPECT_EQ(readAll(full), committed);
    // After the failed commit the database is closed, so any further Append throws.
    EXPECT_THROW(append(db, 101), Exception) << "closed after the failure";
    EXPECT_EQ(idsIn(full), oneTo(1));
}

TEST_F(JetDatabaseTest, PagesItAddsLeaveTheFreePagesOfAFileWideMapInReferenceForm)
{
    // Large files made by the engine keep the file-wide map of page 1 on map pages of their own.
    const QString path = pathOf(QStringLiteral("reference.mdb"));
    CreateDatabase(path, {Kinds});
    QByteArray bytes = readAll(path);
    // The new map page is the page just past the current end; a 6-page file gives page 6 and grows
    // to 7 pages.
    const int mapPage = int(bytes.size() / 4096);
    auto* file = reinterpret_cast<uchar*>(bytes.data());
    // The low 13 bits of the two bytes at offset 14 of page 1 give where that page's first row
    // starts.
    const int rowStart = (file[4096 + 14] | file[4096 + 15] << 8) & 0x1FFF;
    uchar* row = file + 4096 + rowStart;
    // The row is cleared, then given 0x01 and the map page's number, so page 1's map now refers to
    // a separate map page.
    std::memset(row, 0, 69);
    row[0] = 0x01;
    std::memcpy(row + 1, &mapPage, 4);
    QByteArray map(4096, char(0xFF));
    map[0] = 0x05;
    map[1] = 0x01;
    map[2] = map[3] = 0;
    // All bits start set; the bits of pages 0 to mapPage are cleared, leaving every later page
    // marked set.
    for (int page = 0; page <= mapPage; ++page)
        map[4 + page / 8] = char(map[4 + page / 8] & ~(1 << (page % 8)));
    bytes += map;
    testsupport::writeFile(path, bytes);
    {
        Database db(path);
        db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(1)}});
    }
    const QByteArray after = readAll(path);
    const int pages = int(after.size() / 4096);
    ASSERT_GT(pages, mapPage + 1);
    const auto* bits = reinterpret_cast<const uchar*>(after.constData()) + qsizetype(mapPage) * 4096 + 4;
    for (int page = 0; page < pages + 8; ++page)
        EXPECT_EQ(bool(bits[page / 8] & (1 << (page % 8))), page >= pages) << "page " << page;
    expectRows(MdbReader(path).ReadRows(QStringLiteral("種類"), {QStringLiteral("id")}), {{qint32(1)}});
}

TEST_F(JetDatabaseTest, ARowLargerThanAPageRaisesAndWritesNothing)
{
    TableDef wide {QStringLiteral("広い"), {}};
    Row row;
    // Eight Text(255) columns each filled with 255 characters, two bytes each in UTF-16, so 510
    // bytes per value and 4080 in all.
    for (int i = 0; i < 8; ++i) {
        wide.columns.push_back({QStringLiteral("c%1").arg(i), ColumnType::Text, 255});
        row.emplace_back(QStringLiteral("c%1").arg(i), repeated(QStringLiteral("字"), 255));
    }
    const QString path = pathOf(QStringLiteral("wide.mdb"));
    CreateDatabase(path, {wide});
    const QByteArray before = readAll(path);
    Database db(path);
    try {
        db.Append(QStringLiteral("広い"), row);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("does not fit a page of table 広い")))
            << e.Message().toStdString();
    }
    // Seven values take 3570 bytes, which must fit one page.
    EXPECT_EQ(readAll(path), before);
    // Seven such texts fit one row.
    row.pop_back();
    db.Append(QStringLiteral("広い"), row);
    db.Close();
    EXPECT_EQ(rowCount(path, QStringLiteral("広い")), 1);
}

TEST_F(JetDatabaseTest, AnAppendThatCannotGrowTheFileLeavesItAsItWas)
{
    const QString path = pathOf(QStringLiteral("full.mdb"));
    CreateDatabase(path, {Kinds});
    const QByteArray before = readAll(path);
    Database db(path);
    // The row needs a new data page.
    try {
        // The limit applies only inside the try block; the second Append below runs without it and
        // must succeed.
        const testsupport::FileSizeLimit limit(before.size());
        db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(1)}});
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("cannot write page"))) << e.Message().toStdString();
    }
    EXPECT_EQ(readAll(path), before);
    db.Append(QStringLiteral("種類"), {{QStringLiteral("id"), qint32(2)}});
    db.Close();
    // Only id 2 is present, so the refused row left neither data nor a row count behind.
    expectRows(MdbReader(path).ReadRows(QStringLiteral("種類"), {QStringLiteral("id")}), {{qint32(2)}});
    EXPECT_EQ(rowCount(path, QStringLiteral("種類")), 1);
}

TEST_F(JetDatabaseTest, CreateRefusesAnExistingPathAndBadDefinitions)
{
    const QString path = pathOf(QStringLiteral("exists.mdb"));
    testsupport::writeFile(path, "keep");
    // An existing path is refused and its content left as it was.
    EXPECT_THROW(CreateDatabase(path, {Kinds}), Exception);
    EXPECT_EQ(readAll(path), QByteArray("keep"));
    // Refused definitions: a Text column longer than 255, two column names that differ only in
    // case, a table without columns, and the same table twice.
    const std::vector<std::vector<TableDef>> bad = {
        {{u"t"_qs, {{u"a"_qs, ColumnType::Text, 256}}}},
        {{u"t"_qs, {{u"a"_qs, ColumnType::Long}, {u"A"_qs, ColumnType::Memo}}}},
        {{u"t"_qs, {}}},
        {Kinds, Kinds},
    };
    for (const auto& tables : bad) {
        const QString target = pathOf(QStringLiteral("bad.mdb"));
        EXPECT_THROW(CreateDatabase(target, tables), Exception);
        // A refused definition must leave no file behind at the target path.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST(MakeHtmlMdb, ABadDefinitionLeavesNoFile)
{
    const QString tool = testsupport::toolsDir() + QStringLiteral("/make_html_mdb");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "generator not built: " << tool.toStdString();
    QTemporaryDir dir;
    const QString definition = dir.filePath(QStringLiteral("bad.txt"));
    // Text(300) is over the 255 limit that CreateDatabase refuses, so the tool must fail on this
    // definition.
    testsupport::writeFile(definition, "table t\nid Long\nname Text(300)\n");
    const QString target = dir.filePath(QStringLiteral("html.mdb"));
    QProcess process;
    process.start(tool, {definition, target});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    // Hidden files are listed too, so the directory must hold only the definition, with neither
    // html.mdb nor any leftover file from the tool.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("bad.txt")});
}
