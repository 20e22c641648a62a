/*
 * Tests TStringUtility: decoding bytes to QString by a given code page (DecodeAs) or by detection
 * (DetectCodePage, DecodeAuto), conversion between code pages, and the byte-order-mark checks.
 * Cases hold space-separated hex bytes read by fromHex. Results are compared through Hex, which
 * lists UTF-16 units, so a failure shows exactly which unit differs, including U+FFFD. The last
 * test computes the EUC-JP, ISO-2022-JP and Shift_JIS bytes of every JIS X 0208 row and cell and
 * requires all three to decode alike.
 */
#include "engine/Tcodepage.h"
#include "engine/Tstringutility.h"
#include "platform/Exception.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::fromHex;

namespace {

struct DecodeCase
{
    // Space-separated hex byte pairs as fromHex reads them; an empty string stands for no bytes.
    const char* hex;
    quint16 codePage;
    const char16_t* expected;
};

QString Text(const char16_t* text)
{
    // Not fromUtf16: it takes a leading U+FFFE for a swapped mark.
    return QStringView(text).toString();
}

std::string Hex(const QString& text)
{
    QByteArray out;
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0') + ' ';
    return out.toStdString();
}

void ExpectDecodeAs(const DecodeCase* begin, const DecodeCase* end)
{
    for (const DecodeCase* c = begin; c != end; ++c) {
        const QString text = TStringUtility::DecodeAs(fromHex(c->hex), c->codePage);
        EXPECT_EQ(Hex(text), Hex(Text(c->expected))) << c->hex << " as " << c->codePage;
    }
}

} // namespace

