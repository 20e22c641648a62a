/*
 * Gives the folder of the resolved /proc/self/exe, unless a non-empty override is held in the
 * shared function-local static.
 */
#include "platform/shell/ProgramFolder.h"

#include <QFileInfo>

namespace shell {

namespace {

QString& overrideFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

void SetProgramFolder(const QString& folder)
{
    overrideFolder() = folder;
}

} // namespace shell
