/*
 * Drives FbDatabase and FbQuery against a fresh copy of the empty project database for each test.
 * SetUp copies the database into a temporary folder and attaches m_db. Each test then prepares SQL
 * with SetSql, binds parameters by name through the Set calls, runs ExecSQL or Open, and reads
 * rows with the FieldAs calls, Eof and Next. The tests pin down how names are matched, how NULL
 * and empty values read back, where values are refused, and how transactions, savepoints and
 * detaching end what is open. They also check that the database file stays sound afterwards.
 */
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbEnvironment.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

using fb::FbDatabase;
using fb::FbQuery;

// m_dir is declared before m_db, so m_db is destroyed first and detaches before the temporary
// folder and its copy are removed.
class FbDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = copyOfEmpty(QStringLiteral("layer.FDB"));
        m_db.Attach(m_file, {});
    }

    QString copyOfEmpty(const QString& name) { return testsupport::copyEmptyProjectDb(m_dir.path(), name); }

    // table is pasted into the SQL unchanged, so callers may pass "config where name = 'kept'" and
    // count only matching rows; only the first row's cnt is read.
    qint64 count(const QString& table)
    {
        FbQuery q(m_db);
        q.SetSql(QStringLiteral("select count(*) as cnt from ") + table);
        q.Open();
        return q.FieldAsInteger(QStringLiteral("cnt"));
    }

    QTemporaryDir m_dir;
    QString m_file;
    FbDatabase m_db;
};

// Parameter names match without regard to case, and one SetString fills both :KEY places; the
// ':KEY' inside quotes is literal text, so data becomes "abc" || ":KEY" = "abc:KEY".
TEST_F(FbDatabaseTest, NameUsedTwiceAndNameInsideLiteralBindByName)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into config(name, data) values(:KEY, :KEY || ':KEY')"));
    q.SetString(QStringLiteral("key"), QStringLiteral("abc"));
    q.ExecSQL();

    // After a new SetSql, the names are found afresh: "NAME" binds both :Name and :name, while
    // ':NAME' in quotes stays a column value.
    q.SetSql(QStringLiteral("select name, data, ':NAME' as lit from config where name = :Name or data = :name"));
    q.SetString(QStringLiteral("NAME"), QStringLiteral("abc"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsString(QStringLiteral("Name")), QStringLiteral("abc"));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("DATA")), QStringLiteral("abc:KEY"));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("lit")), QStringLiteral(":NAME"));
    // Only one row was inserted, so a single Next reaches the end.
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.Close();
    EXPECT_FALSE(q.IsOpen());
}

TEST_F(FbDatabaseTest, UnknownParameterOrFieldRaises)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("select id from entries where url = :URL"));
    // A name that the SQL does not contain raises when it is bound, not later at run time.
    EXPECT_THROW(q.SetString(QStringLiteral("URI"), QString()), Exception);
    q.SetString(QStringLiteral("URL"), QString());
    q.Open();
    EXPECT_THROW(q.FieldAsInteger(QStringLiteral("nope")), Exception);
}

TEST_F(FbDatabaseTest, NullsReadAsZeroEmptyAndZeroDate)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into entries(id, url, title, created_on) values(:ID, :URL, :TITLE, :D)"));
    q.SetNull(QStringLiteral("ID"));
    q.SetString(QStringLiteral("URL"), QStringLiteral("u"));
    q.ExecSQL(); // TITLE and D never set: NULL
    q.SetSql(QStringLiteral("insert into comments(url, comment) values('u', null)"));
    q.ExecSQL();

    // The left join gives NULL for comment, and max over the one NULL id is NULL, so every read
    // below is of a NULL value.
    q.SetSql(QStringLiteral("select e.id, e.title, e.created_on, c.comment, max(e.id) as m from entries e "
                            "left join comments c on c.url = e.url group by 1, 2, 3, 4"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    // A NULL reads as 0, "" or 0.0; only FieldIsNull tells it apart from a stored zero.
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("id")), 0);
    EXPECT_TRUE(q.FieldIsNull(QStringLiteral("id")));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("title")), QString());
    EXPECT_EQ(q.FieldAsDateTime(QStringLiteral("created_on")), 0.0);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("comment")), QString());
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("m")), 0);
}

