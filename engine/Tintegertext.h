#pragma once

#include <QStringView>

// The two ways a text is read as a 32-bit integer: the settings file's and the settings dialog's.
// Each gives its fallback for any other text, the empty one included, and for a value outside 32 bits.
class TIntegerText
{
public:
    TIntegerText() = delete;

    // A settings file's value (already trimmed by the reader): decimal with an optional sign, or
    // hexadecimal without a sign after "0x" or "0X" (more than two characters), "$" or "x".
    static int FromIniValue(QStringView text, int defaultValue);
    // What the user typed: leading blanks, an optional sign, then decimal digits or hexadecimal ones
    // after "$", "x" or "0x" (not "0X").
    static int StrToIntDef(QStringView text, int fallback);
};
