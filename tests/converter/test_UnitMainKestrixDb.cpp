/*
 * Drives the converter window end to end: a sample old project file is converted through the start
 * button or action, then read back through the engine's project, entry and category classes and
 * through SQL. Conversion tests check the status texts in order, the single message box and what
 * it recorded (hour-glass, private temporary file count), and that the target is replaced only by
 * a finished conversion. FailingStep runs each FailureCase twice, once over an earlier target and
 * once with none, against one failure contract. Window tests check the dialogs, default
 * extensions, status markup, tab order, layout and the Enter key.
 */
#include "engine/Tappconfig.h"
#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/jet/MdbTableRead.h"
#include "tests/converter/SampleProj.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

using namespace convertertest;
using testsupport::column;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Texts the window shows in the status bar and in boxes, compared verbatim.
const QString ProjConnected = u"PROJファイルに接続しました。"_s;
const QString FdbConnected = u"FDBファイルに接続しました。"_s;
const QString DataCopied = u"データをコピーしました。"_s;
const QString Done = u"データの移行が完了しました。"_s;
const QString CannotCreate = u"変換先のFDBファイルのパスにファイルを作成できませんでした。"_s;
const QString NoSource = u"変換元のPROJファイルが選択されていません。"_s;
const QString NoTarget = u"変換先のFDBファイルのパスが選択されていません。"_s;
const QString SameFile = u"変換元と変換先に同じファイルが選択されています。"_s;

const QByteArray EarlierTarget = QByteArrayLiteral("an earlier file that must survive a failed conversion");

} // namespace

class Conversion : public ConverterFixture
{
};

