/*
 * Drives the main window through one whole session against the local test blog. It picks the test
 * blog type, downloads three entries, adds a category and downloads its links, and comments on
 * entry 2. It then saves the project, clears it with New, reopens it, and builds a one-page HTML
 * table of contents whose rows it checks in order. The fixture installs the test blog type and the
 * one-page template before the window starts.
 */
#include "engine/Tentry.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestBlog.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormCategory.h"
#include "ui/UnitFormComment.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace uitest;
using testsupport::TestBlog;

namespace {

class MainRoadTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        installTestBlogType(*this);
        installOnePageTemplate(*this);
        // Called after both installs, so the window starts with the test blog type and the
        // one-page template already installed.
        startUp();
    }

    testsupport::HttpTestServer server;
    // Declared after server, so it is built after the server it is given and destroyed before it.
    TestBlog blog {server};
};

TEST_F(MainRoadTest, DownloadCommentSaveOpenAndMakeTheTableOfContents)
{
    blog.count = 3;
    // One category whose links are entries 3 and 1; the HTML check below expects its name on those
    // rows and not on entry 2's.
    blog.categories = {{{3, 1}}};

    trigger("ActionFileNew");
    // The type is chosen by its text rather than by a fixed index in the combo box.
    child<QComboBox>("ComboBoxBlogType")->setCurrentIndex(comboItems("ComboBoxBlogType").indexOf(u"テスト用ブログ"_s));
    child<QLineEdit>("EditEntryUrl")->setText(blog.TopUrl());
    RunDownload<TFormDownloadEntry>("ActionDownloadEntry");

    // The handler is registered before the command that opens the category dialog, because that
    // command blocks until the dialog closes.
    onNextDialog<TFormCategory>([this](TFormCategory& dialog) {
        dialog.EditName->setText(u"旅行"_s);
        dialog.EditUrl->setText(blog.CategoryUrl(1));
        dialog.BtnOk->click();
    });
    trigger("ActionInsertCategory");
    RunDownload<TFormDownloadCategory>("ActionDownloadCategory");

    // A comment on the second row (entry 2).
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ASSERT_EQ(child<QTableWidget>("GridComment")->rowCount(), 3);
    // Row 0 is entry 3, the newest, which the category links, so column 3 shows the category's
    // name.
    EXPECT_EQ(form->GridCommentCellText(0, 3), u"旅行"_s);
    child<QTableWidget>("GridComment")->setCurrentCell(1, 4);
    onNextDialog<TFormComment>([](TFormComment& dialog) {
        // The line break in the comment comes out as "<br>" in the page, which is checked below.
        dialog.SetComment(u"良い記事。\r\nまた読む。"_s);
        dialog.findChild<QPushButton*>(u"BitBtn1"_s)->click();
    });
    trigger("ActionCommentEdit");

    const QString project = path(u"ブログ 目次.FDB"_s);
    prompter.saveAnswers = {project};
    trigger("ActionFileSave");
    trigger("ActionFileNew");
    // New empties the entry table, so the three entries counted after Open can only come from the
    // saved file.
    ASSERT_TRUE(TEntry::LoadAll(*form->GetDb()).empty());
    prompter.openAnswers = {project};
    trigger("ActionFileOpen");
    ASSERT_EQ(TEntry::LoadAll(*form->GetDb()).size(), 3u);

    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    ASSERT_EQ(child<QComboBox>("ComboBoxHtmlTemplate")->currentText(), u"シンプルな1ページ形式"_s);
    // Row 0's value is the page title, checked in the title tag below.
    child<QTableWidget>("EditHtmlConf")->item(0, 1)->setText(u"テストブログの目次"_s);
    const QString output = path(u"目次.html"_s);
    prompter.saveAnswers = {output};
    trigger("ActionHtmlMake");
    ASSERT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));

    const QString html = QString::fromUtf8(waitForFile(output));
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.contains(u"<title>テストブログの目次</title>"_s));
    // Newest first; each entry with its date, its link and title, its categories and its comment.
    qsizetype at = 0;
    // Each search starts at the end of the previous row, so the rows must appear as entry 3, then
    // 2, then 1.
    for (int k = 3; k >= 1; --k) {
        SCOPED_TRACE(k);
        const qsizetype row
            = html.indexOf(u"<a href=\""_s + blog.EntryUrl(k) + u"\">"_s + TestBlog::Title(k) + u"</a>"_s, at);
        ASSERT_GT(row, at);
        const qsizetype rowEnd = html.indexOf(u"</tr>"_s, row);
        // Takes the whole row, from its opening "<tr" back before the link up to its "</tr>".
        const QString cells = html.mid(html.lastIndexOf(u"<tr"_s, row), rowEnd - html.lastIndexOf(u"<tr"_s, row));
        EXPECT_TRUE(cells.contains(TestBlog::DateText(k).left(10))) << qPrintable(cells);
        EXPECT_EQ(cells.contains(u"旅行"_s), k != 2) << qPrintable(cells);
        EXPECT_EQ(cells.contains(u"良い記事。<br>"_s), k == 2) << qPrintable(cells);
        at = rowEnd;
    }
}

} // namespace
