// Stores 10,000 entries one by one and loads them back with their comments and links, then lets
// isql-fb (the engine's own tool, embedded, in a child process) do the same on another copy of the
// empty project database, and prints the ratios; then what the entry download's lookup and insert cost
// per page, through the one query and prepared once for the run.
#include "engine/Tcategoryentry.h"
#include "engine/Tentry.h"
#include "platform/HelperChild.h"
#include "tests/support/ProjectDbFixture.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/Timed.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Number of rows built, stored and loaded in each run; the two per-page download figures are also
// divided by it, and the isql script gives entries the ids 1 to kEntries.
constexpr int kEntries = 10000;
// Category ids run from 1 to kCategories; row i links to i % 20 + 1 and (i + 7) % 20 + 1, which
// always differ because 7 is not a multiple of 20 (row 25 gets 6 and 13).
constexpr int kCategories = 20;
// Creation time of row 0; each later row is one hour after the one before it.
const QDateTime kFirstDate(QDate(2010, 1, 1), QTime(9, 0), Qt::UTC);

// One entry's data, used unchanged by both the engine runs and the isql-fb scripts so that both
// store the same text.
struct Row
{
    QString url;
    QString title;
    QDateTime created;
    QString comment;
    int categories[2];
};

// URLs differ by index, so no two rows share a URL; titles and comments mix Japanese text, an
// emoji and (in comments) a line break.
std::vector<Row> makeRows()
{
    std::vector<Row> rows;
    for (int i = 0; i < kEntries; ++i) {
        const QString n = QString::number(i);
        rows.push_back({u"http://bench.example/entry/"_s + n + u".html"_s,
                        u"ベンチマークの記事 "_s + n + u" 🍣"_s,
                        kFirstDate.addSecs(i * 3600LL),
                        u"コメント "_s + n + u"\n二行目"_s,
                        {i % kCategories + 1, (i + 7) % kCategories + 1}});
    }
    return rows;
}

// Fractional days since 1899-12-30, the form TEntry::Insert is given here: 2010-01-01 09:00 UTC
// gives 40179.375.
double daysSince1899(const QDateTime& dt)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch.msecsTo(dt) / 86400000.0;
}

// Quotes text as an SQL string literal by doubling each single quote, so O'Brien becomes
// 'O''Brien'.
QString sqlText(const QString& text)
{
    return u"'"_s + QString(text).replace(u"'"_s, u"''"_s) + u"'"_s;
}

// isql-fb on a script, with no descriptor of ours (the engine's locks) passed on; its output is thrown away.
double runIsql(const QString& database, const QString& script)
{
    // findExecutable searches PATH and returns an empty string when nothing is found; the run then
    // stops before any ratio is printed.
    const QByteArray program = QStandardPaths::findExecutable(u"isql-fb"_s).toLocal8Bit();
    if (program.isEmpty()) {
        std::fprintf(stderr, "isql-fb not found\n");
        std::exit(1);
    }
    const QByteArray db = database.toLocal8Bit();
    const QByteArray input = script.toLocal8Bit();
    // The timed span covers fork, exec, attach and wait, so it includes isql-fb's start-up; main
    // measures that start-up alone with empty.sql.
    return bench::timed([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            close_range(3, ~0U, 0);
            // The UTF8 connection character set matches writeScript, which stores every script as
            // UTF-8.
            const char* argv[] = {program.constData(), "-q", "-ch",       "UTF8",         "-user", "SYSDBA", "-i",
                                  input.constData(),   "-o", "/dev/null", db.constData(), nullptr};
            execv(argv[0], const_cast<char* const*>(argv));
            // Reached only if execv fails; _exit skips the parent's exit handlers, and 127 is a
            // non-zero status that the parent's check reports.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A crash, a signal or any non-zero status stops the whole benchmark; the message names
        // the script's path.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "isql-fb failed on %s\n", input.constData());
            std::exit(1);
        }
    });
}

