#include "platform/Exception.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jet;

namespace {

QString dateTestDatabase()
{
    return testsupport::fixturePath(QStringLiteral("access/DateTestDatabase.mdb"));
}

} // namespace

TEST(MdbReader, ReadsAnAccessMadeTableByColumnName)
{
    const QString path = dateTestDatabase();
    if (path.isEmpty())
        GTEST_SKIP() << "fixture access/DateTestDatabase.mdb is absent";
    MdbReader reader(path);
    EXPECT_TRUE(reader.TableNames().contains(QStringLiteral("DateTest")));
    const auto rows = reader.ReadRows(QStringLiteral("datetest"),
                                      {QStringLiteral("IDCol"), QStringLiteral("DateTimeCol"),
                                       QStringLiteral("ShortTextCol"), QStringLiteral("LongTextCol")});
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_TRUE(std::holds_alternative<qint32>(row[0]));
        EXPECT_TRUE(std::holds_alternative<DateTime>(row[1]) || std::holds_alternative<std::monostate>(row[1]));
    }
}

TEST(MdbReader, MissingTablesColumnsAndFilesRaise)
{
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
        for (qint32 i = 0; i < 3000; ++i)
            db.Append(QStringLiteral("t"), {{QStringLiteral("n"), i}});
    }
    const QString memoPath = dir.filePath(QStringLiteral("memo.mdb"));
    CreateDatabase(memoPath, {{QStringLiteral("t"), {{QStringLiteral("m"), ColumnType::Memo}}}});
    {
        Database db(memoPath);
        db.Append(QStringLiteral("t"), {{QStringLiteral("m"), QStringLiteral("長いメモ").repeated(2000)}});
    }
    const std::pair<QString, QString> files[] = {{rowsPath, QStringLiteral("n")}, {memoPath, QStringLiteral("m")}};
    for (const auto& [path, column] : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray whole = testsupport::readFile(path);
        ASSERT_EQ(MdbReader(path).ReadRows(QStringLiteral("t"), {column}).size(), path == rowsPath ? 3000u : 1u);
        for (const qsizetype cut : {qsizetype(1), qsizetype(4096)}) {
            SCOPED_TRACE(cut);
            const QString cutPath = dir.filePath(QStringLiteral("cut.mdb"));
            testsupport::writeFile(cutPath, whole.left(whole.size() - cut));
            EXPECT_THROW(MdbReader(cutPath).ReadRows(QStringLiteral("t"), {column}), Exception);
        }
    }
}
