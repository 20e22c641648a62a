#include "tests/ui/UiTestSupport.h"
#include "ui/widgets/QtTranslation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTimer>

using namespace uitest;

namespace {

struct ShownDialog
{
    QStringList filterTexts; // as the file-type list shows them
    QStringList lastFilterPatterns; // what the last filter lets the file list show
};

// Opens the real dialog, notes what it shows and cancels it.
ShownDialog observeFileDialog(const std::function<std::optional<QString>()>& run)
{
    ShownDialog shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown, &poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            poll.stop();
            if (const auto* combo = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s)) {
                for (int i = 0; i < combo->count(); ++i)
                    shown.filterTexts << combo->itemText(i);
            }
            dialog->selectNameFilter(dialog->nameFilters().constLast());
            if (const auto* model = dialog->findChild<QFileSystemModel*>())
                shown.lastFilterPatterns = model->nameFilters();
            dialog->reject();
        }
    });
    poll.start(10);
    EXPECT_FALSE(run().has_value());
    return shown;
}

} // namespace

TEST(FileDialogs, ShowTheFilterTextsAsTheyStandAndAllFilesMeansEveryName)
{
    QtPrompter prompter;
    const ShownDialog open = observeFileDialog([&prompter] {
        return prompter.OpenFile(nullptr, {u"PROJファイル(*.PROJ)|*.PROJ|すべてのファイル(*.*)|*.*"_s});
    });
    EXPECT_EQ(open.filterTexts, QStringList({u"PROJファイル(*.PROJ)"_s, u"すべてのファイル(*.*)"_s}));
    EXPECT_EQ(open.lastFilterPatterns, QStringList({u"*"_s}));

    const ShownDialog save = observeFileDialog(
        [&prompter] { return prompter.SaveFile(nullptr, {u"FDBファイル(*.FDB)|*.FDB|すべてのファイル|*.*"_s}); });
    EXPECT_EQ(save.filterTexts, QStringList({u"FDBファイル(*.FDB)"_s, u"すべてのファイル"_s}));
    EXPECT_EQ(save.lastFilterPatterns, QStringList({u"*"_s}));
}

TEST(QtTranslation, StandardButtonsSpeakJapanese)
{
    LoadQtTranslation(*QCoreApplication::instance());
    if (QCoreApplication::translate("QPlatformTheme", "Cancel") == u"Cancel"_s)
        GTEST_SKIP() << "Qt's Japanese translation (qt6-translations-l10n) is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), u"開く(&O)"_s);
}

TEST(QtPrompter, ConfirmationIsTrueOnlyForOkAndInputGivesTheTextOrNone)
{
    LoadQtTranslation(*QCoreApplication::instance());
    QtPrompter prompter;
    const auto answer = [](const std::function<void(QWidget*)>& press) {
        QTimer::singleShot(0, [press] { press(QApplication::activeModalWidget()); });
    };
    QStringList buttons;
    answer([&buttons](QWidget* box) {
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>())
            buttons << button->text();
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(prompter.Confirmation(nullptr, u"よろしいですか？"_s));
    buttons.sort();
    if (QCoreApplication::translate("QPlatformTheme", "Cancel") != u"Cancel"_s) {
        EXPECT_EQ(buttons, QStringList({u"OK"_s, u"キャンセル"_s}));
    }
    answer([](QWidget* box) { box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_TRUE(prompter.Confirmation(nullptr, u"よろしいですか？"_s));

    answer([](QWidget* box) {
        box->findChild<QLineEdit*>()->setText(u"入力"_s);
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(prompter.InputText(nullptr, u"題"_s, u"名前"_s, u"前"_s), std::optional<QString>(u"入力"_s));
    answer([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); });
    EXPECT_EQ(prompter.InputText(nullptr, u"題"_s, u"名前"_s, u"前"_s), std::nullopt);
}