TEST_F(FbDatabaseTest, BlobTextKeepsEveryCharacterAcrossSegments)
{
    // The empty text, a text with line breaks, tabs and a surrogate pair, and 40000 characters
    // plus an emoji, which needs several blob segments.
    const QString texts[] = {
        QString(), QStringLiteral("日本語のコメント 😀\r\n二行目\n\tthird line\n"),
        QString(40000, QChar(u'あ')) + QStringLiteral("😀end"), // several segments
    };
    FbQuery q(m_db);
    for (const QString& text : texts) {
        // Emptying the table each round leaves exactly one row for select * to find.
        q.SetSql(QStringLiteral("delete from comments"));
        q.ExecSQL();
        q.SetSql(QStringLiteral("insert into comments(url, comment) values(:URL, :COMMENT)"));
        q.SetString(QStringLiteral("URL"), QStringLiteral("http://例え.jp/😀"));
        q.SetString(QStringLiteral("COMMENT"), text);
        q.ExecSQL();
        q.SetSql(QStringLiteral("select * from comments"));
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldAsString(QStringLiteral("comment")), text);
        // An empty QString is stored as an empty text, not as NULL.
        EXPECT_FALSE(q.FieldIsNull(QStringLiteral("comment")));
        EXPECT_EQ(q.FieldAsString(QStringLiteral("url")), QStringLiteral("http://例え.jp/😀"));
        q.Close();
    }
}

TEST_F(FbDatabaseTest, TextOverColumnSizeRaisesTruncationAndFullSizeFits)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into categories(id, name, url) values(1, :NAME, '')"));
    // 255 three-byte characters fit, so the column size counts characters, not bytes.
    q.SetString(QStringLiteral("NAME"), QString(255, QChar(u'漢')));
    q.ExecSQL();
    // Just over the size, and far over what one message field holds.
    for (qsizetype length : {256, 40000}) {
        q.SetString(QStringLiteral("NAME"), QString(length, QLatin1Char('a')));
        try {
            q.ExecSQL();
            ADD_FAILURE() << "no error for " << length << " characters";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("truncation"))) << e.what();
        }
    }
    // Neither over-long value was stored; only the first insert counts.
    EXPECT_EQ(count(QStringLiteral("categories")), 1);
}

TEST_F(FbDatabaseTest, DateTimeValuesRoundTrip)
{
    struct Case
    {
        double value;
        double expected;
        bool dateOnly;
    };
    // Values are days from 1899-12-30 (0.0), with the fraction as the time of day; -1.25 is day -1
    // at 06:00. 40000.9999999999 is within a millisecond of midnight and becomes 40001.0.
    // -1.9999999999 is day -1 at almost 24:00 and becomes day 0. SetDate drops the time, so
    // 45432.999 becomes 45432.0.
    const Case cases[] = {
        {0.0, 0.0, false},
        {40000.5, 40000.5, false},
        {45432.75 + 1.0 / 86400, 45432.75 + 1.0 / 86400, false}, // one second past 18:00
        {-1.25, -1.25, false}, // 1899-12-29 06:00
        // A time that rounds to midnight moves on to the next day, before 1899-12-30 too.
        {40000.9999999999, 40001.0, false},
        {-1.9999999999, 0.0, false},
        {45432.999, 45432.0, true},
    };
    FbQuery q(m_db);
    for (const Case& c : cases) {
        q.SetSql(QStringLiteral("delete from entries"));
        q.ExecSQL();
        q.SetSql(QStringLiteral("insert into entries(id, created_on) values(1, :D)"));
        if (c.dateOnly)
            q.SetDate(QStringLiteral("D"), c.value);
        else
            q.SetDateTime(QStringLiteral("D"), c.value);
        q.ExecSQL();
        q.SetSql(QStringLiteral("select created_on from entries"));
        q.Open();
        // 1e-8 of a day is under a millisecond.
        EXPECT_NEAR(q.FieldAsDateTime(QStringLiteral("CREATED_ON")), c.expected, 1e-8) << c.value;
    }
}

