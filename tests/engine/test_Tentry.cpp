/*
 * Exercises TEntry's storage of entries in the entries table and its temporary twin, each test on
 * a fresh project database. It covers id numbering by Insert, Exists, DeleteAll, the Prepared
 * statements, and MergeNew, which moves temporary entries ahead of the old ones and renumbers them
 * all. Most tests concern LoadAll, which joins each entry with its comment rows and category
 * links. Rows are seeded both through the API and through raw SQL with exec, so duplicate ids,
 * NULL URLs, repeated comments and URLs differing only by trailing blanks can be set against the
 * engine's own outer join. Failure cases check that a forced trigger error or an oversized value
 * leaves the stored rows as they were.
 */
#include "engine/Tcategory.h"
#include "engine/Tcategoryentry.h"
#include "engine/Tcomment.h"
#include "engine/Tentry.h"
#include "platform/Exception.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace Qt::Literals::StringLiterals;
using testsupport::column;
using testsupport::exec;

namespace {

// 2010-05-29 10:00:30 as days since 1899-12-30.
constexpr double kMay29Morning = 40327.0 + (10 * 3600 + 30) / 86400.0;

// Renders every row of the table TableName gives for the flag as "id url title", ordered by id, so
// whole tables can be compared as string lists.
QStringList entryRows(TLdbDb& db, bool temporary)
{
    return column(
        db, u"select id || ' ' || url || ' ' || title as v from "_s + TEntry::TableName(temporary) + u" order by id"_s);
}

void setComment(TLdbDb& db, const TEntry& entry, const QString& comment)
{
    // The entry is passed const, so a copy takes the new comment before TComment::Update stores
    // it.
    TEntry commented = entry;
    commented.SetComment(comment);
    TComment::Update(db, commented);
}

class EntryTest : public ::testing::Test
{
protected:
    testsupport::ProjectDb project;
    // db is bound to the connection of project, so it must stay declared after project: members
    // are initialised in declaration order.
    TLdbDb& db = project.db();
};

TEST_F(EntryTest, IdsAreLargestPlusOnePerTable)
{
    // An empty table reports 0 as its largest id.
    EXPECT_EQ(TEntry::GetMaxId(db, false), 0);
    TEntry::Insert(db, u"http://b/1"_s, u"one"_s, kMay29Morning, false);
    TEntry::Insert(db, u"http://b/2"_s, u"two"_s, 0.0, false);
    // The temporary table numbers on its own, so its first row gets id 1 while entries already
    // holds ids 1 and 2.
    TEntry::Insert(db, u"http://b/t"_s, u"tmp"_s, 0.0, true);
    // A row put in directly with id 10 shows that the next id is the largest plus one, not a row
    // count: the following Insert gets 11.
    exec(db, u"insert into entries (id, url, title, created_on) values (10, 'http://b/10', 'ten', null)"_s);
    TEntry::Insert(db, u"http://b/11"_s, u"eleven"_s, 0.0, false);

    EXPECT_EQ(entryRows(db, false),
              QStringList(
                  {u"1 http://b/1 one"_s, u"2 http://b/2 two"_s, u"10 http://b/10 ten"_s, u"11 http://b/11 eleven"_s}));
    EXPECT_EQ(entryRows(db, true), QStringList({u"1 http://b/t tmp"_s}));
    EXPECT_EQ(TEntry::GetMaxId(db, false), 11);

    // The time of day is kept; an unreadable date stays 0.
    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NEAR(entries[0].GetCreatedOn(), kMay29Morning, 1e-6);
    EXPECT_EQ(entries[1].GetCreatedOn(), 0.0);
}

TEST_F(EntryTest, ExistsLooksOnlyInEntries)
{
    TEntry::Insert(db, u"http://b/new"_s, u"t"_s, 0.0, true);
    TEntry::Insert(db, u"http://b/old"_s, u"t"_s, 0.0, false);
    // This URL was stored only in the temporary table, which Exists does not consult.
    EXPECT_FALSE(TEntry::Exists(db, u"http://b/new"_s));
    EXPECT_TRUE(TEntry::Exists(db, u"http://b/old"_s));
    // The whole URL is compared with case: the upper-case spelling finds nothing.
    EXPECT_FALSE(TEntry::Exists(db, u"http://b/OLD"_s));
}

TEST_F(EntryTest, DeleteAllEmptiesOnlyTheTableOfItsFlag)
{
    // The temporary pass runs first and leaves entries with one row. The second pass adds one row
    // to each table before emptying entries, which leaves exactly the one temporary row the check
    // expects.
    for (const bool temporary : {true, false}) {
        SCOPED_TRACE(temporary);
        TEntry::Insert(db, u"http://b/e"_s, u"E"_s, 0.0, false);
        TEntry::Insert(db, u"http://b/t"_s, u"T"_s, 0.0, true);
        TEntry::DeleteAll(db, temporary);
        EXPECT_TRUE(entryRows(db, temporary).isEmpty());
        EXPECT_EQ(entryRows(db, !temporary).size(), 1);
    }
}

// The engine's "=" ignores trailing blanks: URLs that differ only by them are still different entries.
TEST_F(EntryTest, UrlsDifferingByTrailingBlanksKeepTheirOwnCommentsAndLinks)
{
    TEntry::Insert(db, u"http://b/a "_s, u"blank"_s, 0.0, false);
    // Exists compares exactly, so the URL without the blank is not found even though the engine's
    // "=" would match it.
    EXPECT_FALSE(TEntry::Exists(db, u"http://b/a"_s));
    EXPECT_TRUE(TEntry::Exists(db, u"http://b/a "_s));
    TEntry::Insert(db, u"http://b/a"_s, u"plain"_s, 0.0, false);
    // Category 1 is linked to the URL with the blank and category 2 to the one without; each must
    // reach only its own entry.
    TCategoryEntry::Insert(db, 1, {u"http://b/a "_s});
    TCategoryEntry::Insert(db, 2, {u"http://b/a"_s});
    auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 2u);
    setComment(db, entries[0], u"on the blank one"_s);
    // Must not delete the other URL's comment.
    setComment(db, entries[1], u"on the plain one"_s);

    entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].GetUrl(), u"http://b/a "_s);
    EXPECT_EQ(entries[0].GetComment(), u"on the blank one"_s);
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({1}));
    EXPECT_EQ(entries[1].GetComment(), u"on the plain one"_s);
    EXPECT_EQ(entries[1].GetCategoryIds(), std::vector<qint32>({2}));
}

TEST_F(EntryTest, TextsBeginningWithAByteOrderMarkComeBackWhole)
{
    // A leading U+FEFF must survive as data in every text column. The title carries two of them to
    // show that none is stripped.
    const QString url = u"\uFEFFhttp://b/bom"_s;
    const QString title = u"\uFEFF\uFEFF題名"_s;
    TEntry::Insert(db, url, title, 0.0, false);
    TCategoryEntry::Insert(db, 3, {url});
    TCategory::Insert(db, 3, u"\uFEFFカテゴリ"_s, u"\uFEFFhttp://b/c"_s);
    setComment(db, TEntry::LoadAll(db).at(0), u"\uFEFFコメント"_s);

    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetUrl(), url);
    EXPECT_EQ(entries[0].GetTitle(), title);
    EXPECT_EQ(entries[0].GetComment(), u"\uFEFFコメント"_s);
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({3}));
    // Exists also matches the URL with its mark intact.
    EXPECT_TRUE(TEntry::Exists(db, url));
    // TCategory::LoadAll is keyed by category id, hence count and at.
    const auto categories = TCategory::LoadAll(db);
    ASSERT_EQ(categories.count(3), 1u);
    EXPECT_EQ(categories.at(3).GetName(), u"\uFEFFカテゴリ"_s);
    EXPECT_EQ(categories.at(3).GetUrl(), u"\uFEFFhttp://b/c"_s);
}

TEST_F(EntryTest, LoadAllOfEmptyEntriesIgnoresOrphanCommentsAndLinks)
{
    exec(db, u"insert into comments (url, comment) values ('http://b/gone', 'orphan')"_s);
    TCategoryEntry::Insert(db, 1, {u"http://b/gone"_s});
    // Comment and link rows whose URL has no entry produce nothing while entries is empty.
    EXPECT_TRUE(TEntry::LoadAll(db).empty());
}

