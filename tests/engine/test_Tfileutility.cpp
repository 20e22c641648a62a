/*
 * Exercises TFileUtility against real files in a fresh QTemporaryDir per test: turning a path list
 * into a NUL-separated buffer, copying files over existing targets, and creating temporary files.
 * FileUtilityTest supplies the folder and a path() helper. TempFolderTest builds on it by pointing
 * TMPDIR at that folder in SetUp and restoring or unsetting it in TearDown, so the per-user
 * private folder lands inside the test folder. Failures are checked by return value or message and
 * also by listing folder contents, so a step that leaves a stray file shows up as an extra entry.
 */
#include "engine/Tfileutility.h"
#include "platform/Exception.h"
#include "tests/support/ExpectMessage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace {

using testsupport::expectMessage;
using testsupport::readFile;
using testsupport::writeFile;

// Exception text that every temp-file failure in the TempFolderTest cases must carry;
// expectMessage compares against it.
const QString kTempFailed = QStringLiteral("一時ファイルの作成に失敗しました。");

// Returns the permission and special bits (mask 07777) of the path itself; lstat is used so a
// symlink reports its own mode, not its target's.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Lists regular files, hidden ones included, but no folders, so the copy tests see leftover
// temporary files while ignoring subfolders such as folder and into; QDir's default name order is
// what the expected lists rely on.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class FileUtilityTest : public ::testing::Test
{
protected:
    // Every test needs the temporary folder, so the test stops here if it could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(FileUtilityTest, PathListTakesExistingPathsAndDropsOneTrailingSlashOfFolders)
{
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("sub"))));
    writeFile(path(QStringLiteral("f.txt")), "x");
    const QStringList paths = {
        path(QStringLiteral("sub/")),
        path(QStringLiteral("sub")),
        path(QStringLiteral("missing")),
        path(QStringLiteral("f.txt")),
    };
    // Starting at -1 shows that PathListToBuffer writes length instead of leaving it as it was.
    int length = -1;
    const QString buffer = TFileUtility::PathListToBuffer(paths, length);
    const QString nul(QChar(u'\0'));
    // Both spellings of sub become sub, the missing path is dropped, and each remaining path is
    // followed by one NUL; length is the buffer's size in QChars.
    const QString expected
        = path(QStringLiteral("sub")) + nul + path(QStringLiteral("sub")) + nul + path(QStringLiteral("f.txt")) + nul;
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(length, expected.size());

    // A list with no existing path gives an empty buffer and sets length back to 0.
    EXPECT_TRUE(TFileUtility::PathListToBuffer({path(QStringLiteral("missing"))}, length).isEmpty());
    EXPECT_EQ(length, 0);
}

TEST_F(FileUtilityTest, CopyReplacesTheTargetWithAnOwnerOnlyCopy)
{
    const QString source = path(QStringLiteral("source"));
    const QString target = path(QStringLiteral("target"));
    writeFile(source, "new contents");
    ::chmod(QFile::encodeName(source).constData(), 0444);
    writeFile(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0664);

    EXPECT_TRUE(TFileUtility::CopyPath(source, target, false));
    EXPECT_EQ(readFile(target), QByteArray("new contents"));
    EXPECT_EQ(modeOf(target), 0600u);
    // The source was 0444 and the target 0664, yet the replaced target must be 0600, and no helper
    // file may remain beside the two.
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList {QStringLiteral("source"), QStringLiteral("target")}));

    const QString fresh = path(QStringLiteral("fresh"));
    // Copying to a path that does not exist yet, with the default last argument, also gives 0600.
    EXPECT_TRUE(TFileUtility::CopyPath(source, fresh));
    EXPECT_EQ(modeOf(fresh), 0600u);
}

