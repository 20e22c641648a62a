/*
 * Both readers take a base and a sign from the text's prefix. They then hand the rest to one digit
 * parser that checks every character against the base and the 32-bit range.
 */
#include "engine/Tintegertext.h"

#include <limits>

namespace {

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Digits in the base, at least one, into a value that stays within 32 bits.
bool ParseDigits(QStringView digits, int base, bool negative, int& result)
{
    if (digits.isEmpty())
        return false;
    // A minus allows one more: "-2147483648" parses, "2147483648" falls back. Checking after each
    // digit keeps value far below the qint64 limit.
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    qint64 value = 0;
    for (const QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || digit >= base)
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    result = static_cast<int>(negative ? -value : value);
    return true;
}

// Takes a leading "+" or "-" off digits; true for "-".
bool TakeSign(QStringView& digits)
{
    if (!digits.startsWith(u'+') && !digits.startsWith(u'-'))
        return false;
    const bool negative = digits.front() == u'-';
    digits = digits.sliced(1);
    return negative;
}

} // namespace

int TIntegerText::FromIniValue(QStringView text, int defaultValue)
{
    QStringView digits = text;
    int base = 10;
    bool negative = false;
    // A bare "0x" is no prefix. It goes on to the decimal branch, where the "x" fails, so the
    // default comes back.
    if (digits.size() > 2 && (digits.startsWith(u"0x") || digits.startsWith(u"0X"))) {
        base = 16;
        digits = digits.sliced(2);
    } else if (digits.startsWith(u'$') || digits.startsWith(u'x')) {
        base = 16;
        digits = digits.sliced(1);
    } else {
        // Only decimal takes a sign: "-0x10" is read as decimal and fails.
        negative = TakeSign(digits);
    }
    int value = 0;
    return ParseDigits(digits, base, negative, value) ? value : defaultValue;
}

int TIntegerText::StrToIntDef(QStringView text, int fallback)
{
    QStringView digits = text;
    // Only spaces are skipped; a leading tab or any trailing blank makes the text fall back.
    while (digits.startsWith(u' '))
        digits = digits.sliced(1);
    // The sign comes before the prefix: "-$1F" gives -31 and "  -0x10" gives -16, while "0X10" is
    // read as decimal and falls back.
    const bool negative = TakeSign(digits);
    int base = 10;
    if (digits.startsWith(u"0x")) {
        base = 16;
        digits = digits.sliced(2);
    } else if (digits.startsWith(u'$') || digits.startsWith(u'x')) {
        base = 16;
        digits = digits.sliced(1);
    }
    int value = 0;
    return ParseDigits(digits, base, negative, value) ? value : fallback;
}
