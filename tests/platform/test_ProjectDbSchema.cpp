#include "platform/firebird/FbDatabase.h"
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
        m_db.Attach(testsupport::copyEmptyProjectDb(m_dir.path(), QStringLiteral("schema.FDB")), {});
    }

    // "NAME TYPE SIZE" per column in position order: VARCHAR sizes in characters, BLOB sub-types.
    QStringList columns(const QString& table)
    {
        FbQuery q(m_db);
        q.SetSql(QStringLiteral(
            "select rf.rdb$field_name as name, f.rdb$field_type as type, f.rdb$character_length as chars, "
            "f.rdb$field_sub_type as sub from rdb$relation_fields rf join rdb$fields f "
            "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = :T order by "
            "rf.rdb$field_position"));
        q.SetString(QStringLiteral("T"), table.toUpper());
        QStringList result;
        for (q.Open(); !q.Eof(); q.Next()) {
            const qint64 type = q.FieldAsInteger(QStringLiteral("type"));
            QString text = q.FieldAsString(QStringLiteral("name")).toLower() + QLatin1Char(' ');
            if (type == 37)
                text += QStringLiteral("varchar ") + QString::number(q.FieldAsInteger(QStringLiteral("chars")));
            else if (type == 261)
                text += QStringLiteral("blob ") + QString::number(q.FieldAsInteger(QStringLiteral("sub")));
            else if (type == 8)
                text += QStringLiteral("integer");
            else if (type == 35)
                text += QStringLiteral("timestamp");
            else
                text += QString::number(type);
            result.append(text);
        }
        return result;
    }

    QTemporaryDir m_dir;
    FbDatabase m_db;
};

TEST_F(ProjectDbSchema, SevenTablesWithTheirColumnsInOrder)
{
    const QStringList entries = {QStringLiteral("id integer"), QStringLiteral("url varchar 1000"),
                                 QStringLiteral("title varchar 2000"), QStringLiteral("created_on timestamp")};
    EXPECT_EQ(columns(QStringLiteral("entries")), entries);
    EXPECT_EQ(columns(QStringLiteral("tmp_entries")), entries);
    EXPECT_EQ(columns(QStringLiteral("categories")),
              (QStringList {QStringLiteral("id integer"), QStringLiteral("name varchar 255"),
                            QStringLiteral("url varchar 1000")}));
    EXPECT_EQ(columns(QStringLiteral("categories_entry")),
              (QStringList {QStringLiteral("category_id integer"), QStringLiteral("url varchar 1000")}));
    EXPECT_EQ(columns(QStringLiteral("comments")),
              (QStringList {QStringLiteral("url varchar 1000"), QStringLiteral("comment blob 1")}));
    for (const char* table : {"config", "html"})
        EXPECT_EQ(columns(QLatin1String(table)),
                  (QStringList {QStringLiteral("name varchar 255"), QStringLiteral("data blob 1")}))
            << table;

    FbQuery q(m_db);
    q.SetSql(QStringLiteral("select count(*) as cnt from rdb$relations where coalesce(rdb$system_flag, 0) = 0"));
    q.Open();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 7);
}

TEST_F(ProjectDbSchema, IndexesOnEveryUrlAndDescendingIds)
{
    FbQuery q(m_db);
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
        EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 0) << table;
    }
    // A URL of the full size fits its index.
    q.SetSql(QStringLiteral("insert into entries(id, url) values(1, :URL)"));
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
    testsupport::writeFile(script, "CREATE TABLE a (id INTEGER);\nCREATE TABLE broken (;\n");
    const QString target = dir.filePath(QStringLiteral("KESTRIX.FDB"));
    testsupport::writeFile(target, "previous");

    QProcess process;
    process.start(tool, {script, target});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("previous"));
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, (QStringList {QStringLiteral("KESTRIX.FDB"), QStringLiteral("bad.sql")}));
}

} // namespace