TEST_F(FbDatabaseTest, DateOutsideTheYearsOneTo9999Raises)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into entries(id, created_on) values(1, :D)"));
    // One day before the first allowed day, one day after the last, far-off values, NaN and
    // infinity; each raises the engine's own range message on ExecSQL.
    const double refused[] = {-693594.0,
                              2958466.0,
                              1e20,
                              -1e20,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (const double value : refused) {
        q.SetDateTime(QStringLiteral("D"), value);
        try {
            q.ExecSQL();
            ADD_FAILURE() << value;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("value exceeds the range for valid timestamps")) << value;
        }
    }
    // Noon on the first and on the last allowed day; with the refused values storing nothing, the
    // table ends with exactly these two rows.
    for (const double value : {-693593.5, 2958465.5}) { // the first and the last day
        q.SetDateTime(QStringLiteral("D"), value);
        EXPECT_NO_THROW(q.ExecSQL()) << value;
    }
    EXPECT_EQ(count(QStringLiteral("entries")), 2);
}

TEST_F(FbDatabaseTest, IntegersAndTextConvertBothWays)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into entries(id, url) values(:ID, :URL)"));
    // Text "42" is converted into the integer column, and integer 7 into the text column; reading
    // converts back each way.
    q.SetString(QStringLiteral("ID"), QStringLiteral("42"));
    q.SetInteger(QStringLiteral("URL"), 7);
    q.ExecSQL();
    q.SetSql(QStringLiteral("select id, url, count(*) as cnt from entries group by id, url"));
    q.Open();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("id")), 42);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("id")), QStringLiteral("42"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("url")), 7);
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 1);
    q.Close();

    q.SetSql(QStringLiteral("insert into entries(id) values(:ID)"));
    q.SetString(QStringLiteral("ID"), QStringLiteral("not a number"));
    // Text that is no number cannot go into an integer column.
    EXPECT_THROW(q.ExecSQL(), Exception);
}

TEST_F(FbDatabaseTest, TransactionStartsAtFirstStatementAndOnlyCommitKeepsWrites)
{
    // No transaction runs until the first statement starts one.
    EXPECT_FALSE(m_db.InTransaction());
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into config(name, data) values('kept', 'x')"));
    q.ExecSQL();
    EXPECT_TRUE(m_db.InTransaction());
    m_db.Commit();
    EXPECT_FALSE(m_db.InTransaction());
    q.SetSql(QStringLiteral("insert into config(name, data) values('lost', 'x')"));
    q.ExecSQL();
    // Detaching rolls back the uncommitted 'lost' row, and any query on the detached database then
    // raises.
    m_db.Detach(); // rolls back
    EXPECT_FALSE(m_db.IsConnected());
    EXPECT_THROW(q.ExecSQL(), Exception);

    // After attaching again, only the committed row remains.
    m_db.Attach(m_file, {});
    EXPECT_EQ(count(QStringLiteral("config")), 1);
    EXPECT_EQ(count(QStringLiteral("config where name = 'kept'")), 1);
}

TEST_F(FbDatabaseTest, OpenResultIsClosedByCommit)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("select * from rdb$relations"));
    q.Open();
    EXPECT_TRUE(q.IsOpen());
    // Commit ends the open result set as well, and the query then reports Eof.
    m_db.Commit();
    EXPECT_FALSE(q.IsOpen());
    EXPECT_TRUE(q.Eof());
}

TEST_F(FbDatabaseTest, RollbackToSavepointUndoesOnlyLaterWrites)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into config(name, data) values(:N, '')"));
    q.SetString(QStringLiteral("N"), QStringLiteral("before"));
    q.ExecSQL();
    m_db.Savepoint(QStringLiteral("SP1"));
    q.SetString(QStringLiteral("N"), QStringLiteral("after"));
    q.ExecSQL();
    m_db.RollbackToSavepoint(QStringLiteral("SP1"));
    m_db.ReleaseSavepoint(QStringLiteral("SP1"));
    EXPECT_EQ(count(QStringLiteral("config")), 1);
    EXPECT_EQ(count(QStringLiteral("config where name = 'before'")), 1);
    // Only names usable as a savepoint name are accepted; this one raises.
    EXPECT_THROW(m_db.Savepoint(QStringLiteral("x; drop table config")), Exception);
}

TEST_F(FbDatabaseTest, ErrorsCarryTheEnginesText)
{
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("select * from no_such_table"));
    try {
        q.Open();
        FAIL();
    } catch (const Exception& e) {
        // The engine reports the unknown table in upper case, and its message is passed on in
        // Exception.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.what();
    }
    // The failed statement spoils nothing: the connection goes on.
    EXPECT_EQ(count(QStringLiteral("entries")), 0);
}

