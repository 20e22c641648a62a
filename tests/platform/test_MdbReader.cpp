/*
 * Tests the Access file reader by writing small databases with CreateDatabase and Database,
 * changing their bytes on disk, and checking what MdbReader gives back. The byte edits go through
 * the format helpers and constants, so each edit lands where the reader looks: row offset tables,
 * text runs, table definitions and usage maps. Each test closes the database before it reads or
 * patches the file, so the bytes it patches are the ones written. Damaged files must raise
 * Exception rather than give fewer rows. Two tests need the Access-made fixture and skip
 * themselves when it is absent.
 */
#include "platform/Exception.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jet;

namespace {

QString dateTestDatabase()
{
    // fixturePath gives an empty string when the fixture is absent, and the tests that use it skip
    // on that.
    return testsupport::fixturePath(QStringLiteral("access/DateTestDatabase.mdb"));
}

// Marks the row holding marker (stored as compressed or plain UTF-16 text) with the given flag in its
// page's row offset table, as Access marks a deleted row.
void flagRowHolding(QByteArray& file, const QString& marker, quint16 flag)
{
    // The marker is searched for first in its compressed form, the two-byte prefix followed by one
    // byte per character. Only if that is missing is it searched for as raw UTF-16 code units.
    QByteArray compressed = QByteArrayLiteral("\xff\xfe") + marker.toLatin1();
    qsizetype at = file.indexOf(compressed);
    if (at < 0)
        at = file.indexOf(QByteArray(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2));
    // An ASSERT inside a void helper returns only from the helper, not from the calling test.
    ASSERT_GE(at, 0);
    // The match offset is rounded down to the start of its page. With 4096-byte pages, a match at
    // 9000 lies on the page at 8192, 808 bytes in.
    const qsizetype page = at / format::kPageSize * format::kPageSize;
    const int within = int(at - page);
    auto* p = reinterpret_cast<uchar*>(file.data()) + page;
    ASSERT_EQ(quint8(p[0]), format::kPageData);
    // Rows are stored from the end of the page downward, so each row ends where the previous entry
    // in the table starts, and the first row ends at the page end.
    const int rows = format::Get16(p + format::kDataRowCount);
    int end = format::kPageSize;
    for (int i = 0; i < rows; ++i) {
        uchar* slot = p + format::kDataRowTable + 2 * i;
        // The offset bits are masked off from the flag bits, so a slot that already carries a flag
        // still yields its start.
        const int start = format::Get16(slot) & format::kRowOffsetMask;
        // The row found is the one whose range [start, end) holds the match. For example, if row 0
        // starts at 3900 and row 1 at 3800, a match at 3850 is in row 1.
        if (within >= start && within < end) {
            // The flag is ORed in, so the row's offset stays as it was and only its flag bits
            // change.
            format::Put16(slot, quint16(format::Get16(slot) | flag));
            return;
        }
        end = start;
    }
    FAIL() << "no row holds the marker";
}

} // namespace

TEST(MdbReader, RowsMarkedDeletedAreLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    CreateDatabase(path,
                   {{QStringLiteral("t"),
                     {{QStringLiteral("id"), ColumnType::Long}, {QStringLiteral("name"), ColumnType::Text}}}});
    {
        Database db(path);
        for (const auto& [id, name] : {std::pair {1, "first"}, {2, "deletedrowmarker"}, {3, "third"}})
            db.Append(QStringLiteral("t"),
                      {{QStringLiteral("id"), qint32(id)}, {QStringLiteral("name"), QString::fromLatin1(name)}});
        // The database is closed before the file is read, so every appended row is on disk when
        // its bytes are patched.
        db.Close();
    }
    QByteArray file = testsupport::readFile(path);
    flagRowHolding(file, QStringLiteral("deletedrowmarker"), format::kRowDeleted);
    testsupport::writeFile(path, file);

    // The middle row is still in the file but flagged, so the reader must skip it while keeping
    // the rows on either side in order.
    const auto rows = MdbReader(path).ReadRows(QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("name")});
    const std::vector<std::vector<Value>> expected
        = {{qint32(1), QStringLiteral("first")}, {qint32(3), QStringLiteral("third")}};
    EXPECT_EQ(rows, expected);
}

