/*
 * Builds a fixed table of version strings from the build's version number. Lookups use a numeric
 * kind that indexes a list of key names.
 */
#include "engine/Tkappinfo.h"

#include "platform/Exception.h"

#include <QStringList>

#include <array>

namespace {

constexpr quint32 kJapaneseShiftJis = 0x03A40411;

constexpr std::array<const char*, 11> kKeys = {
    "Comments",        "CompanyName",      "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "PrivateBuild",    "ProductName", "ProductVersion",
};

// The project version as four numbers: the project sets three.
QString FourPartVersion()
{
    QStringList parts = QString::fromLatin1(KESTRIX_VERSION).split(u'.');
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.mid(0, 4).join(u'.');
}

} // namespace

TkAppInfo::TkAppInfo()
{
    const QString version = FourPartVersion();
    // FileVersion and ProductVersion both take the padded version.
    m_strings = {
        {QStringLiteral("Comments"), QString()},
        {QStringLiteral("CompanyName"), QString()},
        {QStringLiteral("FileDescription"), QStringLiteral("ブログ目次作成ソフト")},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("InternalName"), QString()},
        {QStringLiteral("LegalCopyright"), QStringLiteral("Copyright (C) 2026 Kestrix developers")},
        {QStringLiteral("LegalTrademarks"), QString()},
        {QStringLiteral("OriginalFilename"), QString()},
        {QStringLiteral("ProductName"), QStringLiteral("Kestrix")},
        {QStringLiteral("ProductVersion"), version},
    };
    if (m_strings.empty())
        throw Exception(QStringLiteral("バージョン情報を取得できません"));
    m_translation = kJapaneseShiftJis;
}

QString TkAppInfo::GetValue(unsigned kind) const
{
    // The kind indexes kKeys, so 3 finds "FileVersion". A kind past the list gives an empty key,
    // which no entry carries, so the result is empty.
    const QString key = kind < kKeys.size() ? QString::fromLatin1(kKeys[kind]) : QString();
    for (const auto& [name, value] : m_strings) {
        if (name == key)
            return value;
    }
    return {};
}
