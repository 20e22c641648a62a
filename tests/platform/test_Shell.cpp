/*
 * Tests the shell helpers: the program-folder lookup and its override, marking inherited
 * descriptors close-on-exec, copying into an existing file in place, atomic copies and writes
 * under both copy modes, and telling whether two paths name one file. Each file test builds its
 * files in a QTemporaryDir and checks the outcome through file contents, stat and fcntl results.
 */
#include "platform/shell/AtomicCopy.h"
#include "platform/shell/CloseOnExec.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Shell, ProgramFolderIsTheExecutablesFolderUnlessSet)
{
    const QString own = shell::ProgramFolder();
    // platform_test_Shell is this test's own executable, so the default folder is the one holding
    // the running binary.
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/platform_test_Shell")).isFile()) << own.toStdString();
    shell::SetProgramFolder(QStringLiteral("/somewhere/else"));
    EXPECT_EQ(shell::ProgramFolder(), QStringLiteral("/somewhere/else"));
    // An empty path clears the override and brings back the executable's folder.
    shell::SetProgramFolder(QString());
    EXPECT_EQ(shell::ProgramFolder(), own);
}

TEST(Shell, DescriptorsFromThreeOnAreMarkedCloseOnExec)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Pipe descriptors start without FD_CLOEXEC, so the later checks prove that the call set it.
    ASSERT_EQ(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
    const int stdinFlags = ::fcntl(0, F_GETFD);
    shell::MarkDescriptorsCloseOnExec();
    EXPECT_NE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fds[1], F_GETFD) & FD_CLOEXEC, 0);
    // Descriptor 0 keeps exactly its old flags, so the standard descriptors are left alone.
    EXPECT_EQ(::fcntl(0, F_GETFD), stdinFlags);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Shell, CopyIntoExistingFileKeepsTheFileAndRefusesWhatIsNotIt)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString link = dir.filePath(QStringLiteral("link"));
    testsupport::writeFile(source, QByteArrayLiteral("new"));
    // The target is longer than the source, so its reading exactly "new" afterwards proves that
    // the old tail was cut off.
    testsupport::writeFile(target, QByteArrayLiteral("old and longer"));
    testsupport::writeFile(victim, QByteArrayLiteral("victim"));
    ASSERT_TRUE(QFile::link(victim, link));
    // A distinctive mode and the inode are recorded first, to show afterwards that the file was
    // rewritten in place and not replaced by a new file.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);

    ASSERT_TRUE(shell::CopyIntoExistingFile(source, target));
    EXPECT_EQ(testsupport::readFile(target), QByteArrayLiteral("new"));
    struct stat after
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    // An unchanged inode means the same file was written, not a renamed copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);

    // A link put in the file's place is not followed, a missing file is not made, a file is not its own copy.
    EXPECT_FALSE(shell::CopyIntoExistingFile(source, link));
    // The link's target keeps its contents, so the link was refused and not followed.
    EXPECT_EQ(testsupport::readFile(victim), QByteArrayLiteral("victim"));
    EXPECT_FALSE(shell::CopyIntoExistingFile(source, dir.filePath(QStringLiteral("missing"))));
    // A refused missing target must not be created on the way.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    // A folder is refused as a target.
    EXPECT_FALSE(shell::CopyIntoExistingFile(source, dir.path()));
    // Copying a file onto itself is refused, and the source keeps its bytes.
    EXPECT_FALSE(shell::CopyIntoExistingFile(source, source));
    EXPECT_EQ(testsupport::readFile(source), QByteArrayLiteral("new"));
}

TEST(Shell, AtomicCopiesRefuseAWriteProtectedTargetAndLeaveIt)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    testsupport::writeFile(source, QByteArrayLiteral("new"));
    // Both copy modes must refuse a read-only target in the same way.
    for (const auto mode : {shell::CopyMode::KeepTargetMode, shell::CopyMode::OwnerOnly}) {
        testsupport::writeFile(target, QByteArrayLiteral("old"));
        // Mode 0444 makes the target read-only; the calls must refuse it even for a user who could
        // still write it.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        // Also as root, who could write it whatever its mode.
        EXPECT_FALSE(shell::AtomicCopyFile(source, target, mode));
        EXPECT_FALSE(shell::AtomicWriteFile(target, "new", mode));
        EXPECT_EQ(testsupport::readFile(target), QByteArrayLiteral("old"));
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mode is still 0444, so the refused calls did not touch the file's permissions
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        // Once the target is writable again (0644) the same copy succeeds, so the earlier refusal
        // came from the mode alone.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        EXPECT_TRUE(shell::AtomicCopyFile(source, target, mode));
        EXPECT_EQ(testsupport::readFile(target), QByteArrayLiteral("new"));
    }
    // The folder holds no temporary file left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(Shell, IsSameFileSeesOneFileThroughEverySpellingAndLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString twin = dir.filePath(QStringLiteral("twin"));
    const QString symbolic = dir.filePath(QStringLiteral("symbolic"));
    const QString hard = dir.filePath(QStringLiteral("hard"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    testsupport::writeFile(file, "same bytes");
    testsupport::writeFile(twin, "same bytes");
    ASSERT_TRUE(QFile::link(file, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    struct Case
    {
        const char* name;
        QString other;
        bool same;
    };
    // Each case is checked in both argument orders, so the answer must not depend on which path
    // comes first.
    const Case cases[] = {
        {"the path itself", file, true},
        {"another spelling", dir.path() + QStringLiteral("/./file"), true},
        {"a symbolic link", symbolic, true},
        {"a hard link", hard, true},
        {"another file of the same bytes", twin, false},
        {"a missing file", missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The twin, with equal bytes, must not match, so the comparison is by file identity and
        // not by contents.
        EXPECT_EQ(shell::IsSameFile(file, c.other), c.same);
        EXPECT_EQ(shell::IsSameFile(c.other, file), c.same);
    }
    // No file at either: only one path is one.
    EXPECT_TRUE(shell::IsSameFile(missing, missing));
    // With neither path existing, only identical paths count as one file; two different missing
    // names do not.
    EXPECT_FALSE(shell::IsSameFile(missing, dir.filePath(QStringLiteral("other"))));
}

} // namespace
