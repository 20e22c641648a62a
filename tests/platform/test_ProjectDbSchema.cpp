/*
 * Checks the empty project database that testsupport copies for each test: which tables it holds,
 * their columns, indexes, page size, dialect and character set. It also checks that the tool
 * building that database leaves an existing target untouched when its script fails. Each fixture
 * test attaches to its own copy in a temporary directory, so inserts made by one test reach no
 * other.
 */
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSchema.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using fb::FbDatabase;
using fb::FbQuery;

class ProjectDbSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The database is copied into the test's temporary directory, so the template file is
        // never changed.
        m_db.Attach(testsupport::copyEmptyProjectDb(m_dir.path(), QStringLiteral("schema.FDB")), {});
    }

    QTemporaryDir m_dir;
    FbDatabase m_db;
};

TEST_F(ProjectDbSchema, SevenTablesWithTheirColumnsInOrder)
{
    // Column names are lowered and joined with their type, so a column that is missing, added or
    // out of order changes the list.
    const auto columns = [this](const char* table) {
        QStringList result;
        for (const fb::ColumnShape& column : fb::ColumnsOf(m_db, QLatin1String(table)))
            result.append(column.name.toLower() + QLatin1Char(' ') + column.kind);
        return result;
    };
    const QStringList entries = {QStringLiteral("id INTEGER"), QStringLiteral("url VARCHAR(1000)"),
                                 QStringLiteral("title VARCHAR(2000)"), QStringLiteral("created_on TIMESTAMP")};
    EXPECT_EQ(columns("ENTRIES"), entries);
    EXPECT_EQ(columns("TMP_ENTRIES"), entries);
    EXPECT_EQ(columns("CATEGORIES"),
              (QStringList {QStringLiteral("id INTEGER"), QStringLiteral("name VARCHAR(255)"),
                            QStringLiteral("url VARCHAR(1000)")}));
    EXPECT_EQ(columns("CATEGORIES_ENTRY"),
              (QStringList {QStringLiteral("category_id INTEGER"), QStringLiteral("url VARCHAR(1000)")}));
    EXPECT_EQ(columns("COMMENTS"),
              (QStringList {QStringLiteral("url VARCHAR(1000)"), QStringLiteral("comment BLOB SUB_TYPE TEXT")}));
    for (const char* table : {"CONFIG", "HTML"})
        EXPECT_EQ(columns(table),
                  (QStringList {QStringLiteral("name VARCHAR(255)"), QStringLiteral("data BLOB SUB_TYPE TEXT")}))
            << table;

    FbQuery q(m_db);
    // The count leaves out system relations, so it counts only the seven tables listed above.
    q.SetSql(QStringLiteral("select count(*) as cnt from rdb$relations where coalesce(rdb$system_flag, 0) = 0"));
    q.Open();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 7);
    // What Open requires of a project is what the empty one holds, and it holds no code.
    EXPECT_TRUE(fb::HoldsTables(m_db, ProjectTables()));
    EXPECT_FALSE(fb::HoldsCode(m_db));
}

TEST_F(ProjectDbSchema, IndexesOnEveryUrlAndDescendingIds)
{
    FbQuery q(m_db);
    // Firebird records 1 in rdb$index_type for a descending index, and coalesce turns an unset
    // type into 0 for ascending. The ORDER BY 1, 2 makes the list compare in a fixed order.
    q.SetSql(QStringLiteral("select i.rdb$relation_name as tab, s.rdb$field_name as col, "
                            "coalesce(i.rdb$index_type, 0) as descending from rdb$indices i join rdb$index_segments s "
                            "on s.rdb$index_name = i.rdb$index_name where coalesce(i.rdb$system_flag, 0) = 0 "
                            "order by 1, 2"));
    QStringList indexes;
    for (q.Open(); !q.Eof(); q.Next())
        indexes.append(q.FieldAsString(QStringLiteral("tab")).toLower() + QLatin1Char('.')
                       + q.FieldAsString(QStringLiteral("col")).toLower()
                       + (q.FieldAsInteger(QStringLiteral("descending")) == 1 ? QStringLiteral(" desc") : QString()));
    EXPECT_EQ(
        indexes,
        (QStringList {QStringLiteral("categories.url"), QStringLiteral("categories_entry.url"),
                      QStringLiteral("comments.url"), QStringLiteral("entries.id desc"), QStringLiteral("entries.url"),
                      QStringLiteral("tmp_entries.id desc"), QStringLiteral("tmp_entries.url")}));
}

TEST_F(ProjectDbSchema, PageSizeCharacterSetAndEmptyTables)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("select m.mon$page_size as page, m.mon$sql_dialect as dialect, "
                            "d.rdb$character_set_name as cs from mon$database m cross join rdb$database d"));
    q.Open();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("page")), 16384);
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("dialect")), 3);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("cs")), QStringLiteral("UTF8"));
    for (const char* table :
         {"entries", "tmp_entries", "categories", "categories_entry", "comments", "config", "html"}) {
        q.SetSql(QStringLiteral("select count(*) as cnt from ") + QLatin1String(table));
        q.Open();
        // Each table must be empty in the copied template.
        EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 0) << table;
    }
    // A URL of the full size fits its index.
    q.SetSql(QStringLiteral("insert into entries(id, url) values(1, :URL)"));
    // 1000 such characters take 4000 bytes in UTF8, the longest key a full-size URL can give its
    // index.
    q.SetString(QStringLiteral("URL"), QStringLiteral("😀").repeated(1000));
    q.ExecSQL();
}

TEST(MakeProjectDb, AFailedBuildLeavesNoFile)
{
    const QString tool = testsupport::toolsDir() + QStringLiteral("/make_project_db");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "generator not built: " << tool.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("bad.sql"));
    // The first statement is valid and the second is not, so the build fails partway, after it has
    // created something.
    testsupport::writeFile(script, "CREATE TABLE a (id INTEGER);\nCREATE TABLE broken (;\n");
    const QString target = dir.filePath(QStringLiteral("KESTRIX.FDB"));
    // The target already holds content, so the test can see whether a failed build overwrote it.
    testsupport::writeFile(target, "previous");

    QProcess process;
    process.start(tool, {script, target});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("previous"));
    // Hidden files are listed too, so no leftover temporary file escapes the check.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, (QStringList {QStringLiteral("KESTRIX.FDB"), QStringLiteral("bad.sql")}));
}

} // namespace
