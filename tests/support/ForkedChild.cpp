/*
 * Support for tests that need a separate process or a small or full file system. SmallFileSystem
 * mounts a tmpfs of the given size in a temporary folder and keeps strerror's text when mounting
 * fails; the destructor detaches the mount. runInChild forks, sets TMPDIR, runs the body and turns
 * the child's end into a ChildEnd. fillUp and leaveRoom use up the free space of a file system by
 * writing 4096-byte blocks.
 */
#include "tests/support/ForkedChild.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

// m_path is built from m_dir, which is declared first and so already exists.
SmallFileSystem::SmallFileSystem(int mebibytes)
    : m_path(m_dir.filePath(QStringLiteral("small")))
{
    // If the folder cannot be made, the object stays unmounted with an empty error text.
    if (!m_dir.isValid() || !QDir().mkdir(m_path))
        return;
    const QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
    if (!m_mounted)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

ChildEnd runInChild(const QString& tmpdir, const std::function<int()>& body)
{
    // Flushing before fork keeps buffered output from being written once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", QFile::encodeName(tmpdir).constData(), 1);
        // 99 is the exit code when the body throws.
        int code = 99;
        try {
            code = body();
        } catch (const Exception& e) {
            std::fprintf(stderr, "unexpected error: %s\n", e.Message().toUtf8().constData());
        } catch (...) {
            std::fprintf(stderr, "unexpected exception\n");
        }
        // _exit does not flush stdio, so the child flushes here to keep its error messages.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ChildEnd end;
    int status = 0;
    // If fork or waitpid fails, the defaults are returned: not exited, code -1, signal 0.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

void fillUp(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // Writes until a write falls short, which happens once the file system is full.
    while (filler.write(block) == block.size()) { }
}

void leaveRoom(const QString& path, qint64 bytes)
{
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0)
        return;
    // With 10 MiB free (10,485,760 bytes) and bytes = 1,048,576, take is 9,437,184, which is 2,304
    // blocks.
    const qint64 take = static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize) - bytes;
    QFile filler(path);
    if (take <= 0 || !filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // Whole blocks are written while written < take, so up to 4,095 bytes more than take may be
    // used.
    for (qint64 written = 0; written < take && filler.write(block) == block.size(); written += block.size()) { }
}

} // namespace testsupport