TEST_F(Conversion, ConvertedFileGivesBackTheOldDataThroughTheEngine)
{
    const QString mdb = writeSampleProj(path(u"old.PROJ"_s));
    const QString fdb = path(u"old.FDB"_s);
    writeFile(fdb, EarlierTarget);
    // Taken before the click, then compared with the count the prompter recorded with the box and
    // with the count after the run.
    const int tempFiles = privateTempFileCount();

    // Shown before the mouse click on the start button; the convert() helper triggers the action
    // directly instead.
    form->show();
    edit("EditMdbPath")->setText(mdb);
    edit("EditFdbPath")->setText(fdb);
    QTest::mouseClick(form->findChild<QPushButton*>(u"BitBtn2"_s), Qt::LeftButton);

    // Just these three statuses: the completion message goes to the box, while the status bar
    // keeps the last copy status.
    EXPECT_EQ(statuses, QStringList({ProjConnected, FdbConnected, DataCopied}));
    EXPECT_EQ(statusBarText(), DataCopied);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, u"information"_s);
    EXPECT_EQ(prompter.boxes[0].text, Done);
    EXPECT_TRUE(prompter.boxes[0].hourGlass);
    EXPECT_EQ(prompter.boxes[0].privateTempFiles, tempFiles);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(privateTempFileCount(), tempFiles);
    // The earlier bytes are gone, so the conversion replaced the existing file.
    EXPECT_NE(readFile(fdb), EarlierTarget);

    TLdbDb db;
    TProject project;
    project.Open(fdb, db);
    EXPECT_EQ(project.GetEntryUrl(), u"http://example.jp/"_s);
    EXPECT_EQ(project.GetBlogTypeName(), u"日本のブログ"_s);
    EXPECT_EQ(project.GetHtmlTemplateName(), u"標準テンプレート"_s);
    // Two categories through the project, while TCategory::LoadAll below finds three rows,
    // including the one stored with only id 0.
    ASSERT_EQ(project.GetCategoryCount(), 2u);
    EXPECT_EQ(project.GetCategory(0).NameText(), u"日本語カテゴリ"_s);
    EXPECT_EQ(project.GetCategory(1).UrlText(), u"http://example.jp/c/2"_s);
    EXPECT_EQ(project.GetHtmlValues(),
              (std::map<QString, QString> {{u"見出し"_s, u"ブログの目次"_s}, {u"空の設定"_s, QString()}}));

    const auto entries = TEntry::LoadAll(db);
    ASSERT_EQ(entries.size(), 3u);
    struct Expected
    {
        qint32 id;
        QString url;
        QString title;
        double createdOn;
        QString comment;
        std::vector<qint32> categories;
    };
    // Ordered by id. The entry stored without an id reads as 0 and, with no categories_entry row,
    // gets category {0}. Entry 1 has rows for categories 2 and then 1 and comes back as {1, 2}.
    // Entry 2's row has no category_id and gives {0}. A missing title or comment reads as an empty
    // string.
    const Expected expected[] = {
        {0, sampleEntryUrl(3), QString(), 0.0, QString(), {0}},
        {1, sampleEntryUrl(1), u"最初の記事 髙橋🎌"_s, SampleDay - 1, sampleLongComment(), {1, 2}},
        {2, sampleEntryUrl(2), u"二つ目の記事"_s, SampleDay, QString(), {0}},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].GetId(), expected[i].id);
        EXPECT_EQ(entries[i].GetUrl(), expected[i].url);
        EXPECT_EQ(entries[i].GetTitle(), expected[i].title);
        // An exact double comparison: entry 2 was stored at SampleDay + 0.75 and comes back as
        // SampleDay, so the time of day is dropped, and a missing date reads as 0.0.
        EXPECT_EQ(entries[i].GetCreatedOn(), expected[i].createdOn);
        EXPECT_EQ(entries[i].GetComment(), expected[i].comment);
        EXPECT_EQ(entries[i].GetCategoryIds(), expected[i].categories);
    }

    const auto categories = TCategory::LoadAll(db);
    ASSERT_EQ(categories.size(), 3u);
    // Index 0 is the row stored with only id 0; its NULL name and url read as empty strings.
    EXPECT_EQ(categories.at(0).GetName(), QString());
    EXPECT_EQ(categories.at(0).GetUrl(), QString());
    // Index 2 is id 2 even though that row was stored first in the old file.
    EXPECT_EQ(categories.at(2).GetName(), u"二番目のカテゴリ"_s);

    // Inserted in ascending id; config rows as they were, unknown names included; no NULL written.
    EXPECT_EQ(column(db, u"select id as v from categories order by rdb$db_key"_s),
              QStringList({u"0"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(column(db, u"select name || '=' || data as v from config order by rdb$db_key"_s),
              QStringList({u"entry_url=http://example.jp/"_s, u"blog_type_name=日本のブログ"_s,
                           u"html_template_name=標準テンプレート"_s, u"その他の設定="_s}));
    // The cross join counts row combinations in which any listed column is NULL; every joined
    // table has rows in the sample, so a single NULL anywhere would make the count non-zero.
    EXPECT_EQ(column(db,
                     u"select count(*) as v from entries e, categories c, categories_entry ce, comments m, "
                     u"config f, html h where e.id is null or e.title is null or e.created_on is null "
                     u"or c.name is null or c.url is null or ce.category_id is null or m.comment is null "
                     u"or f.data is null or h.data is null"_s),
              QStringList({u"0"_s}));
    // tmp_entries holds no rows after the conversion.
    EXPECT_EQ(column(db, u"select count(*) as v from tmp_entries"_s), QStringList({u"0"_s}));
    // Written without waiting for the disk, stored as waiting again like every project.
    EXPECT_EQ(column(db, u"select mon$forced_writes as v from mon$database"_s), QStringList({u"1"_s}));
}

TEST_F(Conversion, RepeatedConversionOntoTheSameTargetMakesItAnew)
{
    const QString mdb = writeSampleProj(path(u"old.PROJ"_s));
    const QString fdb = path(u"new.FDB"_s);
    convert(mdb, fdb);
    convert(mdb, fdb);
    // Two runs of three statuses each; the second box still reports completion over the file the
    // first run made.
    EXPECT_EQ(statuses.size(), 6);
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_EQ(prompter.boxes[1].text, Done);
    TLdbDb db;
    db.Open(fdb);
    // Three entries, not six: the second conversion did not add to the first one's data.
    EXPECT_EQ(TEntry::LoadAll(db).size(), 3u);
}

TEST_F(Conversion, PasswordSettingOfTheMainProgramIsUsed)
{
    // The embedded engine checks no password: what counts is the one each attach is given.
    QStringList passwords;
    const auto allAre = [&passwords](const QString& password) {
        // True only when at least one attach was seen and every recorded password equals the given
        // one.
        return !passwords.isEmpty() && passwords.count(password) == passwords.size();
    };
    struct ObserverReset
    {
        // Clears the observer however the test ends, including an early return from a failed
        // ASSERT.
        ~ObserverReset() { fb::SetAttachObserver({}); }
    } reset;
    fb::SetAttachObserver(
        [&passwords](const QString&, const fb::FbConnectParams& params) { passwords << params.password; });
    const QString proj = writeSampleProj(path(u"old.PROJ"_s));
    convert(proj, path(u"without.FDB"_s));
    // Without a settings file, every attach gets an empty password.
    EXPECT_TRUE(allAre(QString())) << passwords.join(u',').toStdString();

    passwords.clear();
    const QString title = TAppConfig::MainProgramTitle.toString();
    const QString folder = ConverterEnvironment::configFolder() + u"/Tarnwell/"_s + title;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The settings file goes into the main program's folder under the config folder, with CRLF
    // line ends and the password under [DATABASE].
    writeFile(folder + u'/' + title + u".ini"_s, "[DATABASE]\r\nPassword=masterkey\r\n");
    const QString fdb = path(u"new.FDB"_s);
    convert(proj, fdb);
    // Removed right after the conversion, before any ASSERT below can return early and leave the
    // settings for later tests.
    QDir(ConverterEnvironment::configFolder()).removeRecursively();
    EXPECT_TRUE(allAre(u"masterkey"_s)) << passwords.join(u',').toStdString();
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_EQ(prompter.boxes[1].text, Done);
    TLdbDb db;
    // The converted file opens with the same password that the setting gave.
    db.SetPassword(u"masterkey"_s);
    db.Open(fdb);
    EXPECT_EQ(TEntry::LoadAll(db).size(), 3u);
}

// The input checks stop before anything is opened or copied; the source is never touched.
TEST_F(Conversion, InputChecksWarnAndStop)
{
    const QString mdb = writeSampleProj(path(u"old.PROJ"_s));
    const QByteArray source = readFile(mdb);
    // A link beside the source, so one case names the source through another path.
    ASSERT_EQ(::symlink(QFile::encodeName(mdb).constData(), QFile::encodeName(path(u"link.FDB"_s)).constData()), 0);
    struct Case
    {
        const char* name;
        QString mdb;
        QString fdb;
        QString warning;
    };
    // A deleted source and a folder both count as no source chosen; a target that leads back to
    // the source, directly or through the link, is the same-file case.
    const Case cases[] = {
        {"nothing chosen", QString(), QString(), NoSource},
        {"source deleted since", path(u"gone.PROJ"_s), path(u"gone.FDB"_s), NoSource},
        {"source is a folder", m_dir.path(), path(u"x.FDB"_s), NoSource},
        {"no target", mdb, QString(), NoTarget},
        {"target is the source", mdb, mdb, SameFile},
        {"target is a symbolic link to the source", mdb, path(u"link.FDB"_s), SameFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.boxes.clear();
        convert(c.mdb, c.fdb);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].kind, u"warning"_s);
        EXPECT_EQ(prompter.boxes[0].text, c.warning);
        // The warning appears without the hour-glass, because these checks come before the wait
        // cursor is set.
        EXPECT_FALSE(prompter.boxes[0].hourGlass);
    }
    // No status text in any case, since nothing was opened.
    EXPECT_TRUE(statuses.isEmpty());
    // The source keeps its bytes through every case.
    EXPECT_EQ(readFile(mdb), source);
    // None of the refused cases created its target file.
    EXPECT_FALSE(QFile::exists(path(u"gone.FDB"_s)));
    EXPECT_FALSE(QFile::exists(path(u"x.FDB"_s)));
}

// A failing step: the error in the box and the status bar, the target as it was before, no build file left.
struct FailureCase
{
    const char* name;
    std::function<QString(ConverterFixture&)> makeSource; // sets up the failure, gives the source path
    // The statuses expected before the error message, which the test appends itself.
    QStringList statusesBefore;
    // Checks the error text; the source path is passed for messages that name it.
    std::function<void(const QString& message, const QString& source)> checkMessage;
};

// The parameter is an index into Cases() and whether an earlier target exists.
class FailingStep : public ConverterFixture, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
public:
    static const std::vector<FailureCase>& Cases();
    // Public, so the case lambdas, which get a ConverterFixture&, can reach the protected path()
    // after a static_cast.
    QString at(const QString& name) const { return path(name); }
};

