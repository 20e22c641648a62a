// What a run killed halfway leaves behind (working copies, temporary files of copies), taken away by the next
// run; what a running program holds stays.
#include "platform/firebird/FbWorkingCopy.h"
#include "platform/shell/AtomicCopy.h"
#include "platform/shell/HeldFile.h"
#include "platform/shell/PrivateTemp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using MakeHeld = std::function<std::unique_ptr<shell::HeldFile>()>;

// A file made and held by another process, which either ends at once (a run that was killed) or holds the
// file until this object goes (a run still going).
class OtherRun
{
public:
    // Forks a child that calls make and sends the held file's path back through a pipe. The parent
    // reads until the child closes its write end, so the constructor returns only after the file
    // is made or make has failed. If a pipe cannot be made, there is no child and the path stays
    // empty.
    OtherRun(const MakeHeld& make, bool running)
    {
        int toParent[2];
        int toChild[2];
        if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        // Each side closes the pipe ends it does not use; otherwise the parent's read would never
        // see end of file.
        if (m_pid == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            QByteArray path;
            std::unique_ptr<shell::HeldFile> held;
            // If make throws, path stays empty; the parent still gets end of file and sees an
            // empty path instead of waiting forever.
            try {
                held = make();
                path = QFile::encodeName(held->Path());
            } catch (...) { }
            [[maybe_unused]] const ssize_t written = ::write(toParent[1], path.constData(), path.size());
            ::close(toParent[1]);
            char byte = 0;
            // A running child blocks here until the parent closes m_release, holding the file the
            // whole time. _exit skips destructors, so a dead run leaves its file behind with no
            // holder.
            if (running) [[maybe_unused]]
                const ssize_t got = ::read(toChild[0], &byte, 1);
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        // Closing this descriptor is what lets a running child end.
        m_release = toChild[1];
        QByteArray path;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(toParent[0], buffer, sizeof buffer)) > 0)
            path.append(buffer, n);
        ::close(toParent[0]);
        m_path = QFile::decodeName(path);
        // For a dead run, the constructor waits for the child to exit, so the file is left unheld
        // before the test goes on.
        if (!running)
            end();
    }
    ~OtherRun() { end(); }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    const QString& path() const { return m_path; }

private:
    // Closing the release end gives a running child end of file; waitpid reaps the child. Both
    // fields are reset, so calling end again, as the destructor does, does nothing.
    void end()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_release = -1;
    QString m_path;
};

MakeHeld heldIn(const QString& folder, const QString& prefix)
{
    return [folder, prefix] { return shell::HeldFile::Make(folder, prefix); };
}

// lstat gives a link's own inode, not its target's; a missing path gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(DeadRunFiles, OnlyTheFilesWhoseProgramIsGoneAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = u".p-"_s;
    const OtherRun dead(heldIn(dir.path(), prefix), false);
    const OtherRun running(heldIn(dir.path(), prefix), true);
    const std::unique_ptr<shell::HeldFile> own = shell::HeldFile::Make(dir.path(), prefix);
    ASSERT_FALSE(dead.path().isEmpty());
    ASSERT_FALSE(running.path().isEmpty());
    ASSERT_TRUE(own);
    EXPECT_TRUE(dead.path().startsWith(dir.filePath(prefix)));
    EXPECT_EQ(QFileInfo(own->Path()).size(), 0);
    struct stat made
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(own->Path()).constData(), &made), 0);
    // Only the owner may read and write a held file.
    EXPECT_EQ(made.st_mode & 07777, 0600u);

    const QString otherName = dir.filePath(u"other"_s);
    testsupport::writeFile(otherName, "unheld, but not of that name");
    // A folder, a link and, when running as root, a file of another user all carry the prefix, yet
    // none of them may be removed.
    ASSERT_TRUE(QDir(dir.path()).mkdir(prefix + u"folder"_s));
    const QString link = dir.filePath(prefix + u"link"_s);
    ASSERT_TRUE(QFile::link(otherName, link));
    QString foreign;
    if (testsupport::runsAsRoot()) {
        foreign = dir.filePath(prefix + u"foreign"_s);
        testsupport::writeFile(foreign, "another user's");
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    // The inode is taken now, because the path cannot be checked after removal.
    const ino_t deadInode = inodeOf(dead.path());

    std::set<ino_t> seen;
    shell::RemoveUnheldFiles(dir.path(), prefix, [&seen](const struct stat& st) { seen.insert(st.st_ino); });

    EXPECT_FALSE(QFileInfo::exists(dead.path()));
    // The callback reports each removed file, so the set shows that exactly one file went.
    EXPECT_EQ(seen, std::set<ino_t> {deadInode});
    for (const QString& kept : {running.path(), own->Path(), otherName, dir.filePath(prefix + u"folder"_s), foreign}) {
        if (!kept.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
        }
    }
    // exists() follows the link to otherName, so isSymLink checks the link itself.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(DeadRunFiles, AnAtomicCopyRemovesWhatCopiesCutShortLeftInItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = u".kestrix-copy-"_s;
    const OtherRun cutShort(heldIn(dir.path(), prefix), false);
    const OtherRun going(heldIn(dir.path(), prefix), true);
    ASSERT_TRUE(QFileInfo::exists(cutShort.path()));
    const QString source = dir.filePath(u"source"_s);
    testsupport::writeFile(source, "project");

    // The copy also clears its own folder of temporary files left by dead copies.
    ASSERT_TRUE(shell::AtomicCopyFile(source, dir.filePath(u"saved"_s), shell::CopyMode::OwnerOnly));

    EXPECT_EQ(testsupport::readFile(dir.filePath(u"saved"_s)), QByteArray("project"));
    // Hidden is needed because the prefix begins with '.'; only the live run's file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden),
              QStringList {QFileInfo(going.path()).fileName()});
}

TEST(DeadRunFiles, StartUpRemovesTheWorkingCopiesOfDeadRunsOnly)
{
    const QString folder = shell::PrivateTempFolder();
    const OtherRun dead(fb::MakeWorkingCopy, false);
    const OtherRun running(fb::MakeWorkingCopy, true);
    const OtherRun cutShortCopy(heldIn(folder, u".kestrix-copy-"_s), false);
    const std::unique_ptr<shell::HeldFile> own = fb::MakeWorkingCopy();
    // A copy of the export database that a template program may still be reading is no working copy.
    const QString exported = shell::MakeUniqueFile(folder, QString());
    for (const QString& made : {dead.path(), running.path(), cutShortCopy.path(), own->Path()})
        ASSERT_TRUE(QFileInfo(made).isFile()) << made.toStdString();

    fb::ReclaimDeadWorkingCopies();

    EXPECT_FALSE(QFileInfo::exists(dead.path()));
    EXPECT_FALSE(QFileInfo::exists(cutShortCopy.path()));
    EXPECT_TRUE(QFileInfo::exists(running.path()));
    EXPECT_TRUE(QFileInfo::exists(own->Path()));
    EXPECT_TRUE(QFileInfo::exists(exported));
    // The shared private folder is not removed by the test, so the surviving files are deleted by
    // hand.
    QFile::remove(running.path());
    QFile::remove(own->Path());
    QFile::remove(exported);
}

} // namespace
