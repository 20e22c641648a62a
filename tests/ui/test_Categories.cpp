/*
 * Tests of the main window's category list and of its TFormCategory edit dialog, each on a
 * MainWindowFixture whose window has already started up. Actions that open the dialog go through
 * runDialog, which queues its work for the next modal dialog before triggering the action, so the
 * edits are filled and the dialog closed inside the dialog's own event loop. The prompter records
 * every message box and supplies the confirmation, open and save answers the actions ask for. One
 * case writes a project file directly through TLdbDb and reads the saved file back with savedRows
 * to see how the link rows follow the renumbered categories.
 */
#include "engine/Tldbdb.h"
#include "platform/firebird/FbDatabase.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormCategory.h"

#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QTest>

using namespace uitest;

namespace {

class CategoriesTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The base SetUp must run first, so that the window starts on the fixture's program
        // folder.
        startUp();
    }
    QTreeWidget* list() const { return child<QTreeWidget>("ListViewCategory"); }
    void select(int row) const { list()->setCurrentItem(list()->topLevelItem(row)); }

    // Runs an action whose category dialog is filled with the texts and closed with OK (or Cancel).
    void runDialog(const char* action, const QString& name, const QString& url, bool ok = true)
    {
        // The work has to be queued before trigger, because the action opens the modal dialog and
        // does not return until it closes; name, url and ok are captured by value since the lambda
        // runs later, inside that loop.
        onNextDialog<TFormCategory>([name, url, ok, this](TFormCategory& dialog) {
            // Taken before the edits are overwritten, so a test can check the title and the texts
            // the action filled in.
            seen = {dialog.windowTitle(), dialog.EditName->text(), dialog.EditUrl->text()};
            dialog.EditName->setText(name);
            dialog.EditUrl->setText(url);
            (ok ? dialog.BtnOk : dialog.BitBtn2)->click();
            // When OK's check refuses the texts, the dialog stays open; rejecting it ends the
            // modal loop so that trigger returns instead of waiting.
            if (dialog.isVisible())
                dialog.reject();
        });
        trigger(action);
    }
    // Inserting uses the same dialog, closed with OK.
    void add(const QString& name, const QString& url) { runDialog("ActionInsertCategory", name, url); }

    // The title, name and url of the last dialog that runDialog saw; overwritten by each run.
    QStringList seen;
};

// (id, name) of the categories and (category_id, url) of the links in a saved project file.
QStringList savedRows(const QString& file, const QString& sql, const QString& a, const QString& b)
{
    // Opens the file, runs sql and gives each row as "a:b", for example "1:c2"; the database's
    // work file is removed afterwards.
    TLdbDb db;
    db.Open(file);
    QStringList rows;
    // The query is closed before a new statement is set, as everywhere in this file.
    db.Query.Close();
    db.Query.SetSql(sql);
    for (db.Query.Open(); !db.Query.Eof(); db.Query.Next())
        rows << db.Query.FieldAsString(a) + u':' + db.Query.FieldAsString(b);
    db.Query.Close();
    QFile::remove(db.GetWorkPath());
    return rows;
}

} // namespace

TEST_F(CategoriesTest, AddChangeAndDeleteThroughTheDialogAndTheConfirmation)
{
    add(u"日記"_s, u"http://b.example/c/1"_s);
    // An insert opens the dialog with both edits empty.
    EXPECT_EQ(seen, QStringList({u"カテゴリの編集"_s, QString(), QString()}));
    add(u"旅行"_s, u"http://b.example/c/2"_s);
    add(u"料理"_s, u"http://b.example/c/3"_s);
    EXPECT_EQ(
        categoryRows(),
        QStringList({u"日記|http://b.example/c/1"_s, u"旅行|http://b.example/c/2"_s, u"料理|http://b.example/c/3"_s}));
    // Adding rows leaves none selected, which the next two triggers rely on.
    EXPECT_TRUE(list()->selectedItems().isEmpty());

    // Without a selection neither change nor delete does anything.
    trigger("ActionUpdateCategory");
    trigger("ActionDeleteCategory");
    // No box at all means neither action even asked for confirmation.
    EXPECT_TRUE(prompter.boxes.empty());

    select(1);
    // Cancel is pressed although the edits were filled, so row 1 must keep its old texts.
    runDialog("ActionUpdateCategory", u"旅"_s, u"http://b.example/t"_s, false);
    EXPECT_EQ(seen, QStringList({u"カテゴリの編集"_s, u"旅行"_s, u"http://b.example/c/2"_s}));
    EXPECT_EQ(categoryRows()[1], u"旅行|http://b.example/c/2"_s);
    runDialog("ActionUpdateCategory", u"旅"_s, u"http://b.example/t"_s);
    EXPECT_EQ(categoryRows()[1], u"旅|http://b.example/t"_s);

    // The first confirmation is answered no and the row stays; the second yes, which deletes the
    // still selected row 1, now 旅.
    prompter.confirmAnswers = {false, true};
    trigger("ActionDeleteCategory");
    EXPECT_EQ(categoryRows().size(), 3);
    trigger("ActionDeleteCategory");
    EXPECT_EQ(categoryRows(), QStringList({u"日記|http://b.example/c/1"_s, u"料理|http://b.example/c/3"_s}));
    EXPECT_EQ(prompter.texts(u"confirmation"_s),
              QStringList(2, u"選択されているカテゴリを削除します。\nよろしいですか？"_s));

    // The window's own data list follows the rows: after the deletion 料理 is second.
    const auto data = form->GetCategoryDataList();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].NameText(), u"料理"_s);
    EXPECT_EQ(data[1].UrlText(), u"http://b.example/c/3"_s);
}

