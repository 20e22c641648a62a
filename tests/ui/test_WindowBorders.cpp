/*
 * Checks that each window the program builds asks the window manager for the border of its kind.
 * borderOf reads a window's flags and whether its minimum and maximum sizes match, and turns them
 * into one of a few named kinds. The first test builds every form with the fixture's main window
 * as owner and compares the kinds. The second opens each message and input box of QtPrompter and
 * reads the modal box from a zero timer queued before the box opens.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormAboutBox.h"
#include "ui/UnitFormBlogTypeHelp.h"
#include "ui/UnitFormCategory.h"
#include "ui/UnitFormComment.h"
#include "ui/UnitFormConfigGeneral.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"
#include "ui/UnitFormHtmlTemplateHelp.h"
#include "ui/UnitFormMakingHtmlStatus.h"
#include "ui/widgets/Prompter.h"

#include <QDialogButtonBox>
#include <QMessageBox>

using namespace uitest;

namespace {

// The border a window asks for, as a window manager that honours its hints draws it.
QString borderOf(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    // Frameless wins over every other flag, so a status window with no frame reads "none" whatever
    // its size.
    if (flags.testFlag(Qt::FramelessWindowHint))
        return u"none"_s;
    const bool minimise = flags.testFlag(Qt::WindowMinimizeButtonHint);
    const bool maximise = flags.testFlag(Qt::WindowMaximizeButtonHint);
    // Fixed means the user cannot resize: equal minimum and maximum, as setFixedSize leaves them.
    const bool fixed = window.minimumSize() == window.maximumSize();
    if (!flags.testFlag(Qt::WindowTitleHint) || !flags.testFlag(Qt::WindowCloseButtonHint))
        return u"no title or close box"_s;
    if (minimise && maximise && !fixed)
        return u"main window"_s;
    if (!minimise && !maximise && fixed)
        return u"dialog"_s;
    if (!minimise && maximise && !fixed)
        return u"sizeable"_s;
    // Any other combination names all three values, so a failing check shows what the window asked
    // for.
    return u"minimise %1, maximise %2, fixed size %3"_s.arg(minimise).arg(maximise).arg(fixed);
}

class WindowBorderTest : public MainWindowFixture
{
};

TEST_F(WindowBorderTest, EveryWindowHasTheBorderOfItsKind)
{
    startUp();
    QWidget* owner = form.get();
    RecordingUrlOpener opener;
    struct Window
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        QString border;
    };
    const Window windows[] = {
        {"main window", [] { return std::unique_ptr<QWidget>(); }, u"main window"_s},
        {"settings", [&] { return std::make_unique<TFormConfigGeneral>(prompter, owner); }, u"dialog"_s},
        {"category", [&] { return std::make_unique<TFormCategory>(prompter, owner); }, u"dialog"_s},
        {"about box", [&] { return std::make_unique<TFormAboutBox>(owner); }, u"dialog"_s},
        {"comment", [&] { return std::make_unique<TFormComment>(prompter, opener, owner); }, u"sizeable"_s},
        {"entry download", [&] { return std::make_unique<TFormDownloadEntry>(prompter, owner); }, u"sizeable"_s},
        {"category download", [&] { return std::make_unique<TFormDownloadCategory>(prompter, owner); }, u"sizeable"_s},
        {"blog-type help", [&] { return std::make_unique<TFormBlogTypeHelp>(owner); }, u"sizeable"_s},
        {"template help", [&] { return std::make_unique<TFormHtmlTemplateHelp>(owner); }, u"sizeable"_s},
        {"HTML status", [&] { return std::make_unique<TFormMakingHtmlStatus>(owner); }, u"none"_s},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        // Each made form is destroyed at the end of its pass, before the next one is built.
        const std::unique_ptr<QWidget> made = window.make();
        EXPECT_EQ(borderOf(made ? *made : *form), window.border);
    }
}

TEST_F(WindowBorderTest, MessageAndInputBoxesHaveADialogBorder)
{
    QtPrompter boxes;
    QStringList borders;
    const auto inspectNext = [&borders] {
        // The zero timer fires only once the box's own modal loop runs, so it must be queued
        // before show() blocks.
        QTimer::singleShot(0, [&borders] {
            QWidget* box = QApplication::activeModalWidget();
            // On failure ASSERT_NE leaves only this lambda, not the test.
            ASSERT_NE(box, nullptr);
            borders << borderOf(*box);
            // A message box is closed through its Ok button and the input box through the Ok of
            // its button box, so show() returns and the loop goes on.
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->button(QMessageBox::Ok)->click();
            else
                box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    };
    const std::function<void()> shows[] = {
        [&] { boxes.Error(nullptr, u"エラー"_s); },
        [&] { boxes.Warning(nullptr, u"警告"_s); },
        [&] { boxes.Information(nullptr, u"情報"_s); },
        [&] { boxes.Confirmation(nullptr, u"よろしいですか？"_s); },
        [&] { boxes.InputText(nullptr, u"題"_s, u"名前"_s, QString()); },
    };
    for (const auto& show : shows) {
        inspectNext();
        show();
    }
    // One entry per box, in the order they were shown.
    EXPECT_EQ(borders, QStringList(5, u"dialog"_s));
}

} // namespace