TEST_F(EntryTest, LoadAllGroupsCommentAndLinksInAscendingIdOrder)
{
    // Stored out of id order, so the order of the result does not come from the table.
    exec(db, u"insert into entries (id, url, title, created_on) values (3, 'http://b/c', 'C', null)"_s);
    exec(db, u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A', null)"_s);
    exec(db, u"insert into entries (id, url, title, created_on) values (2, 'http://b/b', '日本語の題名 🍣', null)"_s);
    TCategoryEntry::Insert(db, 5, {u"http://b/a"_s, u"http://b/a"_s, u"http://b/elsewhere"_s});
    TCategoryEntry::Insert(db, 2, {u"http://b/a"_s});
    TCategoryEntry::Insert(db, 4, {u"http://b/c"_s});
    auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 3u);
    setComment(db, entries[0], u"一行目\n二行目 😀\r\n"_s);
    // Storing an empty comment on the third entry must leave it reading back as empty.
    setComment(db, entries[2], QString());

    entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].GetId(), 1);
    EXPECT_EQ(entries[0].GetUrl(), u"http://b/a"_s);
    EXPECT_EQ(entries[0].GetComment(), u"一行目\n二行目 😀\r\n"_s);
    // The link stored twice comes out once.
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({2, 5}));

    EXPECT_EQ(entries[1].GetId(), 2);
    EXPECT_EQ(entries[1].GetTitle(), u"日本語の題名 🍣"_s);
    EXPECT_EQ(entries[1].GetComment(), QString());
    // An entry with no links reports the single category id 0, not an empty list.
    EXPECT_EQ(entries[1].GetCategoryIds(), std::vector<qint32>({0}));

    EXPECT_EQ(entries[2].GetId(), 3);
    EXPECT_EQ(entries[2].GetComment(), QString());
    EXPECT_EQ(entries[2].GetCategoryIds(), std::vector<qint32>({4}));
}

TEST_F(EntryTest, LoadAllCountsEqualCommentRowsOnceAndDifferentOnesEach)
{
    // Several comment rows for one URL, as a converted project may bring them.
    for (const auto& sql : {
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A', null)"_s,
             u"insert into entries (id, url, title, created_on) values (2, 'http://b/b', 'B', null)"_s,
             u"insert into entries (id, url, title, created_on) values (3, 'http://b/c', 'C', null)"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/b', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/b', 'same')"_s,
             u"insert into comments (url, comment) values ('http://b/c', 'one')"_s,
             u"insert into comments (url, comment) values ('http://b/c', 'two')"_s,
         })
        exec(db, sql);
    TCategoryEntry::Insert(db, 3, {u"http://b/a"_s, u"http://b/a"_s, u"http://b/c"_s});

    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({3}));
    EXPECT_EQ(entries[0].GetComment(), u"same"_s);
    EXPECT_EQ(entries[1].GetCategoryIds(), std::vector<qint32>({0}));
    EXPECT_EQ(entries[2].GetCategoryIds(), std::vector<qint32>({3, 3}));
}

TEST_F(EntryTest, LoadAllJoinsRowsSharingAnIdAndNullUrlsAsTheOuterJoinWould)
{
    // As a file written elsewhere may hold them: one id on three rows, two of them equal; NULL URLs.
    for (const auto& sql : {
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A', null)"_s,
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A', null)"_s,
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/b', 'B', null)"_s,
             u"insert into entries (id, url, title, created_on) values (2, null, 'no url', null)"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'on a')"_s,
             u"insert into comments (url, comment) values (null, 'on nothing')"_s,
             u"insert into categories_entry (category_id, url) values (4, null)"_s,
         })
        exec(db, sql);
    TCategoryEntry::Insert(db, 3, {u"http://b/a"_s, u"http://b/b"_s});
    TCategoryEntry::Insert(db, 5, {u"http://b/b"_s});

    const auto entries = TEntry::LoadAll(db);
    // Four entry rows hold only ids 1 and 2, so LoadAll gives two entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].GetUrl(), u"http://b/a"_s);
    EXPECT_EQ(entries[0].GetComment(), u"on a"_s);
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({3, 3, 5}));
    // A NULL URL matches neither the NULL comment nor the NULL link, since NULL never equals NULL
    // in a join, so id 2 gets no comment and category 0.
    EXPECT_EQ(entries[1].GetTitle(), u"no url"_s);
    EXPECT_EQ(entries[1].GetComment(), QString());
    EXPECT_EQ(entries[1].GetCategoryIds(), std::vector<qint32>({0}));
}

