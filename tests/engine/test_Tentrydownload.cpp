/*
 * Drives TEntryDownload end to end against a local HTTP test server that serves a TestBlog. Each
 * case compares the run's outcome, every log line recorded through RecordingHooks, and the stored
 * entries. Env bundles one project database, server, blog and settings. Hold first performs a full
 * run so that later runs meet held entries, and Run builds a fresh client, hooks and
 * TEntryDownload each time after clearing the log. The cases cover both encodings, full and
 * new-entries-only modes, script and HTTP failures, cancels, link cycles, column limits, pauses,
 * scripts with byte order marks, a proxy, and a saved Hatena Diary site.
 */
#include "engine/Tcomment.h"
#include "engine/Tentry.h"
#include "engine/Tentrydownload.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/ScriptTestApplication.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestBlog.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using testsupport::CannedResponse;
using testsupport::HttpTestServer;
using testsupport::RecordedRequest;
using testsupport::TestBlog;

namespace {

// Formats one stored row. The date gets six decimals, so floating differences below 1e-6 day
// vanish in the text comparison.
QString RowText(qint32 id, const QString& url, const QString& title, double date)
{
    return u"%1 %2 %3 %4"_s.arg(id).arg(url, title).arg(date, 0, 'f', 6);
}

// One project, one served blog and the log of the last run.
struct Env
{
    // blog is built over server, so server must stay declared before blog: members are initialised
    // in declaration order.
    explicit Env(quint16 codePage = 51932, const QString& base = QString())
        : blog(server, codePage, base)
    { }

    // Only the database persists between runs: the log, client, hooks and run object are all new
    // on each call. cancel is handed to the hooks.
    TDownloadRun::Outcome Run(bool newOnly, std::function<bool()> cancel = {})
    {
        log.clear();
        HttpClient client;
        TDownloadHooks hooks = testsupport::RecordingHooks(log, recordPauses, std::move(cancel));
        TEntryDownload run(project.db(), client, settings, hooks);
        run.SetUrl(blog.TopUrl());
        run.SetBlogConfig(blogType);
        run.SetNewEntryOnly(newOnly);
        return run.Run();
    }
    // Stores entries newest first, as a full run would, without a run.
    void Hold(int count)
    {
        blog.count = count;
        // An ASSERT inside a void helper returns from Hold only; the calling test goes on with the
        // failure recorded.
        ASSERT_EQ(Run(false), TDownloadRun::Outcome::Finished);
    }

    QStringList Rows()
    {
        QStringList rows;
        for (const TEntry& e : TEntry::LoadAll(project.db()))
            rows << RowText(e.GetId(), e.GetUrl(), e.GetTitle(), e.GetCreatedOn());
        return rows;
    }
    // The rows of these entries of the served blog, ids from 1 in this order.
    QStringList RowsOf(const std::vector<int>& entries) const
    {
        // Ids count from 1 in list order, so RowsOf({5, 4}) gives id 1 to entry 5 and id 2 to
        // entry 4.
        QStringList rows;
        for (int k : entries)
            rows << RowText(static_cast<qint32>(rows.size() + 1), blog.EntryUrl(k), TestBlog::Title(k),
                            TestBlog::DateValue(k));
        return rows;
    }
    QString TopLine(int k) const { return u"OK: "_s + blog.EntryUrl(k) + u" 最新エントリーのURLを取得しました。"_s; }
    QString OkLine(int k) const { return u"OK: "_s + blog.EntryUrl(k) + u' ' + TestBlog::Title(k); }
    // Counts down from from to to inclusive, newest first, the order in which the walk logs pages.
    QStringList OkLines(int from, int to) const
    {
        QStringList lines;
        for (int k = from; k >= to; --k)
            lines << OkLine(k);
        return lines;
    }