// The old file's reader in its child process dies or runs out of time.
FailureCase readerChildFailure(const char* name, jet::TableReadFault fault)
{
    return {name,
            [fault](ConverterFixture& f) {
                // Both settings last until TearDown resets them; the one-second limit makes the
                // hanging reader fail quickly.
                jet::SetTableReadFault(fault);
                jet::SetTableReadTimeLimit(std::chrono::seconds(1));
                return writeSampleProj(static_cast<FailingStep&>(f).at(u"old.PROJ"_s));
            },
            {},
            [](const QString& message, const QString& source) {
                EXPECT_EQ(message, u"Accessのファイルが壊れています: "_s + source);
                // No child process of the test is still around after the reader's child crashed or
                // was stopped.
                EXPECT_TRUE(testsupport::ownChildren().isEmpty());
            }};
}

const std::vector<FailureCase>& FailingStep::Cases()
{
    // Built on the first call; INSTANTIATE_TEST_SUITE_P calls Cases() at registration, both to
    // count the cases and to name them.
    static const std::vector<FailureCase> cases {
        {"NotAnAccessFile",
         [](ConverterFixture& f) {
             const QString source = static_cast<FailingStep&>(f).at(u"text.PROJ"_s);
             writeFile(source, u"これはAccessのファイルではありません。"_s.toUtf8());
             return source;
         },
         {},
         [](const QString& message, const QString& source) {
             EXPECT_EQ(message, u"Accessのファイルを開けません: "_s + source);
         }},
        readerChildFailure("ReaderChildDies", jet::TableReadFault::Crash),
        readerChildFailure("ReaderChildHangs", jet::TableReadFault::Hang),
        {"TemplateMissing",
         [](ConverterFixture& f) {
             auto& self = static_cast<FailingStep&>(f);
             QDir().mkpath(self.at(u"emptyprogram/db"_s));
             // A program folder whose db folder has no KESTRIX.FDB, so the failure comes after the
             // source connected and before the target does.
             shell::SetProgramFolder(self.at(u"emptyprogram"_s));
             return writeSampleProj(self.at(u"old.PROJ"_s));
         },
         {ProjConnected},
         [](const QString& message, const QString&) { EXPECT_EQ(message, CannotCreate); }},
        {"TemplateIsNoDatabase",
         [](ConverterFixture& f) {
             auto& self = static_cast<FailingStep&>(f);
             QDir().mkpath(self.at(u"badprogram/db"_s));
             // 16384 bytes of 'x': a file at the template's path that is no database, so the error
             // must differ from the missing-template one.
             writeFile(self.at(u"badprogram/db/KESTRIX.FDB"_s), QByteArray(16384, 'x'));
             shell::SetProgramFolder(self.at(u"badprogram"_s));
             return writeSampleProj(self.at(u"old.PROJ"_s));
         },
         {ProjConnected},
         [](const QString& message, const QString&) {
             EXPECT_FALSE(message.isEmpty());
             EXPECT_NE(message, CannotCreate);
         }},
        {"TableMissing",
         [](ConverterFixture& f) {
             const QString source = static_cast<FailingStep&>(f).at(u"nohtml.PROJ"_s);
             auto tables = projTables();
             // Drops html, the last table, and also its rows, so the failure shows up only after
             // both files connected.
             tables.pop_back();
             TableRows rows = sampleRows();
             std::erase_if(rows, [](const auto& row) { return row.first == u"html"_s; });
             writeProj(source, tables, rows);
             return source;
         },
         {ProjConnected, FdbConnected},
         [](const QString& message, const QString& source) {
             EXPECT_EQ(message, u"テーブル「html」がありません: "_s + source);
         }},
        {"ValueTheNewFileRefuses",
         [](ConverterFixture& f) {
             const QString source = static_cast<FailingStep&>(f).at(u"longurl.PROJ"_s);
             TableRows rows = sampleRows();
             // A url of more than 1000 characters; the new database rejects it, and its error
             // mentions truncation.
             rows.push_back({u"entries"_s, {{u"id"_s, 9}, {u"url"_s, u"http://example.jp/"_s + QString(1000, u'x')}}});
             writeProj(source, projTables(), rows);
             return source;
         },
         {ProjConnected, FdbConnected},
         [](const QString& message, const QString&) {
             EXPECT_TRUE(message.contains(u"truncation"_s)) << qPrintable(message);
         }},
    };
    return cases;
}

