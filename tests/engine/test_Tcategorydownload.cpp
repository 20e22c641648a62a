/*
 * Runs TCategoryDownload against a local HttpTestServer that serves a TestBlog, whose category
 * pages the blog-type script turns into entry links. The fixture's Run builds a new client and new
 * hooks each time, records log lines and progress text, and returns the outcome; Categories and
 * Links then read both tables back as strings. ServeThree must come before Run to set both the
 * served pages and the category list the run is given. WriteScript installs a copy of the shipped
 * test script with code appended, so that failures inside the script can be caused.
 */
#include "engine/Tcategory.h"
#include "engine/Tcategorydownload.h"
#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/ScriptTestApplication.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestBlog.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using testsupport::column;
using testsupport::HttpTestServer;
using testsupport::RecordedRequest;
using testsupport::TestBlog;

namespace {

class CategoryDownloadTest : public ::testing::Test
{
protected:
    // Three categories of two pages each: 1 lists 1 2 | 3, 2 lists 4 | 5 6, 3 lists 7 | 8 9.
    void ServeThree()
    {
        // Nine entries; each category is a list of pages, each page a list of entry numbers.
        blog.count = 9;
        blog.categories = {{{1, 2}, {3}}, {{4}, {5, 6}}, {{7}, {8, 9}}};
        // The list order gives the positions 1 to 3 that become category ids.
        categories = {TCategoryData::FromText(u"日記"_s, blog.CategoryUrl(1)),
                      TCategoryData::FromText(u"旅行"_s, blog.CategoryUrl(2)),
                      TCategoryData::FromText(u"料理"_s, blog.CategoryUrl(3))};
    }

    TDownloadRun::Outcome Run(std::function<bool()> cancel = {})
    {
        // Cleared on each call, so the checks only see the latest run.
        log.clear();
        progress.clear();
        HttpClient client;
        TDownloadHooks hooks = testsupport::RecordingHooks(log, recordPauses, std::move(cancel));
        // Replaces any progress hook of RecordingHooks, writing "category/categoryMax
        // entry/entryMax".
        hooks.Progress = [this](const TDownloadProgress& p) {
            progress << u"%1/%2 %3/%4"_s.arg(p.category).arg(p.categoryMax).arg(p.entry).arg(p.entryMax);
        };
        // Blog type and categories have to be set before Run.
        TCategoryDownload run(db, client, settings, hooks);
        run.SetBlogConfig(blogType);
        run.SetCategories(categories);
        return run.Run();
    }

    QStringList Categories()
    {
        return column(db, u"select id || ' ' || name || ' ' || url as v from categories order by id"_s);
    }
    // "category_id entry" with the entry's number on the blog, in the order written.
    QStringList Links()
    {
        QStringList links = column(db, u"select category_id || ' ' || url as v from categories_entry"_s);
        // EntryUrl(0) without its final "0" is the shared prefix; removing it turns ".../entry/7"
        // into "7".
        return links.replaceInStrings(blog.EntryUrl(0).chopped(1), QString());
    }
    // The shipped script, then an empty line and more.
    void WriteScript(const QByteArray& more)
    {
        testsupport::writeFile(scriptFolder.filePath(u"test-blog.js"_s),
                               testsupport::readFile(testsupport::programDir() + QStringLiteral("/blog/test-blog.js"))
                                   + "\n" + more);
        QFile::copy(testsupport::programDir() + QStringLiteral("/blog/test-blog.ini"),
                    scriptFolder.filePath(u"test-blog.ini"_s));
        // Read again from the copied ini, so that the script path resolves to the copy in the
        // temporary folder.
        blogType = TBlogConfig(scriptFolder.filePath(u"test-blog.ini"_s));
    }
    QString OkLine(int category, int page) const
    {
        // category counts from 1 while the vector counts from 0.
        return u"OK: "_s + blog.CategoryUrl(category, page) + u' ' + categories[category - 1].NameText();
    }

    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    HttpTestServer server;
    TestBlog blog {server};
    TBlogConfig blogType = TestBlog::BlogType();
    TDownloadSettings settings; // direct, no pause
    std::vector<TCategoryData> categories;
    QTemporaryDir scriptFolder;
    QStringList log;
    QStringList progress;
    bool recordPauses = false; // the pauses go into the log
};

TEST_F(CategoryDownloadTest, RecordsEveryPageOfEveryCategoryUnderItsPosition)
{
    ServeThree();
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished);

