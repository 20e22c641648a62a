/*
 * Checks, case by case, what Return and keypad Enter do in four windows: the main window's HTML
 * page, the entry and category download dialogs once their runs end, and the blog type help. Each
 * case focuses one control, presses the key there and reports what visibly followed: a save dialog
 * asked for (the HTML file being made) or the dialog closing. An empty result means nothing
 * happened. The fixture shows the main window active so that focus can be given, and each dialog
 * helper closes a dialog the key left open, so the next case starts from the main window again.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormBlogTypeHelp.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"

#include <QKeySequence>
#include <QTest>
#include <QTreeWidget>

using namespace uitest;

namespace {

class EnterKeyTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        startUp();
        // Keyboard focus only lands in an active window, and press() waits for it to arrive.
        showActive();
    }

    // Focuses the named control of the window and presses the key there, as the keyboard does.
    static void press(QWidget& window, const char* focused, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        auto* control = window.findChild<QWidget*>(QLatin1String(focused));
        // An ASSERT in a helper returns only from the helper; the caller goes on and compares
        // whatever result it has.
        ASSERT_NE(control, nullptr) << focused;
        window.activateWindow();
        control->setFocus(Qt::TabFocusReason);
        // A window just opened becomes active in its own time.
        ASSERT_TRUE(QTest::qWaitFor([control] { return QApplication::focusWidget() == control; })) << focused;
        QTest::keyClick(control, key, modifiers);
    }

    // Presses the key in the main window's HTML page; "ファイル作成" when the command asked for a file.
    QString pressOnHtmlPage(const char* focused, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        child<QTabWidget>("PageControl1")->setCurrentIndex(2);
        // The prompter keeps every save dialog from earlier cases, so only a rise in the count
        // shows that this press asked for one.
        const size_t asked = prompter.saveDialogs.size();
        press(*form, focused, key, modifiers);
        return prompter.saveDialogs.size() > asked ? u"ファイル作成"_s : QString();
    }

    // Presses the key in a download dialog once its run has ended; "閉じる" when that closed it.
    template <typename Dialog>
    QString pressAfterTheRun(const char* action, const char* focused, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Stays "(not run)" if the dialog never showed, so such a case fails with a plain value
        // instead of matching an empty expectation.
        QString pressed = u"(not run)"_s;
        onNextDialog<Dialog>([&](Dialog& dialog) {
            // The dialog runs its download on its own; this timer belongs to the dialog and goes
            // with it, and it polls every 10 ms until BtnClose is enabled, which marks the run's
            // end.
            auto* poll = new QTimer(&dialog);
            QObject::connect(poll, &QTimer::timeout, &dialog, [&, poll] {
                auto* close = dialog.template findChild<QPushButton*>(u"BtnClose"_s);
                if (!close->isEnabled())
                    return;
                // Stopped before pressing, because press() spins the event loop while it waits and
                // the timer would otherwise fire again in the middle.
                poll->stop();
                press(dialog, focused, key, modifiers);
                // A dialog that is no longer visible was closed by the key; one still open is
                // closed here so that the modal run, and with it trigger(), can end.
                pressed = dialog.isVisible() ? QString() : u"閉じる"_s;
                if (dialog.isVisible())
                    close->click();
            });
            poll->start(10);
        });
        // Blocks while the modal dialog runs, so pressed is set by the time it returns.
        trigger(action);
        return pressed;
    }

    QString pressInBlogTypeHelp(const char* focused, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QString pressed = u"(not shown)"_s;
        onNextDialog<TFormBlogTypeHelp>([&](TFormBlogTypeHelp& help) {
            press(help, focused, key, modifiers);
            pressed = help.isVisible() ? QString() : u"閉じる"_s;
            if (help.isVisible())
                help.reject();
        });
        trigger("ActionBlogTypeHelp");
        return pressed;
    }
};

} // namespace

TEST_F(EnterKeyTest, EnterPressesTheFocusedButtonAndElsewhereNothingWithoutADefaultButton)
{
    enum class Window
    {
        MainHtmlPage,
        EntryDownload,
        CategoryDownload,
        BlogTypeHelp,
    };
    struct Case
    {
        Window window;
        const char* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString pressed; // empty: nothing
    };
    // Only a focused button reacts; Shift+Return on a button, or either key in a table, combo box,
    // memo or list, does nothing, since the expected results show no default button taking the
    // key.
    const Case cases[] = {
        {Window::MainHtmlPage, "BitBtn1", Qt::Key_Return, Qt::NoModifier, u"ファイル作成"_s},
        {Window::MainHtmlPage, "BitBtn1", Qt::Key_Enter, Qt::KeypadModifier, u"ファイル作成"_s},
        {Window::MainHtmlPage, "BitBtn1", Qt::Key_Return, Qt::ShiftModifier, QString()},
        {Window::MainHtmlPage, "EditHtmlConf", Qt::Key_Return, Qt::NoModifier, QString()},
        {Window::MainHtmlPage, "ComboBoxHtmlTemplate", Qt::Key_Enter, Qt::KeypadModifier, QString()},
        {Window::EntryDownload, "BtnClose", Qt::Key_Return, Qt::NoModifier, u"閉じる"_s},
        {Window::EntryDownload, "BtnClose", Qt::Key_Enter, Qt::KeypadModifier, u"閉じる"_s},
        {Window::EntryDownload, "Memo1", Qt::Key_Return, Qt::NoModifier, QString()},
        {Window::CategoryDownload, "BtnClose", Qt::Key_Return, Qt::NoModifier, u"閉じる"_s},
        {Window::CategoryDownload, "Memo1", Qt::Key_Enter, Qt::KeypadModifier, QString()},
        {Window::BlogTypeHelp, "BitBtn1", Qt::Key_Return, Qt::NoModifier, u"閉じる"_s},
        {Window::BlogTypeHelp, "ListViewBlog", Qt::Key_Return, Qt::NoModifier, QString()},
    };
    for (const Case& c : cases) {
        // Names the window by its enum number, then the control and the key in readable form, for
        // example "0 BitBtn1 Shift+Return".
        SCOPED_TRACE(std::to_string(static_cast<int>(c.window)) + " " + c.focused + " "
                     + QKeySequence(c.key | c.modifiers).toString().toStdString());
        QString pressed;
        switch (c.window) {
        case Window::MainHtmlPage:
            pressed = pressOnHtmlPage(c.focused, c.key, c.modifiers);
            break;
        case Window::EntryDownload:
            pressed = pressAfterTheRun<TFormDownloadEntry>("ActionDownloadEntry", c.focused, c.key, c.modifiers);
            break;
        case Window::CategoryDownload:
            pressed = pressAfterTheRun<TFormDownloadCategory>("ActionDownloadCategory", c.focused, c.key, c.modifiers);
            break;
        case Window::BlogTypeHelp:
            pressed = pressInBlogTypeHelp(c.focused, c.key, c.modifiers);
            break;
        }
        EXPECT_EQ(pressed, c.pressed);
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
}
