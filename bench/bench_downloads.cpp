// The entry download over the real engine, against what a user might write instead, on the same served
// pages in the same run: for each page size, full runs at pause 0 taking turns with a short Python script
// (http.client over one keep-alive connection, the page decoded with Python's EUC-JP codec, the test blog
// type's three extractions with re) and with curl fetching the same URLs over one connection; then where
// one page's time goes; then the peak memory growth of a full run of 10,000 pages.
#include "engine/TEntryParser.h"
#include "engine/Tentry.h"
#include "engine/Tentrydownload.h"
#include "engine/Thttputility.h"
#include "engine/Tstringutility.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using testsupport::TestBlog;

namespace {

constexpr qsizetype kPageSizes[] = {1024, 10 * 1024, 100 * 1024};
constexpr int kPages = 300;
constexpr int kRounds = 5;
constexpr int kMemoryPages = 10000;
// The test blog's head and tail around the padding.
constexpr qsizetype kPageFrame = 400;

// The walk from the top page to the oldest entry: argv[1] the top page, argv[2] the codec; prints the
// number of entries and the seconds the walk took, from the first request to the last page's extractions.
constexpr char kPythonPeer[] = R"py(import http.client
import re
import sys
import time
from urllib.parse import urlsplit

RECENT = re.compile(r'<p class="recent"><a href="([^"]*)"')
DATE = re.compile(r'<div class="date">([^<]*)</div>')
TITLE = re.compile(r'<h2 class="title">([^<]*)</h2>')
NEXT = re.compile(r'<a class="next" href="([^"]*)"')


def first(pattern, page):
    m = pattern.search(page)
    return m.group(1) if m else ""


def unescape(text):
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&amp;", "&")


top = urlsplit(sys.argv[1])
connection = http.client.HTTPConnection(top.hostname, top.port)


def get(url):
    connection.request("GET", urlsplit(url).path)
    return connection.getresponse().read().decode(sys.argv[2], "replace")


start = time.perf_counter()
entries = []
url = first(RECENT, get(sys.argv[1]))
while url:
    page = get(url)
    entries.append((url, first(DATE, page), unescape(first(TITLE, page)).strip()))
    url = first(NEXT, page)
print(len(entries), time.perf_counter() - start)
)py";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// A full run over the served blog; the server's record of requests is dropped as it goes. walkStart, when
// given, is when the run asked for the top page, after loading its script.
TDownloadRun::Outcome FullRun(testsupport::HttpTestServer& server, const TestBlog& blog, TLdbDb& db,
                              std::optional<Clock::time_point>* walkStart = nullptr)
{
    HttpClient client;
    TDownloadHooks hooks;
    int calls = 0;
    hooks.ProcessMessages = [&] {
        if (walkStart && !*walkStart)
            *walkStart = Clock::now();
        if (++calls % 256 == 0)
            server.clearRequests();
    };
    TEntryDownload run(db, client, TDownloadSettings(), hooks);
    run.SetUrl(blog.TopUrl());
    run.SetBlogConfig(TestBlog::BlogType());
    return run.Run();
}

// Seconds of the walk, the top page included.
double KestrixWalk(testsupport::HttpTestServer& server, const TestBlog& blog)
{
    testsupport::ProjectDb project;
    std::optional<Clock::time_point> start;
    const TDownloadRun::Outcome outcome = FullRun(server, blog, project.db(), &start);
    const double seconds = Seconds(Clock::now() - *start);
    if (outcome != TDownloadRun::Outcome::Finished || TEntry::LoadAll(project.db()).size() != size_t(blog.count))
        Fail("the run did not store every entry");
    server.clearRequests();
    return seconds;
}

double PythonWalk(testsupport::HttpTestServer& server, const TestBlog& blog, const QString& python,
                  const QString& script)
{
    QProcess process;
    process.start(python, {script, blog.TopUrl(), u"euc_jp"_s});
    process.waitForFinished(-1);
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || figures.size() != 2 || figures[0].toInt() != blog.count) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        Fail("the Python script did not walk every entry");
    }
    server.clearRequests();
    return figures[1].toDouble();
}

// The top page and the entry pages, one process, one connection; its start is counted.
double CurlWalk(testsupport::HttpTestServer& server, const TestBlog& blog, const QString& curl, const QString& config)
{
    QProcess process;
    const auto start = Clock::now();
    process.start(curl, {u"-s"_s, u"--noproxy"_s, u"*"_s, u"-K"_s, config});
    process.waitForFinished(-1);
    const double seconds = Seconds(Clock::now() - start);
    if (process.exitCode() != 0 || server.requestCount() != blog.count + 1)
        Fail("curl failed");
    server.clearRequests();
    return seconds;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        Fail("cannot write a temporary file");
    return file.fileName();
}

QByteArray CurlConfig(const TestBlog& blog)
{
    QByteArray lines = "url = \"" + blog.TopUrl().toUtf8() + "\"\noutput = \"/dev/null\"\n";
    for (int k = blog.count; k >= 1; --k)
        lines += "url = \"" + blog.EntryUrl(k).toUtf8() + "\"\noutput = \"/dev/null\"\n";
    return lines;
}

