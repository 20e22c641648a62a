/*
 * Checks THtmlDb::CreateDataFile, which fills a copy of an empty Access-format database with a
 * project's entries, entry-to-category links, categories and name=value settings. Each test reads
 * the written file back through jet::MdbReader or libmdb's mdb-export and compares it cell by
 * cell. Expected rows are built from what TEntry::LoadAll hands out, so the export is held to the
 * project's own reading of its tables rather than to the raw stored values. Each test fills a
 * ProjectDb fixture and exports through HtmlDbTest::exportWith, whose callback counts progress
 * calls. The failure tests check both the raised message and that the temporary folder holds the
 * same files as before.
 */
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
#include "engine/Thtmldb.h"
#include "platform/Exception.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/ExpectMessage.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using jet::Value;
using testsupport::ProjectCategory;
using testsupport::ProjectEntry;

namespace {

// 2010-05-29 23:59:30 as days since 1899-12-30.
constexpr double kLateEvening = 40327.0 + (23 * 3600 + 59 * 60 + 30) / 86400.0;
// The message raised when the empty database given as the source cannot be copied, whether it is a
// missing file, a folder or an empty path.
const QString kFailure = u"データファイルの作成に失敗しました。"_s;

using Rows = std::vector<std::vector<Value>>;

// Opens the exported file with a new reader on each call and returns every row of the table as its
// values for the listed columns, in the order the list gives them, so rows compare with == against
// hand-built expectations.
Rows readRows(const QString& path, const QString& table, const QStringList& columns)
{
    return jet::MdbReader(path).ReadRows(table, columns);
}

Rows entryRows(const QString& path)
{
    // The entries columns in the same order as the expected rows below: id, URL, title, date and
    // comment.
    return readRows(path, u"entries"_s, {u"id"_s, u"url"_s, u"タイトル"_s, u"日付"_s, u"コメント"_s});
}

// Wraps a string so that a row of expected values can mix text cells with qint32 ids and
// jet::DateTime dates.
Value text(const QString& s)
{
    return Value(s);
}

// Each test gets its own temporary folder and project database. db is bound to project in its
// initializer, so it must stay declared after project, because members are set up in declaration
// order.
class HtmlDbTest : public ::testing::Test
{
protected:
    // Exports the fixture's project with the given settings. The callback raises pumps by one on
    // each progress call, and the first test counts those calls against the rows written.
    QString exportWith(const QStringList& settings)
    {
        return THtmlDb::CreateDataFile(db, testsupport::emptyExportDbPath(), settings, [this] { ++pumps; });
    }