    EXPECT_EQ(log,
              (QStringList {OkLine(1, 1), OkLine(1, 2), OkLine(2, 1), OkLine(2, 2), OkLine(3, 1), OkLine(3, 2),
                            u"終了しました。"_s}));
    // Row 0 is a placeholder whose name is one space and whose URL is empty, giving "0" followed
    // by three spaces.
    EXPECT_EQ(Categories(),
              (QStringList {u"0   "_s, u"1 日記 "_s + blog.CategoryUrl(1), u"2 旅行 "_s + blog.CategoryUrl(2),
                            u"3 料理 "_s + blog.CategoryUrl(3)}));
    EXPECT_EQ(Links(),
              (QStringList {u"1 1"_s, u"1 2"_s, u"1 3"_s, u"2 4"_s, u"2 5"_s, u"2 6"_s, u"3 7"_s, u"3 8"_s, u"3 9"_s}));
    // The entry bar gets each page's count as its maximum and stays at 0.
    EXPECT_EQ(progress,
              (QStringList {u"0/3 0/0"_s, u"1/3 0/0"_s, u"1/3 0/2"_s, u"1/3 0/1"_s, u"2/3 0/1"_s, u"2/3 0/1"_s,
                            u"2/3 0/2"_s, u"3/3 0/2"_s, u"3/3 0/1"_s, u"3/3 0/2"_s}));
}

TEST_F(CategoryDownloadTest, FailuresLeaveBothTablesAsBeforeTheRun)
{
    ServeThree();
    // A first full run gives the tables that each failing run below must leave untouched.
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished);
    const QStringList categoriesBefore = Categories();
    const QStringList linksBefore = Links();

    const struct
    {
        const char* name;
        std::function<void()> setup;
        std::function<QStringList()> log;
    } cases[] = {
        {"a 404 in category 2",
         [this] {
             // Category 2's second page answers 404 after category 1 has succeeded in this run.
             blog.missingCategoryPages = {{2, 2}};
         },
         [this] {
             return QStringList {OkLine(1, 1), OkLine(1, 2), OkLine(2, 1), u"Error: "_s + blog.CategoryUrl(2, 2),
                                 u"HTTP/1.1 404 Not Found"_s};
         }},
        {"an entry URL over 1000 characters",
         [this] {
             blog.missingCategoryPages.clear();
             WriteScript("var shippedEntryUrl = GetEntryUrl;\n"
                         "GetEntryUrl = function (page) {\n"
                         "    var urls = shippedEntryUrl(page);\n"
                         "    return page.indexOf('/entry/4\"') < 0 ? urls : urls + '\\r\\nhttp://a.test/' + "
                         "'x'.repeat(1001 - 14);\n"
                         "};\n");
         },
         [this] {
             return QStringList {
                 OkLine(1, 1), OkLine(1, 2), u"Error: "_s + blog.CategoryUrl(2, 1),
                 u"エントリーのURLが長すぎるため保存できません（1001 文字、保存できるのは 1000 文字まで）: "_s
                     + blog.CategoryUrl(2, 1)};
         }},
        {"a script error on the next-page call",
         [this] { WriteScript("function GetNextCategoryUrl(page) { throw new Error('壊れたページ'); }\n"); },
         [this] {
             // The failed call gave the empty text, which the page URL holds; the throw is on the line
             // after the shipped script's and an empty one.
             const int line = static_cast<int>(
                 testsupport::readFile(testsupport::programDir() + QStringLiteral("/blog/test-blog.js")).count('\n')
                 + 2);
             // The failing call comes after the first page, so only one OK line precedes the
             // error.
             return QStringList {OkLine(1, 1), u"Error: "_s, QString::number(line) + u",0:Error: 壊れたページ"_s};
         }},
        {"the script missing",
         [this] {
             blog.missingCategoryPages.clear();
             // The blog type now names a script file that does not exist, so the run fails before
             // any page is fetched.
             blogType.SetScriptFile(u"none.js"_s);
         },
         [this] {
             return QStringList {u"Error: "_s, u"スクリプトファイルが見つかりません。\n"_s + blogType.GetScriptPath()};
         }},
    };
    // The cases share the fixture and run in order, so each setup starts from what the one before
    // left, for example the rewritten script.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        EXPECT_EQ(Run(), TDownloadRun::Outcome::Failed);
        EXPECT_EQ(log, c.log());
        // Both tables still match the first run, so nothing a failed run wrote survives it.
        EXPECT_EQ(Categories(), categoriesBefore);
        EXPECT_EQ(Links(), linksBefore);
    }
}

