#include "platform/charset/IcuConverter.h"

#include "platform/Exception.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>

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

// Runs one ICU conversion into buffer, doubling it until the output fits, and cuts it to the output.
template <typename Buffer, typename Convert>
void fillGrowing(Buffer& buffer, const char* what, Convert convert)
{
    qsizetype written = 0;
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
        break;
    }
    buffer.truncate(written);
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

TIcuConverter::TIcuConverter(const QByteArray& name)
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
}

TIcuConverter::~TIcuConverter() = default;

QString TIcuConverter::ToUnicode(QByteArrayView bytes)
{
    UConverter* converter = m_converter.get();
    ucnv_resetToUnicode(converter);
    const char* source = bytes.data();
    const char* const sourceLimit = source + bytes.size();
    // One unit per byte suffices for every table but those that expand a byte to a pair.
    QString text(std::max<qsizetype>(bytes.size() + 16, 64), Qt::Uninitialized);
    fillGrowing(text, "ucnv_toUnicode", [&](QChar*& target, QChar* targetLimit, UErrorCode& error) {
        auto* unit = reinterpret_cast<UChar*>(target);
        ucnv_toUnicode(converter, &unit, reinterpret_cast<UChar*>(targetLimit), &source, sourceLimit, nullptr, true,
                       &error);
        target = reinterpret_cast<QChar*>(unit);
    });
    if (m_swapsControls && hasSwappedControl(bytes)) {
        for (QChar& c : text)
            c = QChar(controlFromIcu(c.unicode()));
    }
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
    fillGrowing(bytes, "ucnv_fromUnicode", [&](char*& target, char* targetLimit, UErrorCode& error) {
        ucnv_fromUnicode(converter, &target, targetLimit, &source, sourceLimit, nullptr, true, &error);
    });
    return bytes;
}
