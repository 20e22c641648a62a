/*
 * Drives the main window through MainWindowFixture. startUp loads the blog types and HTML
 * templates from the program folder and makes a connected working copy of the empty project
 * database. Each test then triggers actions by object name and checks the widgets, the window
 * caption and the collected errors(). File dialogs go to the fixture's prompter, which hands each
 * dialog the next queued answer and records every dialog it shows; with no answer queued, the
 * dialog counts as cancelled.
 */
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace uitest;

namespace {

// Adds shorthand for the HTML settings grid and for answering the file dialogs.
class MainWindowTest : public MainWindowFixture
{
protected:
    QTableWidget* conf() const { return child<QTableWidget>("EditHtmlConf"); }
    // Reads each grid row as "name=value", with column 0 as the name and column 1 as the value. A
    // template with settings title and color and no values typed gives {"title=", "color="}. Every
    // cell must hold an item.
    QStringList confRows() const
    {
        QStringList rows;
        for (int row = 0; row < conf()->rowCount(); ++row)
            rows << conf()->item(row, 0)->text() + u'=' + conf()->item(row, 1)->text();
        return rows;
    }
    // Changes only the value cell, so the row must already exist.
    void setConfValue(int row, const QString& value) const { conf()->item(row, 1)->setText(value); }
    QString caption() const { return form->windowTitle(); }
    int page() const { return child<QTabWidget>("PageControl1")->currentIndex(); }
    // The answer is queued before the action, because the dialog takes it while the action runs.
    void saveAs(const QString& file)
    {
        prompter.saveAnswers.push_back(file);
        trigger("ActionFileSaveAs");
    }
    void open(const QString& file)
    {
        prompter.openAnswers.push_back(file);
        trigger("ActionFileOpen");
    }
};

} // namespace

TEST_F(MainWindowTest, StartUpLoadsEverythingAndMakesANewProject)
{
    startUp();
    EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));
    EXPECT_EQ(caption(), kTitle);
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(comboItems("ComboBoxBlogType"), QStringList({u"ブログA"_s, u"ブログB"_s}));
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->statusTip(), u"Aの説明"_s);
    // The hint holds two parts joined by '|', and the status tip shows the part after it. So
    // "|Aの説明" shows "Aの説明", and a bare "|" shows nothing.
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->property("hint").toString(), u"|Aの説明"_s);
    // The layout's placeholder item is gone.
    EXPECT_EQ(comboItems("ComboBoxHtmlTemplate"), QStringList({u"テンプレート1"_s, u"テンプレート2"_s}));
    EXPECT_EQ(confRows(), QStringList({u"title="_s, u"color="_s}));
    // File New ran: the working copy is a connected copy of the empty project database.
    ASSERT_NE(form->GetDb(), nullptr);
    EXPECT_TRUE(form->GetDb()->Database().IsConnected());
    EXPECT_TRUE(form->GetProject().GetFileName().isEmpty());
}

// One damaged install. breakIt changes the program folder before startUp, and the three lists are
// what the two combos and the error list must show afterwards.
struct StartUpCase
{
    const char* what;
    std::function<void(MainWindowFixture&)> breakIt;
    QStringList blogTypes;
    QStringList templates;
    QStringList shownErrors;
};

class StartUpFailureTest : public MainWindowTest, public ::testing::WithParamInterface<StartUpCase>
{
};