// In UTF-8, 日 takes 3 bytes and the emoji takes 4. So 1365 日 is 4095 bytes and 1366 is 4098, and
// 4095 x plus 日, like 4094 x plus the emoji, is 4098 bytes: each case sits just below or above
// 4096.
TEST_F(EntryTest, CommentsOfEveryLengthComeBackWhole)
{
    // Around the in-row limit of 4096 bytes, counted in bytes of UTF-8, and beyond one segment of a BLOB.
    const QString comments[] = {
        QString(),
        u"a"_s,
        QString(4096, u'x'),
        QString(4097, u'x'),
        QString(4095, u'x') + u"日"_s,
        QString(1365, u'日'),
        QString(1366, u'日'),
        QString(4094, u'x') + u"😀"_s,
        QString(40000, u'長') + u"\r\n😀"_s,
    };
    // One entry per comment, ids from 1 in array order, so entries[i] pairs with comments[i].
    for (std::size_t i = 0; i < std::size(comments); ++i)
        TEntry::Insert(db, u"http://b/"_s + QString::number(i), u"t"_s, 0.0, false);
    auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), std::size(comments));
    for (std::size_t i = 0; i < std::size(comments); ++i)
        setComment(db, entries[i], comments[i]);
    // Id 100 sorts last and has a comment row whose comment is SQL NULL; it must read back as
    // empty and stay unlinked.
    exec(db, u"insert into entries (id, url, title, created_on) values (100, 'http://b/null', 't', null)"_s);
    exec(db, u"insert into comments (url, comment) values ('http://b/null', null)"_s);

    entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), std::size(comments) + 1);
    for (std::size_t i = 0; i < std::size(comments); ++i)
        EXPECT_EQ(entries[i].GetComment(), comments[i]) << i;
    EXPECT_EQ(entries.back().GetComment(), QString());
    EXPECT_EQ(entries.back().GetCategoryIds(), std::vector<qint32>({0}));
}

TEST_F(EntryTest, EntriesSharingAUrlEachGetItsCommentsAndLinks)
{
    for (const auto& sql : {
             // Id 2 is stored before id 1, so the order of the result has to come from the ids.
             u"insert into entries (id, url, title, created_on) values (2, 'http://b/a', 'A2', null)"_s,
             u"insert into entries (id, url, title, created_on) values (1, 'http://b/a', 'A1', null)"_s,
             u"insert into entries (id, url, title, created_on) values (3, 'http://b/b', 'B', null)"_s,
             u"insert into entries (id, url, title, created_on) values (4, 'http://b/b', 'B', null)"_s,
             u"insert into comments (url, comment) values ('http://b/a', 'on a')"_s,
             u"insert into comments (url, comment) values ('http://b/b', 'x')"_s,
             u"insert into comments (url, comment) values ('http://b/b', 'y')"_s,
         })
        exec(db, sql);
    TCategoryEntry::Insert(db, 3, {u"http://b/a"_s, u"http://b/b"_s});
    TCategoryEntry::Insert(db, 1, {u"http://b/a"_s});

    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i].GetId(), qint32(i + 1));
        EXPECT_EQ(entries[i].GetComment(), u"on a"_s);
        EXPECT_EQ(entries[i].GetCategoryIds(), std::vector<qint32>({1, 3}));
    }
    // Titles stay per row: id 1 keeps A1 although it shares its URL with id 2.
    EXPECT_EQ(entries[0].GetTitle(), u"A1"_s);
    // Two comments: the first one shows, and the link comes once for each.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(entries[i].GetComment(), u"x"_s);
        EXPECT_EQ(entries[i].GetCategoryIds(), std::vector<qint32>({3, 3}));
    }
}