TEST_P(FailingStep, ShowsTheErrorAndLeavesTheTargetAsItWas)
{
    const auto [index, targetExists] = GetParam();
    const FailureCase& c = Cases()[static_cast<size_t>(index)];
    // The source is made before the target is written and before the temporary files are counted.
    const QString source = c.makeSource(*this);
    const QString fdb = path(u"target.FDB"_s);
    if (targetExists)
        writeFile(fdb, EarlierTarget);
    const int tempFiles = privateTempFileCount();

    convert(source, fdb);

    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, u"error"_s);
    EXPECT_TRUE(prompter.boxes[0].hourGlass);
    EXPECT_EQ(prompter.boxes[0].privateTempFiles, tempFiles);
    const QString message = prompter.boxes[0].text;
    c.checkMessage(message, source);
    // The error message is the last status, after the ones the case expects.
    EXPECT_EQ(statuses, QStringList(c.statusesBefore) << message);
    EXPECT_EQ(statusBarText(), message);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(privateTempFileCount(), tempFiles);
    // Either the earlier bytes survive or no target file appears at all.
    if (targetExists)
        EXPECT_EQ(readFile(fdb), EarlierTarget);
    else
        EXPECT_FALSE(QFile::exists(fdb));
}

// Combine pairs every case index with false and true; the name function appends _OverEarlierFile
// or _NoTarget to the case's name.
INSTANTIATE_TEST_SUITE_P(Steps, FailingStep,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(FailingStep::Cases().size())),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(FailingStep::Cases()[static_cast<size_t>(std::get<0>(info.param))].name)
                                 + (std::get<1>(info.param) ? "_OverEarlierFile" : "_NoTarget");
                         });