TEST_F(FbDatabaseTest, AttachOfMissingOrForeignFileRaises)
{
    FbDatabase other;
    // A missing file and a file of 20000 'x' bytes both raise, and the failed attach leaves the
    // database unconnected.
    EXPECT_THROW(other.Attach(m_dir.filePath(QStringLiteral("missing.FDB")), {}), Exception);
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.FDB"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20000, 'x'));
    file.close();
    EXPECT_THROW(other.Attach(garbage, {}), Exception);
    EXPECT_FALSE(other.IsConnected());
}

// The engine refuses a local path with ':' (it looks remote), so the project file is only ever copied.
TEST_F(FbDatabaseTest, PathWithBlankAndJapaneseIsALocalFileAndColonIsNeverAHost)
{
    FbDatabase colon;
    // The file named "localhost:x.FDB" exists on disk, yet attaching it still raises.
    EXPECT_THROW(colon.Attach(copyOfEmpty(QStringLiteral("localhost:x.FDB")), {}), Exception);
    EXPECT_FALSE(colon.IsConnected());

    const QString path = copyOfEmpty(QStringLiteral("a b 日本語.FDB"));
    FbDatabase other;
    other.Attach(path, {});
    FbQuery q(other);
    q.SetSql(QStringLiteral("insert into config(name, data) values('x', 'y')"));
    q.ExecSQL();
    other.Commit();
    // Detaching and attaching again shows that the committed row reached the file.
    other.Detach();
    other.Attach(path, {});
    q.SetSql(QStringLiteral("select count(*) as cnt from config"));
    q.Open();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("cnt")), 1);
}

TEST_F(FbDatabaseTest, QueryMovesToAnotherDatabase)
{
    const QString path = copyOfEmpty(QStringLiteral("second.FDB"));
    FbDatabase other;
    other.Attach(path, {});
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into config(name, data) values('x', 'y')"));
    // Bind moves the query to other, so its statement starts other's transaction and leaves m_db
    // untouched.
    q.Bind(other);
    q.ExecSQL();
    EXPECT_TRUE(other.InTransaction());
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(count(QStringLiteral("config")), 0);
}

// The database ends its queries' results and statements before its transaction and attachment, whichever
// of the two is destroyed first; the file is then free for the next attach.
TEST_F(FbDatabaseTest, QueryThatOutlivesItsDatabaseRaisesNotOpen)
{
    const QString path = copyOfEmpty(QStringLiteral("second.FDB"));
    auto other = std::make_unique<FbDatabase>();
    other->Attach(path, {});
    FbQuery q(*other);
    q.SetSql(QStringLiteral("select rdb$relation_name, rdb$description from rdb$relations"));
    q.Open();
    ASSERT_TRUE(q.IsOpen());
    // Destroying the database while a result is open closes the query, and any later Open raises
    // "Database not open".
    other.reset();
    EXPECT_FALSE(q.IsOpen());
    try {
        q.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database not open"));
    }
    // An attach with validation that reports no errors shows that the file was left whole and free
    // to attach.
    fb::FbConnectParams check;
    check.validate = true;
    FbDatabase again;
    again.Attach(path, check);
    EXPECT_EQ(again.ValidationErrors(), 0);
}