    testsupport::ProjectDb project;
    HttpTestServer server;
    TestBlog blog;
    // A copy of the shipped test blog type; cases replace it or change its encoding.
    TBlogConfig blogType = TestBlog::BlogType();
    TDownloadSettings settings; // direct, no pause
    QStringList log;
    bool recordPauses = false; // the pauses go into the log
};

// Entry numbers from from down to to inclusive: Down(3, 1) is 3, 2, 1.
std::vector<int> Down(int from, int to)
{
    std::vector<int> entries;
    for (int k = from; k >= to; --k)
        entries.push_back(k);
    return entries;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A URL of the given length that the test blog serves as entry k.
QString LongEntryUrl(const TestBlog& blog, int k, qsizetype length)
{
    // The padding becomes its own path segment just before /entry/. The result is the prefix
    // through that slash, then length - size - 1 letters, then the original path from /entry/,
    // which adds up to exactly length characters.
    const QString url = blog.EntryUrl(k);
    const qsizetype path = url.indexOf(u"/entry/"_s);
    return url.left(path + 1) + QString(length - url.size() - 1, u'a') + url.mid(path);
}

// A copy of the shipped test blog type in its own folder, with its script replaced.
struct OwnBlogType
{
    // Copies the shipped ini next to the replacement script, so the blog type built from this
    // folder uses this script. The folder lives only as long as dir.
    explicit OwnBlogType(const QByteArray& script)
    {
        QFile::copy(testsupport::programDir() + QStringLiteral("/blog/test-blog.ini"),
                    dir.filePath(u"test-blog.ini"_s));
        testsupport::writeFile(dir.filePath(u"test-blog.js"_s), script);
    }
    // Builds a fresh blog type from the copied ini on each call.
    TBlogConfig Get() const { return TBlogConfig(dir.filePath(u"test-blog.ini"_s)); }

    QTemporaryDir dir;
};

QByteArray ShippedScript()
{
    return testsupport::readFile(testsupport::programDir() + QStringLiteral("/blog/test-blog.js"));
}

TEST(EntryDownload, WalksTheBlogInBothModesAndEncodings)
{
    const struct
    {
        const char* name;
        quint16 served;
        const char* encode;
        int held; // entries a first full run stored
        int added; // entries published since
        bool newOnly;
    } cases[] = {
        {"full, EUC-JP", 51932, "EUC-JP", 0, 55, false},
        {"full, Shift_JIS", 932, "Shift_JIS", 0, 52, false},
        {"full again over held entries", 51932, "EUC-JP", 50, 5, false},
        {"new only, five new entries", 51932, "EUC-JP", 50, 5, true},
        {"new only, Shift_JIS, nothing new", 932, "Shift_JIS", 50, 0, true},
        {"new only into an empty project", 932, "Shift_JIS", 0, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env env(c.served);
        // The blog type's encoding is matched to the code page the blog is served in.
        env.blogType.SetEncode(QString::fromLatin1(c.encode));
        if (c.held > 0)
            env.Hold(c.held);
        const int total = c.held + c.added;
        env.blog.count = total;
        ASSERT_EQ(env.Run(c.newOnly), TDownloadRun::Outcome::Finished);

        // A new-only run stops at the first held entry, so it logs entries down to held + 1; a
        // full run logs every entry down to 1.
        const int lastFetched = c.newOnly ? c.held + 1 : 1;
        EXPECT_EQ(env.log,
                  QStringList {env.TopLine(total)} + env.OkLines(total, lastFetched)
                      + QStringList {u"終了しました。"_s});
        // Either way the stored rows are every entry, newest first, with ids from 1.
        EXPECT_EQ(env.Rows(), env.RowsOf(Down(total, 1)));
        // Nothing is left in the temporary table after a finished run.
        EXPECT_TRUE(testsupport::column(env.project.db(), u"select url as v from tmp_entries"_s).isEmpty());
    }
}

TEST(EntryDownload, FailuresCancelsAndRepeatsLogTheirLines)
{
    using Setup = std::function<void(Env&)>;
    using Expect = std::function<QStringList(const Env&)>;
    // Wraps the shipped GetTitle so that it throws on the third entry's page and otherwise behaves
    // as shipped.
    const QString errorScript = QString::fromUtf8(ShippedScript())
        + u"\nvar shippedTitle = GetTitle;\nGetTitle = function (page) {\n"
          u"    if (page.indexOf('記事その3「') >= 0)\n        throw new Error('壊れたページ');\n"
          u"    return shippedTitle(page);\n};\n"_s;
    OwnBlogType broken(errorScript.toUtf8());
    // A script with an unclosed parenthesis, whose syntax error must be reported with its line and
    // column.
    OwnBlogType unparsable("function GetRecentEntry(page) {\n    return page.match(/x/;\n}\n");
    // An empty script whose file is then removed, so the blog type names a script file that is
    // absent.
    OwnBlogType missing("");
    QFile::remove(missing.dir.filePath(u"test-blog.js"_s));

    const struct
    {
        const char* name;
        Setup setup;
        bool newOnly;
        std::function<bool()> cancel;
        Expect log;
        Expect rows;
        TDownloadRun::Outcome outcome;
    } cases[] = {
        {"script missing: the held entries come back",
         [&](Env& e) {
             e.Hold(3);
             e.blogType = missing.Get();
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {u"Error: "_s + e.blog.TopUrl(), u"ブログのスクリプトファイルが見つかりません。"_s,
                                 u"取得できなかった以前のエントリー 3 件はそのまま残しました。"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(3, 1)); },
         TDownloadRun::Outcome::Failed},
        {"a script that does not parse: its syntax error, not a missing function",
         [&](Env& e) {
             e.Hold(2);
             e.blogType = unparsable.Get();
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {u"Error: "_s + e.blog.TopUrl(), u"2,26:SyntaxError: Expected token `)'"_s,
                                 u"取得できなかった以前のエントリー 2 件はそのまま残しました。"_s};
         },
         [](const Env& e) {
             return e.RowsOf({2, 1});
         },
         TDownloadRun::Outcome::Failed},
        {"no newest entry",
         [](Env& e) { e.blog.count = 0; },
         false,
         {},
         [](const Env&) {
             return QStringList {u"Error: "_s, u"最新エントリーのURLの取得に失敗しました。"_s};
         },
         [](const Env&) { return QStringList(); },
         TDownloadRun::Outcome::Failed},
        {"a script error",
         [&](Env& e) {
             e.blog.count = 5;
             e.blogType = broken.Get();
         },
         false,
         {},
         [](const Env& e) {
             // The throw is on the fifth line after the shipped script's.
             const QString line = QString::number(ShippedScript().count('\n') + 5);
             return QStringList {e.TopLine(5), e.OkLine(5), e.OkLine(4), u"Error: "_s + e.blog.EntryUrl(3),
                                 line + u",0:Error: 壊れたページ"_s};
         },
         [](const Env& e) {
             return e.RowsOf({5, 4});
         },
         TDownloadRun::Outcome::Failed},
        {"date and title empty",
         [](Env& e) {
             e.blog.count = 5;
             e.blog.dateTexts[3] = QString();
             e.blog.titles[3] = u"  "_s;
         },
         false,
         {},
         [](const Env& e) {
             // A blank title fails the page: two lines name its URL, no row is stored for it and
             // the run ends Failed.
             return QStringList {e.TopLine(5), e.OkLine(5), e.OkLine(4), u"Error: "_s + e.blog.EntryUrl(3),
                                 u"ERROR: "_s + e.blog.EntryUrl(3)};
         },
         [](const Env& e) {
             return e.RowsOf({5, 4});
         },
         TDownloadRun::Outcome::Failed},
        {"unreadable and empty dates are stored as 0; a padded title trimmed; getVarDate",
         [](Env& e) {
             e.blog.count = 4;
             e.blog.dateTexts[4] = u"いつか"_s;
             e.blog.dateTexts[3] = QString();
             e.blog.titles[3] = u" \t記事その3「日本語」 "_s;
             // Entry 2's stamp is read as year, month, day, hour and minute, which the expected
             // row gives as day 40327 at 9:05.
             e.blog.stamps[2] = u"2010-5-29-9-5"_s;
         },
         false,
         {},
         [](const Env& e) {
             // Each unreadable or empty date logs its line before the page's OK line and is stored
             // as 0; the padded title is trimmed back to Title(3).
             return QStringList {e.TopLine(4), u"Error: いつか は日付ではありません。"_s,
                                 e.OkLine(4),  u"Error:  は日付ではありません。"_s,
                                 e.OkLine(3),  e.OkLine(2),
                                 e.OkLine(1),  u"終了しました。"_s};
         },
         [](const Env& e) {
             QStringList rows = e.RowsOf({4, 3, 2, 1});
             rows[0] = RowText(1, e.blog.EntryUrl(4), TestBlog::Title(4), 0.0);
             rows[1] = RowText(2, e.blog.EntryUrl(3), TestBlog::Title(3), 0.0);
             rows[2] = RowText(3, e.blog.EntryUrl(2), TestBlog::Title(2), 40327.0 + (9.0 + 5.0 / 60) / 24);
             return rows;
         },
         TDownloadRun::Outcome::Finished},
        {"a 404 in the middle keeps the fetched rows and appends the old ones",
         [](Env& e) {
             // Entries 8, 7 and 6 are fetched before 5 gives a 404. The held entries 5 to 1, not
             // fetched again, are appended after them, so all eight rows remain.
             e.Hold(6);
             e.blog.count = 8;
             e.blog.missing = {5};
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {e.TopLine(8),
                                 e.OkLine(8),
                                 e.OkLine(7),
                                 e.OkLine(6),
                                 u"Error: "_s + e.blog.EntryUrl(5),
                                 u"HTTP/1.1 404 Not Found"_s,
                                 u"取得できなかった以前のエントリー 5 件はそのまま残しました。"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(8, 1)); },
         TDownloadRun::Outcome::Failed},
        {"new only: a failure skips the merge",
         [](Env& e) {
             e.Hold(3);
             e.blog.count = 6;
             e.blog.missing = {4};
         },
         true,
         {},
         [](const Env& e) {
             // Entries 6 and 5 were fetched, but with the merge skipped only the three held rows
             // remain.
             return QStringList {e.TopLine(6), e.OkLine(6), e.OkLine(5), u"Error: "_s + e.blog.EntryUrl(4),
                                 u"HTTP/1.1 404 Not Found"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(3, 1)); },
         TDownloadRun::Outcome::Failed},
        {"a cycle in the next links ends normally",
         [](Env& e) {
             e.blog.count = 5;
             // Entry 2 links back to entry 4, so the walk meets a page it has already seen and
             // finishes with the repeat line.
             e.blog.nextUrls[2] = e.blog.EntryUrl(4);
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {e.TopLine(5)} + e.OkLines(5, 2)
                 + QStringList {TDownloadRun::RepeatLine(e.blog.EntryUrl(4)), u"終了しました。"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(5, 2)); },
         TDownloadRun::Outcome::Finished},
        {"cancel at the fourth page keeps three", [](Env& e) { e.blog.count = 6; }, false,
         [n = 0]() mutable { return ++n > 3; },
         [](const Env& e) { return QStringList {e.TopLine(6)} + e.OkLines(6, 4) + QStringList {u"終了しました。"_s}; },
         [](const Env& e) { return e.RowsOf(Down(6, 4)); }, TDownloadRun::Outcome::Finished},
        {"full: a cancel keeps the old entries after the fetched ones",
         [](Env& e) {
             // The cancel answers true from its third call, so only 6 and 5 are logged, and the
             // three held entries follow them.
             e.Hold(3);
             e.blog.count = 6;
         },
         false, [n = 0]() mutable { return ++n > 2; },
         [](const Env& e) {
             return QStringList {e.TopLine(6)} + e.OkLines(6, 5)
                 + QStringList {u"取得できなかった以前のエントリー 3 件はそのまま残しました。"_s, u"終了しました。"_s};
         },
         [](const Env& e) {
             return e.RowsOf({6, 5, 3, 2, 1});
         },
         TDownloadRun::Outcome::Finished},
        {"full: an end before the old entries says how many it did not reach",
         [](Env& e) {
             e.Hold(6);
             e.blog.count = 8;
             // Entry 4 has no next link, so the walk ends there. The held entries 3 to 1 are
             // neither fetched nor kept, and the log counts those three.
             e.blog.nextUrls[4] = QString();
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {e.TopLine(8)} + e.OkLines(8, 4)
                 + QStringList {
                     u"以前のエントリーのうち 3 件は今回たどれませんでした。保存する前に確認してください。"_s,
                     u"終了しました。"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(8, 4)); },
         TDownloadRun::Outcome::Finished},
        {"full: a repeat that ends the walk early says so too",
         [](Env& e) {
             e.Hold(5);
             // Entry 3 links back to 5, so the walk ends after 5, 4 and 3, and the held entries 2
             // and 1 are not reached.
             e.blog.nextUrls[3] = e.blog.EntryUrl(5);
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {e.TopLine(5)} + e.OkLines(5, 3)
                 + QStringList {
                     TDownloadRun::RepeatLine(e.blog.EntryUrl(5)),
                     u"以前のエントリーのうち 2 件は今回たどれませんでした。保存する前に確認してください。"_s,
                     u"終了しました。"_s};
         },
         [](const Env& e) { return e.RowsOf(Down(5, 3)); },
         TDownloadRun::Outcome::Finished},
        {"a title over 2000 characters fails the run and names the page",
         [](Env& e) {
             e.Hold(3);
             e.blog.count = 5;
             // Entry 4's title is one character over the 2000 limit. The run keeps 5, drops 4 and
             // appends the three held entries.
             e.blog.titles[4] = QString(2001, u'長');
         },
         false,
         {},
         [](const Env& e) {
             return QStringList {e.TopLine(5), e.OkLine(5), u"Error: "_s + e.blog.EntryUrl(4),
                                 u"タイトルが長すぎるため保存できません（2001 文字、保存できるのは 2000 文字まで）: "_s
                                     + e.blog.EntryUrl(4),
                                 u"取得できなかった以前のエントリー 3 件はそのまま残しました。"_s};
         },
         [](const Env& e) {
             return e.RowsOf({5, 3, 2, 1});
         },
         TDownloadRun::Outcome::Failed},
        {"a URL over 1000 characters fails the run and names it",
         [](Env& e) {
             e.blog.count = 5;
             // Entry 4's next link is a 1001-character URL for entry 3. Nothing is held, so no
             // line about kept entries follows the error.
             e.blog.nextUrls[4] = LongEntryUrl(e.blog, 3, 1001);
         },
         false,
         {},
         [](const Env& e) {
             const QString url = LongEntryUrl(e.blog, 3, 1001);
             return QStringList {e.TopLine(5), e.OkLine(5), e.OkLine(4), u"Error: "_s + url,
                                 u"URLが長すぎるため保存できません（1001 文字、保存できるのは 1000 文字まで）: "_s
                                     + url};
         },
         [](const Env& e) {
             return e.RowsOf({5, 4});
         },
         TDownloadRun::Outcome::Failed},
        {"new only: cancel still merges",
         [](Env& e) {
             e.Hold(3);
             e.blog.count = 8;
         },
         true, [n = 0]() mutable { return ++n > 2; },
         [](const Env& e) { return QStringList {e.TopLine(8)} + e.OkLines(8, 7) + QStringList {u"終了しました。"_s}; },
         [](const Env& e) {
             // The cancel stops after 8 and 7, and the merge still puts them ahead of the three
             // held entries.
             return e.RowsOf(Join({8, 7}, Down(3, 1)));
         },
         TDownloadRun::Outcome::Finished},
    };
    // Each case gets its own Env, so no database, blog or log state carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        c.setup(env);
        // EXPECT rather than ASSERT lets the outcome, log and row checks all report on a failure.
        EXPECT_EQ(env.Run(c.newOnly, c.cancel), c.outcome);
        EXPECT_EQ(env.log, c.log(env));
        EXPECT_EQ(env.Rows(), c.rows(env));
    }
}

TEST(EntryDownload, CancelledFullRunKeepsTheOldEntriesAndTheirComments)
{
    Env env;
    env.Hold(20);
    // Comments go on the newest, a middle and the oldest held entry.
    const std::map<int, QString> comments {{20, u"最新の記事"_s}, {10, u"途中の記事"_s}, {1, u"最初の記事"_s}};
    for (TEntry entry : TEntry::LoadAll(env.project.db())) {
        for (const auto& [k, comment] : comments) {
            if (entry.GetUrl() == env.blog.EntryUrl(k)) {
                entry.SetComment(comment);
                TComment::Update(env.project.db(), entry);
            }
        }
    }
    env.blog.count = 22;
    // The cancel is true from the fifth call. Entries 22 down to 19 are fetched, so 20 and 19 are
    // held entries fetched again, and the 18 held ones below them are kept without fetching.
    ASSERT_EQ(env.Run(false, [n = 0]() mutable { return ++n > 4; }), TDownloadRun::Outcome::Finished);

    EXPECT_EQ(env.log,
              (QStringList {env.TopLine(22)} + env.OkLines(22, 19)
               + QStringList {u"取得できなかった以前のエントリー 18 件はそのまま残しました。"_s, u"終了しました。"_s}));
    // The two new ones first, every old one once, numbered on.
    EXPECT_EQ(env.Rows(), env.RowsOf(Down(22, 1)));
    std::map<int, QString> kept;
    for (const TEntry& entry : TEntry::LoadAll(env.project.db())) {
        // The entry number is taken from the last path segment of the stored URL.
        if (!entry.GetComment().isEmpty())
            kept[entry.GetUrl().section(u'/', -1).toInt()] = entry.GetComment();
    }
    // All three comments, on the fetched-again entry 20 and on the appended ones, are still
    // attached after the renumbering.
    EXPECT_EQ(kept, comments);
}

TEST(EntryDownload, ValuesThatFillTheirColumnsAreStoredWhole)
{
    // The blog is served as UTF-8 (65001) so the emoji reaches the title whole.
    Env env(65001);
    env.blogType.SetEncode(u"UTF-8"_s);
    env.blog.count = 3;
    // Characters, not UTF-16 units: the emoji counts as one.
    const QString title = QString(1999, u'題') + u"\U0001F600"_s;
    env.blog.titles[3] = title;
    // A URL of exactly 1000 characters, the column's limit, is linked from entry 3 as its next
    // page, so it becomes the second stored entry's URL.
    const QString url = LongEntryUrl(env.blog, 2, 1000);
    env.blog.nextUrls[3] = url;
    ASSERT_EQ(env.Run(false), TDownloadRun::Outcome::Finished) << env.log.join(u'\n').toStdString();

    const std::vector<TEntry> entries = TEntry::LoadAll(env.project.db());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].GetTitle(), title);
    EXPECT_EQ(entries[1].GetUrl(), url);
}

