// Converts an old project file of 10,000 entries (each with a comment and two category links) through
// the converter's window, lets mdb-export (libmdb's own tool, once per table) read every table of the
// same file, and prints both times, the conversion's rows per second and the ratio; besides, what the
// conversion's reader takes on its own to read every table.
#include "converter/ProjTableCopy.h"
#include "converter/UnitMainKestrixDb.h"
#include "platform/HelperChild.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/MdbReader.h"
#include "platform/jet/MdbTableRead.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "bench/ChildRun.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each entry adds four rows (entry, comment, two category links); kCategories sets how many
// category ids the links use.
constexpr int kEntries = 10000;
constexpr int kCategories = 20;

// Answers every dialog with cancel or no, so the conversion runs without a user; the text of the
// last warning, error or information message is kept in last and printed as the conversion's
// result.
class SilentPrompter : public Prompter
{
public:
    QString last;
    std::optional<QString> OpenFile(QWidget*, const FileDialogOptions&) override { return std::nullopt; }
    std::optional<QString> SaveFile(QWidget*, const FileDialogOptions&) override { return std::nullopt; }
    bool Confirmation(QWidget*, const QString&, bool) override { return false; }
    std::optional<QString> InputText(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void Warning(QWidget*, const QString& text) override { last = text; }
    void Error(QWidget*, const QString& text) override { last = text; }
    void Information(QWidget*, const QString& text) override { last = text; }
};

// Creates the six tables of an old project file and fills them, returning the count of rows
// appended: 21 categories, 4 × 10000 = 40000 rows for the entries, and 1 config row, 40022 in all.
int makeProj(const QString& path)
{
    using T = jet::ColumnType;
    jet::CreateDatabase(
        path,
        {{u"categories"_s, {{u"id"_s, T::Long}, {u"name"_s, T::Text}, {u"url"_s, T::Memo}}},
         {u"categories_entry"_s, {{u"category_id"_s, T::Long}, {u"url"_s, T::Memo}}},
         {u"comments"_s, {{u"url"_s, T::Memo}, {u"comment"_s, T::Memo}}},
         {u"config"_s, {{u"name"_s, T::Text}, {u"data"_s, T::Memo}}},
         {u"entries"_s, {{u"id"_s, T::Long}, {u"url"_s, T::Memo}, {u"タイトル"_s, T::Memo}, {u"日付"_s, T::DateTime}}},
         {u"html"_s, {{u"name"_s, T::Text}, {u"data"_s, T::Memo}}}});
    jet::Database db(path);
    int rows = 0;
    // The loop runs from 0 to kCategories inclusive, so 21 category rows; rows is counted in the
    // loop header.
    for (int i = 0; i <= kCategories; ++i, ++rows)
        db.Append(u"categories"_s, {{u"id"_s, i}, {u"name"_s, u"カテゴリ "_s + QString::number(i)}});
    for (int i = 1; i <= kEntries; ++i) {
        const QString url = u"http://bench.example/entry/"_s + QString::number(i);
        db.Append(u"entries"_s,
                  {{u"id"_s, i},
                   {u"url"_s, url},
                   {u"タイトル"_s, u"記事の題名 "_s + QString::number(i)},
                   {u"日付"_s, jet::DateTime {40000.0 + i / 3.0}}});
        db.Append(u"comments"_s, {{u"url"_s, url}, {u"comment"_s, u"コメント "_s.repeated(20)}});
        // Both ids fall in 1 to 20 and never 0: i = 13 gives 1 + 13 % 20 = 14 and 1 + 20 % 20 = 1.
        db.Append(u"categories_entry"_s, {{u"category_id"_s, 1 + i % kCategories}, {u"url"_s, url}});
        db.Append(u"categories_entry"_s, {{u"category_id"_s, 1 + (i + 7) % kCategories}, {u"url"_s, url}});
        rows += 4;
    }
    db.Append(u"config"_s, {{u"name"_s, u"entry_url"_s}, {u"data"_s, u"http://bench.example/"_s}});
    db.Close();
    // The extra 1 is the config row.
    return rows + 1;
}

} // namespace

