#include "engine/Ttemplatemanager.h"
#include "platform/Exception.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormMakingHtmlStatus.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::ProjectEntry;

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
    EXPECT_TRUE(html.contains(u"一言目<br>"_s));
    EXPECT_TRUE(html.contains(u"コメント3"_s));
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
    const QString dataFile = record[1].mid(1, record[1].size() - 2);
    EXPECT_TRUE(QFileInfo(dataFile).isFile()) << dataFile.toStdString();
    EXPECT_EQ(record[2], u'[' + output + u']');
    EXPECT_EQ(record[3], u'[' + program + u']');
}

TEST_F(MakingHtmlTest, MissingProgramOrFailingExportIsReportedAndStartsNothing)
{
    const THtmlTemplate recording = recordingTemplate();
    const QString record = QFileInfo(recording.GetExePath()).path() + u"/record"_s;

    // The export fails: the program is not started.
    EXPECT_EQ(make(recording, out.filePath(u"a.html"_s), {}, out.filePath(u"no html.mdb"_s)),
              u"データファイルの作成に失敗しました。"_s);
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(record));

    // The template names a program that is not there.
    const QString missing = out.filePath(u"missing/prog.ini"_s);
    QDir().mkpath(QFileInfo(missing).path());
    testsupport::writeFile(missing, "[TEMPLATE]\nname=m\nexe=gone\n");
    const THtmlTemplate gone(missing);
    EXPECT_EQ(make(gone, out.filePath(u"b.html"_s), {}),
              TFormMakingHtmlStatus::StartFailureMessage(QFileInfo(missing).path() + u"/gone"_s));
    EXPECT_TRUE(TFormMakingHtmlStatus::StartFailureMessage(u"/p"_s).startsWith(
        u"テンプレートのプログラムを起動できませんでした。"_s));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(u"b.html"_s)));
}

} // namespace
