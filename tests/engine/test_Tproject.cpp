/*
 * Checks that TProject's Save writes its settings, categories and HTML values into the fixture's
 * TLdbDb working copy and out to a file, and that Open reads them back and replaces whatever the
 * project held before. The helpers read tables back as ordered strings, so a whole table can be
 * compared in one assertion. The tests also pin down how Save renumbers categories and moves their
 * entry links, which rows Open skips or keeps, and that a failing Open or Save leaves the project,
 * the working copy and the files on disk as they were. Each test gets its own fixture and so its
 * own scratch ProjectDb.
 */
#include "engine/Tcategoryentry.h"
#include "engine/Tcomment.h"
#include "engine/Tentry.h"
#include "engine/Tproject.h"
#include "platform/Exception.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using testsupport::column;
using testsupport::exec;

namespace {

using Values = std::map<QString, QString>;

QStringList categoryRows(TLdbDb& db)
{
    // Ordered by id, so the placeholder row with id 0 comes first and the numbering Save gives the
    // categories shows in order.
    return column(db, u"select id || '|' || name || '|' || url as v from categories order by id"_s);
}

QStringList linkRows(TLdbDb& db)
{
    // The query has no order by, so the rows are sorted below to make comparisons independent of
    // storage order.
    QStringList rows = column(db, u"select category_id || ' ' || url as v from categories_entry"_s);
    rows.sort();
    return rows;
}

QStringList names(const TProject& project)
{
    QStringList list;
    // Project order, which after Save is also the order of the saved ids 1, 2, and so on.
    for (unsigned i = 0; i < project.GetCategoryCount(); ++i)
        list << project.GetCategory(i).NameText();
    return list;
}

class ProjectTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return scratch.path(QString::fromUtf8(name)); }

    testsupport::ProjectDb scratch;
    // Declared after scratch because members are initialised in declaration order and this
    // reference points into scratch.
    TLdbDb& db = scratch.db();
};

TEST_F(ProjectTest, SaveAndOpenRoundTripEverySetting)
{
    TProject saved;
    // Non-ASCII text, including characters outside the Basic Multilingual Plane, must survive the
    // round trip unchanged.
    saved.SetEntryUrl(u"http://blog.example/日記/"_s);
    saved.SetBlogTypeName(u"ブログ型 🍙"_s);
    saved.SetHtmlTemplateName(u"テンプレート"_s);
    saved.AddCategory(u"日本語のカテゴリ"_s, u"http://b/cat/%E6%97%A5"_s);
    // The third argument is the category's current link id: this category owns the links stored
    // under 1, while the first category is new.
    saved.AddCategory(u"絵文字 😀 and é"_s, u"http://b/cat/2"_s, 1);
    // What the downloads and the comment page left in the working copy travels with the file.
    TEntry::Insert(db, u"http://b/e"_s, u"記事 🍣"_s, 0.0, false);
    // Links the entry to id 1, the link id of the second category, so Save must move the link with
    // it to id 2 (checked below).
    TCategoryEntry::Insert(db, 1, {u"http://b/e"_s});
    TEntry entry = TEntry::LoadAll(db).at(0);
    entry.SetComment(u"一行目\n二行目 😀"_s);
    TComment::Update(db, entry);
    // An empty value and keys mixing case and script test both storage and the order of the map
    // read back.
    saved.SetHtmlValues({{u"title"_s, u"目次"_s}, {u"empty"_s, QString()}, {u"Zeta"_s, u"z"_s}, {u"カナ"_s, u"k"_s}});
    saved.Save(path("a.fdb"), db);
    EXPECT_EQ(saved.GetFileName(), path("a.fdb"));

    // Save writes a placeholder row with id 0, then numbers the categories from 1 in project
    // order.
    EXPECT_EQ(
        categoryRows(db),
        QStringList({u"0| |"_s, u"1|日本語のカテゴリ|http://b/cat/%E6%97%A5"_s, u"2|絵文字 😀 and é|http://b/cat/2"_s}));
    // The empty value is stored as a row of its own and read back as an empty string.
    EXPECT_EQ(column(db, u"select data as v from html where name = 'empty'"_s), QStringList({QString()}));

    // Into another connection, so only the file carries the settings.
    testsupport::ProjectDb other;
    TProject opened;
    opened.Open(path("a.fdb"), other.db());
    EXPECT_EQ(opened.GetFileName(), path("a.fdb"));
    EXPECT_EQ(opened.GetEntryUrl(), saved.GetEntryUrl());
    EXPECT_EQ(opened.GetBlogTypeName(), saved.GetBlogTypeName());
    EXPECT_EQ(opened.GetHtmlTemplateName(), saved.GetHtmlTemplateName());
    EXPECT_EQ(names(opened), QStringList({u"日本語のカテゴリ"_s, u"絵文字 😀 and é"_s}));
    EXPECT_EQ(opened.GetCategory(1).UrlText(), u"http://b/cat/2"_s);
    // After Open, a category's linkId is its saved id: position 1 gives 2.
    EXPECT_EQ(opened.GetCategory(1).linkId, 2);
    EXPECT_EQ(opened.GetHtmlValues(), saved.GetHtmlValues());
    const auto entries = TEntry::LoadAll(other.db());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetTitle(), u"記事 🍣"_s);
    EXPECT_EQ(entries[0].GetComment(), u"一行目\n二行目 😀"_s);
    // The entry's link followed its category from 1 to 2.
    EXPECT_EQ(entries[0].GetCategoryIds(), std::vector<qint32>({2}));
    // Only two categories were opened, so index 2 is out of range.
    EXPECT_THROW(opened.GetCategory(2), std::out_of_range);
    // Code-unit order: upper case before lower case, katakana last.
    QStringList keys;
    for (const auto& [name, value] : opened.GetHtmlValues())
        keys << name;
    // For example "Zeta" sorts before "empty" because 'Z' is 0x5A and 'e' is 0x65.
    EXPECT_EQ(keys, QStringList({u"Zeta"_s, u"empty"_s, u"title"_s, u"カナ"_s}));
}

