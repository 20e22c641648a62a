// Detection plus decoding of 1 MiB Japanese pages, against ICU converting the same bytes with a known converter.
#include "engine/Tstringutility.h"
#include "platform/charset/IcuConverter.h"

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

constexpr qsizetype kPageSize = 1 << 20;
constexpr int kRounds = 41;

// A blog page: markup, links and paragraphs of Japanese prose with some Latin, digits and full-width marks.
QString MakePage(qsizetype approximateUnits)
{
    const QStringList words = {
        u"今日"_s,     u"は"_s,         u"ブログ"_s,   u"の"_s,         u"記事"_s,       u"を"_s,   u"書き"_s,
        u"ました"_s,   u"。"_s,         u"、"_s,       u"東京"_s,       u"大阪"_s,       u"天気"_s, u"が"_s,
        u"良かった"_s, u"ので"_s,       u"散歩"_s,     u"に"_s,         u"出かけ"_s,     u"写真"_s, u"カメラ"_s,
        u"コーヒー"_s, u"美味しい"_s,   u"です"_s,     u"ね"_s,         u"「"_s,         u"」"_s,   u"日本語"_s,
        u"目次"_s,     u"カテゴリー"_s, u"コメント"_s, u"ありがとう"_s, u"ございます"_s, u"①"_s,    u"～"_s,
        u"ﾃｽﾄ"_s,      u"２０２４年"_s, u"Qt"_s,       u"ICU"_s,        u"123"_s,        u"高橋"_s, u"渡邊"_s,
    };
    std::mt19937 random(20240601);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    QString page
        = u"<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"x\"><title>ブログ</title></head><body>\n"_s;
    int entry = 0;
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
    bytes.truncate(kPageSize);
    return bytes;
}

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
    const QString text = work();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (text.isEmpty())
        std::printf("empty result\n");
    return elapsed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two sides take turns in every round, so that a busy machine weighs on both alike.
void Compare(const char* label, const QByteArray& bytes, const char* icuName, quint16 expectedCodePage)
{
    if (TStringUtility::DetectCodePage(bytes) != expectedCodePage)
        std::printf("%s: detected %u, expected %u\n", label, TStringUtility::DetectCodePage(bytes), expectedCodePage);
    std::vector<double> ours;
    std::vector<double> direct;
    std::vector<double> detection;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(Milliseconds([&] { return TStringUtility::DecodeAuto(bytes); }));
        direct.push_back(Milliseconds([&] { return IcuDirect(bytes, icuName); }));
        detection.push_back(Milliseconds([&] { return QString::number(TStringUtility::DetectEncoding(bytes)); }));
        ratios.push_back(ours.back() / direct.back());
    }
    std::printf("%-10s %8lld bytes  DecodeAuto %7.3f ms (detection %6.3f ms)  ICU %s %7.3f ms  ratio %.2f\n", label,
                static_cast<long long>(bytes.size()), Median(ours), Median(detection), icuName, Median(direct),
                Median(ratios));
}

} // namespace

int main()
{
    const QString page = MakePage(kPageSize);
    Compare("Shift_JIS", Encode(page, "windows-932"), "windows-932", 932);
    Compare("EUC-JP", Encode(page, "euc-jp"), "euc-jp", 20932);
    return 0;
}