// Damages the install and starts up. The errors must equal the listed ones exactly, so a message
// shown twice fails. If the database could not be connected, the test restores it and shows that
// File New then connects without adding an error.
TEST_P(StartUpFailureTest, IsShownOnceAndTheWindowStaysUsable)
{
    const StartUpCase& c = GetParam();
    c.breakIt(*this);
    startUp();
    EXPECT_EQ(errors(), c.shownErrors);
    EXPECT_EQ(comboItems("ComboBoxBlogType"), c.blogTypes);
    EXPECT_EQ(comboItems("ComboBoxHtmlTemplate"), c.templates);
    // An empty combo box reports index -1.
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->currentIndex(), c.blogTypes.isEmpty() ? -1 : 0);
    if (c.templates.isEmpty()) {
        EXPECT_EQ(conf()->rowCount(), 0);
    }
    // Only the case that reports an error leaves the working copy unconnected.
    const bool connected = c.shownErrors.isEmpty();
    EXPECT_EQ(form->GetDb()->Database().IsConnected(), connected);
    // Still usable: with the data back, File New works.
    if (!connected) {
        // Puts the database from the test program folder back into the fixture's program folder.
        ASSERT_TRUE(
            QFile::copy(testsupport::programDir() + QStringLiteral("/db/KESTRIX.FDB"), program(u"db/KESTRIX.FDB"_s)));
    }
    trigger("ActionFileNew");
    EXPECT_TRUE(form->GetDb()->Database().IsConnected());
    EXPECT_EQ(errors(), c.shownErrors);
    // With no blog type the downloads have none to take.
    if (c.blogTypes.isEmpty()) {
        EXPECT_THROW(form->GetSelectedBlogConfig(), Exception);
    }
}

// The last argument names each instance after its what field, for example
// StartUp/StartUpFailureTest.IsShownOnceAndTheWindowStaysUsable/NoBlogType.
INSTANTIATE_TEST_SUITE_P(
    StartUp, StartUpFailureTest,
    ::testing::Values(StartUpCase {"NoBlogType",
                                   [](MainWindowFixture& t) {
                                       QFile::remove(t.program(u"blog/a.ini"_s));
                                       QFile::remove(t.program(u"blog/b.ini"_s));
                                   },
                                   {},
                                   {u"テンプレート1"_s, u"テンプレート2"_s},
                                   {}},
                      StartUpCase {"NoTemplate",
                                   [](MainWindowFixture& t) { QDir(t.program(u"template"_s)).removeRecursively(); },
                                   {u"ブログA"_s, u"ブログB"_s},
                                   {},
                                   {}},
                      StartUpCase {"NoEmptyProjectDatabase",
                                   [](MainWindowFixture& t) { QFile::remove(t.program(u"db/KESTRIX.FDB"_s)); },
                                   {u"ブログA"_s, u"ブログB"_s},
                                   {u"テンプレート1"_s, u"テンプレート2"_s},
                                   {u"データファイルの作成に失敗しました。."_s}}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.what); });

TEST_F(MainWindowTest, AnUnreadableBlogTypeFileIsShownAndTheOthersStillLoad)
{
    // chmod to mode 0 does not stop root from reading, so the failure could not happen.
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root reads every file; scripts/test.sh runs this again unprivileged";
    writeProgramFile(u"blog/c.ini"_s, blogTypeIni(u"ブログC"_s, {}, {}));
    // Mode 0 removes every permission, so reading b.ini fails while a.ini stays readable.
    ASSERT_EQ(::chmod(QFile::encodeName(program(u"blog/b.ini"_s)).constData(), 0), 0);
    startUp();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_EQ(comboItems("ComboBoxBlogType"), QStringList({u"ブログA"_s}));
    EXPECT_EQ(comboItems("ComboBoxHtmlTemplate").size(), 2);
    EXPECT_TRUE(form->GetDb()->Database().IsConnected());
}

