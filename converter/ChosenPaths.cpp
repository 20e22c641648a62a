#include "converter/ChosenPaths.h"

#include <QFileInfo>

namespace {

// Where the file name (not its folder) has a dot, the part from the last one on is the extension.
qsizetype extensionStart(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

} // namespace

QString ChangeFileExt(const QString& path, const QString& extension)
{
    const qsizetype dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + extension;
}

QString WithDefaultExtension(const QString& path, const QString& extension, bool keepExisting)
{
    if (extensionStart(path) >= 0 || (keepExisting && QFileInfo(path).isFile()))
        return path;
    return path + extension;
}
