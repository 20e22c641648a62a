/*
 * Exercises the real Qt file dialogs and message boxes through QtPrompter, with no user. Each
 * helper starts a QTimer that fires every 10 ms inside the modal dialog's own event loop. On each
 * tick it finds the shown dialog, reads it or types into it, and closes it, so the blocking
 * prompter call can return. observeFileDialog records the filter texts, lookIntoFolder repeats a
 * check until it passes or time runs out, and typeIntoFileDialog types a name and answers Yes to
 * any question box. The tests cover quoted names, a folder shown without opening its files,
 * Japanese list columns, filter texts, translations and the results of Confirmation and InputText.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/widgets/JapaneseTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/inotify.h>
#include <unistd.h>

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
    // The timer is started before run, which blocks until the dialog closes, so its ticks run
    // inside the dialog's event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown, &poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            // Stopped first, so the dialog is read only once.
            poll.stop();
            if (const auto* combo = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s)) {
                for (int i = 0; i < combo->count(); ++i)
                    shown.filterTexts << combo->itemText(i);
            }
            // Selects the last filter so the file model's name filters reflect it.
            dialog->selectNameFilter(dialog->nameFilters().constLast());
            if (const auto* model = dialog->findChild<QFileSystemModel*>())
                shown.lastFilterPatterns = model->nameFilters();
            // Rejecting makes run return no value, which is checked below.
            dialog->reject();
        }
    });
    poll.start(10);
    EXPECT_FALSE(run().has_value());
    return shown;
}

// Returns the first visible file dialog among the top-level widgets, or nullptr while none is
// shown.
QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Opens the real open dialog on the folder and calls seen with it until seen says it has seen enough
// (or ten seconds are up); then the dialog is cancelled.
void lookIntoFolder(const QString& folder, const std::function<bool(QFileDialog&)>& seen)
{
    const QDeadlineTimer deadline(10000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = shownFileDialog();
        if (dialog == nullptr)
            return;
        // The folder is set only when it differs, not again on every tick.
        if (dialog->directory().absolutePath() != folder)
            dialog->setDirectory(folder);
        // The only way the dialog closes: the check is satisfied or ten seconds have passed.
        if (seen(*dialog) || deadline.hasExpired())
            dialog->reject();
    });
    poll.start(10);
    QtPrompter prompter;
    // Always empty, since the dialog is always cancelled.
    EXPECT_FALSE(prompter.OpenFile(nullptr, {u"すべてのファイル(*.*)|*.*"_s}).has_value());
}

struct Typed
{
    std::optional<QString> chosen;
    QStringList questions; // the dialog's own questions, each answered Yes
};

// Opens the real dialog, types a name into it in the given folder and presses Enter.
Typed typeIntoFileDialog(const QString& folder, const QString& name, const std::function<std::optional<QString>()>& run)
{
    Typed typed;
    // Makes sure the name is typed only once; later ticks only answer question boxes.
    bool entered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A question box is modal on top of the file dialog, so it is checked first; its text is
        // kept and Yes is clicked.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            typed.questions << box->text();
            box->button(QMessageBox::Yes)->click();
            return;
        }
        QFileDialog* dialog = shownFileDialog();
        if (dialog == nullptr || entered)
            return;
        entered = true;
        dialog->setDirectory(folder);
        auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        // ASSERT_NE returns only from this timer slot, not from the test.
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // Enter is sent from a zero-delay timer, so it is handled after this slot returns.
        QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
    });
    poll.start(10);
    typed.chosen = run();
    return typed;
}

} // namespace

TEST(FileDialogs, ATypedNameIsOneNameAndOneWhollyInQuotesIsExactlyTheNameInside)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Existing files, so the cases that name them expect a question before replacing.
    testsupport::writeFile(folder.filePath(u"既存 \"2\".html"_s), "old");
    testsupport::writeFile(folder.filePath(u"既存 2"_s), "old");
    struct Case
    {
        bool save;
        QString typed;
        QString suffix;
        QString chosen; // in the folder
        bool asked; // whether the dialog asked before replacing
    };
    // For example, with suffix html, a typed `目次 "1"` becomes `目次 "1".html`, while a name wholly
    // in quotes such as `"x.y"` gives exactly `x.y`; the suffix works with or without a leading
    // dot.
    const Case cases[] = {
        {true, u"目次 \"1\".html"_s, u"html"_s, u"目次 \"1\".html"_s, false},
        {true, u"目次 \"1\""_s, u"html"_s, u"目次 \"1\".html"_s, false},
        {false, u"\"a\" \"b\""_s, u".FDB"_s, u"\"a\" \"b\".FDB"_s, false},
        {true, u"既存 \"2\""_s, u"html"_s, u"既存 \"2\".html"_s, true},
        {true, u"plain"_s, u"html"_s, u"plain.html"_s, false},
        // Wholly within quotes: the name inside, and no extension added.
        {true, u"\"quoted\""_s, u".FDB"_s, u"quoted"_s, false},
        {false, u"\"目次 1\""_s, u"html"_s, u"目次 1"_s, false},
        {true, u"\"既存 2\""_s, u"html"_s, u"既存 2"_s, true},
        {true, u"\"x.y\""_s, u"html"_s, u"x.y"_s, false},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const FileDialogOptions options(u"HTMLファイル(*.htm*)|*.htm*|すべてのファイル(*.*)|*.*"_s, c.suffix, true);
        const Typed typed = typeIntoFileDialog(folder.path(), c.typed, [&] {
            return c.save ? prompter.SaveFile(nullptr, options) : prompter.OpenFile(nullptr, options);
        });
        // The expected result is the full path in the folder.
        EXPECT_EQ(typed.chosen, std::optional<QString>(folder.filePath(c.chosen)));
        EXPECT_EQ(typed.questions.size(), c.asked ? 1 : 0);
        // Guarded so that an unasked question is not indexed.
        if (c.asked && !typed.questions.isEmpty()) {
            EXPECT_TRUE(typed.questions[0].contains(c.chosen));
        }
    }
}

TEST(FileDialogs, ShowAFolderWithoutReadingItsFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Names that say nothing of the type: a type guessed from the content would have to read them.
    const QStringList files = {u"noext"_s, u"data.unknown-ext"_s, u"page.html"_s};
    for (const QString& name : files)
        testsupport::writeFile(folder.filePath(name), "<html><body>text</body></html>\n");
    // Non-blocking, so the read loop below ends when no events are left.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Reports every open of, and read from, a file in the folder.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_OPEN | IN_ACCESS), 0);

    bool listed = false;
    lookIntoFolder(folder.path(), [&](QFileDialog& dialog) {
        // The files' type texts are there once the dialog has looked at each of them.
        const auto* model = dialog.findChild<QFileSystemModel*>();
        // True only when the model exists and every file already has its type text.
        listed = model != nullptr;
        for (const QString& name : files)
            listed = listed && !model->type(model->index(folder.filePath(name))).isEmpty();
        return listed;
    });
    EXPECT_TRUE(listed);

    QStringList opened;
    // Aligned so that event headers can be read in place from the buffer.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events about the folder itself carry no name, and subfolders are skipped; any other
            // name means a file was opened.
            if (event->len > 0 && !(event->mask & IN_ISDIR))
                opened << QFile::decodeName(event->name);
            // Each record is a header followed by a name of len bytes.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u", "_s).toStdString();
}

TEST(FileDialogs, ListDatesSizesAndTypesInJapaneseWhateverTheMachinesLocale)
{
    UseJapanese(*QCoreApplication::instance());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"sub"_s));
    QFile file(folder.filePath(u"目次.html"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 0)), QFileDevice::FileModificationTime));
    file.close();

    // Name, size, type and date of each row, as the list shows them.
    QMap<QString, QStringList> rows;
    lookIntoFolder(folder.path(), [&rows](QFileDialog& dialog) {
        const auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
        rows.clear();
        // Columns are name, size, type and date; the name becomes the key, so value(0) is the
        // size, value(1) the type and value(2) the date.
        for (int row = 0; view != nullptr && row < view->model()->rowCount(view->rootIndex()); ++row) {
            QStringList texts;
            for (int column = 0; column < 4; ++column)
                texts << view->model()->index(row, column, view->rootIndex()).data().toString();
            rows.insert(texts.takeFirst(), texts);
        }
        // Done once both rows are there and the file's type text has been filled in.
        return rows.size() == 2 && !rows.value(u"目次.html"_s).value(1).isEmpty();
    });

    ASSERT_EQ(rows.size(), 2);
    // A folder shows no size.
    EXPECT_EQ(rows.value(u"sub"_s).value(0), QString());
    EXPECT_EQ(rows.value(u"sub"_s).value(1), u"ファイル フォルダー"_s);
    EXPECT_EQ(rows.value(u"目次.html"_s).value(2), u"2026/12/17 10:00"_s);
    // An untranslated Cancel means Qt's Japanese translation is missing, so the byte-size text
    // cannot be checked.
    if (QCoreApplication::translate("QPlatformTheme", "Cancel") == u"Cancel"_s)
        GTEST_SKIP() << "Qt's Japanese translation (qt6-translations-l10n) is not installed";
    EXPECT_EQ(rows.value(u"目次.html"_s).value(0), u"0 バイト"_s);
}

TEST(FileDialogs, ShowTheFilterTextsAsTheyStandAndAllFilesMeansEveryName)
{
    QtPrompter prompter;
    const ShownDialog open = observeFileDialog([&prompter] {
        return prompter.OpenFile(nullptr, {u"PROJファイル(*.PROJ)|*.PROJ|すべてのファイル(*.*)|*.*"_s});
    });
    EXPECT_EQ(open.filterTexts, QStringList({u"PROJファイル(*.PROJ)"_s, u"すべてのファイル(*.*)"_s}));
    // The "*.*" filter lets every name through, shown as the single pattern "*".
    EXPECT_EQ(open.lastFilterPatterns, QStringList({u"*"_s}));

    const ShownDialog save = observeFileDialog(
        [&prompter] { return prompter.SaveFile(nullptr, {u"FDBファイル(*.FDB)|*.FDB|すべてのファイル|*.*"_s}); });
    EXPECT_EQ(save.filterTexts, QStringList({u"FDBファイル(*.FDB)"_s, u"すべてのファイル"_s}));
    EXPECT_EQ(save.lastFilterPatterns, QStringList({u"*"_s}));
}

TEST(QtTranslation, StandardButtonsSpeakJapanese)
{
    UseJapanese(*QCoreApplication::instance());
    // An untranslated Cancel means Qt's Japanese translation is missing.
    if (QCoreApplication::translate("QPlatformTheme", "Cancel") == u"Cancel"_s)
        GTEST_SKIP() << "Qt's Japanese translation (qt6-translations-l10n) is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), u"開く(&O)"_s);
}

TEST(QtPrompter, ConfirmationIsTrueOnlyForOkAndInputGivesTheTextOrNone)
{
    UseJapanese(*QCoreApplication::instance());
    QtPrompter prompter;
    const auto answer = [](const std::function<void(QWidget*)>& press) {
        // Acts on the modal widget from a zero-delay timer, once the following blocking call has
        // shown it; it must be set up before each call.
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
    // The button labels are checked only when the translation is present.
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
    // Closing the input box without OK gives no text at all.
    answer([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); });
    EXPECT_EQ(prompter.InputText(nullptr, u"題"_s, u"名前"_s, u"前"_s), std::nullopt);
}
