// Detection plus decoding of 1 MiB Japanese pages, against ICU converting the same bytes with a known converter;
// then our converter copying runs of bytes below 0x80 against it handing everything to ICU, on those pages,
// the saved blog pages and the test blog's 100 KiB entry page.
#include "engine/Tstringutility.h"
#include "platform/charset/IcuConverter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// kPageSize caps each encoded page at 1 << 20 = 1048576 bytes; kRounds is odd, so Median takes the
// 21st of 41 sorted samples.
constexpr qsizetype kPageSize = 1 << 20;
constexpr int kRounds = 41;

// A blog page: markup, links and paragraphs of Japanese prose with some Latin, digits and full-width marks.
QString MakePage(qsizetype approximateUnits)
{
    // Words are drawn at random from this list, so the page mixes multi-byte characters with ASCII
    // runs from the markup.
    const QStringList words = {
        u"今日"_s,     u"は"_s,         u"ブログ"_s,   u"の"_s,         u"記事"_s,       u"を"_s,   u"書き"_s,
        u"ました"_s,   u"。"_s,         u"、"_s,       u"東京"_s,       u"大阪"_s,       u"天気"_s, u"が"_s,
        u"良かった"_s, u"ので"_s,       u"散歩"_s,     u"に"_s,         u"出かけ"_s,     u"写真"_s, u"カメラ"_s,
        u"コーヒー"_s, u"美味しい"_s,   u"です"_s,     u"ね"_s,         u"「"_s,         u"」"_s,   u"日本語"_s,
        u"目次"_s,     u"カテゴリー"_s, u"コメント"_s, u"ありがとう"_s, u"ございます"_s, u"①"_s,    u"～"_s,
        u"ﾃｽﾄ"_s,      u"２０２４年"_s, u"Qt"_s,       u"ICU"_s,        u"123"_s,        u"高橋"_s, u"渡邊"_s,
    };
    // The fixed seed makes the page the same on every run, so figures compare across runs.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    QString page
        = u"<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"x\"><title>ブログ</title></head><body>\n"_s;
    int entry = 0;
    // The loop stops once the page has at least approximateUnits UTF-16 units, overshooting by at
    // most one entry; the encoded bytes are then usually over 1 MiB and Encode cuts them to
    // kPageSize.
    while (page.size() < approximateUnits) {
        ++entry;
        page += u"<div class=\"entry\"><h2><a href=\"https://blog.example.jp/entry/"_s + QString::number(entry)
            + u".html\">"_s;
        for (int i = 0; i < 4; ++i)
            page += words[pick(random)];
        page += u"</a></h2>\n<p class=\"date\">2024/06/"_s + QString::number(entry % 28 + 1) + u" 12:00</p>\n<p>"_s;
        for (int i = 0; i < 120; ++i)
            page += words[pick(random)];
        page += u"</p></div>\n"_s;
    }
    return page + u"</body></html>\n"_s;
}

QByteArray Encode(const QString& text, const char* converter)
{
    QByteArray bytes = TIcuConverter(QByteArray(converter)).FromUnicode(text);
    // The cut may split a multi-byte character at the end; every side is timed on the same bytes.
    bytes.truncate(kPageSize);
    return bytes;
}

// The baseline: one ICU converter opened by name, with no detection. On failure the text is cut to
// empty, which Milliseconds reports as an empty result.
QString IcuDirect(const QByteArray& bytes, const char* name)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &error);
    QString text(bytes.size() + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                         bytes.constData(), int32_t(bytes.size()), &error);
    ucnv_close(converter);
    text.truncate(U_SUCCESS(error) ? length : 0);
    return text;
}

double Milliseconds(const std::function<QString()>& work)
{
    QElapsedTimer timer;
    timer.start();
    // text is destroyed only after elapsed is taken, so freeing the result is not timed.
    const QString text = work();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (text.isEmpty())
        std::printf("empty result\n");
    return elapsed;
}

// Takes a copy to sort; for an even count it takes the upper middle, e.g. index 2 of 4. Callers
// pass kRounds values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two sides take turns in every round, so that a busy machine weighs on both alike.
void Compare(const char* label, const QByteArray& bytes, const char* icuName, quint16 expectedCodePage)
{
    // Detection is checked once, outside the timing; a mismatch is printed and the timing goes on.
    if (TStringUtility::DetectCodePage(bytes) != expectedCodePage)
        std::printf("%s: detected %u, expected %u\n", label, TStringUtility::DetectCodePage(bytes), expectedCodePage);
    std::vector<double> ours;
    std::vector<double> direct;
    std::vector<double> detection;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(Milliseconds([&] { return TStringUtility::DecodeAuto(bytes); }));
        direct.push_back(Milliseconds([&] { return IcuDirect(bytes, icuName); }));
        // Detection is also timed on its own; its number is turned into a string only so that
        // Milliseconds gets a non-empty result.
        detection.push_back(Milliseconds([&] { return QString::number(TStringUtility::DetectEncoding(bytes)); }));
        // The ratio is taken per round and its median printed, which can differ from the ratio of
        // the two medians.
        ratios.push_back(ours.back() / direct.back());
    }
    std::printf("%-10s %8lld bytes  DecodeAuto %7.3f ms (detection %6.3f ms)  ICU %s %7.3f ms  ratio %.2f\n", label,
                static_cast<long long>(bytes.size()), Median(ours), Median(detection), icuName, Median(direct),
                Median(ratios));
}

