#include "platform/shell/AtomicCopy.h"

#include "platform/shell/Fd.h"
#include "platform/shell/HeldFile.h"
#include "platform/shell/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace shell {

namespace {

const QString kCopyPrefix = QStringLiteral(".kestrix-copy-");

// A temporary file removed again unless committed by the rename.
class TempFile
{
public:
    ~TempFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    std::string m_path;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool copyContents(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(to, buffer, static_cast<size_t>(n)))
            return false;
    }
}

mode_t currentUmask()
{
    // Reading the umask through umask() would change it for every thread for a moment.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(value);
    }
    return 022;
}

// The path whose folder gets the temporary file: a symlink is followed to its real file.
std::string resolveTarget(const std::string& target)
{
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return target;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool syncFolder(const std::string& folder)
{
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Valid() && ::fsync(dir.Get()) == 0;
}

// The mode the replacement gets; false when target cannot be replaced. existing: target's stat, if any.
bool replacementMode(const std::string& target, CopyMode mode, mode_t& newMode, struct stat& existing, bool& exists)
{
    newMode = 0600;
    exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return false;
        if (mode == CopyMode::KeepTargetMode)
            newMode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    } else if (mode == CopyMode::KeepTargetMode) {
        newMode = 0666 & ~currentUmask();
    }
    return true;
}

// Renaming over a file would also replace one that its owner made read-only; a file without any write
// bit counts as protected even for root, who may write everything.
bool writeProtected(const std::string& target, const struct stat& existing)
{
    return (existing.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
}

// Fills a temporary file in target's folder, syncs it and renames it over target. The file is held until it
// is in place, so that only the temporary files of copies cut short (a kill, a power loss) are taken
// for dead ones.
bool replaceWith(const std::string& target, mode_t newMode, const std::function<bool(int)>& fill)
{
    const std::string folder = folderOf(target);
    const QString heldFolder = QFile::decodeName(QByteArray::fromStdString(folder));
    RemoveInterruptedCopies(heldFolder);
    const std::unique_ptr<HeldFile> held = HeldFile::Make(heldFolder, kCopyPrefix);
    if (!held)
        return false;
    TempFile temp;
    temp.m_path = QFile::encodeName(held->Path()).toStdString();
    const int fd = held->Descriptor();
    if (!fill(fd) || ::fchmod(fd, newMode) != 0 || ::fsync(fd) != 0)
        return false;
    if (::rename(temp.m_path.c_str(), target.c_str()) != 0)
        return false;
    temp.m_path.clear();
    // The file is in place; a failing folder sync only weakens its durability.
    syncFolder(folder);
    return true;
}

} // namespace

bool AtomicCopyFile(const QString& sourcePath, const QString& targetPath, CopyMode mode) noexcept
{
    try {
        if (sourcePath.isEmpty() || targetPath.isEmpty())
            return false;
        const std::string target = resolveTarget(QFile::encodeName(targetPath).toStdString());

        const Fd in(OpenRegularFileForReading(sourcePath));
        struct stat sourceStat
        {
        };
        if (!in.Valid() || ::fstat(in.Get(), &sourceStat) != 0)
            return false;

        mode_t newMode = 0600;
        struct stat targetStat
        {
        };
        bool exists = false;
        if (!replacementMode(target, mode, newMode, targetStat, exists))
            return false;
        if (exists && SameFile(targetStat, sourceStat))
            return false;
        if (exists && writeProtected(target, targetStat))
            return false;
        return replaceWith(target, newMode, [&in](int fd) { return copyContents(in.Get(), fd); });
    } catch (...) {
        return false;
    }
}

bool AtomicWriteFile(const QString& targetPath, QByteArrayView bytes, CopyMode mode) noexcept
{
    try {
        if (targetPath.isEmpty())
            return false;
        const std::string target = resolveTarget(QFile::encodeName(targetPath).toStdString());
        mode_t newMode = 0600;
        struct stat targetStat
        {
        };
        bool exists = false;
        if (!replacementMode(target, mode, newMode, targetStat, exists))
            return false;
        if (exists && writeProtected(target, targetStat))
            return false;
        return replaceWith(target, newMode,
                           [bytes](int fd) { return writeAll(fd, bytes.data(), static_cast<size_t>(bytes.size())); });
    } catch (...) {
        return false;
    }
}

bool CopyIntoExistingFile(const QString& sourcePath, const QString& targetPath) noexcept
{
    try {
        if (sourcePath.isEmpty() || targetPath.isEmpty())
            return false;
        const Fd in(OpenRegularFileForReading(sourcePath));
        struct stat sourceStat
        {
        };
        if (!in.Valid() || ::fstat(in.Get(), &sourceStat) != 0)
            return false;
        // No O_CREAT: the file must already be there; O_NOFOLLOW: a symlink swapped in is not followed;
        // O_NONBLOCK: a FIFO swapped in is refused below instead of waited on.
        Fd out(::open(QFile::encodeName(targetPath).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat targetStat
        {
        };
        if (!out.Valid() || ::fstat(out.Get(), &targetStat) != 0 || !S_ISREG(targetStat.st_mode)
            || SameFile(targetStat, sourceStat))
            return false;
        return ::ftruncate(out.Get(), 0) == 0 && copyContents(in.Get(), out.Get()) && ::fsync(out.Get()) == 0
            && out.Close();
    } catch (...) {
        return false;
    }
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath())
        return true;
    struct stat statA
    {
    };
    struct stat statB
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &statA) == 0
        && ::stat(QFile::encodeName(b).constData(), &statB) == 0 && SameFile(statA, statB);
}

void RemoveInterruptedCopies(const QString& folder) noexcept
{
    RemoveUnheldFiles(folder, kCopyPrefix);
}

} // namespace shell
