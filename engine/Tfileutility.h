#pragma once

#include <QString>
#include <QStringList>

// File helpers: atomic copies, temporary files in the user's private temporary folder.
class TFileUtility
{
public:
    TFileUtility() = delete;

    // The sources that exist, each followed by one NUL (a folder without one trailing '/');
    // length = the characters of the block, NULs included.
    static QString PathListToBuffer(const QStringList& paths, int& length);
    // Copies source onto target atomically (see shell::AtomicCopyFile); the copy is owner-only (0600).
    // The flag is kept for the callers' sake: no copy ever shows a window. Never throws.
    static bool CopyPath(const QString& source, const QString& target, bool showUi = false);
    // One existing file onto target; several into the existing folder target. Folders are not copied.
    static bool CopyPaths(const QStringList& sources, const QString& target, bool showUi = false);
    // A new empty file (mode 0600) in folder, or in the temporary folder when folder is empty.
    static QString CreateTempFileIn(const QString& folder, const QString& prefix);
    static QString CreateTempFile();
    // The user's private temporary folder, with a trailing '/'.
    static QString GetTempDirectory();
};