TEST_F(Conversion, FinalCopyFailingIsReportedAndLeavesNoFile)
{
    const QString mdb = writeSampleProj(path(u"old.PROJ"_s));
    const int tempFiles = privateTempFileCount();
    struct Case
    {
        const char* name;
        QString fdb;
    };
    QDir().mkpath(path(u"folder.FDB"_s));
    // A target whose folder does not exist, and a target that is itself a folder: reading and
    // copying succeed, and only putting the result in place fails.
    const Case cases[] = {
        {"folder missing", path(u"missing/new.FDB"_s)},
        {"target is a folder", path(u"folder.FDB"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        prompter.boxes.clear();
        convert(mdb, c.fdb);
        EXPECT_EQ(statuses, QStringList({ProjConnected, FdbConnected, DataCopied, CannotCreate}));
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text, CannotCreate);
        EXPECT_EQ(privateTempFileCount(), tempFiles);
    }
    // The missing folder is not created, and the folder used as a target is left empty.
    EXPECT_FALSE(QFile::exists(path(u"missing"_s)));
    EXPECT_TRUE(QDir(path(u"folder.FDB"_s)).isEmpty());
}

TEST_F(Conversion, EmptyProjectDatabaseIsNeverTheTarget)
{
    // A program folder of the test's own: a fault must not spoil the build's empty database.
    ASSERT_TRUE(QDir().mkpath(path(u"program/db"_s)));
    const QString templatePath = path(u"program/db/KESTRIX.FDB"_s);
    ASSERT_TRUE(QFile::copy(testsupport::programDir() + u"/db/KESTRIX.FDB"_s, templatePath));
    shell::SetProgramFolder(path(u"program"_s));
    // The template is offered as the target both directly and through a link; both must be
    // refused.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(templatePath).constData(), QFile::encodeName(path(u"link.FDB"_s)).constData()), 0);
    const QByteArray empty = readFile(templatePath);
    const QString mdb = writeSampleProj(path(u"old.PROJ"_s));
    for (const QString& fdb : {templatePath, path(u"link.FDB"_s)}) {
        SCOPED_TRACE(fdb.toStdString());
        prompter.boxes.clear();
        convert(mdb, fdb);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].kind, u"error"_s);
        EXPECT_EQ(prompter.boxes[0].text, CannotCreate);
        // The template keeps its bytes after each attempt.
        EXPECT_EQ(readFile(templatePath), empty);
    }
}

