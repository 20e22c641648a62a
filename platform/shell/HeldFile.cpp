#include "platform/shell/HeldFile.h"

#include "platform/shell/Fd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

namespace {

constexpr int kAttempts = 8;

int lockWhole(int fd, short type, int command)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result = 0;
    do
        result = ::fcntl(fd, command, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

// A kernel without these locks can tell nobody that the file is held; it keeps the file unheld, and
// RemoveUnheldFiles there never takes a file for a dead program's.
bool hold(int fd)
{
    return lockWhole(fd, F_WRLCK, F_OFD_SETLKW) == 0 || errno == EINVAL;
}

bool stillNamed(const QByteArray& name, int fd)
{
    struct stat named
    {
    };
    struct stat opened
    {
    };
    return ::lstat(name.constData(), &named) == 0 && ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

} // namespace

HeldFile::HeldFile(QString path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{ }

HeldFile::~HeldFile()
{
    ::close(m_fd);
}

std::unique_ptr<HeldFile> HeldFile::Make(const QString& folder, const QString& prefix) noexcept
{
    try {
        if (prefix.contains(QLatin1Char('/')))
            return nullptr;
        QByteArray base = QFile::encodeName(folder);
        if (!base.endsWith('/'))
            base += '/';
        base += QFile::encodeName(prefix);
        // Another program starting up may take the new file for a dead one's in the moment before it is
        // held; then it is gone, and another is made.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            QByteArray name = base + QByteArrayLiteral("XXXXXX");
            const int fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0)
                return nullptr;
            if (!hold(fd)) {
                ::close(fd);
                ::unlink(name.constData());
                return nullptr;
            }
            if (stillNamed(name, fd))
                return std::unique_ptr<HeldFile>(new HeldFile(QFile::decodeName(name), fd));
            ::close(fd);
        }
    } catch (...) { }
    return nullptr;
}

void RemoveUnheldFiles(const QString& folder, const QString& prefix,
                       const std::function<void(const struct stat&)>& beforeRemove) noexcept
{
    try {
        const QByteArray start = QFile::encodeName(prefix);
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
        if (!dir)
            return;
        const int dirFd = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            if (std::strncmp(entry->d_name, start.constData(), static_cast<size_t>(start.size())) != 0)
                continue;
            // Opening a FIFO or a device swapped in must not wait or touch it.
            const Fd fd(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.Valid())
                continue;
            struct stat opened
            {
            };
            struct stat named
            {
            };
            // Taking the lock for a moment shows that no process holds the file; it is removed only when the
            // name still leads to the file looked at.
            if (::fstat(fd.Get(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
                && lockWhole(fd.Get(), F_RDLCK, F_OFD_SETLK) == 0
                && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) {
                if (beforeRemove)
                    beforeRemove(opened);
                ::unlinkat(dirFd, entry->d_name, 0);
            }
        }
    } catch (...) { }
}

} // namespace shell
