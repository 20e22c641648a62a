#pragma once

#include <QString>

#include <sys/stat.h>

// The engine maps its lock table, its monitoring area and the like from files in the lock folder. It makes
// them sparse, and a page without a disk block behind it kills the process with SIGBUS when it is touched
// on a full file system; so every one gets all its blocks before the engine uses it, and a full disk shows
// as an error instead.
namespace fb {

// Before the engine attaches the database file at path: makes the mapped files that it will look for,
// each with all its blocks, unless they are there already. Raises when the file system cannot hold them.
void ReserveLockFiles(const QString& path);
// After an attach (or a create) of path: gives the mapped files of that database and those of every
// database any blocks they still lack. Raises when the file system cannot hold them.
void BackLockFiles(const QString& path);
// The mapped files of the database file with this status, whose program is gone.
void RemoveLockFiles(const struct stat& database) noexcept;
// The same for the file at path, which no process has attached any more.
void RemoveLockFilesOf(const QString& path) noexcept;

} // namespace fb