TEST(EntryDownload, PausesAfterTheTopPageAndEachLoggedEntryPage)
{
    Env env;
    env.Hold(3);
    env.blog.count = 5;
    // With sleepTime 7 and recordPauses set, each pause appears in the log as a "pause 7" line.
    env.settings.sleepTime = 7;
    env.recordPauses = true;
    // The stored page that ends a new-entries-only run gets no pause; a failure gets none either.
    ASSERT_EQ(env.Run(true), TDownloadRun::Outcome::Finished);
    EXPECT_EQ(env.log,
              (QStringList {env.TopLine(5), u"pause 7"_s, env.OkLine(5), u"pause 7"_s, env.OkLine(4), u"pause 7"_s,
                            u"終了しました。"_s}));
    // On the full run, entry 4's 404 comes right after a pause, and only the log up to its Error
    // line is compared.
    env.blog.missing = {4};
    ASSERT_EQ(env.Run(false), TDownloadRun::Outcome::Failed);
    EXPECT_EQ(
        env.log.mid(0, 5),
        (QStringList {env.TopLine(5), u"pause 7"_s, env.OkLine(5), u"pause 7"_s, u"Error: "_s + env.blog.EntryUrl(4)}));
}

TEST(EntryDownload, ScriptWithAByteOrderMarkLoads)
{
    const QString script = QString::fromUtf8(ShippedScript());
    // The FF FE mark followed by the QString's UTF-16 units in the host's byte order; the loop
    // also tries UTF-8 with its own mark.
    QByteArray utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    for (const QByteArray& bytes : {QByteArray(QByteArray("\xEF\xBB\xBF") + script.toUtf8()), utf16}) {
        OwnBlogType own(bytes);
        Env env;
        env.blog.count = 2;
        env.blogType = own.Get();
        EXPECT_EQ(env.Run(false), TDownloadRun::Outcome::Finished) << env.log.join(u'\n').toStdString();
        EXPECT_EQ(env.Rows(), env.RowsOf({2, 1}));
    }
}

