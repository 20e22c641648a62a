/*
 * Maps a character-set name to a code page number through a table built once on first use. The
 * constructor stores each code page's names already upper-cased in ASCII, and GetCodePage
 * upper-cases the query the same way before scanning the lists, so both sides compare alike.
 */
#include "engine/Tcodepage.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Only the 26 ASCII letters change; full-width letters and the rest stay as they are.
QString AsciiUpper(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return upper;
}

QStringList AsciiUpperAll(const QStringList& names)
{
    QStringList upper;
    upper.reserve(names.size());
    for (const QString& name : names)
        upper.append(AsciiUpper(name));
    return upper;
}

} // namespace

TCodePage* TCodePage::GetInstance()
{
    // Created on the first call and destroyed with the function's static when the process ends.
    static std::unique_ptr<TCodePage> instance;
    if (!instance)
        instance.reset(new TCodePage);
    return instance.get();
}

TCodePage::TCodePage()
{
    // Names are stored upper-cased here, so a lookup needs only one AsciiUpper, on the query.
    m_names[932] = AsciiUpperAll({u"MS_Kanji"_s, u"csShiftJIS"_s, u"csWindows31J"_s, u"Shift-JIS"_s, u"x-ms-cp932"_s,
                                  u"x-sjis"_s, u"sjis"_s, u"Windows-31J"_s, u"SHIFT_JIS"_s});
    m_names[50220] = AsciiUpperAll(
        {u"csISO2022JP"_s, u"JIS"_s, u"ISO2022JP"_s, u"jis_encoding"_s, u"csjisencoding"_s, u"ISO-2022-JP"_s});
    m_names[50221] = AsciiUpperAll({u"_iso-2022-jp"_s});
    m_names[50932] = AsciiUpperAll({u"JISAutoDetect"_s});
    m_names[20932]
        = AsciiUpperAll({u"Extended_UNIX_Code_Packed_Format_for_Japanese"_s, u"csEUCPkdFmtJapanese"_s, u"X-EUC"_s,
                         u"X-EUC-JP"_s, u"EUCJIS"_s, u"EUC_JP"_s, u"EUCJP"_s, u"X-EUCJP"_s, u"EUC-JP"_s});
    m_names[65000] = AsciiUpperAll(
        {u"csUnicode11UTF7"_s, u"UNICODE-1-1-UTF-7"_s, u"x-unicode-2-0-utf-7"_s, u"UTF7"_s, u"UTF-7"_s});
    m_names[65001] = AsciiUpperAll(
        {u"UNICODE-1-1-UTF-8"_s, u"UNICODE-2-0-UTF-8"_s, u"x-unicode-2-0-utf-8"_s, u"UTF8"_s, u"UTF-8"_s});
}

TCodePage::~TCodePage() = default;

quint16 TCodePage::GetCodePage(const QString& name) const
{
    const QString upper = AsciiUpper(name);
    // std::map walks its keys in ascending order, so a name listed under two code pages would
    // resolve to the lower one.
    for (const auto& [codePage, names] : m_names) {
        if (names.contains(upper))
            return codePage;
    }
    // An unknown or empty name gives AutoDetect.
    return AutoDetect;
}
