#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

// Cases that need the database engine to start afresh, with a temporary folder of their own, run in a forked
// child process; the test process itself then never uses the engine.
namespace testsupport {

// A tmpfs of a few MiB, mounted for the object's life where the test may mount (as root).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int mebibytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }
    // A folder beside it, on the file system of the test's own temporary folder.
    QString elsewhere(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_error;
};

#define SKIP_UNLESS_MOUNTED(fs)                                                                                        \
    if (!(fs).mounted())                                                                                               \
    GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN): " << (fs).error().toStdString()

struct ChildEnd
{
    bool exited = false;
    int code = -1;
    int signal = 0;
};

// Runs body in a child process with TMPDIR set to tmpdir. body gives the exit code, 0 for success, and says on
// stderr what went wrong; an Exception that it raises is reported there too.
ChildEnd runInChild(const QString& tmpdir, const std::function<int()>& body);

inline void expectCleanEnd(const ChildEnd& end)
{
    EXPECT_EQ(end.signal, 0) << "the child was killed by " << strsignal(end.signal);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
}

// Takes what room is left, as other programs' files would.
void fillUp(const QString& path);
// Takes all but about bytes of the room left on the file system of path, in the file at path.
void leaveRoom(const QString& path, qint64 bytes);

} // namespace testsupport