// One prepared statement run again and again: each value still goes in whole and as itself when the
// kinds and sizes of the values change from one run to the next.
TEST_F(FbDatabaseTest, RepeatedRunsWithChangingKindsAndSizesStoreEachValueAsItIs)
{
    struct Row
    {
        std::optional<QString> name; // unset: NULL
        std::optional<qint64> id;
        QString url;
        QString comment;
        bool commentIsNumber = false;
    };
    const QString longName(255, QChar(u'漢'));
    const QString hugeComment = QString(20000, QChar(u'あ')) + QStringLiteral("end"); // over one message field
    // Row 2 has a null id, a full-size name and a comment bound as an integer. Row 3 has an
    // oversized comment. Row 4 has a NULL name. Row 5 has an empty name, which is not NULL.
    const Row rows[] = {
        {QStringLiteral("a"), 1, QStringLiteral("u"), QStringLiteral("短い")},
        {longName, std::nullopt, QString(), QStringLiteral("42"), true},
        {QStringLiteral("b"), 3, QStringLiteral("http://例え.jp/😀"), hugeComment},
        {std::nullopt, 4, QStringLiteral("v"), QString()},
        {QString(), 5, QStringLiteral("w"), QStringLiteral("元に戻る")},
    };
    FbQuery q(m_db);
    q.SetSql(QStringLiteral("insert into categories(id, name, url) values(:ID, :NAME, :URL)"));
    FbQuery c(m_db);
    c.SetSql(QStringLiteral("insert into comments(url, comment) values(:URL, :COMMENT)"));
    int n = 0;
    for (const Row& row : rows) {
        if (row.id)
            q.SetInteger(QStringLiteral("ID"), *row.id);
        else
            q.SetNull(QStringLiteral("ID"));
        if (row.name)
            q.SetString(QStringLiteral("NAME"), *row.name);
        else
            q.SetNull(QStringLiteral("NAME"));
        // The URL numbers 1 to 5 are single digits, so ordering by k.url later returns the rows in
        // this order.
        q.SetString(QStringLiteral("URL"), QString::number(++n));
        q.ExecSQL();
        c.SetString(QStringLiteral("URL"), QString::number(n));
        if (row.commentIsNumber)
            c.SetInteger(QStringLiteral("COMMENT"), row.comment.toLongLong());
        else
            c.SetString(QStringLiteral("COMMENT"), row.comment);
        c.ExecSQL();
        // A value refused in between leaves the statement usable for the next.
        q.SetString(QStringLiteral("NAME"), longName + QStringLiteral("x"));
        EXPECT_THROW(q.ExecSQL(), Exception);
    }

    FbQuery r(m_db);
    r.SetSql(QStringLiteral("select k.id, k.name, m.comment from categories k join comments m on m.url = k.url "
                            "order by k.url"));
    r.Open();
    for (const Row& row : rows) {
        ASSERT_FALSE(r.Eof());
        // Row 4 reads as NULL; row 5 reads as an empty name that is not NULL.
        EXPECT_EQ(r.FieldIsNull(QStringLiteral("name")), !row.name.has_value());
        EXPECT_EQ(r.FieldAsString(QStringLiteral("name")), row.name.value_or(QString()));
        EXPECT_EQ(r.FieldIsNull(QStringLiteral("id")), !row.id.has_value());
        EXPECT_EQ(r.FieldAsInteger(QStringLiteral("id")), row.id.value_or(0));
        EXPECT_EQ(r.FieldAsString(QStringLiteral("comment")), row.comment);
        r.Next();
    }
    EXPECT_TRUE(r.Eof());
}

TEST_F(FbDatabaseTest, ForcedWritesSettingIsStoredInTheFileOnlyWhenGiven)
{
    auto forcedWrites = [this] {
        FbQuery q(m_db);
        q.SetSql(QStringLiteral("select mon$forced_writes as fw from mon$database"));
        q.Open();
        return q.FieldAsInteger(QStringLiteral("fw"));
    };
    const bool asMade = forcedWrites() != 0;
    // Unset keeps what the file holds: the other value, then the first one again.
    bool held = asMade;
    // With asMade false, the settings unset, true, unset and false give 0, 1, 1 and 0: an unset
    // value keeps whatever the file last stored.
    for (const std::optional<bool> setting :
         {std::optional<bool>(), std::optional(!asMade), std::optional<bool>(), std::optional(asMade)}) {
        m_db.Detach();
        fb::FbConnectParams params;
        params.forcedWrites = setting;
        m_db.Attach(m_file, params);
        held = setting.value_or(held);
        EXPECT_EQ(forcedWrites(), held ? 1 : 0);
    }
}

TEST_F(FbDatabaseTest, TheEnginesMappedFilesOfAnAttachedDatabaseHaveAllTheirBlocks)
{
    // A page without a block behind it would kill the program on a full disk the moment it is touched.
    const QString folder = fb::LockFolder();
    // Exactly one fb_lock_ file belongs to this database; the two other names are shared files of
    // the engine.
    QStringList files = testsupport::engineFilesOf(folder, m_file);
    ASSERT_EQ(files.filter(QStringLiteral("fb_lock_")).size(), 1) << files.join(u' ').toStdString();
    files << QStringLiteral("fb_user_mapping") << QStringLiteral("fb12_trace");
    for (const QString& file : std::as_const(files)) {
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(file)).constData(), &st), 0) << file.toStdString();
        // st_blocks counts 512-byte units, so a 1 MiB file needs at least 2048 blocks to have no
        // holes.
        EXPECT_GE(st.st_blocks * 512, st.st_size) << file.toStdString();
    }
}

} // namespace