TEST(TStringUtility, ShiftJisDecodesAsCodePage932)
{
    const DecodeCase cases[] = {
        {"82 A0 93 FA 96 7B", 932, u"\u3042\u65E5\u672C"}, // あ日本
        {"87 40 87 54", 932, u"\u2460\u2160"}, // ① Ⅰ (NEC row 13)
        {"81 60 81 7C", 932, u"\uFF5E\uFF0D"}, // ～ －
        {"ED 40 FA 40", 932, u"\u7E8A\u2170"}, // 纊 ⅰ (IBM extensions)
        {"B1 DF", 932, u"\uFF71\uFF9F"}, // ｱ ﾟ
        {"5C 7E", 932, u"\\~"},
        // ICU's table swaps these three controls; code page 932 does not.
        {"1A 1C 7F", 932, u"\u001A\u001C\u007F"},
        // The mark is not dropped for 932: EF BB is an empty position, BF is ｿ.
        {"EF BB BF 41", 932, u"\uFFFD\uFF7FA"},
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
}

TEST(TStringUtility, EucJpDecodesAsCodePage932WouldAndKeepsJisX0212)
{
    // 20932 and 51932 decode alike; 8E introduces one half-width katakana byte and 8F a three-byte
    // JIS X 0212 character.
    const DecodeCase cases[] = {
        {"A4 A2 C6 FC CB DC", 20932, u"\u3042\u65E5\u672C"},
        {"A4 A2 C6 FC CB DC", 51932, u"\u3042\u65E5\u672C"},
        {"A1 C1 A1 DD", 20932, u"\uFF5E\uFF0D"}, // as 81 60, 81 7C in code page 932
        {"AD A1", 20932, u"\u2460"},
        {"8E B1 8E DF", 20932, u"\uFF71\uFF9F"},
        {"8F B0 A1 8F B0 A2 41", 20932, u"\u4E02\u4E04A"}, // 丂 丄 (JIS X 0212 30 21, 30 22)
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
}

TEST(TStringUtility, Iso2022JpDecodesEverySetItSwitchesTo)
{
    const DecodeCase cases[] = {
        {"1B 24 42 24 22 46 7C 4B 5C 1B 28 42 41", 50220, u"\u3042\u65E5\u672CA"},
        {"1B 24 40 24 22 1B 28 42", 50220, u"\u3042"},
        {"1B 26 40 1B 24 42 24 22 1B 28 42", 50220, u"\u3042"},
        {"1B 24 42 2D 21 21 41 1B 28 42", 50220, u"\u2460\uFF5E"},
        {"1B 28 49 31 5F 1B 28 42 41", 50220, u"\uFF71\uFF9FA"}, // half-width katakana
        {"1B 28 4A 5C 7E 1B 28 42", 50220, u"\\~"}, // JIS X 0201 Roman read as 932 reads it
        {"1B 24 28 44 30 21 1B 28 42", 50220, u"\u4E02"}, // JIS X 0212
        {"1B 24 42 24 22 0D 0A 24 24 1B 28 42", 50220, u"\u3042\r\n\u3044"},
        // 50221 goes straight to ICU's ISO-2022-JP.
        {"1B 24 42 24 22 1B 28 49 31 1B 28 42", 50221, u"\u3042\uFF71"},
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
}

TEST(TStringUtility, UnicodePagesLoseOnlyTheirOwnMark)
{
    // 12000 and 12001 drop the four-byte UTF-32 mark of their own byte order, and 65000 reads
    // UTF-7 without any mark.
    const DecodeCase cases[] = {
        {"EF BB BF E3 81 82", 65001, u"\u3042"},
        {"E3 81 82 E3 81 84", 65001, u"\u3042\u3044"},
        {"FF FE 42 30 44 30", 1200, u"\u3042\u3044"},
        {"42 30", 1200, u"\u3042"},
        {"FE FF 30 42 30 44", 1201, u"\u3042\u3044"},
        // A mark of the other byte order stays in the bytes.
        {"FE FF 41 00", 1200, u"\uFFFEA"},
        {"FF FE 00 00 42 30 00 00", 12000, u"\u3042"},
        {"00 00 FE FF 00 02 00 0B", 12001, u"\U0002000B"},
        {"2B 4D 45 49 2D", 65000, u"\u3042"}, // +MEI- in UTF-7
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
}

TEST(TStringUtility, ZeroBytesNeitherCutTheTextNorReachIt)
{
    // NUL characters are dropped from the result in every mode, including UTF-16, where 41 00 00
    // 00 42 00 holds A, NUL, B and gives AB.
    const DecodeCase cases[] = {
        {"FF FE 41 00 00 00 42 00", 1200, u"AB"},
        {"41 00 42", 932, u"AB"},
        {"41 00 42", 65001, u"AB"},
        {"41 00 42", TCodePage::AutoDetect, u"AB"},
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
    EXPECT_EQ(TStringUtility::DecodeAuto(fromHex("FF FE 41 00 00 00 42 00")), u"AB"_s);
}

TEST(TStringUtility, InvalidBytesBecomeReplacementCharacters)
{
    // Each invalid byte or unfinished sequence yields U+FFFD. In 82 20 80 A0 FD, the lead 82 with
    // trail 20 gives one U+FFFD and keeps 20 as a space, then 80, A0 and FD give one each. An
    // unknown escape gives U+FFFD for ESC and keeps the bytes after it as text.
    const DecodeCase cases[] = {
        {"41 FF 42", 65001, u"A\uFFFDB"},
        {"E3 81", 65001, u"\uFFFD"},
        {"82 20 80 A0 FD", 932, u"\uFFFD \uFFFD\uFFFD\uFFFD"},
        {"A4 41 FF", 20932, u"\uFFFDA\uFFFD"},
        {"8E 41", 20932, u"\uFFFDA"},
        // ICU's table has characters for these three invalid katakana pairs.
        {"41 8E E0 42", 20932, u"A\uFFFDB"},
        {"8E E1 8E E2", 51932, u"\uFFFD\uFFFD"},
        {"A4 A2 8E E2 8E B1", 20932, u"\u3042\uFFFD\uFF71"},
        {"1B 24 42 24", 50220, u"\uFFFD"}, // cut pair
        {"41 80 1B 28 5A", 50220, u"A\uFFFD\uFFFD(Z"}, // high byte, unknown escape
        {"1B 28 49 60", 50220, u"\uFFFD"}, // beyond the katakana
        {"00 D8 41 00", 1200, u"\uFFFDA"}, // lone surrogate
        {"41 00 42", 1200, u"A\uFFFD"}, // odd byte at the end
    };
    ExpectDecodeAs(std::begin(cases), std::end(cases));
}

TEST(TStringUtility, CodePagesWithoutAConverterGiveEmptyText)
{
    // Code pages 1 and 28591 have no converter and give empty text rather than throwing.
    EXPECT_EQ(TStringUtility::DecodeAs("abc"_ba, 1), QString());
    EXPECT_EQ(TStringUtility::DecodeAs("abc"_ba, 28591), QString());
    // Other code pages go to ICU's windows-n.
    EXPECT_EQ(TStringUtility::DecodeAs(fromHex("E9 80"), 1252), u"\u00E9\u20AC"_s);
}

TEST(TStringUtility, DecodeAutoDetectsEveryEncoding)
{
    // The code page field is unused here; each case goes through DecodeAuto, and empty input gives
    // empty text.
    const DecodeCase cases[] = {
        {"3C 70 3E 93 FA 96 7B 87 40 81 60 3C 2F 70 3E", 0, u"<p>\u65E5\u672C\u2460\uFF5E</p>"},
        {"3C 70 3E C6 FC CB DC 8F B0 A1 8E B1 3C 2F 70 3E", 0, u"<p>\u65E5\u672C\u4E02\uFF71</p>"},
        {"41 1B 24 42 46 7C 1B 28 49 31 1B 28 42", 0, u"A\u65E5\uFF71"},
        {"E6 97 A5 E6 9C AC", 0, u"\u65E5\u672C"},
        {"EF BB BF 41", 0, u"A"},
        {"FF FE 42 30", 0, u"\u3042"},
        {"FE FF 30 42", 0, u"\u3042"},
        {"FF FE 00 00 42 30 00 00", 0, u"\u3042"},
        {"00 00 FE FF 00 00 30 42", 0, u"\u3042"},
        {"", 0, u""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(Hex(TStringUtility::DecodeAuto(fromHex(c.hex))), Hex(Text(c.expected))) << c.hex;
}

TEST(TStringUtility, UndecidedPageReadsAsUtf8OrElseCodePage932)
{
    // C3 A9 ties EUC-JP with UTF-8; valid UTF-8 wins.
    EXPECT_EQ(TStringUtility::DetectCodePage(fromHex("C3 A9")), TCodePage::AutoDetect);
    EXPECT_EQ(TStringUtility::DecodeAuto(fromHex("C3 A9")), u"\u00E9"_s);
    // Shift_JIS leads but fails at 80: undecided, not UTF-8.
    EXPECT_EQ(TStringUtility::DetectCodePage(fromHex("82 A0 80")), TCodePage::AutoDetect);
    EXPECT_EQ(Hex(TStringUtility::DecodeAuto(fromHex("82 A0 80"))), Hex(u"\u3042\uFFFD"_s));
    EXPECT_EQ(TStringUtility::DecodeAuto("plain <b>ascii</b>"_ba), u"plain <b>ascii</b>"_s);
}

TEST(TStringUtility, JisAutoDetectMeansDetection)
{
    // 50932 means detection, so both Shift_JIS and EUC-JP bytes decode.
    EXPECT_EQ(TStringUtility::DecodeAs(fromHex("82 A0"), 50932), u"\u3042"_s);
    EXPECT_EQ(TStringUtility::DecodeAs(fromHex("A4 A2"), 50932), u"\u3042"_s);
}

TEST(TStringUtility, DetectCodePageMapsEveryResult)
{
    const struct
    {
        const char* hex;
        quint16 codePage;
    } cases[] = {
        {"82 A0", 932},         {"A4 A2", 20932},    {"1B 24 42", 50220}, {"FF FE", 1200},
        {"FE FF", 1201},        {"E3 81 82", 65001}, {"EF BB BF", 65001}, {"FF FE 00 00", 12000},
        {"00 00 FE FF", 12001}, {"41", 0xFFFF},      {"", 0xFFFF},
    };
    // A mark alone decides: FF FE gives 1200, but FF FE 00 00 gives 12000, so the longer UTF-32
    // mark wins. Pure ASCII and empty input give 0xFFFF.
    for (const auto& c : cases)
        EXPECT_EQ(TStringUtility::DetectCodePage(fromHex(c.hex)), c.codePage) << c.hex;
}

TEST(TStringUtility, ConvertCodePageGoesByWayOfTheText)
{
    // Equal code pages return the bytes untouched, so even these invalid ones survive. Otherwise
    // the bytes are decoded to text and encoded again, which drops a UTF-8 mark.
    const QByteArray odd = fromHex("A4 00 FF");
    EXPECT_EQ(TStringUtility::ConvertCodePage(odd, 20932, 20932), odd);
    EXPECT_EQ(TStringUtility::ConvertCodePage(fromHex("A4 A2 A1 C1"), 20932, 932), fromHex("82 A0 81 60"));
    EXPECT_EQ(TStringUtility::ConvertCodePage(fromHex("1B 24 42 24 22 1B 28 42"), 50220, 932), fromHex("82 A0"));
    EXPECT_EQ(TStringUtility::ConvertCodePage(fromHex("FF FE 42 30"), 1200, 65001), fromHex("E3 81 82"));
    EXPECT_EQ(TStringUtility::ConvertCodePage(fromHex("EF BB BF 41"), 65001, 932), "A"_ba);
    try {
        TStringUtility::ConvertCodePage("A"_ba, 65001, 1);
        ADD_FAILURE() << "a target without a converter converted";
    } catch (const Exception& e) {
        // A target without a converter throws, with the code page number in parentheses in the
        // message.
        EXPECT_EQ(e.Message(), u"IEコンポーネントの初期化に失敗しました。(1)"_s);
    }
}

TEST(TStringUtility, MarkTestsNeedTheWholeMark)
{
    EXPECT_TRUE(TStringUtility::HasUtf8Bom(fromHex("EF BB BF")));
    EXPECT_FALSE(TStringUtility::HasUtf8Bom(fromHex("EF BB")));
    // FF FE 00 00 also passes the UTF-16LE check, since it starts with FF FE.
    EXPECT_TRUE(TStringUtility::HasUtf16LeBom(fromHex("FF FE 00 00")));
    EXPECT_FALSE(TStringUtility::HasUtf16LeBom(fromHex("FF")));
    EXPECT_TRUE(TStringUtility::HasUtf16BeBom(fromHex("FE FF")));
    EXPECT_FALSE(TStringUtility::HasUtf16BeBom(fromHex("FF FE")));
}

// Every JIS X 0208 position reads alike from EUC-JP, from ISO-2022-JP and from its Shift_JIS form in code page 932.
TEST(TStringUtility, JapaneseEncodingsAgreeOnEveryJisX0208Position)
{
    int assigned = 0;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const char euc[] = {char(row | 0x80), char(cell | 0x80)};
            const char jis[] = {'\x1B', '$', 'B', char(row), char(cell)};
            // Computes the Shift_JIS form: two JIS rows share a lead byte, rows up to 5E starting
            // at 81 and later rows at E0. Odd rows take trails 40–9E, skipping 7F, and even rows
            // take 9F–FC. For row 24, cell 22: the lead is (25 >> 1) + 70 = 82 and the trail is 22
            // + 7E = A0, giving 82 A0.
            const int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
            const int trail = (row & 1) ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E;
            const char sjis[] = {char(lead), char(trail)};
            const QString expected = TStringUtility::DecodeAs(QByteArray(sjis, 2), 932);
            ASSERT_EQ(TStringUtility::DecodeAs(QByteArray(euc, 2), 20932), expected) << row << " " << cell;
            ASSERT_EQ(TStringUtility::DecodeAs(QByteArray(jis, 5), 50220), expected) << row << " " << cell;
            // Unassigned positions must decode to U+FFFD in all three encodings alike; more than
            // 7000 of the 94 × 94 = 8836 positions must be characters.
            assigned += expected != u"\uFFFD"_s;
        }
    }
    EXPECT_GT(assigned, 7000);
}
