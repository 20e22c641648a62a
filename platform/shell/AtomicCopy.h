#pragma once

#include <QByteArrayView>
#include <QString>

namespace shell {

enum class CopyMode
{
    OwnerOnly, // the copy gets mode 0600
    KeepTargetMode // an existing target's mode is kept; a new file gets 0666 less the umask
};

// Copies the regular file source onto target through a temporary file in the target's folder (a
// symlinked target: its real file's folder), fsync and rename, so the target is either the old file or
// a complete copy. Refuses a folder as target, a missing target folder, a target that may not be written and
// one that is the source itself. Never throws; true exactly when the copy is in place.
bool AtomicCopyFile(const QString& source, const QString& target, CopyMode mode) noexcept;
// Replaces target with bytes the same way; a target that may not be written is refused. Never throws; true
// exactly when the new file is in place.
bool AtomicWriteFile(const QString& target, QByteArrayView bytes, CopyMode mode) noexcept;

// Copies the regular file source into the existing regular file target itself (same inode, no
// rename: a file made by mkstemp keeps its name and its owner-only mode), truncating it first and
// fsyncing after. Refuses a symlink or non-regular target and the source itself. Never throws.
bool CopyIntoExistingFile(const QString& source, const QString& target) noexcept;

// The same file by another spelling of its path or through a symbolic or hard link, as the copies above
// refuse a source that is their target; one absolute path also where no file is.
bool IsSameFile(const QString& a, const QString& b);

// Deletes the temporary files in folder of atomic copies that were cut short (their program is gone). Each
// atomic copy does so in the folder it copies into. Never throws.
void RemoveInterruptedCopies(const QString& folder) noexcept;

} // namespace shell
