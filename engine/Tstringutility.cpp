#include "engine/Tstringutility.h"

#include "engine/EncodeDetect.h"
#include "engine/Tcodepage.h"
#include "platform/Exception.h"
#include "platform/charset/IcuConverter.h"
#include "platform/charset/Iso2022Jp.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kJisAutoDetect = 50932;

bool StartsWith(const QByteArray& bytes, const char* mark, qsizetype length)
{
    return bytes.size() >= length && bytes.startsWith(QByteArrayView(mark, length));
}

// The conversions that stand in for the Japanese and UTF-16 byte conversion raise its messages.
template <typename Use>
auto WithConverter(const QByteArray& converterName, Use use)
{
    std::optional<TIcuConverter> converter;
    try {
        converter.emplace(converterName);
    } catch (const Exception&) {
        throw Exception(u"IEコンポーネントの初期化に失敗しました。(1)"_s);
    }
    try {
        return use(*converter);
    } catch (const Exception&) {
        throw Exception(u"IEコンポーネントによる変換に失敗しました。"_s);
    }
}

QString ConvertStrictly(const QByteArray& converterName, QByteArrayView bytes)
{
    return WithConverter(converterName, [bytes](TIcuConverter& converter) { return converter.ToUnicode(bytes); });
}

// The plain conversion from a code page: the empty text where there is none or it fails.
QString ConvertLeniently(quint16 codePage, QByteArrayView bytes)
{
    const QByteArray name = IcuConverterName(codePage);
    if (name.isEmpty())
        return {};
    try {
        return TIcuConverter(name).ToUnicode(bytes);
    } catch (const Exception&) {
        return {};
    }
}

// ICU's table gives the invalid katakana pairs 8E E0, 8E E1 and 8E E2 the characters ¢ £ ¬; like every other
// invalid pair they become U+FFFD. 8E is never a second byte, so such a pair always starts a character.
QString DecodeEucJp(QByteArrayView bytes)
{
    return WithConverter(IcuConverterName(20932), [bytes](TIcuConverter& converter) -> QString {
        QString text;
        qsizetype from = 0;
        for (qsizetype at = bytes.indexOf('\x8E'); at >= 0 && at + 1 < bytes.size();
             at = bytes.indexOf('\x8E', at + 1)) {
            const auto second = static_cast<quint8>(bytes[at + 1]);
            if (second < 0xE0 || second > 0xE2)
                continue;
            text += converter.ToUnicode(bytes.sliced(from, at - from));
            text += QChar(0xFFFD);
            from = at + 2;
            ++at;
        }
        return text + converter.ToUnicode(bytes.sliced(from));
    });
}

QString Decode(const QByteArray& bytes, quint16 codePage)
{
    const QByteArrayView view(bytes);
    switch (codePage) {
    case 65001:
        return ConvertLeniently(codePage, TStringUtility::HasUtf8Bom(bytes) ? view.sliced(3) : view);
    case 1200:
        return ConvertStrictly(IcuConverterName(codePage),
                               TStringUtility::HasUtf16LeBom(bytes) ? view.sliced(2) : view);
    case 1201:
        return ConvertStrictly(IcuConverterName(codePage),
                               TStringUtility::HasUtf16BeBom(bytes) ? view.sliced(2) : view);
    case 12000:
        return ConvertLeniently(codePage, StartsWith(bytes, "\xFF\xFE\x00\x00", 4) ? view.sliced(4) : view);
    case 12001:
        return ConvertLeniently(codePage, StartsWith(bytes, "\x00\x00\xFE\xFF", 4) ? view.sliced(4) : view);
    // EUC-JP read straight through ICU gives what code page 932 gives for every JIS X 0208 character,
    // and keeps JIS X 0212, which has no Shift_JIS form.
    case 20932:
    case 51932:
        return DecodeEucJp(view);
    case 50220:
        return ConvertStrictly(IcuConverterName(20932), Iso2022JpToEucJp(view));
    default:
        return ConvertLeniently(codePage, view);
    }
}

// A page's zero bytes are kept through the conversion; the text handed on has no U+0000.
QString WithoutNulls(QString text)
{
    text.remove(QChar(u'\0'));
    return text;
}

} // namespace

QString TStringUtility::DecodeAuto(const QByteArray& bytes)
{
    const quint16 codePage = DetectCodePage(bytes);
    if (codePage == TCodePage::AutoDetect)
        return WithoutNulls(DecodeSystemCodePage(bytes));
    return DecodeAs(bytes, codePage);
}

QString TStringUtility::DecodeAs(const QByteArray& bytes, quint16 codePage)
{
    if (codePage == TCodePage::AutoDetect || codePage == kJisAutoDetect)
        return DecodeAuto(bytes);
    return WithoutNulls(Decode(bytes, codePage));
}

quint16 TStringUtility::DetectCodePage(const QByteArray& bytes)
{
    switch (DetectEncoding(bytes)) {
    case ceSJIS:
        return 932;
    case ceEUC:
        return 20932;
    case ceJIS:
        return 50220;
    case ceUTF16LE:
        return 1200;
    case ceUTF16BE:
        return 1201;
    case ceUTF8:
    case ceUTF8BOM:
        return 65001;
    case ceUTF32LE:
        return 12000;
    case ceUTF32BE:
        return 12001;
    default:
        return TCodePage::AutoDetect;
    }
}

int TStringUtility::DetectEncoding(const QByteArray& bytes)
{
    return CheckEncoding(reinterpret_cast<const quint8*>(bytes.constData()), bytes.size() - 1, {});
}

QByteArray TStringUtility::ConvertCodePage(const QByteArray& bytes, quint16 source, quint16 target)
{
    if (source == target)
        return bytes;
    const QString text = DecodeAs(bytes, source);
    return WithConverter(IcuConverterName(target),
                         [&text](TIcuConverter& converter) { return converter.FromUnicode(text); });
}

bool TStringUtility::HasUtf8Bom(const QByteArray& bytes)
{
    return StartsWith(bytes, "\xEF\xBB\xBF", 3);
}

bool TStringUtility::HasUtf16LeBom(const QByteArray& bytes)
{
    return StartsWith(bytes, "\xFF\xFE", 2);
}

bool TStringUtility::HasUtf16BeBom(const QByteArray& bytes)
{
    return StartsWith(bytes, "\xFE\xFF", 2);
}
