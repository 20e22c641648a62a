/*
 * Runs TFormMakingHtmlStatus as a modal box, as the main window does. Setters pass it the export
 * database path, the settings, the project database, the template and the output file. exec() runs
 * the job and closes the box, and RaiseJobError afterwards rethrows the job's failure, if any. The
 * tests check the page written by a real one-page template and the arguments a template program
 * gets. They also check that a failed export starts no process and the reason shown for each kind
 * of program that cannot start.
 */
#include "engine/Tfileutility.h"
#include "engine/Ttemplatemanager.h"
#include "platform/Exception.h"
#include "tests/support/ChildWatch.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormMakingHtmlStatus.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ProjectEntry;

// The one-page template shipped in the test program folder.
const QString kOnePageTemplate = testsupport::programDir() + QStringLiteral("/template/onepage.ini");

class MakingHtmlTest : public ::testing::Test
{
protected:
    // Runs the box as the main window does; returns the message of the job's failure, empty when none.
    QString make(const THtmlTemplate& htmlTemplate, const QString& output, const QStringList& settings,
                 const QString& htmlDbPath = testsupport::emptyExportDbPath())
    {
        TFormMakingHtmlStatus box(nullptr);
        box.SetHtmlDbPath(htmlDbPath);
        box.SetHtmlConf(settings);
        box.SetDb(&project.db());
        box.SetHtmlTemplate(&htmlTemplate);
        box.SetOutputFile(output);
        // The box closes as accepted even when the job fails, so a failure shows up only through
        // RaiseJobError.
        EXPECT_EQ(box.exec(), QDialog::Accepted);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        try {
            box.RaiseJobError();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    // A template whose program records how it was started, in a folder with a blank, quotes, "$" and
    // Japanese in its name.
    THtmlTemplate recordingTemplate()
    {
        const QString folder = out.filePath(u"テンプレート \"引用\" $HOME"_s);
        writeRecordingProgram(folder + u"/作成 プログラム.sh"_s);
        // exe is resolved relative to the folder of the template's ini file.
        testsupport::writeFile(folder + u"/rec.ini"_s, u"[TEMPLATE]\nname=記録\nexe=作成 プログラム.sh\n"_s.toUtf8());
        return THtmlTemplate(folder + u"/rec.ini"_s);
    }
    static void writeRecordingProgram(const QString& path) { uitest::writeRecordingProgram(path); }

    testsupport::ProjectDb project;
    QTemporaryDir out;
};

TEST_F(MakingHtmlTest, BoxLayout)
{
    TFormMakingHtmlStatus box(nullptr);
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(box.size(), QSize(318, 88));
    const auto* label = box.findChild<QLabel*>(u"Label1"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"ファイルを作成しています。"_s);
}

TEST_F(MakingHtmlTest, OnePageTemplateWritesEveryEntryWithItsCategoriesAndComment)
{
    // The entries cover a fractional date, a missing comment, two categories, a date of 0 and no
    // category at all.
    const std::vector<ProjectEntry> entries = {
        {u"http://blog.example/e/1"_s, u"最初の記事"_s, 40000.5, u"一言目\r\n二言目"_s, {1}},
        {u"http://blog.example/e/2"_s, u"二番目"_s, 40100.0, std::nullopt, {1, 2}},
        {u"http://blog.example/e/3"_s, u"日付なし"_s, 0.0, u"コメント3"_s, {}},
    };
    testsupport::fillProject(project.db(),
                             {{0, u" "_s, QString()}, {1, u"日記"_s, QString()}, {2, u"旅行"_s, QString()}}, entries);
    const THtmlTemplate onePage(kOnePageTemplate);
    ASSERT_FALSE(onePage.GetExePath().isEmpty());
    const QString output = out.filePath(u"目次 ページ.html"_s);

    EXPECT_EQ(make(onePage, output, {u"タイトル=私のブログの目次"_s, u"説明="_s}), QString());
    const QString html = QString::fromUtf8(uitest::waitForFile(output));
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.contains(u"私のブログの目次"_s));
    for (const ProjectEntry& entry : entries) {
        EXPECT_TRUE(html.contains(u"<a href=\""_s + entry.url + u"\">"_s + entry.title + u"</a>"_s))
            << entry.url.toStdString();
    }
    // The CRLF inside the first comment becomes "<br>".
    EXPECT_TRUE(html.contains(u"一言目<br>"_s));
    EXPECT_TRUE(html.contains(u"コメント3"_s));
    // Entry 2's categories are joined with "、".
    EXPECT_TRUE(html.contains(u"<td>日記、旅行</td>"_s));
}

TEST_F(MakingHtmlTest, ProgramGetsDataFileOutputAndItselfInItsOwnFolder)
{
    const THtmlTemplate recording = recordingTemplate();
    const QString program = recording.GetExePath();
    const QString output = out.filePath(u"出力 \"先\" $1.html"_s);
    const QString folder = QFileInfo(program).path();

    EXPECT_EQ(make(recording, output, {}), QString());
    const QStringList record
        = QString::fromUtf8(uitest::waitForFile(folder + u"/record"_s)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(record.size(), 4) << record.join(u'|').toStdString();
    EXPECT_EQ(record[0], QFileInfo(folder).canonicalFilePath());
    // The data file path comes wrapped in brackets, which are stripped off here.
    const QString dataFile = record[1].mid(1, record[1].size() - 2);
    EXPECT_TRUE(QFileInfo(dataFile).isFile()) << dataFile.toStdString();
    // The brackets show that the output path arrived as one argument, blanks, quotes and "$"
    // intact.
    EXPECT_EQ(record[2], u'[' + output + u']');
    EXPECT_EQ(record[3], u'[' + program + u']');
}

TEST_F(MakingHtmlTest, AFailingExportStartsNothing)
{
    const THtmlTemplate recording = recordingTemplate();
    const QString record = QFileInfo(recording.GetExePath()).path() + u"/record"_s;
    // ChildWatch reports the child processes started after it was made.
    const testsupport::ChildWatch started;

    // The export database path does not exist, so making the data file fails before any program
    // starts.
    EXPECT_EQ(make(recording, out.filePath(u"a.html"_s), {}, out.filePath(u"no html.mdb"_s)),
              u"データファイルの作成に失敗しました。"_s);
    EXPECT_TRUE(started.NewChildren().empty());

    // The watch sees a start that did happen.
    EXPECT_EQ(make(recording, out.filePath(u"b.html"_s), {}), QString());
    // One child for the successful run, so an empty list above is not because the watch missed the
    // start.
    EXPECT_EQ(started.NewChildren().size(), 1u);
    EXPECT_TRUE(uitest::waitForFile(record).contains("b.html"));
}

TEST_F(MakingHtmlTest, AProgramThatCannotStartIsReportedWithTheReason)
{
    const QString folder = out.filePath(u"理由 あり"_s);
    QDir().mkpath(folder + u"/フォルダー"_s);
    testsupport::writeFile(folder + u"/読むだけ.sh"_s, "#!/bin/sh\nexit 0\n");
    ::chmod(QFile::encodeName(folder + u"/読むだけ.sh"_s).constData(), 0644);
    testsupport::writeFile(folder + u"/行なし"_s, "echo no interpreter line\n");
    ::chmod(QFile::encodeName(folder + u"/行なし"_s).constData(), 0755);
    // A symlink to itself, so resolving it fails with ELOOP, whose system text is the expected
    // reason.
    ASSERT_EQ(::symlink("輪", QFile::encodeName(folder + u"/輪"_s).constData()), 0);

    struct Case
    {
        QString exe;
        QString reason;
    };
    const Case cases[] = {
        {u"ない"_s, u"ファイルが見つかりません。"_s},
        {u"ないフォルダー/prog"_s, u"ファイルが見つかりません。"_s},
        {u"読むだけ.sh"_s, u"実行できるファイルではないか、実行する権限がありません。"_s},
        {u"フォルダー"_s, u"プログラムではなくフォルダーです。"_s},
        {QString(), u"プログラムではなくフォルダーです。"_s}, // the template folder itself
        {u"行なし"_s, u"実行できる形式のファイルではありません。"_s},
        {u"輪"_s, QString::fromLocal8Bit(std::strerror(ELOOP))},
    };
    // Snapshot of the temporary folder, to show that each failed start removes its data file.
    const QDir temp(TFileUtility::GetTempDirectory());
    const QStringList before = temp.entryList(QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe.toStdString());
        testsupport::writeFile(folder + u"/t.ini"_s, (u"[TEMPLATE]\nname=t\nexe="_s + c.exe + u'\n').toUtf8());
        const THtmlTemplate htmlTemplate(folder + u"/t.ini"_s);
        EXPECT_EQ(make(htmlTemplate, out.filePath(u"c.html"_s), {}),
                  u"テンプレートのプログラムを起動できませんでした。\n\""_s + htmlTemplate.GetExePath() + u"\"\n"_s
                      + c.reason);
        // The data file that no program got is gone.
        EXPECT_EQ(temp.entryList(QDir::Files), before);
    }
    // No program ran, so the output file was never made.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(u"c.html"_s)));
}

} // namespace