TEST(MdbReader, CompressedTextWithUncompressedRunsKeepsCharactersOutsideTheBmp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    CreateDatabase(path, {{QStringLiteral("t"), {{QStringLiteral("name"), ColumnType::Text}}}});
    {
        Database db(path);
        db.Append(QStringLiteral("t"), {{QStringLiteral("name"), QStringLiteral("abcdefghij")}});
        db.Close();
    }
    // Access switches between one-byte and UTF-16 runs with a zero byte; same length as the text written.
    QByteArray file = testsupport::readFile(path);
    // Ten plain letters after the prefix make the same number of bytes as the mixed replacement.
    // The row keeps its length and the page offsets stay valid.
    const QByteArray written = QByteArrayLiteral("\xff\xfe"
                                                 "abcdefghij");
    // Each zero byte switches mode: the bytes between the two zeros are read as UTF-16, and the
    // letters outside them are read one byte per character.
    const QByteArray mixed = QByteArrayLiteral("\xff\xfe"
                                               "ab\x00\x3c\xd8\x63\xdf\x00"
                                               "cd");
    // An in-place replacement is only valid when the byte counts match, so this guard keeps a
    // mistyped literal from shifting the row.
    ASSERT_EQ(written.size(), mixed.size());
    const qsizetype at = file.indexOf(written);
    ASSERT_GE(at, 0);
    file.replace(at, written.size(), mixed);
    testsupport::writeFile(path, file);

    const auto rows = MdbReader(path).ReadRows(QStringLiteral("t"), {QStringLiteral("name")});
    const std::vector<std::vector<Value>> expected = {{QStringLiteral("ab\U0001F363cd")}};
    EXPECT_EQ(rows, expected);
}

// Each text is converted into a buffer fitted to its stored form: the cases where UTF-8 is longest
// against it (compressed text, two bytes for one), held in the row, on one long-value page and
// chained over many, and texts that start with U+FEFF.
TEST(MdbReader, TextsAndMemosReadWholeWhateverTheirLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    CreateDatabase(path,
                   {{QStringLiteral("t"),
                     {{QStringLiteral("id"), ColumnType::Long},
                      {QStringLiteral("name"), ColumnType::Text, 255},
                      {QStringLiteral("memo"), ColumnType::Memo}}}});
    // The name cases hit the 255-character limit in different ways. The é text is compressed at
    // one byte each but needs two in UTF-8. 字 takes three UTF-8 bytes against two stored. 127
    // characters outside the BMP make 254 UTF-16 units.
    const QString e = QStringLiteral("é");
    const QString mark(QChar(0xFEFF));
    // Each repeat is four characters but five UTF-16 units, because the last character is a
    // surrogate pair, hence 375000 units.
    const QString huge = QStringLiteral("あéx\U0001F363").repeated(75000); // 300,000 characters
    ASSERT_EQ(huge.size(), 375000);
    const std::vector<std::pair<QString, QString>> texts = {
        {QString(), QString()},
        {e.repeated(255), e.repeated(1000)},
        {QStringLiteral("字").repeated(255), e.repeated(1024)},
        {QStringLiteral("\U0001F363").repeated(127), e.repeated(1025)},
        {QStringLiteral("x"), huge},
        {mark, mark},
        {mark + QStringLiteral("abc"), mark + QStringLiteral("長").repeated(1000)},
    };
    {
        Database db(path);
        for (size_t i = 0; i < texts.size(); ++i)
            db.Append(QStringLiteral("t"),
                      {{QStringLiteral("id"), qint32(i)},
                       {QStringLiteral("name"), texts[i].first},
                       {QStringLiteral("memo"), texts[i].second}});
        db.Close();
    }
    const auto rows = MdbReader(path).ReadRows(QStringLiteral("t"),
                                               {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("memo")});
    ASSERT_EQ(rows.size(), texts.size());
    for (const auto& row : rows) {
        // Rows are matched by their id, not their position, so the test does not depend on the
        // order in which rows are read.
        const auto i = size_t(std::get<qint32>(row[0]));
        SCOPED_TRACE(i);
        ASSERT_LT(i, texts.size());
        // Compared whole: a cut or a dropped mark shows as a length.
        const QString name = std::get<QString>(row[1]);
        const QString memo = std::get<QString>(row[2]);
        EXPECT_EQ(name.size(), texts[i].first.size());
        EXPECT_EQ(memo.size(), texts[i].second.size());
        // EXPECT_TRUE prints no values on failure, so a mismatch in the 375000-unit memo shows
        // only through the size checks above.
        EXPECT_TRUE(name == texts[i].first && memo == texts[i].second);
    }
}

