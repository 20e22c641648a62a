/*
 * Gives the converter tests one shared setup: a global test environment built with the program's
 * name and window title, helpers that write old project files table by table, and a fixture that
 * owns a temporary folder, a recording prompter and the main window. SetUp points the program
 * folder at the build's before the window is made, and it collects every StatusTextSet emission in
 * statuses. TearDown destroys the window first and then clears the program folder, the injected
 * table-read fault and the read time limit, so none of them carries over into the next test.
 */
#pragma once

#include "converter/UnitMainKestrixDb.h"
#include "engine/Tfileutility.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/MdbTableRead.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// Shared by the converter's test programs (header only).
namespace convertertest {

using namespace Qt::Literals::StringLiterals;

class ConverterEnvironment : public testsupport::WidgetTestEnvironment
{
public:
    ConverterEnvironment()
        : WidgetTestEnvironment("kestrixdb", u"Kestrixデータ変換"_s)
    { }
};

// An inline variable, so the environment is registered once per test program however many files
// include this header; gtest takes ownership of the object.
inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ConverterEnvironment);

using testsupport::Box;
using testsupport::privateTempFileCount;
using testsupport::RecordingPrompter;

// The six tables of an old project file with their old column names.
inline std::vector<jet::TableDef> projTables()
{
    using T = jet::ColumnType;
    // The order matters: tests change tables by index, 0 being categories and 4 being entries, and
    // one failure case drops html by removing the last element.
    return {
        {u"categories"_s, {{u"id"_s, T::Long}, {u"name"_s, T::Text}, {u"url"_s, T::Memo}}},
        {u"categories_entry"_s, {{u"category_id"_s, T::Long}, {u"url"_s, T::Memo}}},
        {u"comments"_s, {{u"url"_s, T::Memo}, {u"comment"_s, T::Memo}}},
        {u"config"_s, {{u"name"_s, T::Text}, {u"data"_s, T::Memo}}},
        {u"entries"_s, {{u"id"_s, T::Long}, {u"url"_s, T::Memo}, {u"タイトル"_s, T::Memo}, {u"日付"_s, T::DateTime}}},
        {u"html"_s, {{u"name"_s, T::Text}, {u"data"_s, T::Memo}}},
    };
}

using TableRows = std::vector<std::pair<QString, jet::Row>>;

// Creates the file with every table empty, then appends each row in the given order to the table
// it names; a row lists only the columns it sets.
inline void writeProj(const QString& path, const std::vector<jet::TableDef>& tables, const TableRows& rows)
{
    jet::CreateDatabase(path, tables);
    jet::Database database(path);
    for (const auto& [table, row] : rows)
        database.Append(table, row);
    // Closed here so the file is complete on disk before a test reads its bytes or converts it.
    database.Close();
}

// The window with a recording prompter and the status texts in order, the program folder pointing at
// the build's (db/KESTRIX.FDB).
class ConverterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        shell::SetProgramFolder(testsupport::programDir());
        form = std::make_unique<TFormMainKestrixDb>(prompter);
        // Connected before any test acts, so statuses holds every status text from the first one
        // on.
        QObject::connect(form.get(), &TFormMainKestrixDb::StatusTextSet,
                         [this](const QString& text) { statuses << text; });
    }
    void TearDown() override
    {
        form.reset();
        shell::SetProgramFolder(QString());
        // Reset for every test, so a case that injects a fault or a time limit cannot leave it for
        // the next one, even after a failed assertion.
        jet::SetTableReadFault(jet::TableReadFault::None);
        jet::SetTableReadTimeLimit({});
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QLineEdit* edit(const char* name) const { return form->findChild<QLineEdit*>(QLatin1String(name)); }
    // The whole text as the tool tip shows it (the panel shows it on one line).
    QString statusBarText() const
    {
        const auto* panel = form->findChild<QLabel*>(u"StatusBar1"_s);
        QTextDocument shown;
        // The tool tip is parsed as HTML only when Qt guesses it might be rich text; otherwise it
        // is taken as plain text.
        if (Qt::mightBeRichText(panel->toolTip()))
            shown.setHtml(panel->toolTip());
        else
            shown.setPlainText(panel->toolTip());
        const QString whole = shown.toPlainText();
        QString line = whole;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Every call also checks that the panel shows the same text, with each newline turned into
        // a space.
        EXPECT_EQ(panel->text(), line);
        return whole;
    }

    // Fills both edits (as the dialogs would) and starts through the action.
    void convert(const QString& mdb, const QString& fdb)
    {
        edit("EditMdbPath")->setText(mdb);
        edit("EditFdbPath")->setText(fdb);
        form->findChild<QAction*>(u"ActionStartConvert"_s)->trigger();
    }

    // The test's own folder; path() names files inside it, and the folder goes away with the
    // fixture.
    QTemporaryDir m_dir;
    RecordingPrompter prompter;
    std::unique_ptr<TFormMainKestrixDb> form;
    QStringList statuses;
};

} // namespace convertertest
