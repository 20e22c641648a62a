/*
 * Tests the category download dialog against a local HTTP server serving a TestBlog of nine
 * entries in three categories of two pages each. Make builds a dialog with three categories
 * pointing at that blog, the project database and the blog type, and ExecUntilEnded runs it until
 * the run ends. Server fallbacks post actions to the GUI thread when a given page is requested, to
 * read the progress bars midway or to press Cancel. Links reads the stored category links back
 * from categories_entry.
 */
#include "engine/Tappconfig.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestBlog.h"
#include "tests/ui/DownloadDialogTestSupport.h"
#include "ui/UnitFormDownloadCategory.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using downloadtest::Child;
using downloadtest::ExecUntilEnded;
using downloadtest::PostToGui;
using testsupport::column;
using testsupport::RecordedRequest;
using testsupport::TestBlog;

namespace {

class FormDownloadCategoryTest : public ::testing::Test
{
protected:
    FormDownloadCategoryTest()
    {
        // Defaults before and after each test, so a proxy set by one test does not carry into the
        // next.
        TAppConfig::GetInstance()->SetDefaults();
        blog.count = 9;
        // Per category its pages, and per page the entry numbers it lists. Category 1 lists
        // entries 1 and 2 on page 1 and entry 3 on page 2, and so on, nine links in all.
        blog.categories = {{{1, 2}, {3}}, {{4}, {5, 6}}, {{7}, {8, 9}}};
    }
    ~FormDownloadCategoryTest() override { TAppConfig::GetInstance()->SetDefaults(); }

    std::unique_ptr<TFormDownloadCategory> Make()
    {
        auto form = std::make_unique<TFormDownloadCategory>(prompter, nullptr);
        form->SetCategories({TCategoryData::FromText(u"日記"_s, blog.CategoryUrl(1)),
                             TCategoryData::FromText(u"旅行"_s, blog.CategoryUrl(2)),
                             TCategoryData::FromText(u"料理"_s, blog.CategoryUrl(3))});
        form->SetDb(&project.db());
        form->SetBlogConfig(TestBlog::BlogType());
        return form;
    }
    QStringList Links()
    {
        // One string per stored link: category id and URL joined by a space.
        return column(project.db(), u"select category_id || ' ' || url as v from categories_entry"_s);
    }

    testsupport::RecordingPrompter prompter;
    testsupport::ProjectDb project;
    testsupport::HttpTestServer server;
    TestBlog blog {server};
};

TEST_F(FormDownloadCategoryTest, RunsEveryCategoryAndShowsItsProgress)
{
    auto form = Make();
    EXPECT_EQ(form->windowTitle(), u"カテゴリの取得"_s);
    EXPECT_EQ(form->size(), QSize(538, 293));
    auto* categoryBar = Child<QProgressBar>(*form, "ProgressBarCategory");
    auto* entryBar = Child<QProgressBar>(*form, "ProgressBarEntry");
    auto* cancel = Child<QPushButton>(*form, "BtnCancel");
    auto* close = Child<QPushButton>(*form, "BtnClose");
    EXPECT_EQ(Child<QLabel>(*form, "LabelUrl")->text(), u"URL"_s);
    EXPECT_EQ(cancel->text(), u"キャンセル"_s);
    EXPECT_EQ(close->text(), u"閉じる(&C)"_s);
    EXPECT_FALSE(close->isEnabled());

    // The bars as they stand while the second category's first page is read.
    QString midway;
    TFormDownloadCategory* raw = form.get();
    // Every request is still answered by the blog. On the second category's first page, a read of
    // both bars is also posted to the GUI thread.
    server.setFallback([&](const RecordedRequest& request) {
        if (request.target == "/category/2/1")
            PostToGui(raw, [&] {
                midway = u"%1/%2 %3/%4"_s.arg(categoryBar->value())
                             .arg(categoryBar->maximum())
                             .arg(entryBar->value())
                             .arg(entryBar->maximum());
            });
        return blog.Serve(request);
    });
    ExecUntilEnded(*form);

    // Second of three categories underway, and its first page not yet counted: 2/3 and 0/1.
    EXPECT_EQ(midway, u"2/3 0/1"_s);
    EXPECT_EQ(categoryBar->value(), 3);
    EXPECT_EQ(categoryBar->maximum(), 3);
    EXPECT_EQ(entryBar->maximum(), 2);
    EXPECT_EQ(entryBar->value(), 0);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(form->LinksRewritten());
    const QStringList log = downloadtest::LogLines(*form);
    // Six OK lines, one per page fetched (three categories times two pages), then the end line.
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[0], u"OK: "_s + blog.CategoryUrl(1, 1) + u" 日記"_s);
    EXPECT_EQ(log[5], u"OK: "_s + blog.CategoryUrl(3, 2) + u" 料理"_s);
    EXPECT_EQ(log[6], u"終了しました。"_s);
    EXPECT_EQ(Links().size(), 9);
}

