/*
 * Tests the ICU-backed charset code. IcuConverterName maps Windows code pages to ICU converter
 * names, TIcuConverter decodes and encodes, IsValidUtf8 checks strict UTF-8, and
 * DecodeSystemCodePage tries UTF-8 before code page 932. A default TIcuConverter copies runs of
 * bytes below 0x80 without passing them to ICU. The later tests compare it with a converter built
 * with AsciiRuns::ThroughIcu, on chosen edge cases, random bytes and saved pages, and the two must
 * give the same text.
 */
#include "platform/Exception.h"
#include "platform/charset/IcuConverter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;
using testsupport::fromHex;

// 20932 and 51932 share one converter, as do 50220 and 50221. 28591, 50932 and 0xFFFF give an
// empty name, which the constructor refuses.
TEST(IcuConverter, CodePagesMapToIcuConverters)
{
    const struct
    {
        quint16 codePage;
        const char* name;
    } cases[] = {
        {932, "windows-932"},
        {20932, "euc-jp"},
        {51932, "euc-jp"},
        {50220, "ISO_2022,locale=ja,version=1"},
        {50221, "ISO_2022,locale=ja,version=1"},
        {65000, "UTF-7"},
        {65001, "UTF-8"},
        {1200, "UTF-16LE"},
        {1201, "UTF-16BE"},
        {12000, "UTF-32LE"},
        {12001, "UTF-32BE"},
        {1252, "windows-1252"},
        {936, "windows-936"},
        {28591, ""},
        {50932, ""},
        {0xFFFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IcuConverterName(c.codePage), QByteArray(c.name)) << c.codePage;
}

TEST(IcuConverter, UnknownOrEmptyNameRaises)
{
    EXPECT_THROW(TIcuConverter("no-such-charset"_ba), Exception);
    // ICU would open its default converter for "".
    EXPECT_THROW(TIcuConverter {QByteArray()}, Exception);
}

// Each invalid sequence becomes U+FFFD in place. In C0 AF each byte gets its own U+FFFD, since C0
// can start no valid UTF-8 sequence.
TEST(IcuConverter, InvalidBytesBecomeU_FFFD_NotIcusSubstitute)
{
    EXPECT_EQ(TIcuConverter("euc-jp"_ba).ToUnicode(fromHex("41 FF 42")), u"A\uFFFDB"_s);
    EXPECT_EQ(TIcuConverter("windows-932"_ba).ToUnicode(fromHex("80 41")), u"\uFFFDA"_s);
    EXPECT_EQ(TIcuConverter("UTF-8"_ba).ToUnicode(fromHex("C0 AF")), u"\uFFFD\uFFFD"_s);
}

// ICU permutes these three controls in this table; the converter must return them unchanged both
// ways while other characters still go through the table.
TEST(IcuConverter, ControlsMapToThemselvesBothWays)
{
    TIcuConverter converter("windows-932"_ba);
    const QString controls = u"\u001A\u001C\u007F"_s;
    EXPECT_EQ(converter.ToUnicode(fromHex("1A 1C 7F")), controls);
    EXPECT_EQ(converter.FromUnicode(controls), fromHex("1A 1C 7F"));
    EXPECT_EQ(converter.FromUnicode(u"\u3042"_s), fromHex("82 A0"));
}

// A sequence cut at the end of one call is not finished by the next call: E3 81 gives U+FFFD, and
// 82 alone gives another. After an ISO-2022 escape, the next call starts again in ASCII, so 24 22
// reads as two ASCII characters.
TEST(IcuConverter, ConverterStartsFreshOnEveryCall)
{
    TIcuConverter converter("UTF-8"_ba);
    EXPECT_EQ(converter.ToUnicode(fromHex("E3 81")), u"\uFFFD"_s);
    EXPECT_EQ(converter.ToUnicode(fromHex("82")), u"\uFFFD"_s);
    TIcuConverter jis("ISO_2022,locale=ja,version=1"_ba);
    EXPECT_EQ(jis.ToUnicode(fromHex("1B 24 42 24 22")), u"\u3042"_s);
    EXPECT_EQ(jis.ToUnicode(fromHex("24 22")), u"$\""_s);
}

// Overlong forms, encoded surrogates, values past U+10FFFF, lead bytes from F5, cut sequences,
// lone continuation bytes and a lead byte followed by ASCII all fail. An empty input and a byte
// order mark are valid.
TEST(IcuConverter, StrictUtf8RefusesWhatUnicodeForbids)
{
    const struct
    {
        const char* hex;
        bool valid;
    } cases[] = {
        {"", true},
        {"41 C3 A9 E3 81 82 F0 9F 98 80", true},
        {"EF BB BF", true},
        {"F4 8F BF BF", true},
        {"C0 AF", false}, // overlong
        {"C1 BF", false}, // overlong
        {"E0 80 AF", false}, // overlong
        {"F0 80 80 AF", false}, // overlong
        {"ED A0 80", false}, // surrogate
        {"F4 90 80 80", false}, // past U+10FFFF
        {"F5 80 80 80", false},
        {"E3 81", false}, // cut
        {"80", false},
        {"E3 41 82", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(fromHex(c.hex)), c.valid) << c.hex;
}

// E3 81 82 is valid UTF-8 and is read as UTF-8; 82 A0 is not valid UTF-8 and falls back to code
// page 932. Both give U+3042.
TEST(IcuConverter, SystemCodePageIsUtf8ElseCodePage932)
{
    EXPECT_EQ(DecodeSystemCodePage(fromHex("E3 81 82")), u"\u3042"_s);
    EXPECT_EQ(DecodeSystemCodePage(fromHex("82 A0")), u"\u3042"_s);
    EXPECT_EQ(DecodeSystemCodePage(QByteArray()), QString());
}

// The byte order mark is decoded as U+FEFF rather than dropped.
TEST(IcuConverter, SystemCodePageKeepsALeadingMark)
{
    EXPECT_EQ(DecodeSystemCodePage(fromHex("EF BB BF 41")), u"\uFEFFA"_s);
}

namespace {

// The tables whose runs of bytes below 0x80 skip ICU, and those that must not (UTF-7's "+", ISO-2022-JP's
// escapes and UTF-16's zero bytes give a byte below 0x80 another meaning).
constexpr const char* kCopyingTables[] = {"windows-932", "euc-jp", "UTF-8"};
constexpr const char* kStatefulTables[] = {"UTF-7", "ISO_2022,locale=ja,version=1", "UTF-16LE", "UTF-32BE"};

// Reference decoding with run copying turned off, so every byte goes through ICU.
QString throughIcu(const char* name, QByteArrayView bytes)
{
    return TIcuConverter(QByteArray(name), TIcuConverter::AsciiRuns::ThroughIcu).ToUnicode(bytes);
}

// Pieces that meet at every kind of boundary: runs of bytes below 0x80 on both sides of the length that
// skips ICU, lone lead and trail bytes, whole characters of the table, escapes and the controls ICU permutes.
QByteArray randomBytes(std::mt19937& random, const QByteArray& characters)
{
    // Six kinds: 0 is an ASCII run of up to 40 bytes, 1 is one to four high bytes, 2 is any byte
    // and 3 is a special byte. Kinds 4 and 5 both take a slice of encoded characters, so slices
    // come up twice as often as any other kind.
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    std::uniform_int_distribution<int> ascii(0, 0x7F);
    std::uniform_int_distribution<int> runLength(0, 40);
    // The last start index is size minus 4, so characters must hold at least four bytes, and a
    // slice of one to four bytes never runs past the end.
    std::uniform_int_distribution<qsizetype> character(0, characters.size() - 4);
    // The _ba literal keeps its embedded zero byte, so the zero can be drawn like any other
    // special byte.
    const QByteArray specials = "\x1A\x1C\x7F\x1B$B(B+-\x00"_ba;
    QByteArray bytes;
    for (int piece = std::uniform_int_distribution<int>(1, 24)(random); piece > 0; --piece) {
        switch (kind(random)) {
        case 0:
            for (int k = runLength(random); k > 0; --k)
                bytes += char(ascii(random) | 0x20);
            break;
        case 1:
            for (int k = std::uniform_int_distribution<int>(1, 4)(random); k > 0; --k)
                bytes += char(high(random));
            break;
        case 2:
            bytes += char(byte(random));
            break;
        case 3:
            bytes += specials[std::uniform_int_distribution<qsizetype>(0, specials.size() - 1)(random)];
            break;
        default:
            bytes += characters.mid(character(random), std::uniform_int_distribution<int>(1, 4)(random));
            break;
        }
    }
    return bytes;
}

} // namespace

// Each case sets a 20-byte ASCII run against a whole or partial multibyte sequence. In
// windows-932, 81 is a lead byte whose trail may be 'A', so the first 'A' becomes part of U+3001
// and only 19 follow. With 85 the pair becomes a single U+FFFD.
TEST(IcuConverter, CopiedAsciiRunsGiveIcusTextAtTheirEdges)
{
    const QString run = QString(20, u'A');
    const QByteArray bytes = QByteArray(20, 'A');
    const struct
    {
        const char* name;
        QByteArray input;
        QString text;
    } cases[] = {
        // A Shift_JIS trail byte may be below 0x80: the pair is read across the run's start.
        {"windows-932", fromHex("81") + bytes, u"\u3001"_s + run.sliced(1)},
        {"windows-932", fromHex("85") + bytes, u"\uFFFD"_s + run.sliced(1)},
        {"windows-932", bytes + fromHex("81"), run + u"\uFFFD"_s},
        {"windows-932", bytes + fromHex("1A 1C 7F") + bytes, run + u"\u001A\u001C\u007F"_s + run},
        {"euc-jp", fromHex("A4") + bytes + fromHex("A4 A2"), u"\uFFFD"_s + run + u"\u3042"_s},
        {"euc-jp", fromHex("8F B0") + bytes, u"\uFFFD\uFFFD"_s + run},
        {"euc-jp", bytes + fromHex("8F B0 A1") + bytes, run + u"\u4E02"_s + run},
        {"UTF-8", fromHex("E3 81") + bytes + fromHex("E3 81 82"), u"\uFFFD"_s + run + u"\u3042"_s},
        {"UTF-8", bytes + fromHex("F0 9F 98"), run + u"\uFFFD"_s},
        {"UTF-8", fromHex("EF BB BF") + bytes + fromHex("EF BB BF"), u"\uFEFF"_s + run + u"\uFEFF"_s},
    };
    for (const auto& c : cases) {
        // Both converters are checked against the fixed text, so a mistake shared by both still
        // fails.
        EXPECT_EQ(TIcuConverter(QByteArray(c.name)).ToUnicode(c.input), c.text)
            << c.name << " " << c.input.toHex(' ').constData();
        EXPECT_EQ(throughIcu(c.name, c.input), c.text) << c.name << " " << c.input.toHex(' ').constData();
    }
}

// Each table encodes the Japanese sample to supply whole characters, and the two converters are
// then compared on random bytes. The fixed seed draws the same samples on every run, and ASSERT
// stops at the first difference, printing that input.
TEST(IcuConverter, CopiedAsciiRunsGiveIcusTextOnRandomBytes)
{
    const QString japanese = u"日本語のブログ「目次」①～ｶﾀｶﾅ髙﨑、。ABC"_s;
    std::mt19937 random(20261216);
    const auto check = [&](const char* name, int samples) {
        TIcuConverter converter {QByteArray(name)};
        const QByteArray characters = converter.FromUnicode(japanese);
        for (int sample = 0; sample < samples; ++sample) {
            const QByteArray bytes = randomBytes(random, characters);
            ASSERT_EQ(converter.ToUnicode(bytes), throughIcu(name, bytes))
                << name << " " << bytes.toHex(' ').constData();
        }
    };
    for (const char* name : kCopyingTables)
        check(name, 4000);
    // Fewer samples for the stateful tables, where bytes below 0x80 must not be copied past ICU.
    for (const char* name : kStatefulTables)
        check(name, 1000);
}

TEST(IcuConverter, CopiedAsciiRunsGiveIcusTextOnSavedPages)
{
    // The test is skipped only when the fixtures directory is absent; a page missing from a
    // present directory fails.
    if (testsupport::fixturesDir().isEmpty())
        GTEST_SKIP() << "the saved blog pages (../shared/fixtures/pages) are not there";
    const struct
    {
        const char* path;
        const char* name;
    } pages[] = {
        {"pages/hatena-diary/20110803.html", "euc-jp"}, {"pages/hatena-diary/20110903.html", "euc-jp"},
        {"pages/hatena-diary/20111003.html", "euc-jp"}, {"pages/hatena-diary/20111014.html", "euc-jp"},
        {"pages/hatena-diary/20121126.html", "euc-jp"}, {"pages/blogger/top.html", "UTF-8"},
    };
    std::mt19937 random(1216);
    for (const auto& page : pages) {
        const QString path = testsupport::fixturePath(QString::fromLatin1(page.path));
        ASSERT_FALSE(path.isEmpty()) << page.path << " is missing";
        const QByteArray bytes = testsupport::readFile(path);
        TIcuConverter converter {QByteArray(page.name)};
        const QString text = converter.ToUnicode(bytes);
        EXPECT_EQ(text, throughIcu(page.name, bytes)) << page.path;
        // Each whole page, decoded in its own encoding, must hold no U+FFFD.
        EXPECT_FALSE(text.contains(QChar(0xFFFD))) << page.path;
        // Cut anywhere, most often inside a character; in the other tables the page is a stream of errors.
        std::uniform_int_distribution<qsizetype> cut(0, bytes.size());
        for (int sample = 0; sample < 100; ++sample) {
            qsizetype from = cut(random);
            qsizetype to = cut(random);
            // The two cut points are sorted so that from..to is a slice, possibly an empty one.
            if (from > to)
                std::swap(from, to);
            const QByteArrayView part = QByteArrayView(bytes).sliced(from, to - from);
            // Each slice is decoded with all three copying tables, not just the page's own.
            for (const char* name : kCopyingTables)
                ASSERT_EQ(TIcuConverter(QByteArray(name)).ToUnicode(part), throughIcu(name, part))
                    << page.path << " " << name << " " << from << ".." << to;
        }
    }
}
