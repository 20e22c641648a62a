// Exports projects of 10,000 and 50,000 entries (each with a comment and two category links; other counts
// as the arguments) into the export database, and compares each export with two floors measured in the
// same run: mdb-export (libmdb's own tool, once per table) reading every table of the result in full, and
// Firebird's plain fetch of the three tables the export reads. Then runs the one-page template's program on
// the largest result, and prints the times, their ratios and the one-page program's peak memory.
#include "engine/Thtmldb.h"
#include "platform/HelperChild.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/Timed.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCategories = 20;
constexpr int kRuns = 3;
const QStringList kSettings = {u"タイトル=ベンチマークの目次"_s, u"説明=一万件の記事"_s};
const QStringList kTables = {u"entries"_s, u"entries_categories"_s, u"categories"_s, u"html"_s};

std::vector<testsupport::ProjectCategory> makeCategories()
{
    std::vector<testsupport::ProjectCategory> categories {{0, u" "_s, u""_s}};
    for (int i = 1; i <= kCategories; ++i)
        categories.push_back(
            {i, u"カテゴリ "_s + QString::number(i), u"http://bench.example/c/"_s + QString::number(i)});
    return categories;
}

std::vector<testsupport::ProjectEntry> makeEntries(int count)
{
    std::vector<testsupport::ProjectEntry> entries;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        entries.push_back({u"http://bench.example/entry/"_s + n + u".html"_s,
                           u"ベンチマークの記事 "_s + n + u" 🍣"_s,
                           40179.375 + i / 24.0,
                           u"コメント "_s + n + u"\n二行目の少し長い説明文です。"_s,
                           {i % kCategories + 1, (i + 7) % kCategories + 1}});
    }
    return entries;
}

template <typename F>
double median(F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(f());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every column of the three tables the export reads, through the same query layer, without joining.
void plainFetch(TLdbDb& db)
{
    auto& query = db.Query;
    qsizetype chars = 0;
    query.SetSql(u"select id, url, title, created_on from entries"_s);
    for (query.Open(); !query.Eof(); query.Next())
        chars += query.FieldAsInteger(u"id"_s) + query.FieldAsString(u"url"_s).size()
            + query.FieldAsString(u"title"_s).size() + qsizetype(query.FieldAsDateTime(u"created_on"_s));
    query.SetSql(u"select url, comment from comments"_s);
    for (query.Open(); !query.Eof(); query.Next())
        chars += query.FieldAsString(u"url"_s).size() + query.FieldAsString(u"comment"_s).size();
    query.SetSql(u"select url, category_id from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next())
        chars += query.FieldAsString(u"url"_s).size() + query.FieldAsInteger(u"category_id"_s);
    query.Close();
    if (chars == 0)
        std::printf("(nothing fetched)\n");
}

struct Figures
{
    int entries = 0;
    double exportSeconds = 0.0;
    double fetchSeconds = 0.0;
    double mdbSeconds = 0.0;
};

Figures measure(int entries, bool runOnePage)
{
    testsupport::ProjectDb project;
    const double fill = bench::timed([&] {
        testsupport::fillProject(project.db(), makeCategories(), makeEntries(entries));
        // As a saved project is: the fill's pages written out, not left to whichever read comes next.
        project.db().Database().Commit();
    });
    // Once untimed, so that every figure below finds the database's cache as warm as the others do.
    plainFetch(project.db());
    project.db().Database().Commit();

    Figures f;
    f.entries = entries;
    QString path;
    f.exportSeconds = median([&] {
        if (!path.isEmpty())
            QFile::remove(path);
        return bench::timed(
            [&] { path = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(), kSettings); });
    });
    f.fetchSeconds = median([&] {
        const double seconds = bench::timed([&] { plainFetch(project.db()); });
        project.db().Database().Commit();
        return seconds;
    });
    bench::ChildRun read;
    f.mdbSeconds = median([&] {
        read = bench::runMdbExport(path, kTables);
        return read.seconds;
    });

    std::printf("%d entries, each with a comment and two category links; %d categories\n", entries, kCategories);
    std::printf("  filling the project through the engine: %8.3f s (not compared)\n", fill);
    std::printf("  THtmlDb::CreateDataFile:      %8.3f s   (%lld bytes, %.2f us per entry)\n", f.exportSeconds,
                static_cast<long long>(QFileInfo(path).size()), f.exportSeconds * 1e6 / entries);
    std::printf("  plain fetch of the 3 tables:  %8.3f s\n", f.fetchSeconds);
    std::printf("  mdb-export of every table:    %8.3f s   (processor %.3f s, peak %ld KiB)\n", f.mdbSeconds,
                read.cpuSeconds, read.peakKiB);
    std::printf("  export / mdb-export %.2f (goal <= 3); plain fetch / mdb-export %.2f; export / plain fetch %.2f\n",
                f.exportSeconds / f.mdbSeconds, f.fetchSeconds / f.mdbSeconds, f.exportSeconds / f.fetchSeconds);

    if (runOnePage) {
        const QString page = QDir(QFileInfo(path).path()).filePath(u"bench-onepage.html"_s);
        const bench::ChildRun onePage
            = bench::runChild(testsupport::programDir() + u"/template/onepage/kestrix-onepage"_s, {path, page, u""_s});
        std::printf("  one-page template program:    %8.3f s   (processor %.3f s, peak %ld KiB, %lld bytes of page)\n",
                    onePage.seconds, onePage.cpuSeconds, onePage.peakKiB,
                    static_cast<long long>(QFileInfo(page).size()));
        std::printf("  ratio %.2f, of processor time %.2f (goal <= 3); peak %.1f MB (goal < 100)\n",
                    onePage.seconds / read.seconds, onePage.cpuSeconds / read.cpuSeconds,
                    onePage.peakKiB * 1024.0 / 1e6);
        QFile::remove(page);
    }
    QFile::remove(path);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {10000, 50000};
    testsupport::PrivateTmpDir tmp;
    std::printf("medians of %d runs\n", kRuns);
    std::vector<Figures> figures;
    for (size_t i = 0; i < counts.size(); ++i)
        figures.push_back(measure(counts[i], i + 1 == counts.size()));
    for (size_t i = 1; i < figures.size(); ++i) {
        const Figures& a = figures[i - 1];
        const Figures& b = figures[i];
        std::printf("%d -> %d entries (%.1f times the entries): export %.2f times the time (goal <= 5.5 for 5 "
                    "times), per entry %.2f; plain fetch %.2f; mdb-export %.2f\n",
                    a.entries, b.entries, double(b.entries) / a.entries, b.exportSeconds / a.exportSeconds,
                    (b.exportSeconds / b.entries) / (a.exportSeconds / a.entries), b.fetchSeconds / a.fetchSeconds,
                    b.mdbSeconds / a.mdbSeconds);
    }
    return 0;
}