TEST_F(CategoriesTest, TheDialogChecksItsEditsBeforeClosing)
{
    // One code point outside the Basic Multilingual Plane, two UTF-16 units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case
    {
        QString name;
        QString url;
        QString message; // empty: accepted
        const char* focus;
    };
    // A name of blanks only passes; 255 one-unit characters pass while 128 emoji fail. For the
    // URL, 1000 emoji (2000 units) pass but 1001 x fail, so the cases expect that limit to count
    // characters rather than units.
    const Case cases[] = {
        {QString(), QString(), u"カテゴリ名が入力されていません。"_s, "EditName"},
        {u"a"_s, QString(), u"URLが入力されていません。"_s, "EditUrl"},
        {u"  "_s, u"x"_s, QString(), nullptr},
        {QString(255, u'名'), u"x"_s, QString(), nullptr},
        // 128 emoji are 256 UTF-16 units: more than the export's Text(255) holds.
        {emoji.repeated(128), u"x"_s, u"カテゴリ名が長すぎます。"_s, "EditName"},
        {u"a"_s, emoji.repeated(1000), QString(), nullptr},
        {u"a"_s, QString(1001, u'x'), u"URLが長すぎます。"_s, "EditUrl"},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the first three characters of the name and of the url.
        SCOPED_TRACE(qPrintable(QString(c.name.left(3) + u"/"_s + c.url.left(3))));
        // Cleared so that each case counts only its own box.
        prompter.boxes.clear();
        // Shown without a modal loop, so the click returns at once and result() tells whether OK
        // accepted.
        TFormCategory dialog(prompter, form.get());
        dialog.show();
        dialog.EditName->setText(c.name);
        dialog.EditUrl->setText(c.url);
        dialog.BtnOk->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(prompter.boxes.empty());
            continue;
        }
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].kind, u"confirmation"_s);
        // startsWith, since the box text may carry more after the message.
        EXPECT_TRUE(prompter.boxes[0].text.startsWith(c.message)) << qPrintable(prompter.boxes[0].text);
        ASSERT_NE(dialog.focusWidget(), nullptr);
        // A refused edit gets the focus: the name for a name message, the url for a url message.
        EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focus));
    }
}

TEST_F(CategoriesTest, AfterDeletingALinkedCategoryTheSavedLinksBelongToTheRightCategories)
{
    // A project file whose categories have links, as a category download leaves them.
    const QString file = path(u"links.FDB"_s);
    {
        // Starts from the build's database, writing three categories c1 to c3.
        TLdbDb db;
        db.Open(testsupport::programDir() + QStringLiteral("/db/KESTRIX.FDB"));
        auto& query = db.Query;
        // Pairs of category id and link url: c2 has two links, c1 and c3 one each.
        const std::pair<int, const char*> links[] = {{1, "u1"}, {2, "u2"}, {2, "u2b"}, {3, "u3"}};
        for (int id = 1; id <= 3; ++id) {
            query.Close();
            query.SetSql(u"insert into categories(id, name, url) values(:id, :name, :url)"_s);
            query.SetInteger(u"id"_s, id);
            query.SetString(u"name"_s, u"c"_s + QString::number(id));
            query.SetString(u"url"_s, u"http://c/"_s + QString::number(id));
            query.ExecSQL();
        }
        for (const auto& [id, url] : links) {
            query.Close();
            query.SetSql(u"insert into categories_entry(category_id, url) values(:id, :url)"_s);
            query.SetInteger(u"id"_s, id);
            query.SetString(u"url"_s, QString::fromLatin1(url));
            query.ExecSQL();
        }
        query.Close();
        db.SaveAs(file);
        db.Close();
        // Only the saved copy at file is kept; the work file goes.
        QFile::remove(db.GetWorkPath());
    }
    // The open answer is taken by the file dialog of ActionFileOpen.
    prompter.openAnswers.push_back(file);
    trigger("ActionFileOpen");
    ASSERT_EQ(categoryRows(), QStringList({u"c1|http://c/1"_s, u"c2|http://c/2"_s, u"c3|http://c/3"_s}));

    // Deleting c1 should take its link u1 with it.
    select(0);
    prompter.confirmAnswers = {true};
    trigger("ActionDeleteCategory");
    add(u"c4"_s, u"http://c/4"_s);
    trigger("ActionFileSave");
    EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));

    // The save renumbers the categories from 1 in list order after its blank row 0: c2 becomes 1,
    // c3 becomes 2, the new c4 becomes 3.
    EXPECT_EQ(savedRows(file, u"select id, name from categories order by id"_s, u"id"_s, u"name"_s),
              QStringList({u"0: "_s, u"1:c2"_s, u"2:c3"_s, u"3:c4"_s})); // row 0 is the save's own blank row
    // The links of c2 and c3 carry the new ids 1 and 2; u1 of the deleted c1 is gone.
    EXPECT_EQ(
        savedRows(file, u"select category_id, url from categories_entry order by url"_s, u"category_id"_s, u"url"_s),
        QStringList({u"1:u2"_s, u"1:u2b"_s, u"2:u3"_s}));
}

