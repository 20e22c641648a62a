#include "platform/firebird/FbLockFiles.h"

#include "platform/Exception.h"
#include "platform/firebird/FbEnvironment.h"
#include "platform/shell/Fd.h"
#include "platform/shell/HeldFile.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fb {

namespace {

constexpr off_t kMebibyte = 1 << 20;

struct MappedFile
{
    const char* name; // followed by the database's id when perDatabase
    bool perDatabase;
    off_t size; // what the engine gives it at first
};

// With the engine's default settings: each database's lock table and monitoring area, and the user-mapping
// cache and the trace configuration that all share. Events (never posted here) would add one more per
// database, which BackLockFiles still covers.
constexpr MappedFile kMappedFiles[] = {
    {"fb_lock_", true, kMebibyte},
    {"fb12_monitor_", true, kMebibyte},
    {"fb_user_mapping", false, kMebibyte},
    {"fb12_trace", false, 4192},
};

const QString kReservePrefix = QStringLiteral(".kestrix-reserve-");

// The engine names the files of a database after the device and inode numbers of its file: their bytes
// in hex.
QString databaseId(const struct stat& database)
{
    QByteArray bytes(reinterpret_cast<const char*>(&database.st_dev), sizeof database.st_dev);
    bytes.append(reinterpret_cast<const char*>(&database.st_ino), sizeof database.st_ino);
    return QString::fromLatin1(bytes.toHex());
}

bool statDatabase(const QString& path, struct stat& database)
{
    // The engine opens the file a link leads to, and names the files after that one.
    return ::stat(QFile::encodeName(path).constData(), &database) == 0;
}

[[noreturn]] void throwReserveFailure(int error)
{
    throw Exception(QStringLiteral("データベースのロックファイルを作成できませんでした: ")
                    + QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO)));
}

// Made whole under a name of its own, then linked to its name: the engine never finds it half made.
void reserve(const QString& folder, const QString& name, off_t size)
{
    const QByteArray target = QFile::encodeName(folder + u'/' + name);
    struct stat existing
    {
    };
    if (::lstat(target.constData(), &existing) == 0 || errno != ENOENT)
        return;
    const std::unique_ptr<shell::HeldFile> held = shell::HeldFile::Make(folder, kReservePrefix);
    if (!held)
        throwReserveFailure(errno);
    const QByteArray temp = QFile::encodeName(held->Path());
    int error = ::posix_fallocate(held->Descriptor(), 0, size);
    if (error == 0 && ::link(temp.constData(), target.constData()) != 0 && errno != EEXIST)
        error = errno;
    ::unlink(temp.constData());
    if (error != 0)
        throwReserveFailure(error);
}

// Only the holes get blocks: the pages that the engine uses keep what it wrote.
void topUp(const QString& path)
{
    const shell::Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_blocks * 512 >= st.st_size)
        return;
    int result = 0;
    do
        result = ::fallocate(fd.Get(), 0, 0, st.st_size);
    while (result != 0 && errno == EINTR);
    // A file system that cannot allocate ahead is left as it is.
    if (result != 0 && errno != EOPNOTSUPP)
        throwReserveFailure(errno);
}

// The files of the database with that id in folder, those of the engine as a whole included when shared.
QStringList mappedFilesOf(const QString& folder, const QString& id, bool shared)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*_") + id}, QDir::Files | QDir::Hidden | QDir::System);
    if (shared) {
        for (const MappedFile& file : kMappedFiles) {
            if (!file.perDatabase)
                names.append(QLatin1String(file.name));
        }
    }
    return names;
}

} // namespace

void ReserveLockFiles(const QString& path)
{
    struct stat database
    {
    };
    // A missing file fails the attach by itself.
    if (!statDatabase(path, database))
        return;
    const QString folder = LockFolder();
    const QString id = databaseId(database);
    // What reservations cut short by a kill left.
    shell::RemoveUnheldFiles(folder, kReservePrefix);
    for (const MappedFile& file : kMappedFiles)
        reserve(folder, QLatin1String(file.name) + (file.perDatabase ? id : QString()), file.size);
}

void BackLockFiles(const QString& path)
{
    struct stat database
    {
    };
    if (!statDatabase(path, database))
        return;
    const QString folder = LockFolder();
    for (const QString& name : mappedFilesOf(folder, databaseId(database), true))
        topUp(folder + u'/' + name);
}

void RemoveLockFiles(const struct stat& database) noexcept
{
    try {
        const QString folder = LockFolder();
        for (const QString& name : mappedFilesOf(folder, databaseId(database), false))
            QFile::remove(folder + u'/' + name);
    } catch (...) { }
}

void RemoveLockFilesOf(const QString& path) noexcept
{
    struct stat database
    {
    };
    if (statDatabase(path, database))
        RemoveLockFiles(database);
}

} // namespace fb
