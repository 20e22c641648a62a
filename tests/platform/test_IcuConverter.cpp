#include "platform/Exception.h"
#include "platform/charset/IcuConverter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::fromHex;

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

TEST(IcuConverter, InvalidBytesBecomeU_FFFD_NotIcusSubstitute)
{
    EXPECT_EQ(TIcuConverter("euc-jp"_ba).ToUnicode(fromHex("41 FF 42")), u"A\uFFFDB"_s);
    EXPECT_EQ(TIcuConverter("windows-932"_ba).ToUnicode(fromHex("80 41")), u"\uFFFDA"_s);
    EXPECT_EQ(TIcuConverter("UTF-8"_ba).ToUnicode(fromHex("C0 AF")), u"\uFFFD\uFFFD"_s);
}

TEST(IcuConverter, ControlsMapToThemselvesBothWays)
{
    TIcuConverter converter("windows-932"_ba);
    const QString controls = u"\u001A\u001C\u007F"_s;
    EXPECT_EQ(converter.ToUnicode(fromHex("1A 1C 7F")), controls);
    EXPECT_EQ(converter.FromUnicode(controls), fromHex("1A 1C 7F"));
    EXPECT_EQ(converter.FromUnicode(u"\u3042"_s), fromHex("82 A0"));
}

TEST(IcuConverter, ConverterStartsFreshOnEveryCall)
{
    TIcuConverter converter("UTF-8"_ba);
    EXPECT_EQ(converter.ToUnicode(fromHex("E3 81")), u"\uFFFD"_s);
    EXPECT_EQ(converter.ToUnicode(fromHex("82")), u"\uFFFD"_s);
    TIcuConverter jis("ISO_2022,locale=ja,version=1"_ba);
    EXPECT_EQ(jis.ToUnicode(fromHex("1B 24 42 24 22")), u"\u3042"_s);
    EXPECT_EQ(jis.ToUnicode(fromHex("24 22")), u"$\""_s);
}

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

TEST(IcuConverter, SystemCodePageIsUtf8ElseCodePage932)
{
    EXPECT_EQ(DecodeSystemCodePage(fromHex("E3 81 82")), u"\u3042"_s);
    EXPECT_EQ(DecodeSystemCodePage(fromHex("82 A0")), u"\u3042"_s);
    EXPECT_EQ(DecodeSystemCodePage(QByteArray()), QString());
}

TEST(IcuConverter, SystemCodePageKeepsALeadingMark)
{
    EXPECT_EQ(DecodeSystemCodePage(fromHex("EF BB BF 41")), u"\uFEFFA"_s);
}