TEST_F(CategoriesTest, EnterRunsTheOkCheckAndEscCancels)
{
    TFormCategory entered(prompter, form.get());
    entered.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&entered));
    // Return in the URL edit runs the same check as OK, so the empty name is refused first.
    QTest::keyClick(entered.EditUrl, Qt::Key_Return);
    EXPECT_EQ(prompter.texts(u"confirmation"_s), QStringList({u"カテゴリ名が入力されていません。"_s}));
    entered.EditName->setText(u"a"_s);
    entered.EditUrl->setText(u"u"_s);
    QTest::keyClick(entered.EditUrl, Qt::Key_Return);
    EXPECT_EQ(entered.result(), QDialog::Accepted);

    TFormCategory escaped(prompter, form.get());
    escaped.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&escaped));
    escaped.EditName->setText(u"a"_s);
    // Esc closes the dialog as rejected even with a name typed in.
    QTest::keyClick(escaped.EditName, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_FALSE(escaped.isVisible());
}

TEST_F(CategoriesTest, TheDialogHasAFixedBorderAndBothButtonsTheirPictures)
{
    TFormCategory dialog(prompter, form.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), u"カテゴリの編集"_s);
    // Equal minimum and maximum sizes keep the dialog from being resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.BtnOk->icon().isNull());
    EXPECT_FALSE(dialog.BitBtn2->icon().isNull());
    EXPECT_EQ(dialog.BitBtn2->text(), u"キャンセル"_s);
}

TEST_F(CategoriesTest, NewByItsShortcutRepaintsWhereTheOldRowsWereDrawn)
{
    add(u"日記"_s, u"http://b.example/c/1"_s);
    add(u"旅行"_s, u"http://b.example/c/2"_s);
    // Saving and reopening puts the two rows into the list as an opened project's rows.
    prompter.saveAnswers = {path(u"two.FDB"_s)};
    trigger("ActionFileSaveAs");
    prompter.openAnswers = {path(u"two.FDB"_s)};
    trigger("ActionFileOpen");
    ASSERT_EQ(categoryRows().size(), 2);

    showActive();
    // As a user leaves it: the list focused, a row picked (a current row is what kept the old rows drawn).
    list()->setFocus(Qt::MouseFocusReason);
    select(1);
    // Lets the selection be drawn before the rows' rectangles are taken.
    QTest::qWait(50);
    const QRect drawnRows
        = list()->visualItemRect(list()->topLevelItem(0)) | list()->visualItemRect(list()->topLevelItem(1));
    ASSERT_FALSE(drawnRows.isEmpty());

    // Collects every region painted on the viewport; returning false lets each paint event
    // through.
    struct PaintRecorder : QObject
    {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    list()->viewport()->installEventFilter(&recorder);
    // Ctrl+N goes to the focused widget, as a keystroke would, so the shortcut and not a direct
    // trigger runs New.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QTest::qWait(100);

    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_TRUE(categoryRows().isEmpty());
    // Every pixel of the old rows was drawn again, not just the current row's.
    const QRegion stale = QRegion(drawnRows) - recorder.painted;
    EXPECT_TRUE(stale.isEmpty()) << "not repainted: " << stale.boundingRect().height() << " of " << drawnRows.height()
                                 << " pixel rows";
}
