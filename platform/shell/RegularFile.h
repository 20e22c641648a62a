#pragma once

#include <QByteArray>
#include <QString>

namespace shell {

// Opens path for reading without blocking on a FIFO (a symlink is followed) and gives the descriptor
// only when it is a regular file, else -1 with errno set. The descriptor is close-on-exec and blocking.
int OpenRegularFileForReading(const QString& path) noexcept;

// The whole regular file at path. A FIFO, device or folder is refused without waiting on it, and so is
// a file of more than maxBytes. Raises Exception naming the file.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace shell
