// Converts an old project file of 10,000 entries (each with a comment and two category links) through
// the converter's window, lets mdb-export (libmdb's own tool, once per table) read every table of the
// same file, and prints both times, the conversion's rows per second and the ratio; then where the time
// goes: each step of the conversion, libmdb's read alone and in the child with its rows passed back, the
// copy into a new project file, and Firebird's inserts of the same values made ready beforehand.
#include "converter/ProjTableCopy.h"
#include "converter/UnitMainKestrixDb.h"
#include "platform/HelperChild.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/MdbReader.h"
#include "platform/jet/MdbTableRead.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/ChildRun.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kEntries = 10000;
constexpr int kCategories = 20;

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
        db.Append(u"categories_entry"_s, {{u"category_id"_s, 1 + i % kCategories}, {u"url"_s, url}});
        db.Append(u"categories_entry"_s, {{u"category_id"_s, 1 + (i + 7) % kCategories}, {u"url"_s, url}});
        rows += 4;
    }
    db.Append(u"config"_s, {{u"name"_s, u"entry_url"_s}, {u"data"_s, u"http://bench.example/"_s}});
    db.Close();
    return rows + 1;
}

// Wall-clock and processor seconds since the last mark.
class Stopwatch
{
public:
    struct Lap
    {
        double seconds;
        double cpuSeconds;
    };
    Lap lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpu = bench::ownCpuSeconds();
        const Lap lap {std::chrono::duration<double>(now - m_wall).count(), cpu - m_cpu};
        m_wall = now;
        m_cpu = cpu;
        return lap;
    }

private:
    std::chrono::steady_clock::time_point m_wall = std::chrono::steady_clock::now();
    double m_cpu = bench::ownCpuSeconds();
};

void printLap(const char* what, const Stopwatch::Lap& lap)
{
    std::printf("    %-44s %.3f s (processor %.3f s)\n", what, lap.seconds, lap.cpuSeconds);
}

// A new project database from the build's empty one, attached as the converter attaches it.
std::unique_ptr<fb::FbDatabase> emptyProject(const QString& path)
{
    QFile::remove(path);
    if (!QFile::copy(testsupport::programDir() + u"/db/KESTRIX.FDB"_s, path)) {
        std::fprintf(stderr, "build db/KESTRIX.FDB first\n");
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    auto db = std::make_unique<fb::FbDatabase>();
    fb::FbConnectParams params;
    params.forcedWrites = false;
    db->Attach(path, params);
    return db;
}

// The rows as the statements take them, made before the clock starts: what Firebird's inserts cost on
// their own through the same layer.
void insertReadyRows(const std::vector<jet::TableRows>& tables, fb::FbQuery& into)
{
    struct Ready
    {
        qint64 integer = 0;
        QByteArray text;
        double date = 0;
    };
    std::vector<std::vector<std::vector<Ready>>> ready(tables.size());
    const std::vector<TableCopy>& copies = ProjTableCopies();
    for (size_t t = 0; t < tables.size(); ++t) {
        for (const jet::RawRow& row : tables[t].rows) {
            std::vector<Ready> values(row.size());
            for (size_t k = 0; k < row.size(); ++k) {
                const jet::Value value = jet::ToValue(row[k]);
                const QString& table = copies[t].table;
                const QString& column = copies[t].fields[k].column;
                switch (copies[t].fields[k].kind) {
                case FieldKind::Integer:
                    values[k].integer = ReadInteger(value, table, column);
                    break;
                case FieldKind::Text:
                    values[k].text = ReadText(value, table, column).toUtf8();
                    break;
                case FieldKind::Date:
                    values[k].date = ReadDateTime(value, table, column);
                    break;
                }
            }
            ready[t].push_back(std::move(values));
        }
    }
    Stopwatch clock;
    for (size_t t = 0; t < tables.size(); ++t) {
        const TableCopy& copy = copies[t];
        into.SetSql(copy.insert);
        for (const std::vector<Ready>& values : ready[t]) {
            for (size_t k = 0; k < values.size(); ++k) {
                const FieldCopy& field = copy.fields[k];
                switch (field.kind) {
                case FieldKind::Integer:
                    into.SetInteger(field.param, values[k].integer);
                    break;
                case FieldKind::Text:
                    into.SetUtf8(field.param, values[k].text);
                    break;
                case FieldKind::Date:
                    into.SetDate(field.param, values[k].date);
                    break;
                }
            }
            into.ExecSQL();
        }
    }
    printLap("Firebird's inserts of ready values", clock.lap());
}

} // namespace