TEST_F(ProjectTest, SettingsBeginningWithAByteOrderMarkComeBackWhole)
{
    // U+FEFF at the start of each value, doubled on the template name, must be kept as text and
    // not stripped as a byte-order mark on Save or Open.
    const QString mark = u"\uFEFF"_s;
    TProject saved;
    saved.SetEntryUrl(mark + u"http://b/"_s);
    saved.SetBlogTypeName(mark + u"型"_s);
    saved.SetHtmlTemplateName(mark + mark + u"テンプレート"_s);
    saved.AddCategory(mark + u"カテゴリ"_s, mark + u"http://b/c"_s);
    saved.SetHtmlValues({{mark + u"名前"_s, mark + u"値"_s}});
    saved.Save(path("bom.fdb"), db);

    TProject opened;
    opened.Open(path("bom.fdb"), db);
    EXPECT_EQ(opened.GetEntryUrl(), saved.GetEntryUrl());
    EXPECT_EQ(opened.GetBlogTypeName(), saved.GetBlogTypeName());
    EXPECT_EQ(opened.GetHtmlTemplateName(), saved.GetHtmlTemplateName());
    ASSERT_EQ(opened.GetCategoryCount(), 1u);
    EXPECT_EQ(opened.GetCategory(0).NameText(), QString(mark + u"カテゴリ"_s));
    EXPECT_EQ(opened.GetCategory(0).UrlText(), QString(mark + u"http://b/c"_s));
    EXPECT_EQ(opened.GetHtmlValues(), saved.GetHtmlValues());
}

TEST_F(ProjectTest, EmptyProjectSavesOnlyThePlaceholder)
{
    TProject project;
    project.Save(path("empty.fdb"), db);
    // Even with no categories Save writes the id 0 row, and each of the three settings gets a
    // config row with empty data.
    EXPECT_EQ(categoryRows(db), QStringList({u"0| |"_s}));
    QStringList config = column(db, u"select name || '=' || data as v from config"_s);
    config.sort();
    EXPECT_EQ(config, QStringList({u"blog_type_name="_s, u"entry_url="_s, u"html_template_name="_s}));

    TProject opened;
    // A value set before Open must be replaced, not kept.
    opened.SetBlogTypeName(u"left over"_s);
    opened.Open(path("empty.fdb"), db);
    EXPECT_EQ(opened.GetCategoryCount(), 0u);
    EXPECT_EQ(opened.GetBlogTypeName(), QString());
    EXPECT_TRUE(opened.GetHtmlValues().empty());
}