class Window : public ConverterFixture
{
protected:
    // The browse button is the edit's first action.
    void clickBrowse(const char* editName) { edit(editName)->actions().constFirst()->trigger(); }
};

TEST_F(Window, ChoosingTheSourceFillsAnEmptyTargetOnly)
{
    // Answers for the three open dialogs, given in order; the empty answer is the cancelled
    // dialog.
    prompter.openAnswers = {path(u"old.PROJ"_s), QString(), path(u"other.PROJ"_s)};
    clickBrowse("EditMdbPath");
    EXPECT_EQ(edit("EditMdbPath")->text(), path(u"old.PROJ"_s));
    // The target is filled from the source's name with .FDB only while it is empty, so the third
    // choice leaves old.FDB in place.
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"old.FDB"_s));
    clickBrowse("EditMdbPath"); // cancelled
    EXPECT_EQ(edit("EditMdbPath")->text(), path(u"old.PROJ"_s));
    clickBrowse("EditMdbPath");
    EXPECT_EQ(edit("EditMdbPath")->text(), path(u"other.PROJ"_s));
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"old.FDB"_s));
    ASSERT_EQ(prompter.openFilters.size(), 3u);
    EXPECT_EQ(prompter.openFilters[0], u"PROJファイル(*.PROJ)|*.PROJ|すべてのファイル(*.*)|*.*"_s);
}

TEST_F(Window, FileNamesGetTheDefaultExtensionOnlyWhenTheyHaveNone)
{
    writeFile(path(u"noext"_s), "x");
    // name has no extension and does not exist, so it gets .PROJ; noext exists and is kept as
    // picked, while the target still gets .FDB.
    prompter.openAnswers = {path(u"name"_s)};
    clickBrowse("EditMdbPath");
    EXPECT_EQ(edit("EditMdbPath")->text(), path(u"name.PROJ"_s));
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"name.FDB"_s));
    // Cleared so that the next choice fills the target again.
    edit("EditFdbPath")->clear();
    prompter.openAnswers = {path(u"noext"_s)};
    clickBrowse("EditMdbPath");
    EXPECT_EQ(edit("EditMdbPath")->text(), path(u"noext"_s));
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"noext.FDB"_s));

    prompter.saveAnswers = {path(u"out"_s)};
    clickBrowse("EditFdbPath");
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"out.FDB"_s));
    clickBrowse("EditFdbPath"); // cancelled
    EXPECT_EQ(edit("EditFdbPath")->text(), path(u"out.FDB"_s));
    // Filters are in the form "description|pattern|description|pattern".
    EXPECT_EQ(prompter.saveFilters.front(), u"FDBファイル(*.FDB)|*.FDB|すべてのファイル|*.*"_s);
}

TEST_F(Window, StatusTextThatLooksLikeMarkupIsShownAsItStands)
{
    const QString text = u"テーブル「entries」の列「日付」の値「<b>太字</b> <img src=\"x.png\">」\n<i>二行目</i>"_s;
    // Markup and a line break must reach the tool tip as plain text; statusBarText also checks the
    // one-line panel.
    form->SetStatusText(text);
    EXPECT_EQ(statusBarText(), text);
}

