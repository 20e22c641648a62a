// Opens a project of 50,000 entries (each with a comment and a category link): the check in a child process,
// which runs the engine's full validation of the file, against the copy, attach and project read around it.
#include "engine/Tcategoryentry.h"
#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/HelperChild.h"
#include "platform/firebird/FbFileCheck.h"
#include "tests/support/ProjectDbFixture.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/Timed.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Number of entries in the project that is saved and then opened.
constexpr int kEntries = 50000;
constexpr int kRuns = 3;

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    std::vector<QString> urls;
    for (int i = 0; i < kEntries; ++i) {
        const QString url = u"http://bench.example/entry/"_s + QString::number(i) + u".html"_s;
        // Day count 40000 plus one hour for each entry.
        TEntry::Insert(db, url, u"ベンチマークの記事 "_s + QString::number(i), 40000.0 + i / 24.0, false);
        db.Query.SetSql(u"insert into comments(url, comment) values(:URL, :COMMENT)"_s);
        db.Query.SetString(u"URL"_s, url);
        db.Query.SetString(u"COMMENT"_s, u"コメント "_s + QString::number(i) + u"\n二行目"_s);
        db.Query.ExecSQL();
        urls.push_back(url);
    }
    // All 50,000 URLs are linked to category 1 in a single call.
    TCategoryEntry::Insert(db, 1, urls);
    const QString file = project.path(u"large.FDB"_s);
    db.SaveAs(file);

    double check = 0;
    double open = 0;
    // Both figures are summed over kRuns and divided when printed; the open time includes the
    // check, so open - check is the rest of the open: a 0.3 s check in a 0.9 s open gives 0.6 s
    // and a ratio of 1.5.
    for (int run = 0; run < kRuns; ++run) {
        check += bench::timed([&] {
            // A refused file is only reported; its time still counts.
            if (!fb::CheckDatabaseFile(file, ProjectTables()))
                std::fprintf(stderr, "the check refused a sound file\n");
        });
        // Each run opens the saved file into the same db.
        open += bench::timed([&] { TProject().Open(file, db); });
    }
    std::printf("%d entries, file of %.1f MB, mean of %d runs\n", kEntries, QFileInfo(file).size() / 1e6, kRuns);
    std::printf("check in a child process: %.3f s   whole open (copy, check, attach, project read): %.3f s\n",
                check / kRuns, open / kRuns);
    std::printf("open without the check: %.3f s   ratio %.2f (goal <= 2)\n", (open - check) / kRuns,
                open / (open - check));
    return 0;
}