    testsupport::PrivateTmpDir tmp;
    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    int pumps = 0;
};

TEST_F(HtmlDbTest, EveryTableHoldsTheProjectValueByValue)
{
    // The piece is 14 UTF-16 units: six Japanese characters, a surrogate pair, a blank, three
    // markup characters, CR and LF. So 20480 / 14 + 1 = 1463 repeats give a comment of 20482
    // units, just past 20 KiB.
    const QString piece = u"長いコメント🍣 <&>\r\n"_s;
    const QString longComment = piece.repeated(20 * 1024 / piece.size() + 1);
    // Category 0 has a one-blank name and an empty URL; entries that have no links show up linked
    // to it in the export.
    const std::vector<ProjectCategory> categories = {{0, u" "_s, u""_s},
                                                     {1, u"日記"_s, u"http://b.example/c/1"_s},
                                                     {2, u"寿司🍣"_s, u"http://b.example/c/2"_s},
                                                     {3, u"旅行"_s, u"http://b.example/c/3"_s}};
    // Entry 1 lists its categories out of order, entry 2 has a zero date and no comment at all,
    // entry 3 has an empty comment and entry 4 has the long one.
    const std::vector<ProjectEntry> entries = {
        {u"http://b.example/e/1"_s, u"日本語のタイトル🍣"_s, kLateEvening, u"短いコメント😀"_s, {3, 1, 2}},
        {u"http://b.example/e/2"_s, u"日付なし"_s, 0.0, std::nullopt, {}},
        {u"http://b.example/e/3"_s, u"空のコメント"_s, 40000.0, u""_s, {2}},
        {u"http://b.example/e/4"_s, u"長い"_s, 40001.5, longComment, {}},
    };
    testsupport::fillProject(db, categories, entries);
    // The lines are: a value holding a second '=', three names differing only in case, an empty
    // value, a line with no '=' and a line with an empty name.
    const QStringList settings = {u"タイトル=私の=ブログ"_s,
                                  u"Name=最初"_s,
                                  u"NAME=二番目"_s,
                                  u"name=三番目"_s,
                                  u"説明="_s,
                                  u"等号なし"_s,
                                  u"=空の名前"_s};

    const QString path = exportWith(settings);

    // The dates as the project hands them out, which may differ from the stored doubles in the last bits.
    const auto loaded = TEntry::LoadAll(db);
    // Ids run from 1 to 4 in the order fillProject inserted the entries, so index i of loaded
    // belongs to the entry with id i + 1.
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_NEAR(loaded[0].GetCreatedOn(), kLateEvening, 1e-9);
    const auto date = [&](size_t i) { return Value(jet::DateTime {loaded[i].GetCreatedOn()}); };
    // A missing comment comes out as empty text, the same as a stored empty comment, and a zero
    // date comes out as DateTime 0.0.
    const Rows expectedEntries = {
        {qint32(1), text(u"http://b.example/e/1"_s), text(u"日本語のタイトル🍣"_s), date(0), text(u"短いコメント😀"_s)},
        {qint32(2), text(u"http://b.example/e/2"_s), text(u"日付なし"_s), jet::DateTime {0.0}, text(u""_s)},
        {qint32(3), text(u"http://b.example/e/3"_s), text(u"空のコメント"_s), date(2), text(u""_s)},
        {qint32(4), text(u"http://b.example/e/4"_s), text(u"長い"_s), date(3), text(longComment)},
    };
    EXPECT_EQ(entryRows(path), expectedEntries);

    // An entry without links belongs to category 0; links come in ascending category id.
    const Rows expectedLinks = {{qint32(1), qint32(1)}, {qint32(1), qint32(2)}, {qint32(1), qint32(3)},
                                {qint32(2), qint32(0)}, {qint32(3), qint32(2)}, {qint32(4), qint32(0)}};
    // There are six link rows: entry 1's categories 1, 2 and 3, then one row each for entries 2, 3
    // and 4. These six, plus 4 entries, 4 categories and 7 settings, make the 21 progress calls
    // after the first.
    EXPECT_EQ(readRows(path, u"entries_categories"_s, {u"entry_id"_s, u"category_id"_s}), expectedLinks);

    // The categories table holds every project category in the given order, category 0 and its
    // one-blank name included.
    Rows expectedCategories;
    for (const ProjectCategory& c : categories)
        expectedCategories.push_back({c.id, text(c.name), text(c.url)});
    EXPECT_EQ(readRows(path, u"categories"_s, {u"id"_s, u"name"_s, u"url"_s}), expectedCategories);

    // Names differing only in case all take the first one's value; a line without '=' has the empty name
    // and, being the first of that name, gives the empty value to the line named "" after it.
    const Rows expectedSettings = {{text(u"タイトル"_s), text(u"私の=ブログ"_s)},
                                   {text(u"Name"_s), text(u"最初"_s)},
                                   {text(u"NAME"_s), text(u"最初"_s)},
                                   {text(u"name"_s), text(u"最初"_s)},
                                   {text(u"説明"_s), text(u""_s)},
                                   {text(u""_s), text(u""_s)},
                                   {text(u""_s), text(u""_s)}};
    // Every settings line becomes a row in the given order, duplicate names and empty names
    // included.
    EXPECT_EQ(readRows(path, u"html"_s, {u"name"_s, u"data"_s}), expectedSettings);

    // Once after opening, then after every row.
    EXPECT_EQ(pumps, 1 + 4 + 6 + 4 + 7);
}

// Five thousand entries, spaced one hour apart (i / 24.0 days) and each linked to category i % 3 +
// 1. They check that nothing is lost or reordered at volume, and that an empty settings list
// leaves the html table empty.
TEST_F(HtmlDbTest, FiveThousandEntriesReadBackComplete)
{
    constexpr int kCount = 5000;
    std::vector<ProjectEntry> entries;
    for (int i = 0; i < kCount; ++i) {
        const QString n = QString::number(i + 1);
        // For example, i = 4999 gives URL .../e/5000, title "記事 5000" and category 4999 % 3 + 1 =
        // 2.
        entries.push_back(
            {u"http://b.example/e/"_s + n, u"記事 "_s + n, 40000.0 + i / 24.0, u"コメント"_s + n, {i % 3 + 1}});
    }
    testsupport::fillProject(db, {{0, u" "_s, u""_s}, {1, u"a"_s, u""_s}, {2, u"b"_s, u""_s}, {3, u"c"_s, u""_s}},
                             entries);

    const QString path = exportWith({});

    const auto loaded = TEntry::LoadAll(db);
    const Rows rows = entryRows(path);
    // ASSERT stops the test before the loop below could index past a short result.
    ASSERT_EQ(rows.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Rows::value_type expected = {qint32(i + 1), text(entries[i].url), text(entries[i].title),
                                           jet::DateTime {loaded[i].GetCreatedOn()}, text(*entries[i].comment)};
        // ASSERT inside the loop stops at the first wrong row instead of reporting up to 5000
        // failures.
        ASSERT_EQ(rows[i], expected) << "row " << i;
    }
    const Rows links = readRows(path, u"entries_categories"_s, {u"entry_id"_s, u"category_id"_s});
    ASSERT_EQ(links.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(links[i], (Rows::value_type {qint32(i + 1), qint32(i % 3 + 1)})) << "link " << i;
    // With no settings passed, the html table holds no rows.
    EXPECT_TRUE(readRows(path, u"html"_s, {u"name"_s}).empty());
}

// The expected rows come from LoadAll itself, so whatever it makes of duplicated ids, NULL URLs
// and orphaned comments and links is exactly what the export must hold, for entries and links
// alike.
TEST_F(HtmlDbTest, EntriesAndLinksAreThoseThatLoadAllJoins)
{
    // As a file written elsewhere may hold them: ids out of order, one id on several rows (two equal), a
    // NULL URL, a URL with two different comments and one with the same comment twice, comments and links
    // of URLs no entry has, a URL differing by a trailing blank, and comments on both sides of the length
    // that comes in the row.
    const QString longComment = QString(1000, u'長') + u"🍣"_s;
    // Raw SQL through testsupport::exec puts in rows that the project's own insert code would not
    // write.
    for (const QString& sql : {
             u"insert into entries (id, url, title, created_on) values (5, 'http://b/e', 'E', '2010-05-29 10:00:00')"_s,
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A', null)"_s,
             u"insert into entries (id, url, title, created_on) values (3, 'http://b/c', 'C', null)"_s,
             u"insert into entries (id, url, title, created_on) values (3, 'http://b/c', 'C', null)"_s,
             u"insert into entries (id, url, title, created_on) values (3, 'http://b/a', 'A again', null)"_s,
             u"insert into entries (id, url, title, created_on) values (2, null, 'no url', null)"_s,
             u"insert into entries (id, url, title, created_on) values (4, 'http://b/e ', 'blank', null)"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'one')"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'two')"_s,
             u"insert into comments (url, comment) values ('http://b/c', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/c', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/gone', 'orphan')"_s,
             u"insert into comments (url, comment) values (null, 'on nothing')"_s,
             u"insert into categories_entry (category_id, url) values (7, 'http://b/a')"_s,
             u"insert into categories_entry (category_id, url) values (2, 'http://b/a')"_s,
             u"insert into categories_entry (category_id, url) values (7, 'http://b/a')"_s,
             u"insert into categories_entry (category_id, url) values (6, 'http://b/c')"_s,
             u"insert into categories_entry (category_id, url) values (9, 'http://b/gone')"_s,
             u"insert into categories_entry (category_id, url) values (8, null)"_s,
             u"insert into categories_entry (category_id, url) values (3, 'http://b/e ')"_s,
         })
        testsupport::exec(db, sql);
    // Two entries added the usual way after the raw rows: one with the long comment and a link,
    // and one with the shorter comment and no link.
    testsupport::fillProject(db, {},
                             {{u"http://b/long"_s, u"long"_s, 0.0, longComment, {1}},
                              {u"http://b/short"_s, u"short"_s, 0.0, longComment.left(1000), {}}});
    const QString path = exportWith({});

    Rows expectedEntries;
    Rows expectedLinks;
    for (const TEntry& entry : TEntry::LoadAll(db)) {
        expectedEntries.push_back({entry.GetId(), text(entry.GetUrl()), text(entry.GetTitle()),
                                   jet::DateTime {entry.GetCreatedOn()}, text(entry.GetComment())});
        for (const qint32 id : entry.GetCategoryIds())
            expectedLinks.push_back({entry.GetId(), id});
    }
    // Fixing the count here makes a change in what LoadAll joins fail at this point, before the
    // row-by-row comparisons.
    ASSERT_EQ(expectedEntries.size(), 7u);
    EXPECT_EQ(entryRows(path), expectedEntries);
    EXPECT_EQ(readRows(path, u"entries_categories"_s, {u"entry_id"_s, u"category_id"_s}), expectedLinks);

    // The connection writes on after the export, and the next export reads what it wrote.
    testsupport::fillProject(db, {}, {{u"http://b/later"_s, u"later"_s, 0.0, u"after"_s, {}}});
    // A write made later through the same connection shows up in the next export as its last
    // entry, with id 8 and a zero date.
    EXPECT_EQ(entryRows(exportWith({})).back(),
              (Rows::value_type {qint32(8), text(u"http://b/later"_s), text(u"later"_s), jet::DateTime {0.0},
                                 text(u"after"_s)}));
}

// Read with libmdb's own tool: texts as it finds them in the file, a leading U+FEFF included.
QStringList mdbExportLines(const QString& path, const QString& table)
{
    // The mdb-export flags work as follows: -H drops the header line, -Q leaves texts unquoted, -d
    // sets '|' as the separator, and -T "%Y" prints dates as the year alone. That is why zero
    // dates appear below as a bare year.
    QProcess process;
    process.start(u"mdb-export"_s, {u"-H"_s, u"-Q"_s, u"-d"_s, u"|"_s, u"-T"_s, u"%Y"_s, path, table});
    // waitForFinished(-1) waits with no timeout. EXPECT rather than ASSERT lets the output still
    // be compared when the tool fails.
    EXPECT_TRUE(process.waitForFinished(-1));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // ConvertInitialBom keeps a U+FEFF at the very start of the output as a character instead of
    // dropping it, so decoding removes no mark that the file holds.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Empty parts are skipped so the trailing newline adds no empty line.
    return QString(utf8.decode(process.readAllStandardOutput())).split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(HtmlDbTest, TextsReachTheExportExactly)
{
    // A leading byte-order mark is text; URLs differing only by a trailing blank are different entries.
    testsupport::fillProject(db, {{1, u"\uFEFF日記"_s, u"\uFEFFhttp://b/c"_s}, {2, u"旅行"_s, u"http://b/c2"_s}},
                             {{u"\uFEFFhttp://b/1"_s, u"\uFEFFt"_s, 0.0, u"\uFEFFc"_s, {1}},
                              {u"http://b/2 "_s, u"blank"_s, 0.0, u"on blank"_s, {1}},
                              {u"http://b/2"_s, u"plain"_s, 0.0, u"on plain"_s, {2}}});
    const QString path = exportWith({});
    // Each line holds id, URL, title, the year of the date, and comment. Both URLs that differ by
    // a blank stay separate entries with their own titles, comments and category links.
    EXPECT_EQ(mdbExportLines(path, u"entries"_s),
              QStringList({u"1|\uFEFFhttp://b/1|\uFEFFt|1899|\uFEFFc"_s, u"2|http://b/2 |blank|1899|on blank"_s,
                           u"3|http://b/2|plain|1899|on plain"_s}));
    EXPECT_EQ(mdbExportLines(path, u"entries_categories"_s), QStringList({u"1|1"_s, u"2|1"_s, u"3|2"_s}));
    EXPECT_EQ(mdbExportLines(path, u"categories"_s),
              QStringList({u"1|\uFEFF日記|\uFEFFhttp://b/c"_s, u"2|旅行|http://b/c2"_s}));
}

// Each of the three sources must raise kFailure and leave the temporary folder's file list exactly
// as it was before the call.
TEST_F(HtmlDbTest, UncopyableEmptyDatabaseRaisesAndLeavesNoFile)
{
    const QString folder = project.path(u"folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList before = tmp.files();
    for (const QString& source : {project.path(u"missing.mdb"_s), folder, QString()}) {
        SCOPED_TRACE(source.toStdString());
        // No progress callback is passed here; the fourth argument is left out.
        testsupport::expectMessage([&] { THtmlDb::CreateDataFile(db, source, {u"a=b"_s}); }, kFailure);
        EXPECT_EQ(tmp.files(), before);
    }
}

// Two exports in a row must go to different paths inside the application's temporary directory,
// each readable and writable by its owner alone.
TEST_F(HtmlDbTest, EachExportIsANewOwnerOnlyFileKeptInTheTemporaryFolder)
{
    const QString first = exportWith({u"a=1"_s});
    const QString second = exportWith({u"a=2"_s});
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        // absolutePath has no trailing slash while GetTempDirectory ends in one, hence the
        // appended '/'.
        EXPECT_EQ(QFileInfo(path).absolutePath() + u'/', TFileUtility::GetTempDirectory());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits, so any bit beyond owner read and write fails the check.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // A project without entries or categories still gets its settings.
        EXPECT_TRUE(entryRows(path).empty());
        EXPECT_TRUE(readRows(path, u"entries_categories"_s, {u"entry_id"_s}).empty());
        EXPECT_TRUE(readRows(path, u"categories"_s, {u"id"_s}).empty());
    }
    // Each file holds only its own export's setting value.
    EXPECT_EQ(readRows(first, u"html"_s, {u"data"_s}), Rows({{text(u"1"_s)}}));
    EXPECT_EQ(readRows(second, u"html"_s, {u"data"_s}), Rows({{text(u"2"_s)}}));
}

// A second setting whose name is 256 characters long, one past the column's width, makes the
// export throw. The file being built must be gone afterwards, and a following export must still
// work.
TEST_F(HtmlDbTest, AValueTheColumnRefusesRaisesAndLeavesNoFile)
{
    testsupport::fillProject(db, {}, {{u"http://b.example/e/1"_s, u"t"_s, 0.0, std::nullopt, {}}});
    const QStringList before = tmp.files();
    // html.name holds 255 characters.
    EXPECT_THROW(exportWith({u"ok=1"_s, QString(256, u'x') + u"=2"_s}), Exception);
    EXPECT_EQ(tmp.files(), before);
    // Nor does it stop the next export.
    EXPECT_EQ(readRows(exportWith({u"ok=1"_s}), u"html"_s, {u"data"_s}), Rows({{text(u"1"_s)}}));
}

TEST_F(HtmlDbTest, AWriteThatTheSystemRefusesSaysSoInWordsAndLeavesNoFile)
{
    // The file size limit stands in for a full disk here; the export's own file runs into it, the working copy
    // stays below it.
    const qint64 limit
        = std::max(QFileInfo(db.GetWorkPath()).size(), QFileInfo(testsupport::emptyExportDbPath()).size())
        + 1024 * 1024;
    // A setting value with as many characters as the limit has bytes.
    QString big(int(limit), u'a');
    // The letter changes with the position (i * 7919 % 26 picks one of a to z), so the value is
    // not one character repeated.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = QChar(u'a' + char16_t(i * 7919 % 26));
    // Committing first writes the project's pending changes into the working copy before the limit
    // is in force.
    db.Database().Commit();
    const QStringList before = tmp.files();
    {
        // The limit holds only within this block, so the file list below is read after it is
        // lifted.
        const testsupport::FileSizeLimit sizeLimit(limit);
        // The message must carry the system's own text for EFBIG, decoded from the local 8-bit
        // encoding and set inside full-width parentheses.
        testsupport::expectMessage([&] { exportWith({u"big="_s + big}); },
                                   u"HTMLのデータファイルを書き込めませんでした（"_s
                                       + QString::fromLocal8Bit(std::strerror(EFBIG)) + u"）"_s);
    }
    EXPECT_EQ(tmp.files(), before);
}

} // namespace