// The engine's outer join, on URLs compared exactly (its "=" and DISTINCT ignore trailing blanks), as the
// reference: the same ids, each with the links of all its rows, and a URL, title and comment of one of them.
TEST_F(EntryTest, LoadAllAgreesWithTheEnginesJoinOnRandomTables)
{
    // A fixed seed makes every run draw the same 60 sets of tables, so a failure can be
    // reproduced.
    std::mt19937 random(20);
    const auto pick = [&random](const QStringList& values) {
        return values[std::uniform_int_distribution<qsizetype>(0, values.size() - 1)(random)];
    };
    // Each candidate is an SQL literal spliced into the statements. The trailing-blank variant and
    // null exercise the exact comparison and the NULL rules.
    const QStringList urls = {u"'http://b/a'"_s, u"'http://b/a '"_s, u"'http://b/b'"_s, u"'http://b/c'"_s, u"null"_s};
    // Comments and links may also name a URL with no entry, which the result must ignore.
    const QStringList otherUrls = urls + QStringList {u"'http://b/x'"_s};
    const QStringList ids = {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        for (const auto& table : {u"entries"_s, u"comments"_s, u"categories_entry"_s})
            exec(db, u"delete from "_s + table);
        // Every other round without repeated ids, stored out of their order.
        std::vector<int> unique = {1, 2, 3, 4, 5, 6};
        std::shuffle(unique.begin(), unique.end(), random);
        for (int n = std::uniform_int_distribution(1, 6)(random); n > 0; --n) {
            // Even rounds use the first n ids of the shuffled list, so all ids differ; odd rounds
            // pick from four ids and may repeat them.
            const QString id = round % 2 == 0 ? QString::number(unique[std::size_t(n - 1)]) : pick(ids);
            exec(db,
                 u"insert into entries (id, url, title, created_on) values (%1, %2, %3, null)"_s.arg(
                     id, pick(urls), pick({u"'A'"_s, u"'B'"_s})));
        }
        for (int n = std::uniform_int_distribution(0, 4)(random); n > 0; --n)
            exec(db,
                 u"insert into comments (url, comment) values (%1, %2)"_s.arg(pick(otherUrls),
                                                                              pick({u"'x'"_s, u"'y'"_s})));
        for (int n = std::uniform_int_distribution(0, 8)(random); n > 0; --n)
            exec(db,
                 u"insert into categories_entry (category_id, url) values (%1, %2)"_s.arg(
                     pick({u"1"_s, u"2"_s, u"3"_s}), pick(otherUrls)));

        // For each id: every category id the reference join produced, and the set of url|title and
        // comment pairs any of its rows could supply.
        struct Expected
        {
            std::vector<qint32> categoryIds;
            std::set<std::pair<QString, QString>> urlTitleComments;
        };
        // The std::map keeps ids ascending, the order LoadAll returns, so the two can be walked in
        // step below.
        std::map<qint32, Expected> expected;
        // The octet_length conditions make the join exact, since "=" alone would match URLs
        // differing by trailing blanks. The comment is cast to a short varchar so DISTINCT can
        // compare it; the drawn comments are single letters, so the cast keeps them whole.
        db.Query.SetSql(
            u"select distinct e.id, e.url, octet_length(e.url), e.title, e.created_on, "
            u"cast(c.comment as varchar(10)) as comment, ce.category_id from entries e "
            u"left join comments c on e.url = c.url and octet_length(e.url) = octet_length(c.url) "
            u"left join categories_entry ce on e.url = ce.url and octet_length(e.url) = octet_length(ce.url)"_s);
        for (db.Query.Open(); !db.Query.Eof(); db.Query.Next()) {
            Expected& entry = expected[qint32(db.Query.FieldAsInteger(u"id"_s))];
            entry.categoryIds.push_back(qint32(db.Query.FieldAsInteger(u"category_id"_s)));
            entry.urlTitleComments.insert({db.Query.FieldAsString(u"url"_s) + u'|' + db.Query.FieldAsString(u"title"_s),
                                           db.Query.FieldAsString(u"comment"_s)});
        }
        db.Query.Close();

        const auto entries = TEntry::LoadAll(db);
        ASSERT_EQ(entries.size(), expected.size());
        auto want = expected.begin();
        for (const TEntry& entry : entries) {
            EXPECT_EQ(entry.GetId(), want->first);
            // The reference ids come in join order and are sorted here to match the ascending ids
            // LoadAll gives.
            std::sort(want->second.categoryIds.begin(), want->second.categoryIds.end());
            EXPECT_EQ(entry.GetCategoryIds(), want->second.categoryIds) << entry.GetId();
            // Only membership is checked, because an entry may take its URL, title and comment
            // from any one of its joined rows.
            EXPECT_EQ(
                want->second.urlTitleComments.count({entry.GetUrl() + u'|' + entry.GetTitle(), entry.GetComment()}), 1u)
                << entry.GetId();
            ++want;
        }
    }
}

