// The entry download over the real engine: a full run of 1,000 served pages of 100 KiB at pause 0
// against curl fetching the same 1,000 URLs over one connection, the time per page in the script
// calls, then the peak memory growth of a full run of 10,000 pages.
#include "engine/TEntryParser.h"
#include "engine/Tentry.h"
#include "engine/Tentrydownload.h"
#include "engine/Thttputility.h"
#include "platform/HelperChild.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestBlog.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using testsupport::TestBlog;

namespace {

constexpr int kPages = 1000;
constexpr int kMemoryPages = 10000;
constexpr qsizetype kPageSize = 100 * 1024;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Text of a blog entry's body, ASCII, so the page keeps its size in every encoding.
QByteArray Padding(qsizetype size)
{
    const QByteArray paragraph
        = "<p>Lorem ipsum dolor sit amet, <a href=\"/tag/x\">consectetur</a> adipiscing elit.</p>\n";
    QByteArray padding;
    while (padding.size() < size)
        padding += paragraph;
    padding.truncate(size);
    return padding;
}

// kB from a line of /proc/self/status.
long StatusKb(const char* key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A full run over the served blog; the server's record of requests is dropped as it goes.
TDownloadRun::Outcome FullRun(testsupport::HttpTestServer& server, const TestBlog& blog, TLdbDb& db)
{
    HttpClient client;
    TDownloadHooks hooks;
    int calls = 0;
    hooks.ProcessMessages = [&] {
        if (++calls % 256 == 0)
            server.clearRequests();
    };
    TEntryDownload run(db, client, TDownloadSettings(), hooks);
    run.SetUrl(blog.TopUrl());
    run.SetBlogConfig(TestBlog::BlogType());
    return run.Run();
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    QCoreApplication app(argc, argv);

    testsupport::HttpTestServer server;
    server.setKeepAlive(true);
    TestBlog blog(server);
    blog.padding = Padding(kPageSize - 400);
    blog.count = kPages;

    // Ours: the whole run, with its database writes and script calls.
    double ours = 0;
    {
        testsupport::ProjectDb project;
        const auto start = Clock::now();
        const TDownloadRun::Outcome outcome = FullRun(server, blog, project.db());
        ours = Seconds(Clock::now() - start);
        const size_t stored = TEntry::LoadAll(project.db()).size();
        if (outcome != TDownloadRun::Outcome::Finished || stored != kPages) {
            std::fprintf(stderr, "the run did not store %d entries (%zu)\n", kPages, stored);
            return 1;
        }
    }
    server.clearRequests();

    // curl: the top page and the same entry pages, one process, one connection.
    double curl = 0;
    const QString curlProgram = QStandardPaths::findExecutable(u"curl"_s);
    if (!curlProgram.isEmpty()) {
        QTemporaryDir dir;
        QFile config(dir.filePath(u"urls.txt"_s));
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        QByteArray lines = "url = \"" + blog.TopUrl().toUtf8() + "\"\noutput = \"/dev/null\"\n";
        for (int k = kPages; k >= 1; --k)
            lines += "url = \"" + blog.EntryUrl(k).toUtf8() + "\"\noutput = \"/dev/null\"\n";
        config.write(lines);
        config.close();
        QProcess process;
        const auto start = Clock::now();
        process.start(curlProgram, {u"-s"_s, u"--noproxy"_s, u"*"_s, u"-K"_s, config.fileName()});
        process.waitForFinished(-1);
        curl = Seconds(Clock::now() - start);
        if (process.exitCode() != 0 || server.requestCount() != kPages + 1) {
            std::fprintf(stderr, "curl failed (%d, %d requests)\n", process.exitCode(), server.requestCount());
            return 1;
        }
    }
    server.clearRequests();

    // The script calls alone, on the same pages, fetched beforehand one at a time.
    double script = 0;
    {
        TEntryParser parser;
        parser.SetScript(u"JScript"_s, QString::fromUtf8(testsupport::readFile(TestBlog::BlogType().GetScriptPath())));
        HttpClient client;
        for (int k = kPages; k >= 1; --k) {
            const QString page = THttpUtility::DownloadWithClient(blog.EntryUrl(k), client, 20932);
            const auto start = Clock::now();
            const TParsedEntry parsed = parser.Parse(page);
            script += Seconds(Clock::now() - start);
            if (parsed.Title != TestBlog::Title(k))
                return 1;
        }
    }
    server.clearRequests();

    std::printf("full entry download, %d pages of %lld KiB, pause 0\n", kPages,
                static_cast<long long>(kPageSize / 1024));
    std::printf("  kestrix run:  %8.3f s  %7.3f ms/page\n", ours, ours * 1000 / kPages);
    if (curl > 0)
        std::printf("  curl:         %8.3f s  %7.3f ms/page   ratio %.2f (goal <= 2)\n", curl, curl * 1000 / kPages,
                    ours / curl);
    else
        std::printf("  curl:         not found\n");
    std::printf("  script calls: %8.3f ms/page (GetDate, GetTitle, GetNextUrl), %.0f%% of the run\n",
                script * 1000 / kPages, 100 * script / ours);

    // Peak memory: the high-water mark is reset, so only this run counts.
    blog.count = kMemoryPages;
    {
        testsupport::ProjectDb project;
        QFile clear(u"/proc/self/clear_refs"_s);
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const long before = StatusKb("VmRSS:");
        const auto start = Clock::now();
        if (FullRun(server, blog, project.db()) != TDownloadRun::Outcome::Finished)
            return 1;
        const double elapsed = Seconds(Clock::now() - start);
        const long peak = StatusKb("VmHWM:");
        const long after = StatusKb("VmRSS:");
        std::printf("full entry download, %d pages: %.1f s; RSS before %.1f MB, peak %.1f MB%s, after %.1f MB\n",
                    kMemoryPages, elapsed, before / 1024.0, peak / 1024.0, reset ? "" : " (peak not reset)",
                    after / 1024.0);
        std::printf("  peak growth %.1f MB per %d entries (goal <= 50 MB)\n", (peak - before) / 1024.0, kMemoryPages);
    }
    return 0;
}