TEST_F(ProjectTest, OpenOfAFileWithoutTheNameRowsGivesEmptyNames)
{
    TProject other;
    other.SetEntryUrl(u"http://other/"_s);
    other.SetBlogTypeName(u"other type"_s);
    other.SetHtmlTemplateName(u"other template"_s);
    other.Save(path("other.fdb"), db);
    TProject bare;
    bare.SetEntryUrl(u"http://bare/"_s);
    bare.Save(path("bare.fdb"), db);
    // Strips the name rows from the working copy, then writes it to bare.fdb, so that file holds
    // entry_url alone.
    exec(db, u"delete from config where name <> 'entry_url'"_s);
    db.SaveAs(path("bare.fdb"));

    TProject project;
    // Opening other.fdb first loads non-empty names, so the empty results below show Open clears
    // them instead of keeping the previous file's values.
    project.Open(path("other.fdb"), db);
    ASSERT_EQ(project.GetBlogTypeName(), u"other type"_s);
    project.Open(path("bare.fdb"), db);
    EXPECT_EQ(project.GetEntryUrl(), u"http://bare/"_s);
    EXPECT_EQ(project.GetBlogTypeName(), QString());
    EXPECT_EQ(project.GetHtmlTemplateName(), QString());
}

TEST_F(ProjectTest, OpenReadsOnlyItsOwnRowsAndSaveKeepsTheRest)
{
    // Rows as a file written elsewhere may hold them.
    for (const auto& sql : {
             u"insert into config (name, data) values ('entry_url', 'http://first')"_s,
             u"insert into config (name, data) values ('entry_url', 'http://last')"_s,
             u"insert into config (name, data) values ('Entry_url', 'case')"_s,
             u"insert into categories (id, name, url) values (1, '', 'http://b/noname')"_s,
             u"insert into categories (id, name, url) values (3, 'third', 'http://b/3')"_s,
             u"insert into categories (id, name, url) values (2, 'second', 'http://b/2')"_s,
             u"insert into categories (id, name, url) values (4, 'no url', '')"_s,
             u"insert into html (name, data) values ('k', 'first')"_s,
             u"insert into html (name, data) values ('k', 'last')"_s,
         })
        exec(db, sql);
    TProject project;
    // Opening the working copy's own path reads these rows just as a file holding them would be
    // read.
    project.Open(db.GetWorkPath(), db);

    // Of the two entry_url rows the later-inserted one wins, and 'Entry_url', differing in case,
    // is not read.
    EXPECT_EQ(project.GetEntryUrl(), u"http://last"_s);
    // Rows 1 and 4 lack a name or a url and are skipped; the rest come in id order, 2 before 3,
    // although 3 was inserted first.
    EXPECT_EQ(names(project), QStringList({u"second"_s, u"third"_s}));
    EXPECT_EQ(project.GetHtmlValues(), Values({{u"k"_s, u"last"_s}}));

    project.Save(path("b.fdb"), db);
    // Save drops the skipped categories and numbers the rest from 1 behind the placeholder.
    EXPECT_EQ(categoryRows(db), QStringList({u"0| |"_s, u"1|second|http://b/2"_s, u"2|third|http://b/3"_s}));
    QStringList config = column(db, u"select name || '=' || data as v from config"_s);
    config.sort();
    // Only the rows Save writes are replaced: the duplicate entry_url rows collapse to one, while
    // Entry_url stays untouched.
    EXPECT_EQ(
        config,
        QStringList({u"Entry_url=case"_s, u"blog_type_name="_s, u"entry_url=http://last"_s, u"html_template_name="_s}));
    // Duplicate html rows collapse to the value Open read.
    EXPECT_EQ(column(db, u"select name || '=' || data as v from html"_s), QStringList({u"k=last"_s}));
}

// The engine compares texts with trailing blanks ignored, so an equality on `name` alone also hits this row.
TEST_F(ProjectTest, ConfigRowDifferingByATrailingBlankIsNeitherReadNorRemoved)
{
    exec(db, u"insert into config (name, data) values ('entry_url ', 'blank')"_s);
    TProject project;
    project.Open(db.GetWorkPath(), db);
    // The blank-padded row is not taken as entry_url.
    EXPECT_EQ(project.GetEntryUrl(), QString());
    project.SetEntryUrl(u"http://b/"_s);
    project.Save(path("blank.fdb"), db);
    QStringList config = column(db, u"select name || '=' || data as v from config where name starting with 'entry'"_s);
    config.sort();
    // Save replaced only the exact entry_url row and left the padded one in place.
    EXPECT_EQ(config, QStringList({u"entry_url =blank"_s, u"entry_url=http://b/"_s}));
}