TEST_F(FormDownloadCategoryTest, ABarWithNothingToCountStaysEmptyNotBusy)
{
    const struct
    {
        const char* name;
        std::vector<TCategoryData> list;
        std::vector<const char*> emptyBars;
    } cases[] = {
        {"no category", {}, {"ProgressBarCategory", "ProgressBarEntry"}},
        {"a category whose page lists no entry",
         {TCategoryData::FromText(u"空"_s, blog.CategoryUrl(1))},
         {"ProgressBarEntry"}},
    };
    // A single category whose single page lists no entry.
    blog.categories = {{std::vector<int>()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Make();
        form->SetCategories(c.list);
        ExecUntilEnded(*form);
        // Each case must still reach the end line.
        ASSERT_EQ(downloadtest::LogLines(*form).back(), u"終了しました。"_s);
        // A range of 0 to 0 would show the moving busy indicator after the run has ended.
        for (const char* name : c.emptyBars) {
            auto* bar = Child<QProgressBar>(*form, name);
            EXPECT_LT(bar->minimum(), bar->maximum()) << name;
            EXPECT_EQ(bar->value(), bar->minimum()) << name;
        }
    }
}

TEST_F(FormDownloadCategoryTest, CancelKeepsWhatWasFetchedAndClosesAtOnce)
{
    auto form = Make();
    TFormDownloadCategory* raw = form.get();
    server.setFallback([&](const RecordedRequest& request) {
        if (request.target == "/category/2/1")
            PostToGui(raw, [raw] { Child<QPushButton>(*raw, "BtnCancel")->click(); });
        return blog.Serve(request);
    });
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_EQ(
        downloadtest::LogLines(*form),
        (QStringList {u"OK: "_s + blog.CategoryUrl(1, 1) + u" 日記"_s, u"OK: "_s + blog.CategoryUrl(1, 2) + u" 日記"_s,
                      u"OK: "_s + blog.CategoryUrl(2, 1) + u" 旅行"_s, u"終了しました。"_s}));
    EXPECT_TRUE(form->LinksRewritten());
    // Four links are kept: entries 1 to 3 of the first category and entry 4 from the page that was
    // in hand.
    EXPECT_EQ(Links().size(), 4);
}

TEST_F(FormDownloadCategoryTest, PagesGoThroughTheProxyTheSettingsHoldWhenTheRunStarts)
{
    testsupport::HttpTestServer proxy;
    // A second blog reached only through the proxy server, under a host in the reserved .invalid
    // domain that cannot be reached directly.
    TestBlog viaProxy(proxy, 51932, u"http://blog.kestrix.invalid"_s);
    viaProxy.count = 2;
    viaProxy.categories = {{{1}, {2}}};
    auto form = Make();
    form->SetCategories({TCategoryData::FromText(u"c"_s, viaProxy.CategoryUrl(1))});
    // Set after the dialog was made: the run reads them as it starts.
    downloadtest::UseProxyAt(proxy.port());
    ExecUntilEnded(*form);

    EXPECT_EQ(downloadtest::LogLines(*form).back(), u"終了しました。"_s);
    // The proxy saw both pages by full URL, and the direct server got no request at all.
    EXPECT_EQ(downloadtest::Targets(proxy), (QStringList {viaProxy.CategoryUrl(1, 1), viaProxy.CategoryUrl(1, 2)}));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FormDownloadCategoryTest, AFailedRunSaysTheLinksAreAsBefore)
{
    // Page 2 of category 2 answers 404, after three pages have already been read.
    blog.missingCategoryPages = {{2, 2}};
    auto form = Make();
    ExecUntilEnded(*form);
    // After the failure nothing is stored, even though three pages were fetched: LinksRewritten is
    // false and the table stays empty.
    EXPECT_FALSE(form->LinksRewritten());
    EXPECT_EQ(downloadtest::LogLines(*form).mid(3),
              (QStringList {u"Error: "_s + blog.CategoryUrl(2, 2), u"HTTP/1.1 404 Not Found"_s}));
    EXPECT_TRUE(Links().isEmpty());
}

} // namespace
