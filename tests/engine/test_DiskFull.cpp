// The private temporary folder on a file system that fills up: a full disk shows as the engine's error and
// never as a signal that kills the program, and the work can still be saved elsewhere. Each case runs in a
// child process of its own whose temporary folder lies on a small tmpfs.
#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A tmpfs of a few MiB, mounted for the test's life where the test may mount (as root).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int mebibytes)
        : m_path(m_dir.filePath(u"small"_s))
    {
        if (!m_dir.isValid() || !QDir().mkdir(m_path))
            return;
        const QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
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

struct ChildEnd
{
    bool exited = false;
    int code = -1;
    int signal = 0;
};

// Runs body in a child process with TMPDIR set to tmpdir; the engine starts afresh there, since this
// process never uses it. body gives the exit code, 0 for success, and says on stderr what went wrong.
ChildEnd runInChild(const QString& tmpdir, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", QFile::encodeName(tmpdir).constData(), 1);
        int code = 99;
        try {
            code = body();
        } catch (const Exception& e) {
            std::fprintf(stderr, "unexpected error: %s\n", e.Message().toUtf8().constData());
        } catch (...) {
            std::fprintf(stderr, "unexpected exception\n");
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    ChildEnd end;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

void expectCleanEnd(const ChildEnd& end)
{
    EXPECT_EQ(end.signal, 0) << "the child was killed by " << strsignal(end.signal);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
}

// Takes what room is left, as other programs' files would.
void fillUp(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) { }
}

// Titles that do not compress, so that the rows take room fast.
QString title(int n)
{
    QString text;
    quint32 x = static_cast<quint32>(n) * 2654435761u + 1;
    while (text.size() < 1900) {
        x = x * 1103515245u + 12345u;
        text += QChar(u'ぁ' + static_cast<char16_t>((x >> 16) % 80));
    }
    return text;
}

#define SKIP_UNLESS_MOUNTED(fs)                                                                                        \
    if (!(fs).mounted())                                                                                               \
    GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN): " << (fs).error().toStdString()

TEST(DiskFull, FillingTheWorkingCopyIsAnErrorAndTheProjectStillSavesElsewhere)
{
    SmallFileSystem small(12);
    SKIP_UNLESS_MOUNTED(small);
    const QString saved = small.elsewhere(u"saved.fdb"_s);
    const QString report = small.elsewhere(u"report"_s);

    expectCleanEnd(runInChild(small.path(), [&] {
        TLdbDb db;
        db.Open(testsupport::emptyProjectDbPath());
        int stored = 0;
        QString error;
        for (; stored < 100000 && error.isEmpty(); ++stored) {
            try {
                TEntry::Insert(db, u"http://blog.example/"_s + QString::number(stored), title(stored), 40000.0, false);
            } catch (const Exception& e) {
                error = e.Message();
                --stored;
            }
        }
        // Whatever room the failed write left is taken too.
        fillUp(small.path() + u"/filler"_s);
        db.SaveAs(saved);
        testsupport::writeFile(report, QByteArray::number(stored) + '\n' + error.toUtf8());
        return 0;
    }));

    const QByteArray written = testsupport::readFile(report);
    const int stored = written.left(written.indexOf('\n')).toInt();
    EXPECT_GT(stored, 100);
    const QByteArray error = written.mid(written.indexOf('\n') + 1);
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    expectCleanEnd(runInChild(QDir::tempPath(), [&] {
        testsupport::ProjectDb project;
        project.db().Open(saved);
        const std::vector<TEntry::Row> rows = TEntry::LoadRows(project.db(), false);
        const bool whole = static_cast<int>(rows.size()) == stored && rows.back().title == title(stored - 1);
        if (!whole)
            std::fprintf(stderr, "the saved file holds %zu rows of %d\n", rows.size(), stored);
        return whole ? 0 : 1;
    }));
}

TEST(DiskFull, AttachingOnAFullFileSystemIsAnError)
{
    SmallFileSystem small(8);
    SKIP_UNLESS_MOUNTED(small);
    const QString project = small.path() + u"/project.fdb"_s;
    ASSERT_TRUE(QFile::copy(testsupport::emptyProjectDbPath(), project));
    fillUp(small.path() + u"/filler"_s);

    expectCleanEnd(runInChild(small.path(), [&] {
        fb::FbDatabase database;
        try {
            database.Attach(project, {});
        } catch (const Exception& e) {
            return e.Message().contains(u"No space left on device"_s) ? 0 : 2;
        }
        std::fprintf(stderr, "the attach worked on a full file system\n");
        return 1;
    }));
}

} // namespace