// The category download's state: categories 1..3, each with its links.
void downloadCategories(TLdbDb& db, TProject& project)
{
    for (qint32 id = 1; id <= 3; ++id) {
        const QString n = QString::number(id);
        project.AddCategory(u"cat "_s + n, u"http://b/c"_s + n, id);
        TCategoryEntry::Insert(db, id, {u"http://b/e"_s + n, u"http://b/both"_s});
    }
}

TEST_F(ProjectTest, SaveMovesLinksWithTheirCategories)
{
    const struct
    {
        const char* what;
        std::vector<int> keep; // old ids in their new order; 0 = a category added since
        QStringList links;
    } cases[] = {
        {"unchanged",
         {1, 2, 3},
         {u"1 http://b/both"_s, u"1 http://b/e1"_s, u"2 http://b/both"_s, u"2 http://b/e2"_s, u"3 http://b/both"_s,
          u"3 http://b/e3"_s}},
        {"second removed, one added",
         {1, 3, 0},
         {u"1 http://b/both"_s, u"1 http://b/e1"_s, u"2 http://b/both"_s, u"2 http://b/e3"_s}},
        {"reversed",
         {3, 2, 1},
         {u"1 http://b/both"_s, u"1 http://b/e3"_s, u"2 http://b/both"_s, u"2 http://b/e2"_s, u"3 http://b/both"_s,
          u"3 http://b/e1"_s}},
        {"one id on two rows",
         {1, 1},
         {u"1 http://b/both"_s, u"1 http://b/e1"_s, u"2 http://b/both"_s, u"2 http://b/e1"_s}},
        {"all removed", {}, {}},
    };
    // Each case starts from no links and a fresh download, so no case sees another's rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCategoryEntry::DeleteAll(db);
        TProject downloaded;
        downloadCategories(db, downloaded);
        TProject edited;
        // For {1, 3, 0}: category 1 stays at 1, old category 3 becomes 2 and takes e3 and both,
        // the new category at 3 gets none, and category 2's links are dropped.
        for (const int id : c.keep) {
            if (id == 0)
                edited.AddCategory(u"new"_s, u"http://b/new"_s);
            else
                edited.AddCategory(downloaded.GetCategory(id - 1).NameText(), downloaded.GetCategory(id - 1).UrlText(),
                                   id);
        }
        edited.Save(path("links.fdb"), db);
        EXPECT_EQ(linkRows(db), c.links);
        // After Save each linkId equals the new id, position plus 1, so a second Save finds the
        // links already where they belong.
        for (unsigned i = 0; i < edited.GetCategoryCount(); ++i)
            EXPECT_EQ(edited.GetCategory(i).linkId, static_cast<qint32>(i + 1));

        // Saved again, and through Open, the links stay where they are.
        TProject reopened;
        // Open followed by another Save must not move any link.
        reopened.Open(path("links.fdb"), db);
        reopened.Save(path("links.fdb"), db);
        EXPECT_EQ(linkRows(db), c.links);
    }
}

TEST_F(ProjectTest, FailingOpenKeepsTheOldProjectAndWorkingCopy)
{
    TProject project;
    project.SetEntryUrl(u"http://b/"_s);
    project.AddCategory(u"cat"_s, u"http://b/c"_s);
    project.Save(path("good.fdb"), db);
    TEntry::Insert(db, u"http://b/unsaved"_s, u"t"_s, 0.0, false);
    // Recorded to show a failing Open does not replace the working copy.
    const QString workPath = db.GetWorkPath();

    // A database of another format: its `html` table is missing.
    testsupport::applyDdl(scratch.copyOfEmpty(u"nohtml.fdb"_s), {u"drop table html"_s});
    // 4096 bytes of 'x' that are not a database; missing.fdb below is never created.
    testsupport::writeFile(path("garbage.fdb"), QByteArray(4096, 'x'));
    for (const char* bad : {"nohtml.fdb", "garbage.fdb", "missing.fdb"}) {
        SCOPED_TRACE(bad);
        // Each of the three files throws, and the checks after show the file name, settings,
        // categories, working path and an unsaved entry all remain.
        EXPECT_THROW(project.Open(path(bad), db), Exception);
        EXPECT_EQ(project.GetFileName(), path("good.fdb"));
        EXPECT_EQ(project.GetEntryUrl(), u"http://b/"_s);
        EXPECT_EQ(project.GetCategoryCount(), 1u);
        EXPECT_EQ(db.GetWorkPath(), workPath);
        EXPECT_TRUE(TEntry::Exists(db, u"http://b/unsaved"_s));
    }
}