// Milliseconds per entry page of each step on its own, the pages fetched in the run's order.
struct Steps
{
    double fetch = 0;
    double decode = 0;
    double script = 0;
    double database = 0;
};

Steps MeasureSteps(testsupport::HttpTestServer& server, const TestBlog& blog)
{
    Steps steps;
    const auto time = [](double& total, const std::function<void()>& step) {
        const auto start = Clock::now();
        step();
        total += Seconds(Clock::now() - start);
    };
    TEntryParser parser;
    parser.SetScript(u"JScript"_s, QString::fromUtf8(testsupport::readFile(TestBlog::BlogType().GetScriptPath())));
    testsupport::ProjectDb project;
    HttpClient client;
    for (int k = blog.count; k >= 1; --k) {
        QByteArray body;
        QString page;
        TParsedEntry parsed;
        time(steps.fetch, [&] { body = client.Get(blog.EntryUrl(k)); });
        time(steps.decode, [&] { page = TStringUtility::DecodeAs(body, 20932); });
        time(steps.script, [&] { parsed = parser.Parse(page); });
        time(steps.database, [&] {
            if (!TEntry::Exists(project.db(), blog.EntryUrl(k)))
                TEntry::Insert(project.db(), blog.EntryUrl(k), parsed.Title, 0.0, false);
        });
        if (parsed.Title != TestBlog::Title(k))
            Fail("the script did not find the title");
    }
    server.clearRequests();
    for (double* total : {&steps.fetch, &steps.decode, &steps.script, &steps.database})
        *total *= 1000.0 / blog.count;
    return steps;
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    QCoreApplication app(argc, argv);

    testsupport::HttpTestServer server;
    server.setKeepAlive(true);
    TestBlog blog(server);
    blog.count = kPages;

    QTemporaryDir dir;
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    const QString script = WriteFile(dir, u"walk.py"_s, kPythonPeer);
    const QString curlConfig = WriteFile(dir, u"urls.txt"_s, CurlConfig(blog));
    if (python.isEmpty())
        std::printf("python3 not found: no Python figures\n");
    if (curl.isEmpty())
        std::printf("curl not found: no curl figures\n");

    std::printf("full entry download of %d pages at pause 0, medians of %d runs taking turns; ms per page\n", kPages,
                kRounds);
    std::printf("  page     kestrix   python  ratio (goal <= 1.0 at 100 KiB)   curl  ratio\n");
    for (const qsizetype pageSize : kPageSizes) {
        blog.padding = Padding(pageSize - kPageFrame);
        std::vector<double> ours, pythons, curls, pythonRatios, curlRatios;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(KestrixWalk(server, blog));
            if (!python.isEmpty()) {
                pythons.push_back(PythonWalk(server, blog, python, script));
                pythonRatios.push_back(ours.back() / pythons.back());
            }
            if (!curl.isEmpty()) {
                curls.push_back(CurlWalk(server, blog, curl, curlConfig));
                curlRatios.push_back(ours.back() / curls.back());
            }
        }
        const auto perPage
            = [](const std::vector<double>& runs) { return runs.empty() ? 0 : Median(runs) * 1000 / kPages; };
        std::printf("  %3lld KiB  %7.3f  %7.3f  %5.2f                         %7.3f  %5.2f\n",
                    static_cast<long long>(pageSize / 1024), perPage(ours), perPage(pythons),
                    pythonRatios.empty() ? 0 : Median(pythonRatios), perPage(curls),
                    curlRatios.empty() ? 0 : Median(curlRatios));
    }

    std::printf("one entry page's steps on their own, ms per page\n");
    std::printf("  page     fetch   decode   script (GetDate, GetTitle, GetNextUrl)   database (Exists, Insert)\n");
    for (const qsizetype pageSize : kPageSizes) {
        blog.padding = Padding(pageSize - kPageFrame);
        const Steps steps = MeasureSteps(server, blog);
        std::printf("  %3lld KiB  %6.3f  %6.3f   %6.3f                                   %6.3f\n",
                    static_cast<long long>(pageSize / 1024), steps.fetch, steps.decode, steps.script, steps.database);
    }

    // Peak memory: the high-water mark is reset, so only this run counts.
    blog.padding = Padding(100 * 1024 - kPageFrame);
    blog.count = kMemoryPages;
    {
        testsupport::ProjectDb project;
        QFile clear(u"/proc/self/clear_refs"_s);
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const long before = StatusKb("VmRSS:");
        const auto start = Clock::now();
        if (FullRun(server, blog, project.db()) != TDownloadRun::Outcome::Finished)
            Fail("the memory run did not finish");
        const double elapsed = Seconds(Clock::now() - start);
        const long peak = StatusKb("VmHWM:");
        const long after = StatusKb("VmRSS:");
        std::printf("full entry download, %d pages of 100 KiB: %.1f s; RSS before %.1f MB, peak %.1f MB%s, after "
                    "%.1f MB\n",
                    kMemoryPages, elapsed, before / 1024.0, peak / 1024.0, reset ? "" : " (peak not reset)",
                    after / 1024.0);
        std::printf("  peak growth %.1f MB per %d entries (goal < 50 MB)\n", (peak - before) / 1024.0, kMemoryPages);
    }
    return 0;
}