TEST(EntryDownload, PagesGoThroughTheSettingsProxyWithTheClientHeaders)
{
    HttpTestServer proxy;
    // The blog's base address is in a reserved domain that cannot resolve, so only the proxy can
    // answer its URLs.
    Env env(51932, u"http://blog.kestrix.invalid"_s);
    // The proxy hands every request it has no route for to the blog's own Serve.
    proxy.setFallback([&env](const RecordedRequest& request) { return env.blog.Serve(request); });
    env.blog.count = 3;
    env.settings = {true, u"127.0.0.1"_s, proxy.port(), 0};
    ASSERT_EQ(env.Run(false), TDownloadRun::Outcome::Finished) << env.log.join(u'\n').toStdString();

    EXPECT_EQ(env.Rows(), env.RowsOf({3, 2, 1}));
    // The blog's own server sees no request: all traffic went through the proxy.
    EXPECT_EQ(env.server.requestCount(), 0);
    QStringList targets;
    for (const RecordedRequest& request : proxy.requests()) {
        // Requests through a proxy carry the absolute URL as their target.
        targets << QString::fromUtf8(request.target);
        // Every request carries the client's fixed User-Agent and Accept headers.
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(request.header("Accept"), "text/html, */*");
    }
    EXPECT_EQ(targets,
              (QStringList {env.blog.TopUrl(), env.blog.EntryUrl(3), env.blog.EntryUrl(2), env.blog.EntryUrl(1)}));
}