// Statements of their own keep the rules of Exists and Insert through the one query.
TEST_F(EntryTest, PreparedStatementsNumberOnFromEveryRowAndLookOnlyInEntries)
{
    // Each Prepared works on the one table its flag selects.
    TEntry::Prepared prepared(db, false);
    TEntry::Prepared temporary(db, true);
    EXPECT_FALSE(prepared.Exists(u"http://b/1"_s));
    prepared.Insert(u"http://b/1"_s, u"one"_s, kMay29Morning);
    EXPECT_TRUE(prepared.Exists(u"http://b/1"_s));
    exec(db, u"insert into entries (id, url, title, created_on) values (10, 'http://b/10', 'ten', null)"_s);
    // After a direct id 10 and a TEntry::Insert of 11, the prepared Insert still numbers on to 12.
    // So it reads the largest id on every call rather than counting its own inserts.
    TEntry::Insert(db, u"http://b/11"_s, u"eleven"_s, 0.0, false);
    // The trailing blank is stored as given, and Exists without it finds nothing, as on the
    // unprepared path.
    prepared.Insert(u"http://b/12 "_s, u"twelve"_s, 0.0);
    temporary.Insert(u"http://b/t"_s, u"tmp"_s, 0.0);
    temporary.Insert(u"http://b/u"_s, u"tmp2"_s, 0.0);

    EXPECT_EQ(entryRows(db, false),
              QStringList({u"1 http://b/1 one"_s, u"10 http://b/10 ten"_s, u"11 http://b/11 eleven"_s,
                           u"12 http://b/12  twelve"_s}));
    EXPECT_EQ(entryRows(db, true), QStringList({u"1 http://b/t tmp"_s, u"2 http://b/u tmp2"_s}));
    EXPECT_TRUE(prepared.Exists(u"http://b/11"_s));
    EXPECT_FALSE(prepared.Exists(u"http://b/12"_s));
    EXPECT_FALSE(temporary.Exists(u"http://b/t"_s));
    EXPECT_NEAR(TEntry::LoadAll(db).at(0).GetCreatedOn(), kMay29Morning, 1e-6);
}

// The old entries are ids 7 and 2. After the merge the two temporary entries take ids 1 and 2, and
// the old ones follow as 3 and 4 in their id order, 2 before 7.
TEST_F(EntryTest, MergeNewPutsNewEntriesFirstAndKeepsCommentsAndLinks)
{
    // Old entries with a gap and out of storage order: they keep their relative order.
    exec(db, u"insert into entries (id, url, title, created_on) values (7, 'http://b/d', 'D', null)"_s);
    exec(db, u"insert into entries (id, url, title, created_on) values (2, 'http://b/c', 'C', null)"_s);
    TCategoryEntry::Insert(db, 1, {u"http://b/c"_s});
    TCategoryEntry::Insert(db, 2, {u"http://b/c"_s, u"http://b/d"_s});
    setComment(db, TEntry::LoadAll(db).at(0), u"first\nsecond"_s);
    TEntry::Insert(db, u"http://b/a"_s, u"A"_s, kMay29Morning, true);
    TEntry::Insert(db, u"http://b/b"_s, u"B"_s, 0.0, true);

    TEntry::MergeNew(db);

    EXPECT_EQ(entryRows(db, false),
              QStringList({u"1 http://b/a A"_s, u"2 http://b/b B"_s, u"3 http://b/c C"_s, u"4 http://b/d D"_s}));
    // The merge empties the temporary table.
    EXPECT_TRUE(entryRows(db, true).isEmpty());
    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NEAR(entries[0].GetCreatedOn(), kMay29Morning, 1e-6);
    // Comments and links are tied to the URL, so they survive the renumbering.
    EXPECT_EQ(entries[2].GetComment(), u"first\nsecond"_s);
    EXPECT_EQ(entries[2].GetCategoryIds(), std::vector<qint32>({1, 2}));
    EXPECT_EQ(entries[3].GetCategoryIds(), std::vector<qint32>({2}));
}

