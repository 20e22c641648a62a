#include "platform/Exception.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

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