TEST_F(Window, TabGoesThroughSourceTargetCloseAndStart)
{
    QStringList order;
    QWidget* widget = edit("EditMdbPath");
    // Walks the focus chain once round from the source edit and keeps only the widgets that Tab
    // can reach.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != edit("EditMdbPath"));
    EXPECT_EQ(order, QStringList({u"EditMdbPath"_s, u"EditFdbPath"_s, u"BitBtn1"_s, u"BitBtn2"_s}));
}

TEST_F(Window, ShowsItsControlsWhole)
{
    form->show();
    EXPECT_EQ(form->windowTitle(), u"Kestrixデータ変換"_s);
    EXPECT_GE(form->width(), 428);
    EXPECT_GE(form->height(), 162);
    // A fixed size: the minimum equals the maximum.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    // A dialog border: the title and the close box, no minimise or maximise box.
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint) || flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A database error of several long lines stays one line and squeezes nothing.
    const QRect before = edit("EditFdbPath")->geometry();
    form->SetStatusText(
        u"arithmetic exception, numeric overflow, or string truncation\n-string right truncation\n"_s.repeated(4)
        + QString(300, u'x'));
    QApplication::processEvents();
    form->layout()->activate();
    EXPECT_EQ(edit("EditFdbPath")->geometry(), before);
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    for (const char* name : {"EditMdbPath", "EditFdbPath"}) {
        EXPECT_TRUE(edit(name)->isReadOnly());
        EXPECT_GE(edit(name)->height(), edit(name)->sizeHint().height());
        EXPECT_GE(edit(name)->width(), 410);
    }
    const std::pair<const char*, QString> labels[]
        = {{"Label1", u"変換元のPROJファイル"_s}, {"Label2", u"変換先のFDBファイルのパス"_s}};
    for (const auto& [name, text] : labels) {
        const auto* label = form->findChild<QLabel*>(QLatin1String(name));
        EXPECT_EQ(label->text(), text);
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    const std::pair<const char*, QString> buttons[] = {{"BitBtn1", u"閉じる(&C)"_s}, {"BitBtn2", u"変換開始"_s}};
    for (const auto& [name, text] : buttons) {
        const auto* button = form->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_EQ(button->text(), text);
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->height(), button->sizeHint().height());
    }
    // The close button hides the window.
    QTest::mouseClick(form->findChild<QPushButton*>(u"BitBtn1"_s), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Window, EnterPressesTheFocusedButtonAndNothingElsewhere)
{
    struct Case
    {
        const char* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList warnings; // what the start button's first check shows
        bool closes;
    };
    // Only a focused push button reacts to Enter, and nothing happens on an edit. Both edits are
    // empty, so the start button's first check shows the no-source warning.
    const Case cases[] = {
        {"BitBtn2", Qt::Key_Return, Qt::NoModifier, {NoSource}, false},
        {"BitBtn2", Qt::Key_Enter, Qt::KeypadModifier, {NoSource}, false},
        {"EditMdbPath", Qt::Key_Return, Qt::NoModifier, {}, false},
        {"EditFdbPath", Qt::Key_Enter, Qt::KeypadModifier, {}, false},
        // With Ctrl, Enter is no press.
        {"BitBtn2", Qt::Key_Return, Qt::ControlModifier, {}, false},
        {"BitBtn1", Qt::Key_Return, Qt::NoModifier, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + " " + QKeySequence(c.key | c.modifiers).toString().toStdString());
        prompter.boxes.clear();
        // Shown and activated in each round so that the key reaches an active window; the case
        // that closes the window is last.
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto* focused = form->findChild<QWidget*>(QLatin1String(c.focused));
        focused->setFocus(Qt::TabFocusReason);
        // The focus must really sit on the widget, or the key would go elsewhere and the case
        // would prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, c.key, c.modifiers);
        EXPECT_EQ(prompter.texts(u"warning"_s), c.warnings);
        EXPECT_EQ(form->isVisible(), !c.closes);
    }
}
