// Exports a project of 50,000 entries (each with a comment and two category links; another count as
// the argument) into the export database, lets mdb-export (libmdb's own tool, once per table) read
// every table of the result in full, then runs the one-page template's program on it, and prints the
// times, their ratios and the one-page program's peak memory.
#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Thtmldb.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/Timed.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDefaultEntries = 50000;
constexpr int kCategories = 20;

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

} // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : kDefaultEntries;
    testsupport::PrivateTmpDir tmp;
    testsupport::ProjectDb project;
    const QStringList settings = {u"タイトル=ベンチマークの目次"_s, u"説明=一万件の記事"_s};

    const double fill
        = bench::timed([&] { testsupport::fillProject(project.db(), makeCategories(), makeEntries(entries)); });
    QString path;
    const double exportTime = bench::timed(
        [&] { path = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(), settings); });
    const bench::ChildRun read
        = bench::runMdbExport(path, {u"entries"_s, u"entries_categories"_s, u"categories"_s, u"html"_s});
    const QString page = QDir(QFileInfo(path).path()).filePath(u"bench-onepage.html"_s);
    const bench::ChildRun onePage
        = bench::runChild(testsupport::programDir() + u"/template/onepage/kestrix-onepage"_s, {path, page, u""_s});
    // What the export spends reading the project, for comparison: measured again after it, so the
    // database's cache is warm and the figure is rather below the export's own read.
    const double loadTime = bench::timed([&] {
        TEntry::LoadAll(project.db());
        TCategory::LoadAll(project.db());
    });

    std::printf("%d entries, each with a comment and two category links; %d categories\n", entries, kCategories);
    std::printf("filling the project through the engine: %8.3f s (not compared)\n", fill);
    std::printf("THtmlDb::CreateDataFile:  %8.3f s   (%lld bytes)\n", exportTime,
                static_cast<long long>(QFileInfo(path).size()));
    std::printf("  reading the project again (LoadAll, warm): %8.3f s\n", loadTime);
    std::printf("mdb-export of every table: %8.3f s   (processor %.3f s, peak %ld KiB)\n", read.seconds,
                read.cpuSeconds, read.peakKiB);
    std::printf("ratio %.2f (goal <= 2); without the project read: %.3f s, ratio %.2f\n", exportTime / read.seconds,
                exportTime - loadTime, (exportTime - loadTime) / read.seconds);
    std::printf("one-page template program: %8.3f s   (processor %.3f s, peak %ld KiB, %lld bytes of page)\n",
                onePage.seconds, onePage.cpuSeconds, onePage.peakKiB, static_cast<long long>(QFileInfo(page).size()));
    std::printf("ratio %.2f, of processor time %.2f (goal <= 3); peak %.1f MB (goal < 100)\n",
                onePage.seconds / read.seconds, onePage.cpuSeconds / read.cpuSeconds, onePage.peakKiB * 1024.0 / 1e6);
    QFile::remove(page);
    QFile::remove(path);
    return 0;
}