TEST_F(CategoryDownloadTest, CancelKeepsWhatWasFetched)
{
    ServeThree();
    // Looked at before category 1, before its first page, before its second page (cancelled there).
    ASSERT_EQ(Run([n = 0]() mutable { return ++n > 2; }), TDownloadRun::Outcome::Finished);
    // A cancel ends as Finished: category 1's row and its first page's links 1 and 2 are kept.
    EXPECT_EQ(log, (QStringList {OkLine(1, 1), u"終了しました。"_s}));
    EXPECT_EQ(Categories(), (QStringList {u"0   "_s, u"1 日記 "_s + blog.CategoryUrl(1)}));
    EXPECT_EQ(Links(), (QStringList {u"1 1"_s, u"1 2"_s}));

    // Cancelled at once: only the placeholder remains, so a run replaces the rows left by the
    // previous run.
    ASSERT_EQ(Run([] { return true; }), TDownloadRun::Outcome::Finished);
    EXPECT_EQ(log, QStringList {u"終了しました。"_s});
    EXPECT_EQ(Categories(), QStringList {u"0   "_s});
    EXPECT_TRUE(Links().isEmpty());
}

TEST_F(CategoryDownloadTest, PausesOnceAfterEachCategoryReached)
{
    ServeThree();
    // A category without a URL fetches nothing but still counts as reached, so it gets its own
    // pause.
    categories[1] = TCategoryData::FromText(u"空"_s, QString());
    settings.sleepTime = 7;
    recordPauses = true;
    // Cancelled before the third category's second page: that category still gets its pause.
    ASSERT_EQ(Run([n = 0]() mutable { return ++n > 6; }), TDownloadRun::Outcome::Finished);
    EXPECT_EQ(log,
              (QStringList {OkLine(1, 1), OkLine(1, 2), u"pause 7"_s, u"pause 7"_s, OkLine(3, 1), u"pause 7"_s,
                            u"終了しました。"_s}));
}