// Even with nothing temporary, MergeNew renumbers: ids 4 and 9 become 1 and 2 in id order.
TEST_F(EntryTest, MergeNewWithoutNewEntriesRenumbersOldOnes)
{
    exec(db, u"insert into entries (id, url, title, created_on) values (9, 'http://b/y', 'Y', null)"_s);
    exec(db, u"insert into entries (id, url, title, created_on) values (4, 'http://b/x', 'X', null)"_s);
    TEntry::MergeNew(db);
    EXPECT_EQ(entryRows(db, false), QStringList({u"1 http://b/x X"_s, u"2 http://b/y Y"_s}));
}

TEST(EntryMerge, FailureHalfWayLeavesBothTablesAsTheyWere)
{
    testsupport::ProjectDb project;
    // The trigger goes into a separate copy of the empty database file, which is connected in
    // place of the project's.
    const QString file = project.copyOfEmpty(u"failing.fdb"_s);
    // Raises on the third row that reaches `entries`: after "delete from entries" has run.
    testsupport::applyDdl(
        file,
        {u"create exception e_forced 'forced failure'"_s,
         u"create trigger t_forced for entries before insert as begin if (new.id = 3) then exception e_forced; end"_s});
    // Open refuses a file with a trigger.
    project.db().Close();
    project.db().Connect(file);
    TLdbDb& db = project.db();
    TEntry::Insert(db, u"http://b/c"_s, u"C"_s, 0.0, false);
    TEntry::Insert(db, u"http://b/d"_s, u"D"_s, 0.0, false);
    TEntry::Insert(db, u"http://b/a"_s, u"A"_s, 0.0, true);
    TEntry::Insert(db, u"http://b/b"_s, u"B"_s, 0.0, true);

    try {
        // The merged numbering gives the temporary A and B ids 1 and 2, so the old C becomes id 3
        // and trips the trigger.
        TEntry::MergeNew(db);
        FAIL() << "the trigger did not fire";
    } catch (const Exception& e) {
        // The text of the engine's exception reaches the Exception message.
        EXPECT_TRUE(e.Message().contains(u"forced failure"_s)) << e.Message().toStdString();
    }

    // Both tables are back as before: the delete and the two inserts that preceded the failure
    // were all undone.
    EXPECT_EQ(entryRows(db, false), QStringList({u"1 http://b/c C"_s, u"2 http://b/d D"_s}));
    EXPECT_EQ(entryRows(db, true), QStringList({u"1 http://b/a A"_s, u"2 http://b/b B"_s}));
    // The connection goes on working after the failure.
    TEntry::Insert(db, u"http://b/e"_s, u"E"_s, 0.0, true);
    // The next temporary id is 3, which shows the two rows restored there are really present.
    EXPECT_EQ(TEntry::GetMaxId(db, true), 3);
}

TEST_F(EntryTest, OversizedValuesRaiseAndKeepWhatWasStored)
{
    TEntry::Insert(db, u"http://b/kept"_s, u"kept"_s, 0.0, false);
    // At the column sizes, counted in characters, values of several bytes each still fit.
    const QString longTitle(2000, u'題');
    const QString longUrl = u"http://b/"_s + QString(991, u'ü');
    TEntry::Insert(db, longUrl, longTitle, 0.0, false);
    const auto stored = TEntry::LoadAll(db);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].GetTitle(), longTitle);
    EXPECT_EQ(stored[1].GetUrl(), longUrl);

    // 5000 x is over the title size, and 9 + 992 = 1001 characters is one over the URL size. Both
    // are plain ASCII, so only the character count is at stake.
    const struct
    {
        QString url;
        QString title;
    } cases[] = {{u"http://b/t"_s, QString(5000, u'x')}, {u"http://b/"_s + QString(992, u'u'), u"t"_s}};
    for (const auto& c : cases) {
        try {
            TEntry::Insert(db, c.url, c.title, 0.0, false);
            ADD_FAILURE() << "accepted a value over its column size";
        } catch (const Exception& e) {
            // Each rejection names truncation in its message.
            EXPECT_TRUE(e.Message().contains(u"truncation"_s)) << e.Message().toStdString();
        }
    }
    // Neither rejected insert leaves a row behind.
    EXPECT_EQ(entryRows(db, false).size(), 2);
    EXPECT_EQ(TEntry::LoadAll(db).size(), 2u);
}

} // namespace
