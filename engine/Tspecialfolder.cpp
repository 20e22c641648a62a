/*
 * Maps a folder kind to its code through a fixed table and gives a path only for the
 * application-data kind. That path is taken from XDG_CONFIG_HOME when it is absolute, else from
 * HOME plus "/.config".
 */
#include "engine/Tspecialfolder.h"

#include "platform/Exception.h"

#include <QFile>

#include <array>
#include <cstdlib>

namespace {

constexpr int kApplicationData = 0x1A;

constexpr std::array<int, 30> kCsidl = {
    0x1D, 0x1A, 0x0A, 0x1E, 0x19, 0x1F, 0x17, 0x16, 0x18, 0x03, 0x21, 0x00, 0x10, 0x11, 0x06,
    0x14, 0x22, 0x01, 0x20, 0x13, 0x12, 0x05, 0x04, 0x1B, 0x02, 0x08, 0x09, 0x0B, 0x07, 0x15,
};

QString absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or relative value counts as missing.
    if (value == nullptr || value[0] != '/')
        return {};
    return QFile::decodeName(value);
}

QString withoutTrailingSlash(QString path)
{
    // A lone "/" is kept; "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

int TSpecialFolder::ToCsidl(int kind)
{
    // The range is checked before indexing.
    if (kind < 0 || kind >= static_cast<int>(kCsidl.size()))
        throw Exception(QStringLiteral("指定されたコードが見つかりません。"));
    return kCsidl[static_cast<size_t>(kind)];
}

QString TSpecialFolder::GetPath(int kind)
{
    if (ToCsidl(kind) != kApplicationData)
        return {};
    const QString config = absoluteEnv("XDG_CONFIG_HOME");
    if (!config.isEmpty())
        return withoutTrailingSlash(config);
    const QString home = absoluteEnv("HOME");
    if (home.isEmpty())
        return {};
    const QString base = withoutTrailingSlash(home);
    // A home of "/" gives "/.config" rather than "//.config".
    return (base == QLatin1String("/") ? QString() : base) + QStringLiteral("/.config");
}
