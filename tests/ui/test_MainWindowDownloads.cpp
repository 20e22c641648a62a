/*
 * Checks the main window's two download commands against the local test blog. Neither command may
 * start without a blog type. Entry download must take its URL and its new-only mode from the
 * window. Category links must stay with the right rows through a delete, a save and a reopen.
 * SetUp selects the test blog type and enters the blog's top URL, so each test starts ready to
 * download. EntryUrls reads the stored entries back, and Urls builds the expected list for given
 * entry numbers.
 */
#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestBlog.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace uitest;
using testsupport::TestBlog;

namespace {

class MainWindowDownloadTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        installTestBlogType(*this);
        startUp();
        // The type is selected by index, so this first checks that index 2 really holds the test
        // blog type.
        ASSERT_EQ(comboItems("ComboBoxBlogType").value(2), u"テスト用ブログ"_s);
        child<QComboBox>("ComboBoxBlogType")->setCurrentIndex(2);
        child<QLineEdit>("EditEntryUrl")->setText(blog.TopUrl());
    }

    QStringList EntryUrls() const
    {
        QStringList urls;
        // Kept in the order LoadAll returns, which the tests compare with newest-first lists.
        for (const TEntry& entry : TEntry::LoadAll(*form->GetDb()))
            urls << entry.GetUrl();
        return urls;
    }
    QStringList Urls(std::initializer_list<int> entries) const
    {
        QStringList urls;
        for (int k : entries)
            urls << blog.EntryUrl(k);
        return urls;
    }

    testsupport::HttpTestServer server;
    TestBlog blog {server};
};

TEST_F(MainWindowDownloadTest, WithoutABlogTypeNeitherDownloadStartsNorTouchesATable)
{
    // Rows put in beforehand, so the test can show that a refused download leaves them as they
    // are.
    TEntry::Insert(*form->GetDb(), u"http://held/1"_s, u"held"_s, 0.0, false);
    TCategory::Insert(*form->GetDb(), 1, u"held"_s, u"http://held/c"_s);
    // Index -1 leaves no blog type selected.
    child<QComboBox>("ComboBoxBlogType")->setCurrentIndex(-1);
    trigger("ActionDownloadEntry");
    trigger("ActionDownloadCategory");
    // Lets any queued work run before the results are checked.
    QCoreApplication::processEvents();

    // One message for each of the two commands.
    EXPECT_EQ(errors(),
              QStringList({u"ブログの種類が選択されていません。."_s, u"ブログの種類が選択されていません。."_s}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // No HTTP request reached the server.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(EntryUrls(), QStringList {u"http://held/1"_s});
    EXPECT_EQ(TCategory::LoadAll(*form->GetDb()).size(), 1u);
}

TEST_F(MainWindowDownloadTest, EntryDownloadTakesTheUrlAndTheModeFromTheWindow)
{
    blog.count = 3;
    const QStringList log = RunDownload<TFormDownloadEntry>("ActionDownloadEntry");
    EXPECT_EQ(log.value(0), u"OK: "_s + blog.EntryUrl(3) + u" 最新エントリーのURLを取得しました。"_s);
    EXPECT_EQ(log.size(), 5);
    EXPECT_EQ(EntryUrls(), Urls({3, 2, 1}));

    blog.count = 5;
    // After the blog grows to five entries, only the new ones are fetched, and the stored list
    // holds all five without duplicates.
    child<QCheckBox>("CheckBoxDownloadNewEntryOnly")->setChecked(true);
    EXPECT_EQ(RunDownload<TFormDownloadEntry>("ActionDownloadEntry").size(), 4);
    EXPECT_EQ(EntryUrls(), Urls({5, 4, 3, 2, 1}));
    EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));
}

TEST_F(MainWindowDownloadTest, CategoryLinksFollowTheirRowsThroughADeleteAndASave)
{
    blog.count = 4;
    // The first category links entries 1 and 2, the second entries 3 and 4; the final check
    // depends on this split.
    blog.categories = {{{1, 2}}, {{3, 4}}};
    TProject project;
    project.SetBlogTypeName(u"テスト用ブログ"_s);
    project.AddCategory(u"一"_s, blog.CategoryUrl(1));
    project.AddCategory(u"二"_s, blog.CategoryUrl(2));
    // Loads the two categories into the window before their links are downloaded.
    form->ProjectToForm(project);
    // The entries themselves, so that their links show when the project is read back.
    for (int k = 4; k >= 1; --k)
        TEntry::Insert(*form->GetDb(), blog.EntryUrl(k), TestBlog::Title(k), 0.0, false);

    EXPECT_EQ(RunDownload<TFormDownloadCategory>("ActionDownloadCategory").size(), 3);
    std::vector<std::optional<qint32>> ids;
    for (const TCategoryData& row : form->GetCategoryDataList())
        ids.push_back(row.linkId);
    // After the download each category row carries a link id, 1 and 2 in row order.
    EXPECT_EQ(ids, (std::vector<std::optional<qint32>> {1, 2}));

    // "一" goes; "二" moves up to id 1 and keeps its links.
    auto* list = child<QTreeWidget>("ListViewCategory");
    list->setCurrentItem(list->topLevelItem(0));
    // The answer is queued before the delete command asks for confirmation.
    prompter.confirmAnswers.push_back(true);
    trigger("ActionDeleteCategory");
    prompter.saveAnswers.push_back(path(u"saved.FDB"_s));
    // The project is saved and opened again, so the links checked below are read back from the
    // file.
    trigger("ActionFileSaveAs");
    prompter.openAnswers.push_back(path(u"saved.FDB"_s));
    trigger("ActionFileOpen");
    EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));

    EXPECT_EQ(categoryRows(), QStringList {u"二|"_s + blog.CategoryUrl(2)});
    QStringList links;
    for (const TEntry& entry : TEntry::LoadAll(*form->GetDb()))
        links << entry.GetUrl().section(u'/', -1) + u':'
                + QString::number(entry.GetCategoryIds().empty() ? -1 : entry.GetCategoryIds().front());
    EXPECT_EQ(links, (QStringList {u"4:1"_s, u"3:1"_s, u"2:0"_s, u"1:0"_s}));
}

} // namespace