int main(int argc, char* argv[])
{
    helper::RunChildIfAsked(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::SetProgramFolder(testsupport::programDir());
    QTemporaryDir dir;
    const QString mdb = dir.filePath(u"bench.PROJ"_s);
    const int rows = makeProj(mdb);

    SilentPrompter prompter;
    TFormMainKestrixDb form(prompter);
    form.findChild<QLineEdit*>(u"EditMdbPath"_s)->setText(mdb);
    form.findChild<QLineEdit*>(u"EditFdbPath"_s)->setText(dir.filePath(u"bench.FDB"_s));
    // Each step of the conversion ends with its status text.
    std::vector<Stopwatch::Lap> steps;
    Stopwatch stepClock;
    QObject::connect(&form, &TFormMainKestrixDb::StatusTextSet, [&] { steps.push_back(stepClock.lap()); });
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench::ownCpuSeconds();
    stepClock.lap();
    form.findChild<QAction*>(u"ActionStartConvert"_s)->trigger();
    steps.push_back(stepClock.lap());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = bench::ownCpuSeconds() - cpuStart;
    std::printf("conversion of %d rows: %.3f s (processor %.3f s, %.0f rows/s), result: %s\n", rows, seconds,
                cpuSeconds, rows / seconds, prompter.last.toUtf8().constData());
    if (steps.size() == 4) {
        printLap("reading the old file in the child", steps[0]);
        printLap("making and attaching the new file", steps[1]);
        printLap("copying the rows, with the commit", steps[2]);
        printLap("detaching and storing the new file", steps[3]);
    }
    QStringList tables;
    for (const TableCopy& copy : ProjTableCopies())
        tables << copy.table;
    const bench::ChildRun read = bench::runMdbExport(mdb, tables);
    std::printf(
        "mdb-export of every table: %.3f s (processor %.3f s)\nratio %.2f, of processor time %.2f (goal <= 5)\n",
        read.seconds, read.cpuSeconds, seconds / read.seconds, cpuSeconds / read.cpuSeconds);

    std::printf("where the time goes, step by step:\n");
    Stopwatch clock;
    size_t values = 0;
    {
        const jet::MdbReader reader(mdb);
        for (const jet::TableQuery& query : ProjTableQueries())
            values += reader.ReadRawRows(query.table, query.columns).size() * size_t(query.columns.size());
    }
    printLap("libmdb's read in this process", clock.lap());
    const auto inChild = jet::ReadTablesInChild(mdb, ProjTableQueries());
    printLap("the same in the child, passed back", clock.lap());

    const QString copyPath = dir.filePath(u"copy.FDB"_s);
    {
        const auto db = emptyProject(copyPath);
        fb::FbQuery query(*db);
        clock.lap();
        const std::vector<TableCopy>& copies = ProjTableCopies();
        for (size_t i = 0; i < copies.size(); ++i)
            CopyTable(inChild[i], copies[i], query);
        printLap("values bound and inserted", clock.lap());
        db->Commit();
        printLap("the commit", clock.lap());
    }
    {
        const auto db = emptyProject(copyPath);
        fb::FbQuery query(*db);
        insertReadyRows(inChild, query);
        clock.lap();
        db->Commit();
        printLap("their commit", clock.lap());
    }
    std::printf("    (%zu values)\n", values);
    return 0;
}
