/*
 * Checks that TCodePage, reached through its one shared instance, maps charset names to code page
 * numbers. Every listed alias gives its number, and ASCII letters match without regard to case.
 * Any other name, including padded, full-width or non-ASCII look-alike spellings, gives
 * TCodePage::AutoDetect. Each case is a char16_t literal turned into a QString by Text before the
 * lookup.
 */
#include "engine/Tcodepage.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char16_t* name;
    quint16 codePage;
};

// Wraps a null-terminated UTF-16 literal in a QString so the cases can be written as plain u""
// arrays.
QString Text(const char16_t* text)
{
    return QStringView(text).toString();
}

} // namespace

TEST(TCodePage, EveryListedNameGivesItsCodePage)
{
    // Aliases are grouped by code page. The underscore-prefixed _iso-2022-jp gives 50221, not the
    // 50220 of its unprefixed spelling.
    const NameCase cases[] = {
        {u"MS_Kanji", 932},
        {u"csShiftJIS", 932},
        {u"csWindows31J", 932},
        {u"Shift-JIS", 932},
        {u"x-ms-cp932", 932},
        {u"x-sjis", 932},
        {u"sjis", 932},
        {u"Windows-31J", 932},
        {u"SHIFT_JIS", 932},
        {u"Extended_UNIX_Code_Packed_Format_for_Japanese", 20932},
        {u"csEUCPkdFmtJapanese", 20932},
        {u"X-EUC", 20932},
        {u"X-EUC-JP", 20932},
        {u"EUCJIS", 20932},
        {u"EUC_JP", 20932},
        {u"EUCJP", 20932},
        {u"X-EUCJP", 20932},
        {u"EUC-JP", 20932},
        {u"csISO2022JP", 50220},
        {u"JIS", 50220},
        {u"ISO2022JP", 50220},
        {u"jis_encoding", 50220},
        {u"csjisencoding", 50220},
        {u"ISO-2022-JP", 50220},
        {u"_iso-2022-jp", 50221},
        {u"JISAutoDetect", 50932},
        {u"csUnicode11UTF7", 65000},
        {u"UNICODE-1-1-UTF-7", 65000},
        {u"x-unicode-2-0-utf-7", 65000},
        {u"UTF7", 65000},
        {u"UTF-7", 65000},
        {u"UNICODE-1-1-UTF-8", 65001},
        {u"UNICODE-2-0-UTF-8", 65001},
        {u"x-unicode-2-0-utf-8", 65001},
        {u"UTF8", 65001},
        {u"UTF-8", 65001},
    };
    const TCodePage* table = TCodePage::GetInstance();
    // The name is streamed into the failure message, so a mismatch shows which alias failed.
    for (const NameCase& c : cases)
        EXPECT_EQ(table->GetCodePage(Text(c.name)), c.codePage) << Text(c.name).toStdString();
}

TEST(TCodePage, AsciiLettersMatchWithoutRegardToCase)
{
    const NameCase cases[] = {
        {u"euc-jp", 20932},  {u"Euc-Jp", 20932},       {u"Shift_JIS", 932},
        {u"shift-jis", 932}, {u"_ISO-2022-JP", 50221}, {u"jisautodetect", 50932},
        {u"utf7", 65000},    {u"utf-8", 65001},        {u"ms_kanji", 932},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(TCodePage::GetInstance()->GetCodePage(Text(c.name)), c.codePage) << Text(c.name).toStdString();
}

TEST(TCodePage, NamesOutsideTheTableAskForDetection)
{
    // The leading and trailing blank cases show that names are not trimmed before the lookup.
    const char16_t* names[] = {
        u"",
        u" EUC-JP",
        u"EUC-JP ",
        u"ISO-8859-1",
        u"UTF-16",
        u"EUC-KR",
        u"ＥＵＣ－ＪＰ",
        // Full Unicode upper-casing would turn these into SJIS and JIS.
        u"ſjis",
        u"jıs",
    };
    for (const char16_t* name : names)
        EXPECT_EQ(TCodePage::GetInstance()->GetCodePage(Text(name)), TCodePage::AutoDetect) << Text(name).toStdString();
}

TEST(TCodePage, GetInstanceReturnsTheSameInstance)
{
    EXPECT_NE(TCodePage::GetInstance(), nullptr);
    // Comparing two calls checks that GetInstance hands out one shared table rather than building
    // a new one each time.
    EXPECT_EQ(TCodePage::GetInstance(), TCodePage::GetInstance());
}