TEST_F(ProjectTest, OversizedValueFailsTheSaveAndLosesNothing)
{
    TProject good;
    good.SetEntryUrl(u"http://b/"_s);
    good.AddCategory(u"cat"_s, u"http://b/c"_s, 1);
    TCategoryEntry::Insert(db, 1, {u"http://b/e"_s});
    good.SetHtmlValues({{u"k"_s, u"v"_s}});
    good.Save(path("p.fdb"), db);
    // Kept to prove byte for byte that a failed Save leaves the file alone.
    const QByteArray savedFile = testsupport::readFile(path("p.fdb"));

    const struct
    {
        const char* what;
        QString name;
        QString url;
    } cases[] = {{"name over 255", QString(5000, u'名'), u"http://b/c"_s},
                 {"url over 1000", u"cat"_s, u"http://b/"_s + QString(5000, u'u')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of good, so only the entry URL and the categories differ from what p.fdb holds.
        TProject bad = good;
        bad.SetEntryUrl(u"http://changed/"_s);
        bad.ClearCategories();
        bad.AddCategory(u"first"_s, u"http://b/first"_s);
        // The oversized category holds link id 1 at position 1, so a successful Save would have
        // moved link 1 to id 2.
        bad.AddCategory(c.name, c.url, 1);
        try {
            bad.Save(path("p.fdb"), db);
            ADD_FAILURE() << "saved a value over its column size";
        } catch (const Exception& e) {
            // The failure comes as an Exception whose message mentions truncation.
            EXPECT_TRUE(e.Message().contains(u"truncation"_s)) << e.Message().toStdString();
        }
        // A failed Save must not renumber linkId, so the project still describes the links as they
        // sit in the working copy.
        EXPECT_EQ(bad.GetCategory(1).linkId, 1);
        EXPECT_EQ(testsupport::readFile(path("p.fdb")), savedFile);
        // The working copy still holds good's categories, links and entry_url, none of bad's
        // changes.
        EXPECT_EQ(categoryRows(db), QStringList({u"0| |"_s, u"1|cat|http://b/c"_s}));
        EXPECT_EQ(linkRows(db), QStringList({u"1 http://b/e"_s}));
        EXPECT_EQ(column(db, u"select data as v from config where name = 'entry_url'"_s),
                  QStringList({u"http://b/"_s}));
    }
    // What the failed saves tried is not committed by the next one.
    good.Save(path("q.fdb"), db);
    TProject reopened;
    reopened.Open(path("q.fdb"), db);
    EXPECT_EQ(names(reopened), QStringList({u"cat"_s}));
    EXPECT_EQ(reopened.GetEntryUrl(), u"http://b/"_s);
}

TEST_F(ProjectTest, FailedSaveKeepsTheFileName)
{
    TProject project;
    project.Save(path("first.fdb"), db);
    // The directory missing does not exist under the scratch path, so this Save throws.
    EXPECT_THROW(project.Save(path("missing/second.fdb"), db), Exception);
    // The file name changes only when a Save succeeds.
    EXPECT_EQ(project.GetFileName(), path("first.fdb"));
}

TEST_F(ProjectTest, SaveToANewPathLeavesTheOldFile)
{
    TProject project;
    project.SetBlogTypeName(u"one"_s);
    project.Save(path("old.fdb"), db);
    const QByteArray oldFile = testsupport::readFile(path("old.fdb"));
    project.SetBlogTypeName(u"two"_s);
    // Saving under a new path switches the file name and leaves the old file untouched byte for
    // byte.
    project.Save(path("new.fdb"), db);
    EXPECT_EQ(project.GetFileName(), path("new.fdb"));
    EXPECT_EQ(testsupport::readFile(path("old.fdb")), oldFile);

    TProject reopened;
    // Opening each file in turn shows that each kept its own value.
    reopened.Open(path("old.fdb"), db);
    EXPECT_EQ(reopened.GetBlogTypeName(), u"one"_s);
    reopened.Open(path("new.fdb"), db);
    EXPECT_EQ(reopened.GetBlogTypeName(), u"two"_s);
}

} // namespace
