// Milliseconds per 100 KiB page for the entry parser's calls on a diary-type script.
#include "engine/TEntryParser.h"
#include "engine/Tcategoryparser.h"
#include "engine/Tscriptcontroller.h"
#include "platform/HelperChild.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Target size of the page in EUC-JP bytes, as counted by EucJpSize.
constexpr int kPageBytes = 100 * 1024;
// Timed calls per measurement; the mean is printed.
constexpr int kRounds = 40;

// Bytes as the page would have in EUC-JP: ASCII one, the rest two.
int EucJpSize(const QString& text)
{
    // Characters below 0x80 count as one byte and all others as two, so "ab日" gives 4.
    int size = 0;
    for (const QChar c : text)
        size += c.unicode() < 0x80 ? 1 : 2;
    return size;
}

QString Filler(int bytes)
{
    const QString paragraph = QStringLiteral(
        "<p>今日は<a class=\"keyword\" href=\"http://d.hatena.ne.jp/keyword/ruby\">ruby</a>の勉強会に参加しました。"
        "発表資料は後で公開します。<br>\r\n<code>def hello; puts \"hello\"; end</code>\r\n</p>\n");
    QString text;
    // Only whole paragraphs are added, so the text can exceed bytes by up to one paragraph.
    while (EucJpSize(text) < bytes)
        text += paragraph;
    return text;
}

QString Page()
{
    const QString head = QStringLiteral(
        "<html>\r\n<head>\r\n<title> ベンチマーク用の記事 - よしだメモ</title>\r\n"
        "<link rel=\"prev\" href=\"/rudeboyjet/20110903/p1\" title=\"前の記事\">\r\n"
        "<link rel=\"next\" href=\"/rudeboyjet/20111014/p1\" title=\"次の記事\">\r\n</head>\r\n<body>\r\n");
    const QString entry = QStringLiteral(
        "<h2><a href=\"http://d.hatena.ne.jp/rudeboyjet/20111003\"><span class=\"date\">2011-10-03</span></a></h2>\r\n"
        "<h3><a href=\"/rudeboyjet/20111003/p1\" name=\"p1\"><span class=\"sanchor\">■</span></a>見出し</h3>\r\n");
    const QString tail = QStringLiteral("</body>\r\n</html>\r\n");
    // The fill is split around the entry headings so that they sit in the middle of the page;
    // because Filler rounds up, the page ends slightly over 100 KiB, and main prints its real
    // size.
    const int fill = kPageBytes - EucJpSize(head) - EucJpSize(entry) - EucJpSize(tail);
    return head + Filler(fill / 2) + entry + Filler(fill - fill / 2) + tail;
}

void Measure(const char* name, const std::function<void()>& call)
{
    // One untimed call comes first, so the timed rounds leave out any first-call cost.
    call();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        call();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // Total milliseconds divided by kRounds gives the mean cost per call.
    std::printf("%-28s %8.3f ms/page\n", name, spent.count() / kRounds);
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    QCoreApplication app(argc, argv);
    const QString script
        = QString::fromUtf8(testsupport::readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/data/blog/hatena-diary.js")));
    const QString page = Page();
    std::printf("page: %d bytes as EUC-JP, %lld characters\n", EucJpSize(page), static_cast<long long>(page.size()));

    TEntryParser parser;
    // Both parsers are given the same diary script.
    parser.SetScript(QStringLiteral("JScript"), script);
    TCategoryParser categories;
    categories.SetScript(QStringLiteral("JScript"), script);
    TScriptController host;
    // Nop ignores its argument, so calling it measures only the cost of the call and of passing
    // the quoted page.
    host.SetScript(QStringLiteral("JScript"), QStringLiteral("function Nop(p) { return ''; }"));

    Measure("QuoteString", [&] { TScriptController::QuoteString(page); });
    // The quoting happens inside the timed call, so this figure includes the cost measured on the
    // line before.
    Measure("call of an empty function",
            [&] { host.CallFunction(QStringLiteral("Nop"), TScriptController::QuoteString(page)); });
    Measure("GetRecentEntry", [&] { parser.GetRecentEntry(page); });
    Measure("GetDate", [&] { parser.GetDate(page); });
    Measure("GetTitle", [&] { parser.GetTitle(page); });
    Measure("GetNextUrl", [&] { parser.GetNextUrl(page); });
    Measure("Parse (three calls)", [&] { parser.Parse(page); });
    // GetRecentEntry plus the three calls that Parse makes.
    Measure("all four calls", [&] {
        parser.GetRecentEntry(page);
        parser.Parse(page);
    });
    Measure("GetEntryUrls", [&] { categories.GetEntryUrls(page); });
    return 0;
}