// Each side converts the bytes enough times for a millisecond or more per round.
void CompareRoutes(const QString& label, const QByteArray& bytes, const char* name)
{
    // The default converter takes the copied-runs route; the second is forced through ICU. Their
    // outputs are compared once before any timing.
    TIcuConverter copied {QByteArray(name)};
    TIcuConverter throughIcu(QByteArray(name), TIcuConverter::AsciiRuns::ThroughIcu);
    if (copied.ToUnicode(bytes) != throughIcu.ToUnicode(bytes))
        std::printf("%s: the two routes differ\n", qPrintable(label));
    // repeats = 1 MiB / size, at least 1: a 100 KiB page gives 1048576 / 102400 = 10 repeats, a 1
    // MiB page 1; the inner max keeps an empty input from dividing by zero.
    const int repeats = int(std::max<qsizetype>(1, (1 << 20) / std::max<qsizetype>(bytes.size(), 1)));
    const auto time = [&](TIcuConverter& converter) {
        return Milliseconds([&] {
                   QString text;
                   for (int k = 0; k < repeats; ++k)
                       text = converter.ToUnicode(bytes);
                   return text;
               })
            / repeats;
    };
    std::vector<double> ours;
    std::vector<double> icu;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(time(copied));
        icu.push_back(time(throughIcu));
        ratios.push_back(ours.back() / icu.back());
    }
    std::printf("%-32s %-11s %8lld bytes  copied runs %7.3f ms  through ICU %7.3f ms  ratio %.2f\n", qPrintable(label),
                name, static_cast<long long>(bytes.size()), Median(ours), Median(icu), Median(ratios));
}

// The test blog's entry page around its ASCII padding, as the download benchmark serves it.
QByteArray TestBlogPage(qsizetype size)
{
    // Head and tail are EUC-JP bytes; the ASCII padding fills the space between, so the page comes
    // to exactly size bytes.
    const QByteArray head = TIcuConverter("euc-jp"_ba)
                                .FromUnicode(u"<html><head><title>テストブログ</title></head><body>\n<div "
                                             u"class=\"date\">2010/05/29 10:00:00</div>\n"
                                             u"<h2 class=\"title\">記事 1 のタイトル</h2>\n<div class=\"body\">"_s);
    const QByteArray tail
        = TIcuConverter("euc-jp"_ba)
              .FromUnicode(
                  u"</div>\n<a class=\"next\" href=\"http://127.0.0.1/entry/0\">前の記事</a>\n</body></html>\n"_s);
    QByteArray padding;
    while (padding.size() < size - head.size() - tail.size())
        padding += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    padding.truncate(size - head.size() - tail.size());
    return head + padding + tail;
}

} // namespace

int main()
{
    const QString page = MakePage(kPageSize);
    const QByteArray shiftJis = Encode(page, "windows-932");
    const QByteArray eucJp = Encode(page, "euc-jp");
    // Each sample pairs its ICU converter name with the code page detection is expected to return.
    Compare("Shift_JIS", shiftJis, "windows-932", 932);
    Compare("EUC-JP", eucJp, "euc-jp", 20932);

    std::printf("runs of bytes below 0x80 copied, against the whole input through ICU (median ms per conversion)\n");
    CompareRoutes(u"Japanese prose, 1 MiB"_s, shiftJis, "windows-932");
    CompareRoutes(u"Japanese prose, 1 MiB"_s, eucJp, "euc-jp");
    // The same page as UTF-8, so the copied-runs route is measured on a third encoding.
    CompareRoutes(u"Japanese prose, 1 MiB"_s, Encode(page, "UTF-8"), "UTF-8");
    CompareRoutes(u"test blog entry page, 100 KiB"_s, TestBlogPage(100 * 1024), "euc-jp");
    // The saved pages are optional: with no fixture directory, the benchmark ends after the
    // synthetic figures and still exits 0.
    const QString saved = testsupport::fixturePath(u"pages"_s);
    if (saved.isEmpty()) {
        std::printf("the saved blog pages (../shared/fixtures/pages) are not there: no figures for them\n");
        return 0;
    }
    // Every .html file in that folder, sorted by name, converted as EUC-JP.
    for (const QString& name : QDir(saved + u"/hatena-diary"_s).entryList({u"*.html"_s}, QDir::Files, QDir::Name))
        CompareRoutes(u"hatena-diary/"_s + name, testsupport::readFile(saved + u"/hatena-diary/"_s + name), "euc-jp");
    CompareRoutes(u"blogger/top.html"_s, testsupport::readFile(saved + u"/blogger/top.html"_s), "UTF-8");
    return 0;
}