TEST(EntryDownload, ShippedHatenaDiaryWalksTheSavedPagesToTheMissingOldest)
{
    const QString newest = testsupport::fixturePath(u"pages/hatena-diary/20121126.html"_s);
    const QString folder = QFileInfo(newest).path();
    // The test is skipped when fixturePath finds no saved page.
    if (newest.isEmpty())
        GTEST_SKIP() << "the saved Hatena Diary pages (../shared/fixtures/pages/hatena-diary) are not there";
    // The script names d.hatena.ne.jp; the settings' proxy brings those requests here.
    HttpTestServer proxy;
    const QString site = u"http://d.hatena.ne.jp/rudeboyjet/"_s;
    // The site root serves the newest saved day, and each saved file also answers its own day's
    // /p1 URL.
    proxy.setRoute(site.toUtf8(), CannedResponse::Ok(testsupport::readFile(folder + u"/20121126.html"_s)));
    for (const QString& name : QDir(folder).entryList({u"*.html"_s}))
        proxy.setRoute((site + name.chopped(5) + u"/p1"_s).toUtf8(),
                       CannedResponse::Ok(testsupport::readFile(folder + u'/' + name)));

    testsupport::ProjectDb project;
    HttpClient client;
    QStringList log;
    TDownloadHooks hooks;
    hooks.AddLog = [&log](const QString& line) { log << line; };
    TEntryDownload run(project.db(), client, {true, u"127.0.0.1"_s, proxy.port(), 0}, hooks);
    run.SetUrl(site);
    run.SetBlogConfig(TBlogConfig(testsupport::programDir() + QStringLiteral("/blog/hatena-diary.ini")));
    // The oldest linked day has no saved page, so the walk ends with a 404 and the run fails after
    // storing five entries.
    EXPECT_EQ(run.Run(), TDownloadRun::Outcome::Failed);

    const QStringList days {u"20121126"_s, u"20111014"_s, u"20111003"_s, u"20110903"_s, u"20110803"_s};
    // The eight lines are the top line, five OK lines, then the Error and status lines for the
    // missing day.
    ASSERT_EQ(log.size(), 8) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], u"OK: "_s + site + u"20121126/p1 最新エントリーのURLを取得しました。"_s);
    EXPECT_EQ(log[3], u"OK: "_s + site + u"20111003/p1 minami.rbの第9回勉強会で発表してきました。"_s);
    EXPECT_EQ(log.mid(6), (QStringList {u"Error: "_s + site + u"20110629/p1"_s, u"HTTP/1.1 404 Not Found"_s}));
    const std::vector<TEntry> entries = TEntry::LoadAll(project.db());
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].GetId(), static_cast<qint32>(i + 1));
        EXPECT_EQ(entries[i].GetUrl(), site + days[static_cast<qsizetype>(i)] + u"/p1"_s);
        EXPECT_TRUE(log[static_cast<qsizetype>(i) + 1].endsWith(u' ' + entries[i].GetTitle()));
        const QDate day = QDate::fromString(days[static_cast<qsizetype>(i)], u"yyyyMMdd"_s);
        // Each date is stored as a whole number of days from the epoch the test builds, with no
        // time fraction.
        EXPECT_EQ(entries[i].GetCreatedOn(), static_cast<double>(QDate(1899, 12, 30).daysTo(day)));
    }
}

} // namespace
