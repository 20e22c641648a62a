/*
 * Checks the two help windows built on THelpListForm, the blog type help and the HTML template
 * help. Each lists its entries in ListViewBlog and shows the selected entry's local page in
 * WebBrowser1. shown() takes the caption, the rows, the selected row and the page in one value, so
 * a test can read them even inside a modal dialog just before closing it. The tests open the
 * windows through the main window's actions or make them directly, then click in the list, give
 * empty lists, and follow a link.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormBlogTypeHelp.h"
#include "ui/UnitFormHtmlTemplateHelp.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

using namespace uitest;

namespace {

class HelpWindowTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        startUp();
    }

    struct Shown
    {
        QString caption;
        QStringList rows; // the columns joined by "|"
        // Stays -1 when no row is selected; if several were, the last one wins.
        int selected = -1;
        QString page; // the local file on display
    };
    static Shown shown(const THelpListForm& help)
    {
        Shown s {help.windowTitle(), {}, -1, help.WebBrowser1->source().toLocalFile()};
        for (int i = 0; i < help.ListViewBlog->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = help.ListViewBlog->topLevelItem(i);
            QStringList columns;
            for (int c = 0; c < help.ListViewBlog->columnCount(); ++c)
                columns << row->text(c);
            s.rows << columns.join(u'|');
            if (row->isSelected())
                s.selected = i;
        }
        return s;
    }
    static void click(THelpListForm& help, const QPoint& at)
    {
        // The tree view takes mouse events on its viewport, so points are in viewport coordinates.
        QTest::mouseClick(help.ListViewBlog->viewport(), Qt::LeftButton, {}, at);
    }
    static QPoint rowCentre(const THelpListForm& help, int row)
    {
        // visualItemRect gives viewport coordinates, the same ones click() uses.
        return help.ListViewBlog->visualItemRect(help.ListViewBlog->topLevelItem(row)).center();
    }
};

} // namespace

TEST_F(HelpWindowTest, BlogTypeHelpListsEveryBlogTypeAndFollowsClicks)
{
    Shown opened;
    onNextDialog<TFormBlogTypeHelp>([&opened](TFormBlogTypeHelp& help) {
        opened = shown(help);
        // The state is read first; the close button then ends the modal run, so trigger() returns.
        help.BitBtn1->click();
    });
    trigger("ActionBlogTypeHelp");
    EXPECT_EQ(opened.caption, u"ブログの種類のヘルプ"_s);
    EXPECT_EQ(opened.rows, QStringList({u"ブログA|Aの説明"_s, u"ブログB|"_s}));
    EXPECT_EQ(opened.selected, 0);
    EXPECT_EQ(opened.page, program(u"blog/a.html"_s));
    // No modal dialog is left once the close button has been pressed.
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Made directly rather than through the action, so that it stays open while the test clicks in
    // it.
    TFormBlogTypeHelp help(form.get());
    // The click below the rows needs space in the viewport under both rows.
    help.resize(597, 423);
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    TBlogConfigManager manager;
    manager.Load();
    // Given after show(); the first entry is selected at first, as the check at the top of the
    // test shows, so the click on row 1 is a change.
    help.SetBlogConfigs(manager.GetConfigs());
    click(help, rowCentre(help, 1));
    EXPECT_EQ(shown(help).selected, 1);
    EXPECT_EQ(shown(help).page, program(u"blog/b.html"_s));
    // A click below the rows clears the selection and keeps the page.
    click(help, QPoint(5, help.ListViewBlog->viewport()->height() - 3));
    // Row 0 is not selected again either: the selection is simply empty.
    EXPECT_EQ(shown(help).selected, -1);
    EXPECT_EQ(shown(help).page, program(u"blog/b.html"_s));
    EXPECT_TRUE(help.WebBrowser1->toPlainText().contains(u"help B"_s));
}

TEST_F(HelpWindowTest, WithoutEntriesTheListIsEmptyAndThePageBlank)
{
    TFormBlogTypeHelp blogHelp(form.get());
    blogHelp.SetBlogConfigs({});
    TFormHtmlTemplateHelp templateHelp(form.get());
    templateHelp.SetHtmlTemplates({});
    for (const THelpListForm* help :
         {static_cast<THelpListForm*>(&blogHelp), static_cast<THelpListForm*>(&templateHelp)}) {
        EXPECT_TRUE(shown(*help).rows.isEmpty());
        // Without entries no page is loaded at all.
        EXPECT_TRUE(help->WebBrowser1->source().isEmpty());
        // The close button of the standard kind: its caption and its picture.
        EXPECT_EQ(help->BitBtn1->text(), u"閉じる(&C)"_s);
        EXPECT_FALSE(help->BitBtn1->icon().isNull());
    }
}

TEST_F(HelpWindowTest, TemplateHelpListsTheTemplatesInTheDropDownsOrder)
{
    Shown opened;
    onNextDialog<TFormHtmlTemplateHelp>([&opened](TFormHtmlTemplateHelp& help) {
        opened = shown(help);
        help.reject();
    });
    trigger("ActionHtmlHelp");
    EXPECT_EQ(opened.caption, u"HTMLテンプレートのヘルプ"_s);
    // The rows, column texts joined, match the drop-down's items one for one and in the same
    // order.
    EXPECT_EQ(opened.rows, comboItems("ComboBoxHtmlTemplate"));
    EXPECT_EQ(opened.selected, 0);
    EXPECT_EQ(opened.page, program(u"template/t1.html"_s));
}

TEST_F(HelpWindowTest, ALinkToAnotherLocalPageOpensInPlace)
{
    TFormBlogTypeHelp help(form.get());
    TBlogConfigManager manager;
    manager.Load();
    help.SetBlogConfigs(manager.GetConfigs());
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    ASSERT_EQ(help.WebBrowser1->source().toLocalFile(), program(u"blog/a.html"_s));
    help.WebBrowser1->setFocus();
    // The keyboard reaches the page's one link, as a click would.
    QTest::keyClick(help.WebBrowser1, Qt::Key_Tab);
    QTest::keyClick(help.WebBrowser1, Qt::Key_Return);
    EXPECT_EQ(help.WebBrowser1->source().toLocalFile(), program(u"blog/b.html"_s));
    EXPECT_TRUE(help.WebBrowser1->toPlainText().contains(u"help B"_s));
}
