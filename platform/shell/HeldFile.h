#pragma once

#include <QString>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace shell {

// A file that carries a lock of this process for as long as the object lives: an open file description
// lock, which the database engine's own locks on the same file and the closing of other descriptors of
// it leave alone. A file of that kind whose lock nobody holds was left by a program that is gone.
class HeldFile
{
public:
    // A new empty file (mode 0600) made by mkstemp in folder and named prefix and six characters, held
    // before anyone else can take it for a dead program's. Null when it cannot be made.
    static std::unique_ptr<HeldFile> Make(const QString& folder, const QString& prefix) noexcept;
    // Lets go of the lock; the file stays.
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const QString& Path() const { return m_path; }
    // Open for reading and writing, close-on-exec.
    int Descriptor() const { return m_fd; }

private:
    HeldFile(QString path, int fd);

    QString m_path;
    int m_fd;
};

// Deletes the files in folder whose names begin with prefix and that are regular, ours and held by no
// process; beforeRemove first sees the status of each. Never throws: what cannot be looked at or removed
// is left as it is.
void RemoveUnheldFiles(const QString& folder, const QString& prefix,
                       const std::function<void(const struct stat&)>& beforeRemove = {}) noexcept;

// One file, whatever path or link reached it.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace shell
