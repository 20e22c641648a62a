/*
 * Filters path lists down to what exists, then joins them into a NUL-separated block or copies
 * them atomically with owner-only mode. Temporary files come from the shell helpers' private
 * folder.
 */
#include "engine/Tfileutility.h"

#include "platform/shell/AtomicCopy.h"
#include "platform/shell/PrivateTemp.h"

#include <QFileInfo>

namespace {

// Keeps the paths that exist, in their order. A folder loses one trailing '/' unless it is just
// "/", so "/tmp/a/" becomes "/tmp/a" while "a//" becomes "a/".
QStringList existingPaths(const QStringList& paths)
{
    QStringList taken;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            taken.append(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path);
        else if (info.exists())
            taken.append(path);
    }
    return taken;
}

} // namespace

QString TFileUtility::PathListToBuffer(const QStringList& paths, int& length)
{
    QString buffer;
    for (const QString& path : existingPaths(paths))
        buffer += path + QChar(u'\0');
    // The NULs are counted too: "a" and "bc" give "a\0bc\0", length 5.
    length = static_cast<int>(buffer.size());
    return buffer;
}

bool TFileUtility::CopyPath(const QString& source, const QString& target, bool showUi)
{
    return CopyPaths(QStringList {source}, target, showUi);
}

bool TFileUtility::CopyPaths(const QStringList& sources, const QString& target, bool /*showUi*/)
{
    const QStringList taken = existingPaths(sources);
    if (taken.isEmpty())
        return false;
    // One folder among the sources refuses the whole copy before anything is written.
    for (const QString& source : taken) {
        if (QFileInfo(source).isDir())
            return false;
    }
    if (taken.size() == 1)
        return shell::AtomicCopyFile(taken.front(), target, shell::CopyMode::OwnerOnly);
    if (!QFileInfo(target).isDir())
        return false;
    // Each source goes into target under its own file name. The first failure stops the loop, and
    // files already copied stay.
    for (const QString& source : taken) {
        const QString into = target + QLatin1Char('/') + QFileInfo(source).fileName();
        if (!shell::AtomicCopyFile(source, into, shell::CopyMode::OwnerOnly))
            return false;
    }
    return true;
}

QString TFileUtility::CreateTempFileIn(const QString& folder, const QString& prefix)
{
    return shell::MakeUniqueFile(folder.isEmpty() ? GetTempDirectory() : folder, prefix);
}

QString TFileUtility::CreateTempFile()
{
    return CreateTempFileIn(QString(), QString());
}

QString TFileUtility::GetTempDirectory()
{
    return shell::PrivateTempFolder() + QLatin1Char('/');
}
