// TEntry::LoadAll on projects of 50,000 and 200,000 entries (each with a comment, one in a thousand of
// them long, and two category links; other counts as arguments) against the plain fetch of its three
// tables through the same query, in the same run; then the resident size over ten reloads as the
// comment page makes them (the list emptied, loaded again, then malloc_trim). Each count runs in a child process of its
// own, so that one count's memory does not weigh on the next one's figures.
#include "engine/Tentry.h"
#include "platform/HelperChild.h"
#include "tests/support/ProjectDbFixture.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/Timed.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 5;
constexpr int kReloads = 10;

// The rows in the engine itself: filling through the API would take longer than everything measured.
void fill(TLdbDb& db, int entries)
{
    db.Database().ExecuteImmediate(uR"(execute block as
declare i integer = 1;
declare u varchar(1000);
begin
  while (i <= )"_s + QString::number(entries)
                                   + uR"() do
  begin
    u = 'http://bench.example/entry/' || i || '.html';
    insert into entries (id, url, title, created_on)
      values (:i, :u, 'ベンチマークの記事 ' || :i || ' 🍣', dateadd(:i hour to timestamp '2010-01-01 09:00'));
    if (mod(i, 1000) = 0) then
      insert into comments (url, comment) values (:u, 'コメント ' || :i || ' ' || lpad('', 12000, '長'));
    else
      insert into comments (url, comment) values (:u, 'コメント ' || :i || '
二行目の少し長い説明文です。');
    insert into categories_entry (category_id, url) values (mod(:i, 20) + 1, :u);
    insert into categories_entry (category_id, url) values (mod(:i + 7, 20) + 1, :u);
    i = i + 1;
  end
end)"_s);
    db.Database().Commit();
}

// Every column of every row of the statement read once, as LoadAll reads them; the total length keeps
// the reads from being optimised away.
qsizetype fetchAll(TLdbDb& db, const QString& sql, const QStringList& texts, const QStringList& numbers)
{
    auto& query = db.Query;
    qsizetype total = 0;
    query.Close();
    query.SetSql(sql);
    for (query.Open(); !query.Eof(); query.Next()) {
        for (const QString& name : texts)
            total += query.FieldAsString(name).size();
        for (const QString& name : numbers)
            total += query.FieldAsInteger(name);
    }
    query.Close();
    return total;
}

// LoadAll's own statement: a comment of up to 4096 bytes as text in the row, a longer one as BLOB.
const QString kCommentsSql
    = u"select url, iif(octet_length(comment) <= 4096, cast(comment as varchar(4096) character set octets), null) "
      u"as short_comment, iif(octet_length(comment) > 4096, comment, null) as comment from comments"_s;

// The three tables as LoadAll reads them now, or with every comment as a BLOB.
qsizetype plainFetch(TLdbDb& db, bool blobComments)
{
    qsizetype total = fetchAll(db, u"select id, url, title, created_on from entries"_s, {u"url"_s, u"title"_s},
                               {u"id"_s, u"created_on"_s});
    if (blobComments)
        total += fetchAll(db, u"select url, comment from comments"_s, {u"url"_s, u"comment"_s}, {});
    else
        total += fetchAll(db, kCommentsSql, {u"url"_s, u"short_comment"_s, u"comment"_s}, {});
    total += fetchAll(db, u"select url, category_id from categories_entry"_s, {u"url"_s}, {u"category_id"_s});
    return total;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall-clock and processor seconds of this thread (the embedded engine works in the calling thread);
// the processor time stays comparable while other work loads the machine.
struct Times
{
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Times timedBoth(F&& f)
{
    const double cpuStart = threadSeconds();
    const double wall = bench::timed(f);
    return {wall, threadSeconds() - cpuStart};
}

Times median(std::vector<Times> runs)
{
    const auto mid = runs.size() / 2;
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const Times& t : runs) {
        walls.push_back(t.wall);
        cpus.push_back(t.cpu);
    }
    std::nth_element(walls.begin(), walls.begin() + qsizetype(mid), walls.end());
    std::nth_element(cpus.begin(), cpus.begin() + qsizetype(mid), cpus.end());
    return {walls[mid], cpus[mid]};
}

double residentMb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int runCount(int entries)
{
    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    fill(db, entries);

    // The comment page: the list it holds is emptied, then loaded again, at every turn to the page.
    std::vector<double> resident;
    std::vector<double> trimTimes;
    {
        std::vector<TEntry> held;
        for (int i = 0; i < kReloads; ++i) {
            held.clear();
            held = TEntry::LoadAll(db);
            // As the comment page does after its reload.
            trimTimes.push_back(bench::timed([] { malloc_trim(0); }));
            resident.push_back(residentMb());
        }
        if (held.size() != std::size_t(entries)) {
            std::fprintf(stderr, "LoadAll gave %zu entries\n", held.size());
            return 1;
        }
    }

    std::vector<Times> blobFetches;
    std::vector<Times> fetches;
    std::vector<Times> loads;
    qsizetype sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        blobFetches.push_back(timedBoth([&] { sink += plainFetch(db, true); }));
        fetches.push_back(timedBoth([&] { sink += plainFetch(db, false); }));
        loads.push_back(timedBoth([&] { sink += qsizetype(TEntry::LoadAll(db).size()); }));
    }
    const Times blobFetch = median(blobFetches);
    const Times fetch = median(fetches);
    const Times load = median(loads);

    std::printf("%d entries, each with a comment (one in 1000 of 12,000 characters) and two category links\n", entries);
    std::printf("  plain fetch, comments as BLOBs: %7.3f s  (cpu %7.3f s)\n", blobFetch.wall, blobFetch.cpu);
    std::printf("  plain fetch, as LoadAll reads:  %7.3f s  (cpu %7.3f s)\n", fetch.wall, fetch.cpu);
    std::printf("  TEntry::LoadAll:                %7.3f s  (cpu %7.3f s)\n", load.wall, load.cpu);
    std::printf("  LoadAll / plain fetch: %.2f (cpu %.2f), goal <= 1.2; / fetch with BLOBs: %.2f (cpu %.2f)\n",
                load.wall / fetch.wall, load.cpu / fetch.cpu, load.wall / blobFetch.wall, load.cpu / blobFetch.cpu);
    std::printf("  resident after reload 1: %.1f MB, after reload %d: %.1f MB, growth %.1f MB (goal <= 10)\n",
                resident.front(), kReloads, resident.back(), resident.back() - resident.front());
    std::printf("  malloc_trim after a reload: %.1f ms at most\n",
                *std::max_element(trimTimes.begin(), trimTimes.end()) * 1000);
    std::printf("  resident after each reload:");
    for (const double mb : resident)
        std::printf(" %.1f", mb);
    std::printf(" MB\n");
    return sink > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {50000, 200000};
    int failed = 0;
    for (const int count : counts) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int result = runCount(count);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the run of %d entries failed\n", count);
            failed = 1;
        }
    }
    return failed;
}