TEST_F(FileUtilityTest, RefusedCopiesLeaveTheTargetAsItWas)
{
    const QString source = path(QStringLiteral("source"));
    const QString target = path(QStringLiteral("target"));
    writeFile(source, "new");
    writeFile(target, "old");
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("folder"))));

    struct Case
    {
        const char* what;
        QString source;
        QString target;
    };
    const Case cases[] = {
        {"missing source", path(QStringLiteral("missing")), target},
        {"folder as source", path(QStringLiteral("folder")), target},
        {"empty source", QString(), target},
        {"source onto itself", target, target},
        {"folder as target", source, path(QStringLiteral("folder"))},
        {"missing target folder", source, path(QStringLiteral("none/target"))},
        {"target under a file", source, path(QStringLiteral("source/target"))},
        {"empty target", source, QString()},
    };
    // Every refused case is checked against both files, the empty subfolder and the folder
    // listing, so a partial or temporary file left by any case is reported under its SCOPED_TRACE
    // label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(TFileUtility::CopyPath(c.source, c.target));
        EXPECT_EQ(readFile(target), QByteArray("old"));
        EXPECT_EQ(readFile(source), QByteArray("new"));
        EXPECT_TRUE(QDir(path(QStringLiteral("folder"))).isEmpty());
        EXPECT_EQ(filesIn(m_dir.path()), (QStringList {QStringLiteral("source"), QStringLiteral("target")}));
    }
}

TEST_F(FileUtilityTest, SymlinkedTargetReplacesTheRealFileAndKeepsTheLink)
{
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("real"))));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("links"))));
    const QString real = path(QStringLiteral("real/file"));
    const QString link = path(QStringLiteral("links/file"));
    writeFile(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    writeFile(path(QStringLiteral("source")), "new");

    EXPECT_TRUE(TFileUtility::CopyPath(path(QStringLiteral("source")), link));
    // Writing through the link must change real/file and keep links/file a symlink; the listings
    // below show no extra file appeared in either folder.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("new"));
    EXPECT_EQ(filesIn(path(QStringLiteral("real"))), QStringList {QStringLiteral("file")});
    EXPECT_EQ(filesIn(path(QStringLiteral("links"))), QStringList {QStringLiteral("file")});
}

TEST_F(FileUtilityTest, CopyPathsCopiesSeveralFilesIntoAFolder)
{
    writeFile(path(QStringLiteral("a")), "A");
    writeFile(path(QStringLiteral("b")), "B");
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("into"))));
    const QStringList sources = {path(QStringLiteral("a")), path(QStringLiteral("missing")), path(QStringLiteral("b"))};
    // The call still returns true with a missing source in the list, and the files around it are
    // copied.
    EXPECT_TRUE(TFileUtility::CopyPaths(sources, path(QStringLiteral("into"))));
    EXPECT_EQ(readFile(path(QStringLiteral("into/a"))), QByteArray("A"));
    EXPECT_EQ(readFile(path(QStringLiteral("into/b"))), QByteArray("B"));
    // A destination folder that does not exist, or an empty source list, gives false.
    EXPECT_FALSE(TFileUtility::CopyPaths(sources, path(QStringLiteral("nofolder"))));
    EXPECT_FALSE(TFileUtility::CopyPaths({}, path(QStringLiteral("into"))));
}