TEST_F(CategoryDownloadTest, EdgesOfTheList)
{
    // No category: only the placeholder, and the script must still be there.
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished);
    EXPECT_EQ(log, QStringList {u"終了しました。"_s});
    EXPECT_EQ(Categories(), QStringList {u"0   "_s});

    // One twice, one without a URL, one whose page lists nothing and names itself as the next page.
    blog.count = 2;
    // One category of one page listing entries 1 and 2.
    blog.categories = {{{1, 2}}};
    const QString loop = server.url(u"/category/loop"_s);
    // This page lists no entries and links to itself as the next page.
    server.setRoute("/category/loop",
                    testsupport::CannedResponse::Ok("<a class=\"nextpage\" href=\"" + loop.toUtf8() + "\">"));
    categories = {TCategoryData::FromText(u"a"_s, blog.CategoryUrl(1)), TCategoryData::FromText(u"b"_s, QString()),
                  TCategoryData::FromText(u"a"_s, blog.CategoryUrl(1)), TCategoryData::FromText(u"空"_s, loop)};
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished);
    // The repeated category is fetched again, the URL-less one logs nothing, and the self-linking
    // page is fetched once before RepeatLine ends that category.
    EXPECT_EQ(log,
              (QStringList {OkLine(1, 1), OkLine(1, 1), u"OK: "_s + loop + u" 空"_s, TDownloadRun::RepeatLine(loop),
                            u"終了しました。"_s}));
    // Every position gets its own row, whether repeated or without a URL.
    EXPECT_EQ(Categories(),
              (QStringList {u"0   "_s, u"1 a "_s + blog.CategoryUrl(1), u"2 b "_s, u"3 a "_s + blog.CategoryUrl(1),
                            u"4 空 "_s + loop}));
    // The repeated category gets its own copy of links 1 and 2 under id 3.
    EXPECT_EQ(Links(), (QStringList {u"1 1"_s, u"1 2"_s, u"3 1"_s, u"3 2"_s}));
}

TEST_F(CategoryDownloadTest, SavedAndReopenedLinksBelongToTheirCategories)
{
    ServeThree();
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished);
    blog.count = 9;
    // The entries themselves, so that the links show on them.
    for (int k = 9; k >= 1; --k)
        TEntry::Insert(db, blog.EntryUrl(k), TestBlog::Title(k), 0.0, false);

    // The list as the window holds it after the run (ids i + 1), then reordered: 料理 first, 日記 last.
    TProject saved;
    saved.AddCategory(u"料理"_s, blog.CategoryUrl(3), 3);
    saved.AddCategory(u"旅行"_s, blog.CategoryUrl(2), 2);
    saved.AddCategory(u"日記"_s, blog.CategoryUrl(1), 1);
    const QString file = project.path(u"saved.FDB"_s);
    // Saved with the categories reordered, then opened again into the same database.
    saved.Save(file, db);

    TProject reopened;
    reopened.Open(file, db);
    ASSERT_EQ(reopened.GetCategoryCount(), 3u);
    std::map<qint32, QString> names;
    for (const auto& [id, category] : TCategory::LoadAll(db))
        names[id] = category.GetName();
    QStringList byEntry;
    for (const TEntry& entry : TEntry::LoadAll(db))
        for (qint32 id : entry.GetCategoryIds())
            byEntry << entry.GetUrl().section(u'/', -1) + u' ' + names[id];
    byEntry.sort();
    // After the reorder each entry still names its own category, so the links follow ids, not list
    // positions.
    EXPECT_EQ(byEntry,
              (QStringList {u"1 日記"_s, u"2 日記"_s, u"3 日記"_s, u"4 旅行"_s, u"5 旅行"_s, u"6 旅行"_s, u"7 料理"_s,
                            u"8 料理"_s, u"9 料理"_s}));
}

TEST_F(CategoryDownloadTest, PagesGoThroughTheSettingsProxy)
{
    HttpTestServer proxy;
    // The blog's host is never served directly; every request has to go through the proxy server.
    TestBlog viaProxy(proxy, 51932, u"http://blog.kestrix.invalid"_s);
    viaProxy.count = 2;
    viaProxy.categories = {{{1}, {2}}};
    categories = {TCategoryData::FromText(u"c"_s, viaProxy.CategoryUrl(1))};
    settings = {true, u"127.0.0.1"_s, proxy.port(), 0};
    ASSERT_EQ(Run(), TDownloadRun::Outcome::Finished) << log.join(u'\n').toStdString();

    QStringList targets;
    for (const RecordedRequest& request : proxy.requests()) {
        // The proxy sees the full page URL as the request target.
        targets << QString::fromUtf8(request.target);
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(request.header("Accept"), "text/html, */*");
    }
    EXPECT_EQ(targets, (QStringList {viaProxy.CategoryUrl(1, 1), viaProxy.CategoryUrl(1, 2)}));
    // The blog server itself received no request.
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