TEST_F(MainWindowTest, SaveOpenAndSaveAsRoundTripThroughRealFiles)
{
    startUp();
    child<QLineEdit>("EditEntryUrl")->setText(u"http://blog.example/"_s);
    child<QComboBox>("ComboBoxBlogType")->setCurrentIndex(1);
    setConfValue(0, u"目次"_s);

    // A cancelled dialog saves nothing.
    trigger("ActionFileSave");
    // The prompter counts the cancelled dialog too.
    EXPECT_EQ(prompter.saveDialogs.size(), 1u);
    EXPECT_EQ(caption(), kTitle);

    // The first Save asks for a name, the second does not.
    const QString file = path(u"p.FDB"_s);
    prompter.saveAnswers.push_back(file);
    trigger("ActionFileSave");
    EXPECT_EQ(prompter.saveDialogs.size(), 2u);
    // Save asks with overwrite confirmation and ".FDB" as the default suffix.
    EXPECT_TRUE(prompter.saveDialogs.back().confirmOverwrite);
    EXPECT_EQ(prompter.saveDialogs.back().defaultSuffix, u".FDB"_s);
    EXPECT_EQ(caption(), kTitle + u" - p.FDB"_s);
    child<QLineEdit>("EditEntryUrl")->setText(u"http://blog.example/2"_s);
    trigger("ActionFileSave");
    // The second Save reuses the project's file name, so no new dialog appears.
    EXPECT_EQ(prompter.saveDialogs.size(), 2u);

    trigger("ActionFileNew");
    EXPECT_EQ(caption(), kTitle);
    EXPECT_EQ(child<QLineEdit>("EditEntryUrl")->text(), QString());
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->currentIndex(), 0);
    EXPECT_EQ(confRows(), QStringList({u"title="_s, u"color="_s}));

    // Moving to page 2 first lets the check below show that Open switches back to page 0.
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    open(file);
    EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join(u'\n'));
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(caption(), kTitle + u" - p.FDB"_s);
    // The URL typed after the first Save is the one loaded, so the second Save did write the file.
    EXPECT_EQ(child<QLineEdit>("EditEntryUrl")->text(), u"http://blog.example/2"_s);
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->currentText(), u"ブログB"_s);
    EXPECT_EQ(confRows(), QStringList({u"title=目次"_s, u"color="_s}));

    // Save As elsewhere leaves the old file as it was and makes the new one the project's file.
    const QByteArray before = testsupport::readFile(file);
    child<QLineEdit>("EditEntryUrl")->setText(u"http://other.example/"_s);
    saveAs(path(u"q.FDB"_s));
    EXPECT_EQ(caption(), kTitle + u" - q.FDB"_s);
    EXPECT_EQ(testsupport::readFile(file), before);
    EXPECT_EQ(form->GetProject().GetFileName(), path(u"q.FDB"_s));
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(MainWindowTest, AFailedOpenKeepsTheProjectWhichStaysSaveable)
{
    startUp();
    const QString file = path(u"p.FDB"_s);
    saveAs(file);
    child<QLineEdit>("EditEntryUrl")->setText(u"http://kept.example/"_s);
    // 40000 bytes of 'x' exist as a file but are not a database, unlike missing.FDB.
    testsupport::writeFile(path(u"garbage.FDB"_s), QByteArray(40000, 'x'));
    // Each failed Open leaves the caption and the typed URL as they were. It also restores the
    // busy cursor, so no override cursor is left.
    for (const QString& bad : {path(u"missing.FDB"_s), path(u"garbage.FDB"_s)}) {
        open(bad);
        EXPECT_EQ(caption(), kTitle + u" - p.FDB"_s);
        EXPECT_EQ(child<QLineEdit>("EditEntryUrl")->text(), u"http://kept.example/"_s);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    ASSERT_EQ(errors().size(), 2);
    // Only the first message, from the missing file, is checked.
    EXPECT_EQ(errors()[0], u"データファイルの作成に失敗しました。."_s);
    // Save still writes p.FDB without a new error, and reopening it shows the kept URL.
    trigger("ActionFileSave");
    EXPECT_EQ(errors().size(), 2);
    open(file);
    EXPECT_EQ(child<QLineEdit>("EditEntryUrl")->text(), u"http://kept.example/"_s);
}

TEST_F(MainWindowTest, SaveAsOntoAWriteProtectedFileIsRefusedAndTheFileUnchanged)
{
    startUp();
    const QString file = path(u"protected.FDB"_s);
    testsupport::writeFile(file, "keep me");
    // 0444 makes the file read-only for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    saveAs(file);
    EXPECT_EQ(errors(), QStringList({u"プロジェクトファイルの保存に失敗しました。."_s}));
    EXPECT_EQ(testsupport::readFile(file), QByteArray("keep me"));
    // The caption stays bare because the refused Save As gave the project no name.
    EXPECT_EQ(caption(), kTitle);
    EXPECT_TRUE(form->GetDb()->Database().IsConnected());
    // The project has no name yet: the next Save asks again.
    trigger("ActionFileSave");
    EXPECT_EQ(prompter.saveDialogs.size(), 2u);
}

// The blog type is unknown, so the combo falls back to index 0. The template is unknown, so the
// index-1 template chosen before stays selected. ResetHtmlConf builds that template's grid before
// the project is applied.
TEST_F(MainWindowTest, ProjectToFormFallsBackAndKeepsSettingsTheTemplateLacks)
{
    startUp();
    child<QComboBox>("ComboBoxHtmlTemplate")->setCurrentIndex(1);
    form->ResetHtmlConf();
    TProject project;
    project.SetBlogTypeName(u"どこにもない"_s);
    project.SetHtmlTemplateName(u"ないテンプレート"_s);
    project.SetHtmlValues({{u"WIDTH"_s, u"80"_s}, {u"extra"_s, u"x"_s}, {u"empty"_s, QString()}});
    form->ProjectToForm(project);
    EXPECT_EQ(child<QComboBox>("ComboBoxBlogType")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("ComboBoxHtmlTemplate")->currentIndex(), 1);
    // The row takes the project's letter case; a name the template lacks is an extra row.
    EXPECT_EQ(confRows(), QStringList({u"WIDTH=80"_s, u"extra=x"_s}));
    TProject back;
    form->FormToProject(back);
    EXPECT_EQ(back.GetBlogTypeName(), u"ブログA"_s);
    EXPECT_EQ(back.GetHtmlTemplateName(), u"テンプレート2"_s);
    // FormToProject reports the fallback names and leaves out the dropped "empty" setting.
    EXPECT_EQ(back.GetHtmlValues(), (std::map<QString, QString> {{u"WIDTH"_s, u"80"_s}, {u"extra"_s, u"x"_s}}));
}

// The change handler is called by hand after each index change. Reselecting the current template
// keeps the typed value, and picking another template rebuilds the grid from its setting names.
TEST_F(MainWindowTest, PickingATemplateRebuildsTheValuesOnlyWhenItChanges)
{
    startUp();
    auto* combo = child<QComboBox>("ComboBoxHtmlTemplate");
    setConfValue(0, u"kept"_s);
    combo->setCurrentIndex(0);
    form->ComboBoxHtmlTemplateChange();
    EXPECT_EQ(confRows(), QStringList({u"title=kept"_s, u"color="_s}));
    combo->setCurrentIndex(1);
    form->ComboBoxHtmlTemplateChange();
    EXPECT_EQ(confRows(), QStringList({u"width="_s}));
    // Names are fixed in the list.
    EXPECT_FALSE(conf()->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(conf()->item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(MainWindowTest, TheNameColumnFitsTheLongestSettingName)
{
    const QString longName = u"ページのタイトルとして先頭に表示される文字列（長い設定名の例）"_s;
    // Adds a third template whose second setting name is far wider than the layout's name column.
    writeProgramFile(u"template/t3.ini"_s, templateIni(u"テンプレート3"_s, u"t3.html"_s, {u"x"_s, longName}));
    startUp();
    auto* combo = child<QComboBox>("ComboBoxHtmlTemplate");
    combo->setCurrentIndex(2);
    form->ComboBoxHtmlTemplateChange();
    ASSERT_EQ(conf()->item(1, 0)->text(), longName);
    // Column 0 is at least as wide as the long name's rendered text.
    EXPECT_GE(conf()->columnWidth(0), conf()->fontMetrics().horizontalAdvance(longName));
    // The value column gives up the room, so the list needs no scrolling sideways.
    form->show();
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(conf()->horizontalScrollBar()->maximum(), 0);
    // Short names keep the layout's width.
    combo->setCurrentIndex(0);
    form->ComboBoxHtmlTemplateChange();
    // 150 is the name column width that the layout gives for short names.
    EXPECT_EQ(conf()->columnWidth(0), 150);
}

TEST_F(MainWindowTest, ClosingDeletesTheWorkingCopy)
{
    startUp();
    // The working copy is a file separate from any project file. Close deletes it and drops the
    // database object.
    const QString work = form->GetDb()->GetWorkPath();
    ASSERT_TRUE(QFile::exists(work));
    trigger("ActionFileClose");
    EXPECT_EQ(form->GetDb(), nullptr);
    EXPECT_FALSE(QFile::exists(work));
}

TEST_F(MainWindowTest, ShortcutsReachTheirCommands)
{
    startUp();
    form->show();
    // Key clicks reach the window's shortcuts only once it is exposed and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    // With no project name, Ctrl+S opens the save dialog, which is cancelled because no answer is
    // queued.
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(prompter.saveDialogs.size(), 1u);
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompter.openDialogs.size(), 1u);
    // The filter lists label and pattern pairs separated by '|'.
    EXPECT_EQ(prompter.openDialogs.back().filter, u"プロジェクトファイル(*.FDB)|*.FDB|すべてのファイル(*.*)|*.*"_s);
    child<QLineEdit>("EditEntryUrl")->setText(u"x"_s);
    // Ctrl+N runs File New, which clears the URL typed just before.
    QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(child<QLineEdit>("EditEntryUrl")->text(), QString());
}

TEST_F(MainWindowTest, LayoutHasEveryActionMenuAndPage)
{
    startUp();
    const auto* tabs = child<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), u"URLの設定(&1)"_s);
    EXPECT_EQ(tabs->tabText(1), u"コメントの設定(&2)"_s);
    EXPECT_EQ(tabs->tabText(2), u"HTMLファイルの作成(&3)"_s);
    const auto* download = child<QAction>("ActionDownloadEntry");
    EXPECT_EQ(
        download->property("hint").toString(),
        u"ブログにアクセスして、エントリーのURLとタイトルを取得します。|ブログにアクセスして、エントリーのURLとタイトルを取得します。"_s);
    EXPECT_EQ(download->statusTip(), u"ブログにアクセスして、エントリーのURLとタイトルを取得します。"_s);
    // The button beside the edit shows the same text in the status bar.
    EXPECT_EQ(child<QToolButton>("SpeedButton1")->statusTip(), download->statusTip());
    EXPECT_EQ(child<QAction>("ActionFileSave")->shortcut(), QKeySequence(u"Ctrl+S"_s));
    QStringList fileMenu;
    // Separators are listed as "-" so that the menu order can be compared as text.
    for (const QAction* item : child<QMenu>("F1")->actions())
        fileMenu << (item->isSeparator() ? u"-"_s : item->text());
    EXPECT_EQ(fileMenu,
              QStringList({u"新規作成(&N)"_s, u"開く(&O)"_s, u"上書き保存(&S)"_s, u"名前を付けて保存(&A)"_s, u"-"_s,
                           u"閉じる(&X)"_s}));
    EXPECT_FALSE(child<QCheckBox>("CheckBoxDownloadNewEntryOnly")->isChecked());
    EXPECT_EQ(child<QTableWidget>("GridComment")->columnCount(), 5);
    EXPECT_EQ(child<QTableWidget>("GridComment")->columnWidth(2), 150);
}

TEST(GetDbFolder, PutsOneDelimiterBeforeDb)
{
    // The folder and "db/" are joined with one slash, so "/" gives "/db/" and not "//db/".
    const std::pair<QString, QString> cases[] = {{u"/opt/kestrix"_s, u"/opt/kestrix/db/"_s}, {u"/"_s, u"/db/"_s}};
    for (const auto& [folder, db] : cases) {
        shell::SetProgramFolder(folder);
        EXPECT_EQ(TFormMain::GetDbFolder(), db);
    }
    // Clears the global program folder so that later tests do not see it.
    shell::SetProgramFolder(QString());
}

TEST_F(MainWindowTest, PickingABlogTypeShowsItsTextInTheStatusBar)
{
    startUp();
    auto* combo = child<QComboBox>("ComboBoxBlogType");
    combo->setCurrentIndex(1);
    // activated is emitted by hand, because setCurrentIndex emits only currentIndexChanged. ブログB
    // has no description, so its hint is a bare "|" and its status tip is empty.
    emit combo->activated(1);
    EXPECT_EQ(combo->property("hint").toString(), u"|"_s);
    EXPECT_EQ(combo->statusTip(), QString());
    EXPECT_EQ(form->GetSelectedBlogConfig().GetName(), u"ブログB"_s);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(combo->statusTip(), u"Aの説明"_s);
}