// Points $TMPDIR at a folder of the test's own, so the private folder's checks can be driven.
class TempFolderTest : public FileUtilityTest
{
protected:
    void SetUp() override
    {
        FileUtilityTest::SetUp();
        // Records whether TMPDIR was set and its old value before overwriting it, so TearDown can
        // restore the exact earlier state, including its absence.
        const char* old = std::getenv("TMPDIR");
        m_hadTmpdir = old != nullptr;
        m_oldTmpdir = old != nullptr ? old : "";
        setTmpdir(m_dir.path());
        // Expected private folder: the test folder joined with the fixed prefix and the effective
        // uid.
        m_private = path(QStringLiteral("kestrix-")) + QString::number(::geteuid());
    }
    void TearDown() override
    {
        if (m_hadTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    static void setTmpdir(const QString& value) { ::setenv("TMPDIR", QFile::encodeName(value).constData(), 1); }

    bool m_hadTmpdir = false;
    std::string m_oldTmpdir;
    QString m_private;
};

TEST_F(TempFolderTest, TempFilesAreNewEmptyOwnerOnlyFilesInThePrivateFolder)
{
    // GetTempDirectory returns the private folder with a trailing slash, and by then it exists
    // with mode 0700.
    EXPECT_EQ(TFileUtility::GetTempDirectory(), m_private + QLatin1Char('/'));
    EXPECT_EQ(modeOf(m_private), 0700u);
    std::set<QString> seen;
    // Three calls must give three distinct, existing, empty files of mode 0600 in that folder;
    // set::insert returns false on a repeated name.
    for (int i = 0; i < 3; ++i) {
        const QString file = TFileUtility::CreateTempFile();
        EXPECT_EQ(QFileInfo(file).absolutePath(), m_private);
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(QFileInfo(file).size(), 0);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_TRUE(seen.insert(file).second);
    }
    // CreateTempFileIn uses the given folder instead of the private one and starts the file name
    // with the given prefix.
    const QString prefixed = TFileUtility::CreateTempFileIn(m_dir.path(), QStringLiteral("exp"));
    EXPECT_EQ(QFileInfo(prefixed).absolutePath(), m_dir.path());
    EXPECT_TRUE(QFileInfo(prefixed).fileName().startsWith(QLatin1String("exp")));
}

TEST_F(TempFolderTest, CreateTempFileInAFolderThatCannotHoldOneRaises)
{
    writeFile(path(QStringLiteral("file")), "x");
    // Neither a missing folder nor a regular file can hold a temp file.
    for (const QString& folder : {path(QStringLiteral("missing")), path(QStringLiteral("file"))})
        expectMessage([&] { TFileUtility::CreateTempFileIn(folder, QString()); }, kTempFailed);
    // A prefix containing ../ would put the file outside the folder, and it raises the same
    // message.
    expectMessage([&] { TFileUtility::CreateTempFileIn(m_dir.path(), QStringLiteral("../x")); }, kTempFailed);
}

// Each case puts an unacceptable object where the private folder belongs, expects the failure
// message, then removes it before the next case.
TEST_F(TempFolderTest, AnUnsafePrivateFolderIsRefused)
{
    // Too open.
    ASSERT_TRUE(QDir().mkdir(m_private));
    ::chmod(QFile::encodeName(m_private).constData(), 0755);
    // Mode 0755 gives group and others access, so the folder is refused.
    expectMessage([] { TFileUtility::CreateTempFile(); }, kTempFailed);
    ASSERT_TRUE(QDir().rmdir(m_private));

    // A symlink to a folder that would pass.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    // The link's target is a 0700 folder, yet a symlink in the private folder's place is still
    // refused.
    ASSERT_TRUE(QFile::link(elsewhere, m_private));
    expectMessage([] { TFileUtility::GetTempDirectory(); }, kTempFailed);
    ASSERT_TRUE(QFile::remove(m_private));

    // A plain file in its place.
    writeFile(m_private, "x");
    expectMessage([] { TFileUtility::CreateTempFile(); }, kTempFailed);
    ASSERT_TRUE(QFile::remove(m_private));

    // Changing a file's owner needs root, so the wrong-owner case runs only then; 65534 is simply
    // a uid other than the running one.
    if (testsupport::runsAsRoot()) {
        // Someone else's folder.
        ASSERT_TRUE(QDir().mkdir(m_private));
        ::chmod(QFile::encodeName(m_private).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(m_private).constData(), 65534, 65534), 0);
        expectMessage([] { TFileUtility::CreateTempFile(); }, kTempFailed);
    }
}

TEST_F(TempFolderTest, TmpdirThatIsNoUsableFolder)
{
    // A missing folder, or a file in its place.
    writeFile(path(QStringLiteral("file")), "x");
    // A TMPDIR naming a missing folder or a regular file makes both calls raise instead of falling
    // back.
    for (const char* name : {"missing", "file"}) {
        setTmpdir(path(QLatin1String(name)));
        expectMessage([] { TFileUtility::GetTempDirectory(); }, kTempFailed);
        expectMessage([] { TFileUtility::CreateTempFile(); }, kTempFailed);
    }

    // A relative path or one with ':' (the database engine would take it for a host) falls back to /tmp.
    for (const char* value : {"relative/dir", "/tmp/a:b"}) {
        ::setenv("TMPDIR", value, 1);
        // The fallback still uses the per-uid folder and the trailing slash.
        EXPECT_EQ(TFileUtility::GetTempDirectory(), QStringLiteral("/tmp/kestrix-%1/").arg(::geteuid())) << value;
    }
}

} // namespace
