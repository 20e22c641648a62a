/*
 * Checks making an HTML file from the project through the HTML page. The built-in one-page
 * template writes the file itself, while the other templates run an outside program. Setup
 * installs the one-page template and a recording template whose program sits in a folder named
 * with a blank, quotes, "$" and Japanese; the tests read back from a record file beside the
 * program its working folder and its three arguments. make() answers the save dialog and runs the
 * command. The tests also check the errors shown, and that a failure, a cancelled dialog or no
 * template leaves no new temporary file.
 */
#include "tests/support/ChildWatch.h"
#include "tests/support/ExportFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormMakingHtmlStatus.h"

#include <QComboBox>
#include <QTest>

using namespace uitest;
using testsupport::ProjectEntry;

namespace {

// Where the recording template keeps its program: a blank, quotes, "$" and Japanese.
const QString kRecordingFolder = u"記録 \"x\" $1"_s;

// Lists every file in the program's temporary folder, hidden and system ones included, sorted by
// name, so a before and after comparison shows a left-over data file.
QStringList privateTempFiles()
{
    return QDir(TFileUtility::GetTempDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class HtmlMakingTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        installOnePageTemplate(*this);
        // Written before startUp(), so the template list read at start includes it; the assertion
        // then fixes the indexes: 0 is the one-page template, 1 the recording one, 2 the one whose
        // program is missing.
        writeProgramFile(u"template/rec.ini"_s,
                         (u"[TEMPLATE]\nname=記録\nexe="_s + kRecordingFolder + u"/作成 プログラム.sh\n"_s).toUtf8());
        writeRecordingProgram(recordingProgram());
        startUp();
        ASSERT_EQ(comboItems("ComboBoxHtmlTemplate"),
                  QStringList({u"シンプルな1ページ形式"_s, u"記録"_s, u"テンプレート1"_s, u"テンプレート2"_s}));
    }
    QString recordingProgram() const { return program(u"template/"_s + kRecordingFolder + u"/作成 プログラム.sh"_s); }
    QString record() const { return QFileInfo(recordingProgram()).path() + u"/record"_s; }
    void selectTemplate(int index) const
    {
        child<QComboBox>("ComboBoxHtmlTemplate")->setCurrentIndex(index);
        // The change handler is called directly, so the values table matches the chosen template
        // before a value is set.
        form->ComboBoxHtmlTemplateChange();
    }
    void setValue(int row, const QString& value) const
    {
        // Column 1 holds the value; row 0's value is the page title, as the first test shows.
        child<QTableWidget>("EditHtmlConf")->item(row, 1)->setText(value);
    }
    // Makes the file through the command, the save dialog answered with output.
    void make(const QString& output)
    {
        prompter.saveAnswers = {output};
        trigger("ActionHtmlMake");
        // The command must end without leaving a modal dialog open.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

TEST_F(HtmlMakingTest, OnePageTemplateWritesEveryEntryWithItsCategoriesAndComments)
{
    const std::vector<ProjectEntry> entries = {
        {u"http://b.example/e/1"_s, u"京都の記事"_s, 40327.5, u"一行目\r\n二行目"_s, {1, 2}},
        {u"http://b.example/e/2"_s, u"日付なし"_s, 0.0, std::nullopt, {}},
        {u"http://b.example/e/3"_s, u"新しい記事"_s, 45000.0, u"最後のコメント"_s, {2}},
    };
    testsupport::fillProject(*form->GetDb(),
                             {{0, u" "_s, QString()}, {1, u"旅行"_s, QString()}, {2, u"食べ物"_s, QString()}}, entries);
    selectTemplate(0);
    setValue(0, u"私の目次"_s);
    const QString output = path(u"目次 ページ.html"_s);
    make(output);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
    ASSERT_EQ(prompter.saveDialogs.size(), 1u);
    EXPECT_EQ(prompter.saveDialogs[0].filter, u"HTMLファイル(*.htm*)|*.htm*|すべてのファイル(*.*)|*.*"_s);
    EXPECT_EQ(prompter.saveDialogs[0].defaultSuffix, u"html"_s);
    EXPECT_TRUE(prompter.saveDialogs[0].confirmOverwrite);

    const QString html = QString::fromUtf8(waitForFile(output));
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.contains(u"<title>私の目次</title>"_s));
    // Newest first, each entry with its categories and comment.
    const qsizetype newest = html.indexOf(u"<a href=\"http://b.example/e/3\">新しい記事</a>"_s);
    const qsizetype middle = html.indexOf(u"<a href=\"http://b.example/e/1\">京都の記事</a>"_s);
    const qsizetype undated = html.indexOf(u"<a href=\"http://b.example/e/2\">日付なし</a>"_s);
    // Only the order of the dated entries is checked; the undated entry just has to be present.
    EXPECT_TRUE(newest >= 0 && newest < middle && undated >= 0) << newest << " " << middle << " " << undated;
    // The categories are joined with the Japanese comma, and a CR LF in a comment becomes <br>.
    EXPECT_TRUE(html.contains(u"<td>旅行、食べ物</td>"_s));
    EXPECT_TRUE(html.contains(u"一行目<br>"_s));
    EXPECT_TRUE(html.contains(u"最後のコメント"_s));
}

TEST_F(HtmlMakingTest, AValueStillBeingTypedIsExportedAsItStands)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    selectTemplate(0);
    auto* values = child<QTableWidget>("EditHtmlConf");
    values->setCurrentCell(0, 1);
    QTest::keyClick(values, Qt::Key_F2); // opens the value's editor
    auto* editor = qobject_cast<QLineEdit*>(values->indexWidget(values->model()->index(0, 1)));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"typed"_s);
    // The button's accelerator starts the making while the editor is still open.
    const QString output = path(u"typed.html"_s);
    prompter.saveAnswers = {output};
    // Alt+S is the make button's accelerator; the value in the open editor must still reach the
    // export.
    QTest::keyClick(editor, Qt::Key_S, Qt::AltModifier);
    // The accelerator clicks the button a moment later, from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&output] { return QFileInfo::exists(output); }, 20000));
    EXPECT_TRUE(QString::fromUtf8(waitForFile(output)).contains(u"<title>typed</title>"_s));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
}