int main(int argc, char* argv[])
{
    helper::RunChildIfAsked(argc, argv);
    // The converter's window needs a QApplication; the offscreen platform lets it run without a
    // display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::SetProgramFolder(testsupport::programDir());
    QTemporaryDir dir;
    const QString mdb = dir.filePath(u"bench.PROJ"_s);
    const int rows = makeProj(mdb);

    SilentPrompter prompter;
    TFormMainKestrixDb form(prompter);
    // The form takes its paths from these line edits, found by object name; findChild returns null
    // if a name no longer matches.
    form.findChild<QLineEdit*>(u"EditMdbPath"_s)->setText(mdb);
    form.findChild<QLineEdit*>(u"EditFdbPath"_s)->setText(dir.filePath(u"bench.FDB"_s));
    // Both clocks are read just before trigger() and right after it returns, so they cover the
    // conversion only as far as it runs within that call.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench::ownCpuSeconds();
    form.findChild<QAction*>(u"ActionStartConvert"_s)->trigger();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ownCpuSeconds also counts children this process has waited for, so helper children's
    // processor time enters the figure.
    const double cpuSeconds = bench::ownCpuSeconds() - cpuStart;
    std::printf("conversion of %d rows: %.3f s (processor %.3f s, %.0f rows/s), result: %s\n", rows, seconds,
                cpuSeconds, rows / seconds, prompter.last.toUtf8().constData());
    // mdb-export runs once per table named in ProjTableCopies, each run a separate child process.
    QStringList tables;
    for (const TableCopy& copy : ProjTableCopies())
        tables << copy.table;
    const bench::ChildRun read = bench::runMdbExport(mdb, tables);
    // Both ratios put the conversion over mdb-export; the goal of 5 is only printed, not checked.
    std::printf(
        "mdb-export of every table: %.3f s (processor %.3f s)\nratio %.2f, of processor time %.2f (goal <= 5)\n",
        read.seconds, read.cpuSeconds, seconds / read.seconds, cpuSeconds / read.cpuSeconds);

    const auto readStart = std::chrono::steady_clock::now();
    const double readCpuStart = bench::ownCpuSeconds();
    // values counts rows times the columns asked for, so a table of 10000 rows read with 4 columns
    // adds 40000.
    size_t values = 0;
    const jet::MdbReader reader(mdb);
    for (const TableCopy& copy : ProjTableCopies()) {
        QStringList columns;
        for (const FieldCopy& field : copy.fields)
            columns << field.column;
        values += reader.ReadRows(copy.table, columns).size() * size_t(columns.size());
    }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    const double readCpuSeconds = bench::ownCpuSeconds() - readCpuStart;
    std::printf("  the reader alone on every table (%zu values): %.3f s (processor %.3f s), ratio %.2f, "
                "of processor time %.2f to mdb-export\n",
                values, readSeconds, readCpuSeconds, readSeconds / read.seconds, readCpuSeconds / read.cpuSeconds);

    const auto childStart = std::chrono::steady_clock::now();
    const double childCpuStart = bench::ownCpuSeconds();
    // The same tables read through ReadTablesInChild with ProjTableQueries; the wall time includes
    // starting the child and passing the rows back, and its processor time shows in ownCpuSeconds
    // only once the child has been waited for.
    const auto inChild = jet::ReadTablesInChild(mdb, ProjTableQueries());
    const double childSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - childStart).count();
    const double childCpuSeconds = bench::ownCpuSeconds() - childCpuStart;
    size_t rowsRead = 0;
    for (const jet::TableRows& table : inChild)
        rowsRead += table.rows.size();
    std::printf("  the same in its child process, rows passed back (%zu rows): %.3f s (processor %.3f s)\n", rowsRead,
                childSeconds, childCpuSeconds);
    return 0;
}