TEST(MdbReader, NamesAreReadAsUtf8WhateverTheEnvironmentAsksOfLibmdb)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    const QString table = QStringLiteral("表\U0001F363");
    CreateDatabase(path, {{table, {{QStringLiteral("列"), ColumnType::Long}}}});
    // Both the old value and whether the variable was set at all are kept, so an unset variable is
    // unset again afterwards.
    const QByteArray saved = qgetenv("MDBICONV");
    const bool wasSet = qEnvironmentVariableIsSet("MDBICONV");
    // A single-byte character set cannot hold the table or column names, so reading them through
    // it would corrupt them.
    qputenv("MDBICONV", "ISO-8859-1");
    QStringList names;
    EXPECT_NO_THROW(names = MdbReader(path).TableNames());
    EXPECT_EQ(names, QStringList {table});
    EXPECT_NO_THROW(MdbReader(path).ReadRows(table, {QStringLiteral("列")}));
    // Only EXPECTs come before this point, and they never return early, so the environment is
    // always restored.
    if (wasSet)
        qputenv("MDBICONV", saved);
    else
        qunsetenv("MDBICONV");
}

TEST(MdbReader, ATableDefinitionCutShortRaises)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    const QString column = QStringLiteral("definitioncolumn");
    CreateDatabase(path, {{QStringLiteral("t"), {{column, ColumnType::Long}}}});
    // More columns than the definition page holds, and its continuation page past the end of the file.
    QByteArray file = testsupport::readFile(path);
    const qsizetype at = file.indexOf(QByteArray(reinterpret_cast<const char*>(column.utf16()), column.size() * 2));
    ASSERT_GE(at, 0);
    auto* page = reinterpret_cast<uchar*>(file.data()) + at / format::kPageSize * format::kPageSize;
    ASSERT_EQ(page[0], format::kPageTableDef);
    // The definition page is made to point on to a page far past the end of the file, and to claim
    // 400 columns.
    format::Put32(page + 4, 0x00FFFFFF);
    format::Put16(page + 45, 400);
    testsupport::writeFile(path, file);

    // Both the row read and the column listing parse the definition, so each must raise on its
    // own.
    const MdbReader reader(path);
    EXPECT_THROW(reader.ReadRows(QStringLiteral("t"), {column}), Exception);
    EXPECT_THROW(reader.Columns(QStringLiteral("t")), Exception);
}

TEST(MdbReader, AnEmptyUsageMapRaises)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    const QString column = QStringLiteral("mappedcolumn");
    CreateDatabase(path, {{QStringLiteral("t"), {{column, ColumnType::Long}}}});
    {
        Database db(path);
        db.Append(QStringLiteral("t"), {{column, qint32(7)}});
        db.Close();
    }
    // The definition's pointer to its usage map (row, then page), and that row cut to nothing.
    QByteArray file = testsupport::readFile(path);
    const qsizetype at = file.indexOf(QByteArray(reinterpret_cast<const char*>(column.utf16()), column.size() * 2));
    ASSERT_GE(at, 0);
    auto* bytes = reinterpret_cast<uchar*>(file.data());
    // The column name is written only in the table definition, so the page holding it is that
    // definition.
    const uchar* definition = bytes + at / format::kPageSize * format::kPageSize;
    ASSERT_EQ(definition[0], format::kPageTableDef);
    const quint32 pointer = format::Get32(definition + 55);
    uchar* mapPage = bytes + qsizetype(format::PointerPage(pointer)) * format::kPageSize;
    uchar* slot = mapPage + format::kDataRowTable + 2 * format::PointerRow(pointer);
    const int row = format::PointerRow(pointer);
    // A row ends where the row before it in the table starts, or at the page end for row 0. For
    // example, if row 1 starts at 3800, row 2's slot is set to 3800 and the row is zero bytes
    // long.
    const int end = row == 0 ? format::kPageSize : format::Get16(slot - 2) & format::kRowOffsetMask;
    // Put16 writes the whole slot, so any flag bits the slot carried are cleared along with the
    // offset.
    format::Put16(slot, quint16(end));
    testsupport::writeFile(path, file);

    EXPECT_THROW(MdbReader(path).ReadRows(QStringLiteral("t"), {column}), Exception);
}

