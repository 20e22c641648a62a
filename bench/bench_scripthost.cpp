// The script host's child process: one GetTitle call on a 100 KiB page against a 1 KiB page, an entry
// page's three calls in one request, and a call's fixed cost against the same call inside this process.
#include "engine/TEntryParser.h"
#include "engine/Tscriptcontroller.h"
#include "platform/HelperChild.h"
#include "platform/script/ScriptControl.h"
#include "platform/script/ScriptEngine.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using namespace std::chrono_literals;

// Builds a page of exactly `characters` UTF-16 units whenever the head and tail fit: the head, as
// many whole paragraphs as fit before the tail, spaces to fill the gap, then the tail.
QString Page(int characters)
{
    const QString head
        = QStringLiteral("<html>\r\n<head>\r\n<title> ベンチマーク用の記事 - よしだメモ</title>\r\n</head>\r\n"
                         "<body>\r\n<h3><a href=\"/memo/20111003/p1\" name=\"p1\">"
                         "<span class=\"sanchor\">■</span></a>見出し</h3>\r\n");
    const QString paragraph
        = QStringLiteral("<p>今日は<a class=\"keyword\" href=\"http://d.example.test/keyword/ruby\">ruby"
                         "</a>の勉強会に参加しました。発表資料は後で公開します。<br>\r\n</p>\n");
    const QString tail = QStringLiteral("</body>\r\n</html>\r\n");
    QString page = head;
    // A paragraph is added only while the tail still fits after it, so the page never grows past
    // `characters` and the gap left for spaces is shorter than one paragraph.
    while (page.size() + paragraph.size() + tail.size() <= characters)
        page += paragraph;
    // The space padding makes the three pages differ in length alone, so their timings compare
    // size and nothing else.
    page += QString(characters - page.size() - tail.size(), u' ');
    return page + tail;
}

// Microseconds per call, the best of several rounds so that another program's burst counts less.
double Measure(const std::function<void()>& call, int calls)
{
    // One untimed call first, so that costs paid only by a first call do not land in the first
    // round.
    call();
    // Starts above any real figure, so the first round's per-call time always replaces it.
    double best = 1e300;
    // Each of the 15 rounds times `calls` calls, and only the lowest per-call average is kept.
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            call();
        // The steady_clock difference converts to fractional microseconds; for example, 400 calls
        // in 20,000 us give 50 us per call.
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / calls);
    }
    return best;
}

// Reads one field of the Linux /proc/<pid>/status file and returns the text after the key with its
// whitespace simplified, e.g. "VmRSS:   12345 kB" gives "12345 kB"; "?" when the file cannot be
// opened or the key is absent.
QByteArray StatusLine(pid_t pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).simplified();
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    QCoreApplication app(argc, argv);
    // The script comes from the source tree through the KESTRIX_SOURCE_DIR macro and is decoded as
    // UTF-8.
    const QString script
        = QString::fromUtf8(testsupport::readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/data/blog/hatena-diary.js")));
    const QString small = Page(1024);
    const QString large = Page(100 * 1024);
    const QString huge = Page(1024 * 1024);
    // Prints the sizes Page actually produced; qsizetype is cast so that it matches %lld.
    std::printf("pages: %lld, %lld and %lld characters (1 Ki, 100 Ki and 1 Mi)\n", static_cast<long long>(small.size()),
                static_cast<long long>(large.size()), static_cast<long long>(huge.size()));

    {
        // Times the construction of the control together with SetLanguage and AddCode; the block's
        // end destroys the control before any call is measured.
        const auto start = std::chrono::steady_clock::now();
        ScriptControl control;
        control.SetLanguage(QStringLiteral("JScript"));
        control.AddCode(script);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        // Both figures are read while the control is still alive, from the process that ProcessId
        // names.
        std::printf("child start with the script loaded: %.1f ms; the child's data %s, resident %s\n", spent.count(),
                    StatusLine(control.ProcessId(), "VmData:").constData(),
                    StatusLine(control.ProcessId(), "VmRSS:").constData());
    }

    TEntryParser parser;
    parser.SetScript(QStringLiteral("JScript"), script);
    // Larger pages get fewer calls (400, 100, 20), which keeps each of the 15 rounds short.
    const double childSmall = Measure([&] { parser.GetTitle(small); }, 400);
    const double childLarge = Measure([&] { parser.GetTitle(large); }, 100);
    const double childHuge = Measure([&] { parser.GetTitle(huge); }, 20);
    // Parse does its work in one request; the next measurement makes the three calls one by one on
    // the same page, for comparison.
    const double parseLarge = Measure([&] { parser.Parse(large); }, 100);
    const double threeCallsLarge = Measure(
        [&] {
            parser.GetDate(large);
            parser.GetTitle(large);
            parser.GetNextUrl(large);
        },
        100);

    // The same script in an engine inside this process gives the baseline without the child.
    ScriptEngine inProcess(30s);
    inProcess.AddCode(script);
    const QString getTitle = QStringLiteral("GetTitle");
    const double localSmall = Measure([&] { inProcess.Call(getTitle, small); }, 400);
    const double localLarge = Measure([&] { inProcess.Call(getTitle, large); }, 100);

    TScriptController literal;
    literal.SetScript(QStringLiteral("JScript"), script);
    // QuoteString runs inside the lambda, so the cost of quoting the page is timed as part of each
    // call.
    const double literalLarge
        = Measure([&] { literal.CallFunction(getTitle, TScriptController::QuoteString(large)); }, 100);
    const double literalHuge
        = Measure([&] { literal.CallFunction(getTitle, TScriptController::QuoteString(huge)); }, 20);

    std::printf("GetTitle in the child, page as a value:  1 KiB %8.1f us  100 KiB %8.1f us  1 MiB %8.1f us\n",
                childSmall, childLarge, childHuge);
    // For example, 30 us for 1 KiB and 45 us for 100 KiB print 1.50x.
    std::printf("  100 KiB against 1 KiB: %.2fx (goal: at most 2x)\n", childLarge / childSmall);
    std::printf("an entry page of 100 KiB: Parse in one request %8.1f us, the three calls one by one %8.1f us\n",
                parseLarge, threeCallsLarge);
    std::printf("GetTitle in this process, as a value:    1 KiB %8.1f us  100 KiB %8.1f us\n", localSmall, localLarge);
    // The fixed cost is taken as the 1 KiB difference between the child and this process, e.g. 120
    // us - 20 us = 100 us.
    std::printf("  fixed cost of a call in the child: %.1f us (%.1f us against %.1f us in this process)\n",
                childSmall - localSmall, childSmall, localSmall);
    std::printf("GetTitle in the child, page as a literal: 100 KiB %8.1f us  1 MiB %8.1f us\n", literalLarge,
                literalHuge);
    return 0;
}
