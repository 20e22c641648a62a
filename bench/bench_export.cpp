// Exports a project of 10,000 entries (each with a comment and two category links) into the export
// database, then lets mdb-export (libmdb's own tool, once per table from one child shell) read every
// table of the result in full, and prints both times and their ratio.
#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Thtmldb.h"
#include "platform/shell/CloseOnExec.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kEntries = 10000;
constexpr int kCategories = 20;

template <typename F>
double timed(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<testsupport::ProjectCategory> makeCategories()
{
    std::vector<testsupport::ProjectCategory> categories {{0, u" "_s, u""_s}};
    for (int i = 1; i <= kCategories; ++i)
        categories.push_back(
            {i, u"カテゴリ "_s + QString::number(i), u"http://bench.example/c/"_s + QString::number(i)});
    return categories;
}

std::vector<testsupport::ProjectEntry> makeEntries()
{
    std::vector<testsupport::ProjectEntry> entries;
    for (int i = 0; i < kEntries; ++i) {
        const QString n = QString::number(i);
        entries.push_back({u"http://bench.example/entry/"_s + n + u".html"_s,
                           u"ベンチマークの記事 "_s + n + u" 🍣"_s,
                           40179.375 + i / 24.0,
                           u"コメント "_s + n + u"\n二行目の少し長い説明文です。"_s,
                           {i % kCategories + 1, (i + 7) % kCategories + 1}});
    }
    return entries;
}

// Every table through mdb-export in one shell run; the path is an argument, not part of the script.
double readBackWithMdbExport(const QString& path)
{
    const QString mdbExport = QStandardPaths::findExecutable(u"mdb-export"_s);
    if (mdbExport.isEmpty()) {
        std::fprintf(stderr, "mdb-export not found\n");
        std::exit(1);
    }
    shell::MarkDescriptorsCloseOnExec();
    QProcess process;
    const double seconds = timed([&] {
        process.start(
            u"/bin/sh"_s,
            {u"-c"_s,
             u"for t in entries entries_categories categories html; do \"$1\" \"$2\" \"$t\" >/dev/null || exit 1; done"_s,
             u"sh"_s, mdbExport, path});
        process.waitForFinished(-1);
    });
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "mdb-export failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main()
{
    testsupport::PrivateTmpDir tmp;
    testsupport::ProjectDb project;
    const QStringList settings = {u"タイトル=ベンチマークの目次"_s, u"説明=一万件の記事"_s};

    const double fill = timed([&] { testsupport::fillProject(project.db(), makeCategories(), makeEntries()); });
    QString path;
    const double exportTime
        = timed([&] { path = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(), settings); });
    const double readTime = readBackWithMdbExport(path);
    // What the export spends reading the project, for comparison: measured again after it, so the
    // database's cache is warm and the figure is rather below the export's own read.
    const double loadTime = timed([&] {
        TEntry::LoadAll(project.db());
        TCategory::LoadAll(project.db());
    });

    std::printf("%d entries, each with a comment and two category links; %d categories\n", kEntries, kCategories);
    std::printf("filling the project through the engine: %8.3f s (not compared)\n", fill);
    std::printf("THtmlDb::CreateDataFile:  %8.3f s   (%lld bytes)\n", exportTime,
                static_cast<long long>(QFileInfo(path).size()));
    std::printf("  reading the project again (LoadAll, warm): %8.3f s\n", loadTime);
    std::printf("mdb-export of every table: %8.3f s\n", readTime);
    std::printf("ratio %.2f (goal <= 2); without the project read: %.3f s, ratio %.2f\n", exportTime / readTime,
                exportTime - loadTime, (exportTime - loadTime) / readTime);
    return 0;
}