TEST(MdbReader, ReadsAnAccessMadeTableByColumnName)
{
    const QString path = dateTestDatabase();
    if (path.isEmpty())
        GTEST_SKIP() << "fixture access/DateTestDatabase.mdb is absent";
    MdbReader reader(path);
    EXPECT_TRUE(reader.TableNames().contains(QStringLiteral("DateTest")));
    // The table is asked for in lower case while it is listed as DateTest, so this read depends on
    // the name lookup ignoring case.
    const auto rows = reader.ReadRows(QStringLiteral("datetest"),
                                      {QStringLiteral("IDCol"), QStringLiteral("DateTimeCol"),
                                       QStringLiteral("ShortTextCol"), QStringLiteral("LongTextCol")});
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_TRUE(std::holds_alternative<qint32>(row[0]));
        // Date cells in the fixture may be empty, and empty cells come back as std::monostate.
        EXPECT_TRUE(std::holds_alternative<DateTime>(row[1]) || std::holds_alternative<std::monostate>(row[1]));
    }
}

TEST(MdbReader, MissingTablesColumnsAndFilesRaise)
{
    // This case needs no fixture, so it runs before the skip.
    EXPECT_THROW(MdbReader(QStringLiteral("/nonexistent/x.mdb")), Exception);
    const QString path = dateTestDatabase();
    if (path.isEmpty())
        GTEST_SKIP() << "fixture access/DateTestDatabase.mdb is absent";
    MdbReader reader(path);
    EXPECT_THROW(reader.ReadRows(QStringLiteral("NoSuchTable"), {}), Exception);
    EXPECT_THROW(reader.ReadRows(QStringLiteral("DateTest"), {QStringLiteral("NoSuchColumn")}), Exception);
}

// libmdb takes a missing page for the end of the data: a cut-off file must raise, not lose rows.
TEST(MdbReader, FileCutOffRaisesInsteadOfLosingRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rowsPath = dir.filePath(QStringLiteral("rows.mdb"));
    CreateDatabase(rowsPath, {{QStringLiteral("t"), {{QStringLiteral("n"), ColumnType::Long}}}});
    {
        Database db(rowsPath);
        // 3000 rows fill many data pages, so cutting the file removes pages from the middle of the
        // table's data.
        for (qint32 i = 0; i < 3000; ++i)
            db.Append(QStringLiteral("t"), {{QStringLiteral("n"), i}});
    }
    const QString memoPath = dir.filePath(QStringLiteral("memo.mdb"));
    CreateDatabase(memoPath, {{QStringLiteral("t"), {{QStringLiteral("m"), ColumnType::Memo}}}});
    {
        Database db(memoPath);
        // The memo is 8000 characters, too long to be held in the row, so it is stored on
        // long-value pages.
        db.Append(QStringLiteral("t"), {{QStringLiteral("m"), QStringLiteral("長いメモ").repeated(2000)}});
    }
    const std::pair<QString, QString> files[] = {{rowsPath, QStringLiteral("n")}, {memoPath, QStringLiteral("m")}};
    for (const auto& [path, column] : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray whole = testsupport::readFile(path);
        // The uncut file must first give every row, so any throw below comes from the cut and not
        // from the file itself.
        ASSERT_EQ(MdbReader(path).ReadRows(QStringLiteral("t"), {column}).size(), path == rowsPath ? 3000u : 1u);
        // Cutting one byte leaves a partial last page, while cutting 4096 bytes drops whole bytes
        // from the end. Either must raise.
        for (const qsizetype cut : {qsizetype(1), qsizetype(4096)}) {
            SCOPED_TRACE(cut);
            const QString cutPath = dir.filePath(QStringLiteral("cut.mdb"));
            // The same cut file is overwritten on each pass from the intact copy in memory.
            testsupport::writeFile(cutPath, whole.left(whole.size() - cut));
            EXPECT_THROW(MdbReader(cutPath).ReadRows(QStringLiteral("t"), {column}), Exception);
        }
    }
}
