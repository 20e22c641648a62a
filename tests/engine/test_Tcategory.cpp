/*
 * Exercises the table helpers TCategory, TCategoryEntry and TComment on a project database from
 * testsupport::ProjectDb. Rows go in through the static Insert and Update calls and come back
 * either through LoadAll or through raw SQL with the column helper, which yields one concatenated
 * string per row. entryWithComment makes or finds a TEntry carrying a comment, so TComment::Update
 * can be given one. The last test builds its own database with a trigger that refuses an insert,
 * to see that a failed update keeps the old text.
 */
#include "engine/Tcategory.h"
#include "engine/Tcategoryentry.h"
#include "engine/Tcomment.h"
#include "engine/Tentry.h"
#include "platform/Exception.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using testsupport::column;
using testsupport::exec;

namespace {

// One "category_id url" string per link row; the query has no order, so callers sort when order
// matters.
QStringList linkRows(TLdbDb& db)
{
    return column(db, u"select category_id || ' ' || url as v from categories_entry"_s);
}

QStringList commentRows(TLdbDb& db)
{
    // "url=comment" per row, sorted by URL so that comparisons are stable.
    return column(db, u"select url || '=' || comment as v from comments order by url"_s);
}

// Inserts the entry only when its URL is missing, then takes the stored one back from LoadAll and
// sets the comment on that copy; TComment::Update is what writes the comment.
TEntry entryWithComment(TLdbDb& db, const QString& url, const QString& comment)
{
    if (!TEntry::Exists(db, url))
        TEntry::Insert(db, url, u"t"_s, 0.0, false);
    for (TEntry entry : TEntry::LoadAll(db)) {
        if (entry.GetUrl() == url) {
            entry.SetComment(comment);
            return entry;
        }
    }
    throw std::runtime_error("entry not stored");
}

class CategoryTest : public ::testing::Test
{
protected:
    testsupport::ProjectDb project;
    // Declared after project, so the reference binds to a database that is already built.
    TLdbDb& db = project.db();
};

TEST_F(CategoryTest, LoadAllReturnsEveryRowByAscendingIdKeepingTheFirstOfAnId)
{
    EXPECT_TRUE(TCategory::LoadAll(db).empty());

    // Inserted in the order 2, 0, 1, 2: the test expects a map keyed by ascending id in which id 2
    // keeps its first row, a one-space name and an empty URL coming back unchanged.
    TCategory::Insert(db, 2, u"二番 🐈"_s, u"http://b/c2"_s);
    TCategory::Insert(db, 0, u" "_s, QString());
    TCategory::Insert(db, 1, u"first"_s, u"http://b/c1"_s);
    TCategory::Insert(db, 2, u"second of id 2"_s, u"http://b/dup"_s);
    const auto categories = TCategory::LoadAll(db);
    ASSERT_EQ(categories.size(), 3u);
    auto it = categories.begin();
    EXPECT_EQ(it->first, 0);
    EXPECT_EQ(it->second.GetName(), u" "_s);
    EXPECT_EQ(it->second.GetUrl(), QString());
    ++it;
    EXPECT_EQ(it->second.GetId(), 1);
    ++it;
    EXPECT_EQ(it->second.GetId(), 2);
    EXPECT_EQ(it->second.GetName(), u"二番 🐈"_s);
    EXPECT_EQ(it->second.GetUrl(), u"http://b/c2"_s);

    TCategory::DeleteAll(db);
    EXPECT_TRUE(TCategory::LoadAll(db).empty());
}

TEST_F(CategoryTest, NameOverColumnSizeRaises)
{
    // The limit counts characters, not bytes: 255 multibyte characters fit, 256 raise, and the
    // failed row is not stored.
    TCategory::Insert(db, 1, QString(255, u'名'), u"http://b/c"_s);
    EXPECT_THROW(TCategory::Insert(db, 2, QString(256, u'名'), u"http://b/c"_s), Exception);
    EXPECT_EQ(TCategory::LoadAll(db).size(), 1u);
}

TEST_F(CategoryTest, LinksAreStoredAsGivenIncludingRepeats)
{
    // Repeats are written as separate rows, and an empty list writes nothing for category 4.
    TCategoryEntry::Insert(db, 3, {u"http://b/a"_s, u"http://b/b"_s, u"http://b/a"_s});
    TCategoryEntry::Insert(db, 4, {});
    QStringList rows = linkRows(db);
    rows.sort();
    EXPECT_EQ(rows, QStringList({u"3 http://b/a"_s, u"3 http://b/a"_s, u"3 http://b/b"_s}));

    TCategoryEntry::DeleteAll(db);
    EXPECT_TRUE(linkRows(db).isEmpty());
}

TEST_F(CategoryTest, CommentUpdateLeavesOneRowWithTheLatestText)
{
    // A converted project may bring several rows for one URL.
    exec(db, u"insert into comments (url, comment) values ('http://b/a', 'old 1')"_s);
    // Two rows for one URL before the update; afterwards only one may remain.
    exec(db, u"insert into comments (url, comment) values ('http://b/a', 'old 2')"_s);
    exec(db, u"insert into comments (url, comment) values ('http://b/z', 'other')"_s);

    TComment::Update(db, entryWithComment(db, u"http://b/a"_s, u"一行目\n二行目 🙂"_s));
    EXPECT_EQ(commentRows(db), QStringList({u"http://b/a=一行目\n二行目 🙂"_s, u"http://b/z=other"_s}));

    // An empty comment still leaves one row, holding '', instead of removing it.
    TComment::Update(db, entryWithComment(db, u"http://b/a"_s, QString()));
    EXPECT_EQ(commentRows(db), QStringList({u"http://b/a="_s, u"http://b/z=other"_s}));
    EXPECT_EQ(column(db, u"select count(*) as v from comments where url = 'http://b/a' and comment = ''"_s),
              QStringList({u"1"_s}));
}

TEST(CommentUpdate, FailedInsertKeepsTheOldComment)
{
    testsupport::ProjectDb project;
    // A fresh copy of the empty database, given a trigger that raises for the comment 'refused'.
    const QString file = project.copyOfEmpty(u"failing.fdb"_s);
    testsupport::applyDdl(file,
                          {u"create exception e_forced 'forced failure'"_s,
                           u"create trigger t_forced for comments before insert as begin "
                           u"if (new.comment = 'refused') then exception e_forced; end"_s});
    // Open refuses a file with a trigger.
    project.db().Close();
    // Connect opens the file directly, bypassing the check in Open.
    project.db().Connect(file);
    TLdbDb& db = project.db();
    TComment::Update(db, entryWithComment(db, u"http://b/a"_s, u"kept"_s));

    // The raised insert must not leave the URL without a row: "kept" is still there, so the
    // removal of the old row is undone together with the failed insert.
    EXPECT_THROW(TComment::Update(db, entryWithComment(db, u"http://b/a"_s, u"refused"_s)), Exception);
    EXPECT_EQ(commentRows(db), QStringList({u"http://b/a=kept"_s}));
}

} // namespace