TEST_F(HtmlMakingTest, ProgramGetsTheThreeArgumentsAndRunsInItsFolder)
{
    selectTemplate(1);
    const QString output = path(u"出力 \"先\" $HOME.html"_s);
    const QStringList before = privateTempFiles();
    make(output);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
    // Four lines: the working folder, then the data file, the output and the program, each of
    // these three in brackets.
    const QStringList lines = QString::fromUtf8(waitForFile(record())).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    // Compared canonically, since the program reports its folder with the path resolved.
    EXPECT_EQ(lines[0], QFileInfo(QFileInfo(recordingProgram()).path()).canonicalFilePath());
    // Strips the brackets around the data file's path.
    const QString dataFile = lines[1].mid(1, lines[1].size() - 2);
    // The temporary folder is given with a trailing slash, hence the added "/".
    EXPECT_EQ(QFileInfo(dataFile).path() + u'/', TFileUtility::GetTempDirectory());
    // The data file is a new one, not one left by an earlier run.
    EXPECT_FALSE(before.contains(QFileInfo(dataFile).fileName()));
    EXPECT_EQ(lines[2], u'[' + output + u']');
    EXPECT_EQ(lines[3], u'[' + recordingProgram() + u']');
    // The program itself never writes or removes the output.
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(HtmlMakingTest, MissingProgramAndFailingExportShowTheirErrors)
{
    selectTemplate(2); // its program "prog" is not there
    make(path(u"a.html"_s));
    // The message holds the program's full path in quotes and the system's reason for the failure.
    EXPECT_EQ(errors(),
              QStringList({u"テンプレートのプログラムを起動できませんでした。\n\""_s + program(u"template/prog"_s)
                           + u"\"\nファイルが見つかりません。."_s}));

    const QString htmlDb = program(u"db/html.mdb"_s);
    // With the HTML database moved away the data file cannot be written, so the export fails
    // before any program starts.
    ASSERT_TRUE(QFile::rename(htmlDb, htmlDb + u".away"_s));
    // Made before the run, so NewChildren() reports only processes started after this point.
    const testsupport::ChildWatch started;
    selectTemplate(1);
    const QStringList before = privateTempFiles();
    make(path(u"b.html"_s));
    // The first error is the one from the missing program; the failed export adds exactly one.
    EXPECT_EQ(errors().size(), 2);
    EXPECT_EQ(errors().value(1), u"データファイルの作成に失敗しました。."_s);
    // A failed export leaves no temporary file behind.
    EXPECT_EQ(privateTempFiles(), before);
    EXPECT_TRUE(started.NewChildren().empty()); // nothing was started
    // The busy cursor is taken back even when the export fails.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The watch sees a start that did happen.
    ASSERT_TRUE(QFile::rename(htmlDb + u".away"_s, htmlDb));
    // With the database back the run succeeds: no error is added and exactly one process starts.
    make(path(u"c.html"_s));
    EXPECT_EQ(errors().size(), 2);
    EXPECT_EQ(started.NewChildren().size(), 1u);
    EXPECT_TRUE(waitForFile(record()).contains("c.html"));
}

TEST_F(HtmlMakingTest, CancelledDialogOrNoTemplateMakesNothing)
{
    const QStringList before = privateTempFiles();
    selectTemplate(1);
    // An empty answer stands for a cancelled save dialog: no data file is made and no program
    // runs.
    make(QString()); // the save dialog cancelled
    EXPECT_EQ(prompter.saveDialogs.size(), 1u);
    // Index -1 leaves no template chosen.
    child<QComboBox>("ComboBoxHtmlTemplate")->setCurrentIndex(-1);
    make(path(u"c.html"_s));
    // Without a template the command stops before it asks where to save.
    EXPECT_EQ(prompter.saveDialogs.size(), 1u); // no dialog without a template
    EXPECT_EQ(privateTempFiles(), before);
    EXPECT_TRUE(errors().isEmpty());
}

} // namespace
