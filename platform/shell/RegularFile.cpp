/*
 * Opens a path only when it is a regular file, then reads it under a byte limit.
 * OpenRegularFileForReading reports failure through errno. ReadRegularFile turns that into the
 * exception text, with EINVAL kept for a file that is not regular.
 */
#include "platform/shell/RegularFile.h"

#include "platform/Exception.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int OpenRegularFileForReading(const QString& path) noexcept
{
    try {
        // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return -1;
        struct stat st
        {
        };
        // If fstat fails, st stays zeroed, so S_ISDIR is false and EINVAL is reported.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            errno = error;
            return -1;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        // Blocking mode comes back once the file is known to be regular, so later reads behave as
        // on an ordinary descriptor.
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        // errno is saved at once, since building the message may change it.
        const int error = errno;
        if (error == EINVAL)
            throw Exception(QStringLiteral("ファイル \"%1\" は通常のファイルではありません。").arg(path));
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません (%2)").arg(path, errorText(error)));
    }
    QFile file;
    // With AutoCloseHandle, the QFile owns fd from here on; only a failed open leaves it to be
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません (%2)").arg(path, file.errorString()));
    }
    // One byte more than allowed tells a file at the limit from a longer one, whatever its size claims.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("ファイル \"%1\" を読み込めません (%2)").arg(path, file.errorString()));
    if (bytes.size() > maxBytes)
        throw Exception(QStringLiteral("ファイル \"%1\" が大きすぎます。").arg(path));
    return bytes;
}

} // namespace shell
