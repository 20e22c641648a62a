#include "platform/charset/IcuConverter.h"

#include "platform/Exception.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void raiseIcuError(const char* what, UErrorCode error)
{
    throw Exception(QLatin1String(what) + u": "_s + QLatin1String(u_errorName(error)));
}

void writeReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                               UConverterCallbackReason reason, UErrorCode* error)
{
    // ICU's own substitute is U+001A for most 8-bit and multi-byte tables.
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar kReplacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// ICU decodes 1A as U+001C, 1C as U+007F and 7F as U+001A in the swapping tables.
char16_t controlFromIcu(char16_t c)
{
    switch (c) {
    case 0x1C:
        return 0x1A;
    case 0x7F:
        return 0x1C;
    case 0x1A:
        return 0x7F;
    default:
        return c;
    }
}

char16_t controlToIcu(char16_t c)
{
    switch (c) {
    case 0x1A:
        return 0x1C;
    case 0x1C:
        return 0x7F;
    case 0x7F:
        return 0x1A;
    default:
        return c;
    }
}

// Runs one ICU conversion into buffer after its first written units, doubling it until the output fits;
// gives the units written in all.
template <typename Buffer, typename Convert>
qsizetype fillGrowing(Buffer& buffer, qsizetype written, const char* what, Convert convert)
{
    for (;;) {
        auto* const begin = buffer.data();
        auto* target = begin + written;
        UErrorCode error = U_ZERO_ERROR;
        convert(target, begin + buffer.size(), error);
        written = target - begin;
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (U_FAILURE(error))
            raiseIcuError(what, error);
        return written;
    }
}

bool isAsciiWord(const unsigned char* s)
{
    quint64 word;
    std::memcpy(&word, s, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

// Where the next run of at least kAsciiRun bytes below 0x80 starts, at or after from; the end when none does.
// Shorter runs stay with ICU: a call costs more than it saves on them.
constexpr qsizetype kAsciiRun = 16;

qsizetype nextAsciiRun(const unsigned char* s, qsizetype from, qsizetype n)
{
    // Such a run holds a whole word of eight bytes wherever the words start, so only words are looked at.
    for (qsizetype i = from; i + 8 <= n; i += 8) {
        if (!isAsciiWord(s + i))
            continue;
        qsizetype start = i;
        while (start > from && s[start - 1] < 0x80)
            --start;
        qsizetype end = i + 8;
        while (end < n && end - start < kAsciiRun && s[end] < 0x80)
            ++end;
        if (end - start >= kAsciiRun)
            return start;
        i = end - 8;
    }
    return n;
}

// Widens the bytes below 0x80 from s[from] on into target; gives where they end.
qsizetype copyAscii(const unsigned char* s, qsizetype from, qsizetype n, char16_t* target)
{
    qsizetype end = from;
    while (end + 8 <= n && isAsciiWord(s + end))
        end += 8;
    while (end < n && s[end] < 0x80)
        ++end;
    std::copy(s + from, s + end, target);
    return end;
}

// Only the bytes 1A, 1C and 7F decode to the permuted controls.
bool hasSwappedControl(QByteArrayView bytes)
{
    return bytes.contains('\x1A') || bytes.contains('\x1C') || bytes.contains('\x7F');
}

bool icuHas(const char* name)
{
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_countAliases(name, &error) > 0 && U_SUCCESS(error);
}

} // namespace

QByteArray IcuConverterName(quint16 codePage)
{
    switch (codePage) {
    case 932:
        return "windows-932"_ba;
    case 20932:
    case 51932:
        return "euc-jp"_ba;
    case 50220:
    case 50221:
        return "ISO_2022,locale=ja,version=1"_ba;
    case 65000:
        return "UTF-7"_ba;
    case 65001:
        return "UTF-8"_ba;
    case 1200:
        return "UTF-16LE"_ba;
    case 1201:
        return "UTF-16BE"_ba;
    case 12000:
        return "UTF-32LE"_ba;
    case 12001:
        return "UTF-32BE"_ba;
    default:
        break;
    }
    QByteArray name = "windows-"_ba + QByteArray::number(codePage);
    return icuHas(name.constData()) ? name : QByteArray();
}

bool IsValidUtf8(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int trail;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            trail = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            trail = 2;
            if (b == 0xE0)
                low = 0xA0; // overlong
            else if (b == 0xED)
                high = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            trail = 3;
            if (b == 0xF0)
                low = 0x90; // overlong
            else if (b == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        if (n - i - 1 < trail)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= trail; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += trail + 1;
    }
    return true;
}

QString DecodeSystemCodePage(QByteArrayView bytes)
{
    // Not QString::fromUtf8: it drops a leading mark.
    return TIcuConverter(IcuConverterName(IsValidUtf8(bytes) ? 65001 : 932)).ToUnicode(bytes);
}

DecodedTextFile DecodeTextFile(QByteArrayView bytes)
{
    static constexpr struct
    {
        QByteArrayView mark;
        quint16 codePage;
        TextFileEncoding encoding;
    } kMarks[] = {{"\xEF\xBB\xBF", 65001, TextFileEncoding::Utf8},
                  {"\xFF\xFE", 1200, TextFileEncoding::Utf16Le},
                  {"\xFE\xFF", 1201, TextFileEncoding::Utf16Be}};
    for (const auto& mark : kMarks) {
        if (bytes.startsWith(mark.mark))
            return {TIcuConverter(IcuConverterName(mark.codePage)).ToUnicode(bytes.sliced(mark.mark.size())),
                    mark.encoding};
    }
    return {DecodeSystemCodePage(bytes), TextFileEncoding::SystemCodePage};
}

void TIcuConverter::Closer::operator()(UConverter* converter) const
{
    ucnv_close(converter);
}

TIcuConverter::TIcuConverter(const QByteArray& name, AsciiRuns asciiRuns)
{
    // ICU opens its default converter for the empty name.
    if (name.isEmpty())
        raiseIcuError("ucnv_open", U_ILLEGAL_ARGUMENT_ERROR);
    UErrorCode error = U_ZERO_ERROR;
    m_converter.reset(ucnv_open(name.constData(), &error));
    if (U_FAILURE(error) || !m_converter)
        raiseIcuError("ucnv_open", error);
    ucnv_setToUCallBack(m_converter.get(), writeReplacementCharacter, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        raiseIcuError("ucnv_setToUCallBack", error);
    m_swapsControls = ToUnicode("\x1A\x1C\x7F") == u"\x1C\x7F\x1A"_s;
    // Stateless tables only: in ISO-2022-JP and UTF-7 a byte below 0x80 means what the bytes before it say,
    // and in UTF-16 and UTF-32 it is part of a character.
    m_copiesAscii = asciiRuns == AsciiRuns::Copied && (name == "windows-932" || name == "euc-jp" || name == "UTF-8");
}

TIcuConverter::~TIcuConverter() = default;

QString TIcuConverter::ToUnicode(QByteArrayView bytes)
{
    UConverter* converter = m_converter.get();
    ucnv_resetToUnicode(converter);
    // One unit per byte suffices for every table but those that expand a byte to a pair.
    QString text(std::max<qsizetype>(bytes.size() + 16, 64), Qt::Uninitialized);
    qsizetype written = 0;
    const auto convert = [&](QByteArrayView part, bool flush) {
        const char* source = part.data();
        const qsizetype from = written;
        written
            = fillGrowing(text, written, "ucnv_toUnicode", [&](QChar*& target, QChar* targetLimit, UErrorCode& error) {
                  auto* unit = reinterpret_cast<UChar*>(target);
                  ucnv_toUnicode(converter, &unit, reinterpret_cast<UChar*>(targetLimit), &source,
                                 part.data() + part.size(), nullptr, flush, &error);
                  target = reinterpret_cast<QChar*>(unit);
              });
        if (m_swapsControls && hasSwappedControl(part)) {
            for (qsizetype k = from; k < written; ++k)
                text[k] = QChar(controlFromIcu(text[k].unicode()));
        }
    };
    if (!m_copiesAscii) {
        convert(bytes, true);
        text.truncate(written);
        return text;
    }
    // ICU reads a byte below 0x80 as itself whenever no character is pending, so such runs skip it; a
    // character cut by a run's start is completed from the run's first bytes, as ICU reads them.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        UErrorCode error = U_ZERO_ERROR;
        if (ucnv_toUCountPending(converter, &error) == 0) {
            if (text.size() < written + n - i)
                text.resize(written + n - i + 16);
            const qsizetype end = copyAscii(s, i, n, reinterpret_cast<char16_t*>(text.data()) + written);
            written += end - i;
            i = end;
            if (i == n)
                break;
        }
        const qsizetype to = nextAsciiRun(s, i + 1, n);
        convert(bytes.sliced(i, to - i), false);
        i = to;
    }
    convert({}, true);
    text.truncate(written);
    return text;
}

QByteArray TIcuConverter::FromUnicode(QStringView text)
{
    UConverter* converter = m_converter.get();
    ucnv_resetFromUnicode(converter);
    QString swapped;
    if (m_swapsControls) {
        swapped = text.toString();
        for (QChar& c : swapped)
            c = QChar(controlToIcu(c.unicode()));
        text = swapped;
    }
    const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* const sourceLimit = source + text.size();
    QByteArray bytes(std::max<qsizetype>(text.size() * 4 + 16, 64), Qt::Uninitialized);
    bytes.truncate(fillGrowing(bytes, 0, "ucnv_fromUnicode", [&](char*& target, char* targetLimit, UErrorCode& error) {
        ucnv_fromUnicode(converter, &target, targetLimit, &source, sourceLimit, nullptr, true, &error);
    }));
    return bytes;
}
