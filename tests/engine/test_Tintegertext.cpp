/*
 * Runs one table of texts through TIntegerText::FromIniValue, which reads a settings-file value,
 * and StrToIntDef, which reads a dialog's text, each with the default 8080. Both readers take
 * decimal, a sign, and the $, x and 0x hex prefixes within the 32-bit range, and give the default
 * for anything else. Only the file reader takes 0X. Only the dialog reader skips leading blanks
 * and takes a sign before a hex prefix.
 */
#include "engine/Tintegertext.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(IntegerText, TheSettingsFileAndTheDialogEachReadByTheirOwnRule)
{
    // One text with the value each reader must return for it; d marks where the default comes
    // back.
    struct Case
    {
        const char* text;
        int ini;
        int dialog;
    };
    const int d = 8080;
    const int max = 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, so the literal
    // -2147483648 would be a negated wider type.
    const int min = -2147483647 - 1;
    const Case cases[] = {
        {"123", 123, 123},
        {"+42", 42, 42},
        {"-7", -7, -7},
        {"007", 7, 7},
        {"$1F", 31, 31},
        {"x1f", 31, 31},
        {"0x1F", 31, 31},
        {"0x1", 1, 1},
        // Only the file takes the upper-case prefix.
        {"0X1F", 31, d},
        {"0X1f90", 8080, d},
        {"X1F", d, d},
        {"X", d, d},
        {"0x", d, d},
        {"0X", d, d},
        {"$", d, d},
        {"x", d, d},
        {"-", d, d},
        {"+", d, d},
        // Only the dialog skips leading blanks (the file's reader has trimmed them already), and only blanks.
        {" 1", d, 1},
        {"   -7", d, -7},
        {" $1F", d, 31},
        {"  0x10", d, 16},
        {" 0X10", d, d},
        {"\t1", d, d},
        {" ", d, d},
        {"1 ", d, d},
        {"- 1", d, d},
        // Only the dialog takes a sign before a hexadecimal prefix.
        {"-$10", d, -16},
        {"+$10", d, 16},
        {"-0x10", d, -16},
        {"+0X10", d, d},
        {"-x10", d, -16},
        {"-$80000000", d, min},
        {"--1", d, d},
        {"+-1", d, d},
        {"0x-1", d, d},
        {"$-1", d, d},
        {"abc", d, d},
        {"12a", d, d},
        {"1 2", d, d},
        {"1.5", d, d},
        {"", d, d},
        {"2147483647", max, max},
        {"2147483648", d, d},
        {"-2147483648", min, min},
        {"-2147483649", d, d},
        {"0x7FFFFFFF", max, max},
        {"0x80000000", d, d},
        {"$80000000", d, d},
        {"$FFFFFFFFF", d, d},
        {"99999999999999999999", d, d},
        {"１２", d, d},
    };
    // SCOPED_TRACE names the failing text; fromUtf8 turns the full-width digits into two non-ASCII
    // characters, which both readers refuse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TIntegerText::FromIniValue(text, d), c.ini);
        EXPECT_EQ(TIntegerText::StrToIntDef(text, d), c.dialog);
    }
}

} // namespace