void writeScript(const QString& path, const QString& text)
{
    QFile file(path);
    // Truncate replaces any earlier content; a failed open or write ends the program.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    // Holds isql-fb's database and scripts, and is removed with them when main returns.
    QTemporaryDir dir;
    const std::vector<Row> rows = makeRows();
    // Each entry has two category links, so the join gives one row per link: about 20,000 rows for
    // 10,000 entries.
    const QString loadAllSql
        = u"SELECT distinct entries.id, entries.url, entries.title, entries.created_on, comments.comment, "
          u"categories_entry.category_id FROM entries LEFT JOIN comments ON entries.url = comments.url "
          u"LEFT JOIN categories_entry ON entries.url = categories_entry.url"_s;

    double ourInsert = 0;
    double ourLoad = 0;
    double perPageOneQuery = 0;
    double perPagePrepared = 0;
    std::size_t loaded = 0;
    {
        testsupport::ProjectDb project;
        TLdbDb& db = project.db();
        // URLs are grouped by category id so that TCategoryEntry::Insert runs once per category,
        // 20 calls in all, rather than once per link.
        std::map<int, std::vector<QString>> links;
        // The statement is set once; each row only rebinds its two parameters and executes.
        db.Query.SetSql(u"insert into comments (url, comment) values (:URL, :COMMENT)"_s);
        for (const Row& row : rows) {
            db.Query.SetString(u"URL"_s, row.url);
            db.Query.SetString(u"COMMENT"_s, row.comment);
            db.Query.ExecSQL();
            for (const int id : row.categories)
                links[id].push_back(row.url);
        }
        for (const auto& [id, urls] : links)
            TCategoryEntry::Insert(db, id, urls);

        // Only the entry inserts and LoadAll are timed; the comments and links stored above exist
        // so that LoadAll has something to join.
        ourInsert = bench::timed([&] {
            for (const Row& row : rows)
                TEntry::Insert(db, row.url, row.title, daysSince1899(row.created), false);
        });
        ourLoad = bench::timed([&] { loaded = TEntry::LoadAll(db).size(); });
    }
    // A page of the download: is the URL stored, then store it.
    {
        // A fresh project for each download variant, so neither sees the other's rows; every URL
        // is new, so each Exists is false and each page pays for both the lookup and the insert.
        testsupport::ProjectDb project;
        TLdbDb& db = project.db();
        perPageOneQuery = bench::timed([&] {
                              for (const Row& row : rows) {
                                  if (!TEntry::Exists(db, row.url))
                                      TEntry::Insert(db, row.url, row.title, daysSince1899(row.created), false);
                              }
                          })
            / kEntries;
    }
    {
        testsupport::ProjectDb project;
        TLdbDb& db = project.db();
        // The statements are prepared before the timer starts, so preparing them is not in the
        // per-page figure.
        TEntry::Prepared statements(db, false);
        perPagePrepared = bench::timed([&] {
                              for (const Row& row : rows) {
                                  if (!statements.Exists(row.url))
                                      statements.Insert(row.url, row.title, daysSince1899(row.created));
                              }
                          })
            / kEntries;
    }
    // A LoadAll that returned the wrong count would make the load ratio meaningless, so the run
    // stops here, before isql-fb is started.
    if (loaded != rows.size()) {
        std::fprintf(stderr, "LoadAll gave %zu entries\n", loaded);
        return 1;
    }

    const QString database = dir.filePath(u"isql.fdb"_s);
    QFile::copy(testsupport::emptyProjectDbPath(), database);
    // isql-fb writes to the copy, so it is given owner read and write.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    QString setup;
    QString inserts;
    // The setup script matches the untimed part of the engine run: each row's comment and both of
    // its links, then a single commit.
    for (const Row& row : rows) {
        setup += u"INSERT INTO comments (url, comment) VALUES ("_s + sqlText(row.url) + u", "_s + sqlText(row.comment)
            + u");\n"_s;
        for (const int id : row.categories)
            setup += u"INSERT INTO categories_entry (category_id, url) VALUES ("_s + QString::number(id) + u", "_s
                + sqlText(row.url) + u");\n"_s;
    }
    setup += u"COMMIT;\n"_s;
    // Ids are given explicitly and created_on as a timestamp literal; row 0 becomes id 1 at
    // '2010-01-01 09:00:00'.
    for (int i = 0; i < kEntries; ++i) {
        const Row& row = rows[i];
        inserts += u"INSERT INTO entries (id, url, title, created_on) VALUES ("_s + QString::number(i + 1) + u", "_s
            + sqlText(row.url) + u", "_s + sqlText(row.title) + u", '"_s
            + row.created.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"');\n"_s;
    }
    inserts += u"COMMIT;\n"_s;
    writeScript(dir.filePath(u"setup.sql"_s), setup);
    writeScript(dir.filePath(u"inserts.sql"_s), inserts);
    // SET BLOB ALL makes isql-fb show BLOB columns in full, so their contents are read rather than
    // only their ids.
    writeScript(dir.filePath(u"select.sql"_s), u"SET BLOB ALL;\n"_s + loadAllSql + u";\n"_s);
    // rdb$database has a single row, so this script measures only isql-fb's start, attach and
    // exit.
    writeScript(dir.filePath(u"empty.sql"_s), u"SELECT 1 FROM rdb$database;\n"_s);

    // Untimed, and it must run before the insert and select scripts so that the join finds
    // comments and links.
    runIsql(database, dir.filePath(u"setup.sql"_s));
    const double isqlStart = runIsql(database, dir.filePath(u"empty.sql"_s));
    const double isqlInsert = runIsql(database, dir.filePath(u"inserts.sql"_s));
    const double isqlLoad = runIsql(database, dir.filePath(u"select.sql"_s));

    std::printf("%d entries, each with a comment and two category links\n", kEntries);
    std::printf("TEntry::Insert one by one: %8.3f s   isql-fb script: %8.3f s   ratio %.2f (goal <= 3)\n", ourInsert,
                isqlInsert, ourInsert / isqlInsert);
    std::printf("TEntry::LoadAll:           %8.3f s   isql-fb join:   %8.3f s   ratio %.2f (goal <= 1.5)\n", ourLoad,
                isqlLoad, ourLoad / isqlLoad);
    // Subtracting the start-up cost compares against isql-fb's work alone: a 2.0 s insert script
    // with 0.5 s of start-up leaves 1.5 s as the denominator.
    std::printf("(isql-fb start, attach and a trivial query: %.3f s; without it the ratios are %.2f and %.2f)\n",
                isqlStart, ourInsert / (isqlInsert - isqlStart), ourLoad / (isqlLoad - isqlStart));
    std::printf("download run, per page: Exists + Insert through the one query %.1f us, prepared once %.1f us\n",
                perPageOneQuery * 1e6, perPagePrepared * 1e6);
    return 0;
}
