#include "tests/ui/UiTestSupport.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTabBar>
#include <QTest>

using namespace uitest;

namespace {

class MainWindowKeysTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        startUp();
        showActive();
    }
    QTabWidget* pages() const { return child<QTabWidget>("PageControl1"); }
    // The control that has the focus, named as the layout names it (the page control by its tabs).
    QString focused() const
    {
        const QWidget* widget = QApplication::focusWidget();
        if (widget == nullptr)
            return u"(none)"_s;
        if (widget == pages()->tabBar())
            return u"PageControl1"_s;
        // A value's editor is part of the value list.
        for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
            if (up->objectName() == u"EditHtmlConf"_s)
                return up == widget ? up->objectName() : u"EditHtmlConf(editing)"_s;
        }
        return widget->objectName();
    }
    // Presses the key where the focus is, as the keyboard does.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void tab() const { press(Qt::Key_Tab); }
    void backTab() const { press(Qt::Key_Backtab, Qt::ShiftModifier); }
};

TEST_F(MainWindowKeysTest, TabAndShiftTabFollowTheLayoutsOrderOnEveryPage)
{
    struct Page
    {
        int index;
        QStringList order; // from the page's first control; the flat buttons and the tool bar take no focus
    };
    const Page cases[] = {
        {0,
         {u"ComboBoxBlogType"_s, u"EditEntryUrl"_s, u"CheckBoxDownloadNewEntryOnly"_s, u"ListViewCategory"_s,
          u"PageControl1"_s}},
        {1, {u"GridComment"_s, u"PageControl1"_s}},
        {2, {u"ComboBoxHtmlTemplate"_s, u"EditHtmlConf"_s, u"BitBtn1"_s, u"PageControl1"_s}},
    };
    ASSERT_EQ(child<QTableWidget>("EditHtmlConf")->rowCount(), 2);
    for (const Page& page : cases) {
        SCOPED_TRACE(page.index);
        pages()->setCurrentIndex(page.index);
        QWidget* first = form->findChild<QWidget*>(page.order.constFirst());
        first->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focused(), page.order.constFirst());

        QStringList forward;
        for (qsizetype i = 0; i < page.order.size(); ++i) {
            tab();
            forward << focused();
        }
        EXPECT_EQ(forward, page.order.mid(1) << page.order.constFirst());

        QStringList backward;
        for (qsizetype i = 0; i < page.order.size(); ++i) {
            backTab();
            backward << focused();
        }
        QStringList reversed(page.order.crbegin(), page.order.crend());
        EXPECT_EQ(backward, reversed);
    }
}

TEST_F(MainWindowKeysTest, TheTemplateValuesAreLeftWithTabAlsoWhileAValueIsEdited)
{
    pages()->setCurrentIndex(2);
    auto* values = child<QTableWidget>("EditHtmlConf");
    // Tabbing in finds the first value current.
    child<QComboBox>("ComboBoxHtmlTemplate")->setFocus(Qt::TabFocusReason);
    tab();
    ASSERT_EQ(focused(), u"EditHtmlConf"_s);
    EXPECT_EQ(values->currentRow(), 0);
    EXPECT_EQ(values->currentColumn(), 1);

    // The arrow keys move between cells and open no editor.
    press(Qt::Key_Down);
    EXPECT_EQ(values->currentRow(), 1);
    EXPECT_EQ(focused(), u"EditHtmlConf"_s);
    press(Qt::Key_Up);

    // Typing edits the value; Tab keeps what was typed and goes on to the button.
    press(Qt::Key_A);
    ASSERT_EQ(focused(), u"EditHtmlConf(editing)"_s);
    press(Qt::Key_B);
    tab();
    EXPECT_EQ(focused(), u"BitBtn1"_s);
    EXPECT_EQ(values->item(0, 1)->text(), u"ab"_s);
    EXPECT_EQ(values->currentRow(), 0);

    // F2 edits too; Shift+Tab goes back to the template.
    backTab();
    ASSERT_EQ(focused(), u"EditHtmlConf"_s);
    press(Qt::Key_F2);
    ASSERT_EQ(focused(), u"EditHtmlConf(editing)"_s);
    press(Qt::Key_End);
    press(Qt::Key_C);
    backTab();
    EXPECT_EQ(focused(), u"ComboBoxHtmlTemplate"_s);
    EXPECT_EQ(values->item(0, 1)->text(), u"abc"_s);
    // A name is no value: typing on it edits nothing.
    values->setFocus(Qt::TabFocusReason);
    values->setCurrentCell(1, 0);
    press(Qt::Key_X);
    EXPECT_EQ(focused(), u"EditHtmlConf"_s);
    EXPECT_EQ(values->item(1, 0)->text(), u"color"_s);
}

TEST_F(MainWindowKeysTest, PopupMenusOpenFromTheKeyboardUnderTheCurrentRow)
{
    struct List
    {
        int page;
        const char* list;
        const char* menu;
    };
    const List cases[]
        = {{0, "ListViewCategory", "PopupMenuListViewCategory"}, {1, "GridComment", "PopupMenuGridComment"}};
    auto* categories = child<QTreeWidget>("ListViewCategory");
    new QTreeWidgetItem(categories, {u"日記"_s, u"http://b.example/c/1"_s});
    new QTreeWidgetItem(categories, {u"本"_s, u"http://b.example/c/2"_s});
    categories->setCurrentItem(categories->topLevelItem(1));

    for (const List& c : cases) {
        SCOPED_TRACE(c.list);
        pages()->setCurrentIndex(c.page);
        auto* list = child<QAbstractItemView>(c.list);
        auto* menu = child<QMenu>(c.menu);
        list->setFocus(Qt::TabFocusReason);
        const QRect row = list->visualRect(list->currentIndex());
        ASSERT_TRUE(row.isValid());
        const QPoint under = list->viewport()->mapToGlobal(row.bottomLeft());

        const std::function<void()> ways[] = {
            [this] { press(Qt::Key_Menu); },
            [this] { press(Qt::Key_F10, Qt::ShiftModifier); },
            // Where the platform turns the Menu key into a request of its own.
            [list] {
                const QPoint middle(list->width() / 2, list->height() / 2);
                QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, list->mapToGlobal(middle));
                QCoreApplication::sendEvent(list, &request);
            },
        };
        for (const auto& open : ways) {
            open();
            EXPECT_TRUE(menu->isVisible());
            EXPECT_EQ(menu->pos(), under);
            menu->hide();
        }
        // F10 alone is no request for the popup.
        press(Qt::Key_F10);
        EXPECT_FALSE(menu->isVisible());
    }
    // The popup's first item by the keyboard adds a category.
    pages()->setCurrentIndex(0);
    categories->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Menu);
    QMenu* menu = child<QMenu>("PopupMenuListViewCategory");
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QString opened;
    onNextDialog<QDialog>([&opened](QDialog& dialog) {
        opened = dialog.windowTitle();
        dialog.reject();
    });
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(opened, u"カテゴリの編集"_s);
    EXPECT_TRUE(errors().isEmpty());
}

} // namespace
