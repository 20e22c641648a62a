/*
 * Checks TLdbDb, which keeps a project in a private working copy. Open checks the chosen file,
 * copies it to a new working copy of mode 0600, deletes the previous copy and connects. SetConfig
 * and the tests' queries write to that copy, Close commits and disconnects, and SaveAs writes the
 * copy out to a target and reconnects to the copy. Helpers read config either through the
 * connection's shared Query or through a separate Firebird attach that sees only committed rows,
 * and they find and rearrange pages in a raw project file. The TLdbDbBadInput fixture starts with
 * an uncommitted write. After each refused file it checks that this working copy is still
 * connected, unchanged and savable, and that no staged file was left behind.
 */
#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbEnvironment.h"
#include "platform/firebird/FbFileCheck.h"
#include "tests/support/ExpectMessage.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

using testsupport::expectMessage;
using testsupport::ProjectDb;
using testsupport::readFile;
using testsupport::writeFile;

// The three messages the tests expect: for a failed save, for a copy that could not be made, and
// for a file refused as damaged or as not a project.
const QString kSaveFailed = QStringLiteral("プロジェクトファイルの保存に失敗しました。");
const QString kCopyFailed = QStringLiteral("データファイルの作成に失敗しました。");
const QString kDamaged
    = QStringLiteral("プロジェクトファイルを開けません。壊れているか、プロジェクトファイルではありません。");

// The config rows of name, read through the connection's query.
QStringList configValues(TLdbDb& db, const QString& name)
{
    // db.Query is the connection's one shared query, so it is closed before reuse and again after.
    // Reading on the same connection also sees writes that are not yet committed.
    db.Query.Close();
    db.Query.SetSql(QStringLiteral("select data from config where name = :N"));
    db.Query.SetString(QStringLiteral("N"), name);
    QStringList values;
    for (db.Query.Open(); !db.Query.Eof(); db.Query.Next())
        values.append(db.Query.FieldAsString(QStringLiteral("data")));
    db.Query.Close();
    return values;
}

// The committed config rows of name in a database file, read on a connection of its own.
QStringList committedConfig(const QString& file, const QString& name)
{
    // A connection of its own, so rows the project's connection has not committed are not seen
    // here.
    fb::FbDatabase database;
    database.Attach(file, {});
    fb::FbQuery q(database);
    q.SetSql(QStringLiteral("select data from config where name = :N"));
    q.SetString(QStringLiteral("N"), name);
    QStringList values;
    for (q.Open(); !q.Eof(); q.Next())
        values.append(q.FieldAsString(QStringLiteral("data")));
    return values;
}

// The project file's pages: their kind in the first byte, a data page's table at byte 20.
constexpr qsizetype kPageSize = 16384;
constexpr char kDataPage = 5;
constexpr char kIndexPage = 7;

// Page 0 is skipped, and integer division ignores a partial page at the end. A table below 0
// matches every page of the kind; otherwise bytes 20 and 21 are read as a little-endian number, so
// 0x8A 0x00 gives 138.
std::vector<qsizetype> pagesOf(const QByteArray& file, char kind, int table = -1)
{
    std::vector<qsizetype> pages;
    for (qsizetype page = 1; page < file.size() / kPageSize; ++page) {
        const char* at = file.constData() + page * kPageSize;
        if (at[0] == kind && (table < 0 || (quint8(at[20]) | quint8(at[21]) << 8) == table))
            pages.push_back(page);
    }
    return pages;
}

QByteArray swapPages(QByteArray file, qsizetype a, qsizetype b)
{
    // Page a is saved before it is overwritten, so the second replace puts back its original
    // bytes.
    const QByteArray first = file.mid(a * kPageSize, kPageSize);
    file.replace(a * kPageSize, kPageSize, file.mid(b * kPageSize, kPageSize));
    file.replace(b * kPageSize, kPageSize, first);
    return file;
}

// If stat fails, st stays zeroed and the mode reads as 0.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A bare TLdbDb creates an empty working file at once, but stays unconnected and has no project
// path.
TEST(TLdbDb, ConstructorMakesAnEmptyWorkingCopyAndDoesNotConnect)
{
    TLdbDb db;
    EXPECT_TRUE(QFileInfo::exists(db.GetWorkPath()));
    EXPECT_EQ(QFileInfo(db.GetWorkPath()).size(), 0);
    EXPECT_EQ(modeOf(db.GetWorkPath()), 0600u);
    EXPECT_FALSE(db.Database().IsConnected());
    EXPECT_TRUE(db.GetProjectPath().isEmpty());
    db.Close(); // nothing to close
    // No fixture owns this working copy, so the test removes it itself.
    QFile::remove(db.GetWorkPath());
}

// SaveAs with nothing opened must fail with kSaveFailed and leave the target's bytes still equal
// to the empty project.
TEST(TLdbDb, SaveAsBeforeAnyOpenLeavesTheTargetAlone)
{
    ProjectDb project;
    TLdbDb db;
    expectMessage([&] { db.SaveAs(project.projectFile()); }, kSaveFailed);
    EXPECT_EQ(readFile(project.projectFile()), readFile(testsupport::emptyProjectDbPath()));
    QFile::remove(db.GetWorkPath());
}

// Opening the working copy's own path makes it both the working copy and the project path; the
// close and reconnect inside Open commit the earlier write.
TEST(TLdbDb, OpenOfTheWorkingCopyPathCopiesNothing)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("http://a/"));
    const QString work = db.GetWorkPath();
    db.Open(work);
    EXPECT_EQ(db.GetWorkPath(), work);
    EXPECT_EQ(db.GetProjectPath(), work);
    EXPECT_TRUE(db.Database().IsConnected());
    // The close committed the write, and the same file was reconnected.
    EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("http://a/")});
}

// Opening another file moves to a new working copy and deletes the previous one. Later writes and
// the close reach only that copy, never the chosen project file.
TEST(TLdbDb, OpenWorksOnAPrivateCopyAndDropsTheOldOne)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    const QByteArray projectBytes = readFile(project.projectFile());
    const QString oldWork = db.GetWorkPath();
    EXPECT_NE(oldWork, project.projectFile());
    EXPECT_EQ(db.GetProjectPath(), project.projectFile());
    const QString other = project.copyOfEmpty(QStringLiteral("other.FDB"));
    db.Open(other);
    EXPECT_FALSE(QFileInfo::exists(oldWork)) << "the old working copy is dropped";
    EXPECT_NE(db.GetWorkPath(), oldWork);
    EXPECT_EQ(db.GetProjectPath(), other);

    db.SetConfig(QStringLiteral("blog_type_name"), QStringLiteral("x"));
    db.Close();
    EXPECT_TRUE(readFile(project.projectFile()) == projectBytes) << "writes go to the working copy only";
    EXPECT_EQ(modeOf(db.GetWorkPath()), 0600u);
}

// Only the leftover named like a save's temporary copy is removed; an unrelated file beside the
// project stays.
TEST(TLdbDb, OpenRemovesWhatASaveCutShortLeftBesideTheProject)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    // Nobody holds it: the save that made it was killed.
    const QString cutShort = project.path(QStringLiteral(".kestrix-copy-Ab12Cd"));
    writeFile(cutShort, "half a project");
    const QString other = project.path(QStringLiteral("other"));
    writeFile(other, "not ours");

    db.Open(project.projectFile());

    EXPECT_FALSE(QFileInfo::exists(cutShort));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// A file reached through Connect is not a working copy, so the following Open must not delete it.
TEST(TLdbDb, OpenAfterConnectToAnotherFileLeavesThatFile)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    const QString other = project.copyOfEmpty(QStringLiteral("connected.FDB"));
    db.Close();
    db.Connect(other);
    db.Open(project.projectFile());
    EXPECT_TRUE(QFileInfo::exists(other));
}

// A password set on the connection does not stop project files from opening or from taking writes.
TEST(TLdbDb, APasswordSettingStillOpensProjectFiles)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    db.SetPassword(QStringLiteral("masterkey"));
    db.Open(project.copyOfEmpty(QStringLiteral("with-password.FDB")));
    db.SetConfig(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(configValues(db, QStringLiteral("k")), QStringList {QStringLiteral("v")});
}

// Right after Open no transaction is pending, so Close only disconnects. After Connect, a
// SetConfig starts a transaction; Close commits it once, and a second Close does nothing.
TEST(TLdbDb, CloseCommitsOnceAndCloseRightAfterConnectOnlyDisconnects)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    EXPECT_FALSE(db.Database().InTransaction());
    db.Close();
    EXPECT_FALSE(db.Database().IsConnected());
    db.Close();
    db.Connect(db.GetWorkPath());
    db.SetConfig(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(db.Database().InTransaction());
    db.Close();
    db.Close();
    EXPECT_EQ(committedConfig(db.GetWorkPath(), QStringLiteral("k")), QStringList {QStringLiteral("v")});
}

// Three duplicate rows go in first. SetConfig must leave just its own row, keep an empty value as
// a row of its own, and match names case by case.
TEST(TLdbDb, SetConfigLeavesExactlyOneRowAndKeepsEmptyValues)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    for (int i = 0; i < 3; ++i) {
        db.Query.SetSql(QStringLiteral("insert into config(name, data) values('entry_url', 'old')"));
        db.Query.ExecSQL();
    }
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("新しい 😀"));
    EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("新しい 😀")});
    db.SetConfig(QStringLiteral("html_template_name"), QString());
    EXPECT_EQ(configValues(db, QStringLiteral("html_template_name")), QStringList {QString()});
    EXPECT_EQ(configValues(db, QStringLiteral("Entry_url")), QStringList {}) << "names match exactly";
}

// The trigger raises on inserting 'refused'. The delete of the old row must be undone together
// with the failed insert, so 'old' remains.
TEST(TLdbDb, SetConfigFailingToInsertKeepsTheOldRow)
{
    ProjectDb project;
    const QString file = project.copyOfEmpty(QStringLiteral("refusing.fdb"));
    testsupport::applyDdl(file,
                          {QStringLiteral("create exception e_refused 'refused value'"),
                           QStringLiteral("create trigger t_refused for config before insert as begin "
                                          "if (new.data = 'refused') then exception e_refused; end")});
    TLdbDb& db = project.db();
    // Open refuses a file with a trigger.
    db.Close();
    // Connect uses the file as it stands, without the checks Open makes, so the trigger is in
    // place for the writes below.
    db.Connect(file);
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("old"));
    EXPECT_THROW(db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("refused")), Exception);
    EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("old")});
}

// A TSavepoint kept by Release leaves its write in place; one left by an exception is rolled back
// when it goes out of scope.
TEST(TLdbDb, SavepointGuardRollsBackUnlessReleased)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    {
        TSavepoint kept(db, QStringLiteral("KEPT"));
        db.SetConfig(QStringLiteral("a"), QStringLiteral("1"));
        kept.Release();
    }
    try {
        TSavepoint undone(db, QStringLiteral("UNDONE"));
        db.SetConfig(QStringLiteral("b"), QStringLiteral("2"));
        throw Exception(QStringLiteral("fails half-way"));
    } catch (const Exception&) { }
    EXPECT_EQ(configValues(db, QStringLiteral("a")), QStringList {QStringLiteral("1")});
    EXPECT_EQ(configValues(db, QStringLiteral("b")), QStringList {});
}

// SaveAs writes everything, including changes not yet committed, into the target. It keeps the
// connection on the same working copy and the project path on the opened file.
TEST(TLdbDb, SaveAsWritesEverythingAndReconnectsToTheWorkingCopy)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("http://blog/"));
    const QString target = project.path(QStringLiteral("saved.FDB"));
    const QString work = db.GetWorkPath();
    db.SaveAs(target);
    EXPECT_TRUE(db.Database().IsConnected());
    EXPECT_EQ(db.GetWorkPath(), work);
    EXPECT_EQ(db.GetProjectPath(), project.projectFile()) << "SaveAs leaves the project path";
    EXPECT_EQ(committedConfig(target, QStringLiteral("entry_url")), QStringList {QStringLiteral("http://blog/")});

    // Saving again over an existing file keeps that file's mode.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("http://other/"));
    db.SaveAs(target);
    // ReadOwner, WriteOwner and ReadGroup make 0640, and the second save over the file must keep
    // that mode.
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(committedConfig(target, QStringLiteral("entry_url")), QStringList {QStringLiteral("http://other/")});
}

// Four targets SaveAs must refuse: a folder, a path in a folder that does not exist, the working
// copy itself, and a link to it. After each one the connection keeps working, and nothing is
// created or replaced.
TEST(TLdbDb, SaveAsOntoAFolderMissingFolderOrTheWorkingCopyFailsAndKeepsTheConnection)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("kept"));
    const QString folder = project.path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = project.path(QStringLiteral("link.FDB"));
    // A symbolic link to the working copy, so saving to it would write the copy onto itself.
    ASSERT_TRUE(QFile::link(db.GetWorkPath(), link));
    const QString targets[] = {
        folder,
        project.path(QStringLiteral("missing/saved.FDB")),
        db.GetWorkPath(),
        link,
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        expectMessage([&] { db.SaveAs(target); }, kSaveFailed);
        EXPECT_TRUE(db.Database().IsConnected());
        // A write after each failure shows that the connection still takes writes.
        db.SetConfig(QStringLiteral("after"), target);
        EXPECT_EQ(configValues(db, QStringLiteral("after")), QStringList {target});
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(project.path(QStringLiteral("missing"))));
    EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("kept")});
}

// Entries that do not pack well, until the limit stops them.
void insertPastTheLimit(TLdbDb& db)
{
    // Seed 1 makes the random text the same on every run.
    std::mt19937 random(1);
    const auto text = [&random](int size) {
        QString t(size, u'a');
        for (QChar& c : t)
            c = QChar(static_cast<char16_t>(u'a' + random() % 26));
        return t;
    };
    // Up to 3000 entries with 300 and 500 random letters each. The Exception raised once the file
    // size limit stops a write ends the loop and is swallowed.
    try {
        for (int i = 0; i < 3000; ++i)
            TEntry::Insert(db, QStringLiteral("http://b/") + text(300), text(500), 40000.5, false);
    } catch (const Exception&) { }
}

// Room past the working copy: on a page boundary a write fails whole; off one it is cut short, and the failed undo
// then spoils the transaction for good.
const qint64 kRooms[] = {1024 * 1024, 1000000};

// For each room, two saves past the limit must both fail with a message starting with kSaveFailed
// while the connection stays up. With the limit lifted, the third save succeeds, the file reopens
// with its setting, and the folder holds only the two project files.
TEST(TLdbDb, SavesFailingOnAFileSizeLimitLeaveTheConnectionUsableAndNoTemporaryFile)
{
    for (const qint64 room : kRooms) {
        SCOPED_TRACE(room);
        ProjectDb project;
        TLdbDb& db = project.db();
        const QString target = project.path(QStringLiteral("saved.FDB"));
        db.SaveAs(target);
        TProject settings;
        settings.SetEntryUrl(QStringLiteral("http://b/"));
        {
            // The limit sits room bytes above the working copy's size at this point.
            const testsupport::FileSizeLimit limit(QFileInfo(db.GetWorkPath()).size() + room);
            insertPastTheLimit(db);
            for (int i = 0; i < 2; ++i) {
                try {
                    // The loop runs twice so that the second save meets whatever state the first
                    // failure left.
                    settings.Save(target, db);
                    ADD_FAILURE() << "saved past the file size limit";
                } catch (const Exception& e) {
                    EXPECT_TRUE(e.Message().startsWith(kSaveFailed)) << e.Message().toStdString();
                }
                EXPECT_TRUE(db.Database().IsConnected());
            }
        }
        settings.Save(target, db);
        EXPECT_EQ(committedConfig(target, QStringLiteral("entry_url")), QStringList {QStringLiteral("http://b/")});
        TProject reopened;
        reopened.Open(target, db);
        EXPECT_EQ(reopened.GetEntryUrl(), QStringLiteral("http://b/"));
        // QDir::Hidden also lists files whose names start with a dot, so a leftover temporary copy
        // would show up here.
        EXPECT_EQ(QDir(project.path(QString())).entryList(QDir::Files | QDir::Hidden),
                  (QStringList {QStringLiteral("project.FDB"), QStringLiteral("saved.FDB")}));
    }
}

// After writes cut short by the limit, opening another project must still work, and that project
// then takes a write and a save.
TEST(TLdbDb, OpenAfterAWriteFailedOnAFileSizeLimitOpensTheOtherProject)
{
    for (const qint64 room : kRooms) {
        SCOPED_TRACE(room);
        ProjectDb project;
        TLdbDb& db = project.db();
        const QString other = project.copyOfEmpty(QStringLiteral("other.FDB"));
        {
            const testsupport::FileSizeLimit limit(QFileInfo(db.GetWorkPath()).size() + room);
            insertPastTheLimit(db);
        }
        TProject opened;
        opened.Open(other, db);
        EXPECT_EQ(db.GetProjectPath(), other);
        db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("saved"));
        db.SaveAs(other);
        EXPECT_EQ(committedConfig(other, QStringLiteral("entry_url")), QStringList {QStringLiteral("saved")});
    }
}

// A path with a blank, a colon and Japanese text is saved to and then reopened. The reopened copy
// holds the saved value, not the later change.
TEST(TLdbDb, PathWithBlankColonAndJapaneseOpensAndSaves)
{
    ProjectDb project;
    TLdbDb& db = project.db();
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("http://例え/"));
    const QString target = project.path(QStringLiteral("my blog: 目次.FDB"));
    db.SaveAs(target);
    db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("changed"));
    db.Open(target);
    EXPECT_EQ(db.GetProjectPath(), target);
    EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("http://例え/")});
}

// Destroying the TLdbDb commits its pending write into the working copy, which the test then
// removes.
TEST(TLdbDb, DeletingTheConnectionCommitsIntoTheWorkingCopy)
{
    ProjectDb project;
    auto db = std::make_unique<TLdbDb>();
    db->Open(project.projectFile());
    db->SetConfig(QStringLiteral("entry_url"), QStringLiteral("pending"));
    const QString work = db->GetWorkPath();
    db.reset();
    EXPECT_EQ(committedConfig(work, QStringLiteral("entry_url")), QStringList {QStringLiteral("pending")});
    QFile::remove(work);
}

// Each test starts with an uncommitted write in the fixture's working copy and records that copy's
// path for the checks made after a refused Open.
class TLdbDbBadInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_project.db().SetConfig(QStringLiteral("entry_url"), QStringLiteral("unsaved"));
        m_work = m_project.db().GetWorkPath();
    }

    // The old working copy is still the one connected, with its uncommitted write, and saves.
    void expectOldProjectIntact()
    {
        TLdbDb& db = m_project.db();
        EXPECT_TRUE(db.Database().IsConnected());
        EXPECT_EQ(db.GetWorkPath(), m_work);
        EXPECT_EQ(db.GetProjectPath(), m_project.projectFile());
        EXPECT_EQ(configValues(db, QStringLiteral("entry_url")), QStringList {QStringLiteral("unsaved")});
        // Saving onto a new file shows that the old copy still writes out, uncommitted value
        // included.
        const QString saved = m_project.path(QStringLiteral("after-failure.FDB"));
        db.SaveAs(saved);
        EXPECT_EQ(committedConfig(saved, QStringLiteral("entry_url")), QStringList {QStringLiteral("unsaved")});
    }

    // Nothing but the connection's own working copy is left in the private folder by the failure.
    int stagedFiles() const { return QDir(QFileInfo(m_work).absolutePath()).entryList(QDir::Files).size(); }

    // The engine's lock tables that no process holds (the engine holds a lock on each one it uses; see
    // /proc/locks): left by a process that never detached.
    static QStringList orphanedLockTables()
    {
        // Gathers the inode number of every lock listed in /proc/locks, then returns the fb_lock_*
        // files in the engine's lock folder whose inode is not among them.
        QSet<QByteArray> held;
        for (const QByteArray& line : readFile(QStringLiteral("/proc/locks")).split('\n')) {
            // "1: FLOCK  ADVISORY  READ 1234 fe:00:10953658 0 EOF", the waiting ones with "->" after the number.
            for (const QByteArray& field : line.simplified().split(' ')) {
                // The field with two colons is device and inode; for example "fe:00:10953658"
                // gives "10953658".
                if (field.count(':') == 2)
                    held.insert(field.mid(field.lastIndexOf(':') + 1));
            }
        }
        const QString folder = fb::LockFolder();
        QStringList orphans;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("fb_lock_*")}, QDir::Files)) {
            struct stat st
            {
            };
            // The inode is compared as decimal text, as /proc/locks prints it.
            if (::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0
                && !held.contains(QByteArray::number(static_cast<qulonglong>(st.st_ino))))
                orphans.append(name);
        }
        return orphans;
    }

    ProjectDb m_project;
    QString m_work;
};

// A missing file fails at the copy with kCopyFailed, before anything is staged.
TEST_F(TLdbDbBadInput, OpenOfAMissingFileRaisesTheCopyMessage)
{
    const int before = stagedFiles();
    expectMessage([&] { m_project.db().Open(m_project.path(QStringLiteral("none.FDB"))); }, kCopyFailed);
    EXPECT_EQ(stagedFiles(), before);
    expectOldProjectIntact();
}

// A FIFO is opened both directly and through a link. call.waited must stay false, because Open
// must not block on reading it.
TEST_F(TLdbDbBadInput, OpenOfAFifoOrALinkToOneRaisesTheCopyMessageWithoutWaiting)
{
    const QString fifo = m_project.path(QStringLiteral("fifo.FDB"));
    testsupport::makeFifo(fifo);
    const QString link = m_project.path(QStringLiteral("link.FDB"));
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
        const int before = stagedFiles();
        const testsupport::FifoCall call = testsupport::callReleasingFifo(fifo, [&] { m_project.db().Open(path); });
        EXPECT_FALSE(call.waited) << path.toStdString();
        EXPECT_EQ(call.error, kCopyFailed) << path.toStdString();
        EXPECT_EQ(stagedFiles(), before);
        expectOldProjectIntact();
    }
}

// Files that are not projects: an empty file, plain text, an SQLite header, the empty project cut
// to a third, and its first 16384 bytes alone. Open must raise with some message and leave the
// file, the staged files and the old working copy as they were.
TEST_F(TLdbDbBadInput, OpenOfAFileThatIsNoProjectRaisesAndKeepsTheOldWorkingCopy)
{
    const QByteArray empty = readFile(testsupport::emptyProjectDbPath());
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"zero length", QByteArray()},
        {"text", QByteArray("not a database\n")},
        {"sqlite", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
        {"truncated", empty.left(empty.size() / 3)},
        {"header only", empty.left(16384)},
    };
    // fixturePath gives an empty string when the Access fixture is absent; that case is then
    // skipped with a printed note.
    const QString access = testsupport::fixturePath(QStringLiteral("access/DateTestDatabase.mdb"));
    if (!access.isEmpty()) {
        cases.push_back({"access", readFile(access)});
    } else {
        std::puts("access fixture missing: that case is skipped");
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_project.path(QStringLiteral("bad.FDB"));
        writeFile(file, c.bytes);
        const int before = stagedFiles();
        try {
            m_project.db().Open(file);
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_EQ(readFile(file), c.bytes) << "the chosen file is never touched";
        EXPECT_EQ(stagedFiles(), before);
        expectOldProjectIntact();
    }
}

TEST_F(TLdbDbBadInput, DamagedProjectsThatCrashedOrHungTheEngineAreRefused)
{
    // Seeds whose copies crashed the engine on attaching or reading, or hung it there for good.
    const unsigned seeds[] = {3, 44, 59, 145, 303, 319, 362};
    // Three seconds bound each check, so a copy that would hang the engine is refused within the
    // test.
    fb::SetDatabaseCheckTimeLimit(std::chrono::seconds(3));
    // Lock tables already orphaned before the test are not counted against it.
    const QStringList orphansBefore = orphanedLockTables();
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        const QString file = m_project.path(QStringLiteral("damaged.FDB"));
        writeFile(file, testsupport::damagedEmptyProjectDb(seed));
        const int before = stagedFiles();
        expectMessage([&] { m_project.db().Open(file); }, kDamaged);
        EXPECT_EQ(stagedFiles(), before);
        expectOldProjectIntact();
    }
    // An empty duration lifts the limit again for later tests.
    fb::SetDatabaseCheckTimeLimit({});
    // Nor are the engine's files of the checks that crashed or were killed.
    for (const QString& orphan : orphanedLockTables())
        EXPECT_TRUE(orphansBefore.contains(orphan)) << orphan.toStdString();
}

// Pages carry no checksums: a copy with two data pages swapped read back whole, the comments of some entries
// shown on others.
TEST_F(TLdbDbBadInput, CopiesWithSwappedZeroedOrCutPagesAreRefused)
{
    // 120 entries with long comments fill several data pages of the comments table.
    constexpr int kEntries = 120;
    QString file;
    int comments = 0;
    {
        // Comments on several data pages of their own.
        ProjectDb source;
        TLdbDb& db = source.db();
        testsupport::insertCommentedEntries(db, kEntries);
        // The table's relation id, read from the system table, picks out its data pages by the
        // table number at byte 20.
        db.Query.SetSql(QStringLiteral("select rdb$relation_id as id from rdb$relations"
                                       " where rdb$relation_name = 'COMMENTS'"));
        db.Query.Open();
        comments = int(db.Query.FieldAsInteger(QStringLiteral("id")));
        db.Query.Close();
        file = m_project.path(QStringLiteral("comments.FDB"));
        db.SaveAs(file);
    }
    const QByteArray whole = readFile(file);
    const std::vector<qsizetype> data = pagesOf(whole, kDataPage, comments);
    const std::vector<qsizetype> indexes = pagesOf(whole, kIndexPage);
    // The cases use data[0] and data[1] and swap the first and last index pages, so there must be
    // enough of each.
    ASSERT_GE(data.size(), 3u);
    ASSERT_GE(indexes.size(), 2u);
    QByteArray zeroed = whole;
    // Replaces the second comments data page with zero bytes.
    zeroed.replace(data[1] * kPageSize, kPageSize, QByteArray(kPageSize, '\0'));
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The four damaged copies: two data pages swapped, two index pages swapped, a zeroed data
    // page, and the file cut just after the second comments data page.
    const Case cases[] = {
        {"two data pages swapped", swapPages(whole, data[0], data[1])},
        {"two index pages swapped", swapPages(whole, indexes.front(), indexes.back())},
        {"a data page zeroed", zeroed},
        {"cut after a data page", whole.left((data[1] + 1) * kPageSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = m_project.path(QStringLiteral("damaged.FDB"));
        writeFile(damaged, c.bytes);
        const int before = stagedFiles();
        expectMessage([&] { m_project.db().Open(damaged); }, kDamaged);
        EXPECT_EQ(stagedFiles(), before);
        expectOldProjectIntact();
    }

    // The sound file opens with every comment on its entry.
    m_project.db().Open(file);
    // Each entry's comment is its URL's last segment in fixed text, repeated 40 times, so a
    // comment landing on the wrong entry would not match.
    const auto entries = TEntry::LoadAll(m_project.db());
    ASSERT_EQ(entries.size(), size_t(kEntries));
    for (const TEntry& entry : entries)
        EXPECT_EQ(entry.GetComment(),
                  QStringLiteral("コメント%1、").arg(entry.GetUrl().section(u'/', -1)).repeated(40));
}

// Statements that write a row into the database file at target through a connection of its own.
QString writeInto(const QString& target, const QString& what)
{
    // An EXECUTE STATEMENT ON EXTERNAL DATA SOURCE that inserts a config row named 'trigger' into
    // target. The doubled quotes are the inner statement's own quotes.
    return QStringLiteral("execute statement ('insert into config(name, data) values (''trigger'', ''%1'')')"
                          " on external data source '%2' as user 'SYSDBA' password 'x';")
        .arg(what, target);
}

// A file that anyone can make with Firebird's own tools: triggers on connect, disconnect and each end of a
// transaction write into another database of the user, and the commit is refused on top.
TEST_F(TLdbDbBadInput, NoDatabaseTriggerOfAFileEverRuns)
{
    // The other file's bytes are kept, so any trigger that ran would show up as a change to it.
    const QString other = m_project.copyOfEmpty(QStringLiteral("other.FDB"));
    const QByteArray untouched = readFile(other);
    const QString triggers = m_project.copyOfEmpty(QStringLiteral("triggers.FDB"));
    // Triggers on connect, disconnect, transaction start and commit. The commit trigger also
    // raises an exception, so a commit that ran it would fail.
    testsupport::applyDdl(
        triggers,
        {QStringLiteral("create exception refused 'refused'"),
         QStringLiteral("create trigger on_connect on connect as begin %1 end").arg(writeInto(other, u"connect"_s)),
         QStringLiteral("create trigger on_disconnect on disconnect as begin %1 end")
             .arg(writeInto(other, u"disconnect"_s)),
         QStringLiteral("create trigger on_start on transaction start as begin %1 end")
             .arg(writeInto(other, u"start"_s)),
         QStringLiteral("create trigger on_commit on transaction commit as begin %1 exception refused; end")
             .arg(writeInto(other, u"commit"_s))});

    // The check's attach runs none of them, and refuses the file.
    expectMessage([&] { m_project.db().Open(triggers); }, kDamaged);
    EXPECT_EQ(readFile(other), untouched);
    expectOldProjectIntact();

    // Nor does any other attach: a comment edit, a save and the close of a connection to such a file.
    {
        // Connect, unlike Open, takes the file as it stands. Editing, saving and closing it still
        // run none of its triggers, and the save succeeds.
        TLdbDb db;
        db.Connect(triggers);
        db.SetConfig(QStringLiteral("entry_url"), QStringLiteral("edited"));
        const QString saved = m_project.path(QStringLiteral("saved.FDB"));
        db.SaveAs(saved);
        EXPECT_EQ(committedConfig(saved, QStringLiteral("entry_url")), QStringList {QStringLiteral("edited")});
    }
    EXPECT_EQ(readFile(other), untouched);
}

// Each made by SQL on a copy of the empty project, as anyone's Firebird tools make it: code that the engine
// would run (one ran endlessly where the project read config), or a table or column that a project needs
// missing or of another kind.
TEST_F(TLdbDbBadInput, FilesHoldingCodeOrLackingPartOfTheProjectAreRefused)
{
    struct Case
    {
        QString name;
        QStringList statements;
    };
    // A procedure that loops forever and never returns a row.
    const QString endless = QStringLiteral("create procedure endless returns (name varchar(255), data blob sub_type"
                                           " text, n integer) as begin while (1 = 1) do begin end suspend; end");
    std::vector<Case> cases = {
        {u"trigger on a table"_s, {u"create trigger t for entries before insert as begin end"_s}},
        {u"check constraint"_s, {u"alter table config add constraint named check (name <> '')"_s}},
        {u"trigger on connect"_s, {u"create trigger t on connect as begin end"_s}},
        {u"trigger on commit that never ends"_s,
         {u"create trigger t on transaction commit as begin while (1 = 1) do begin end end"_s}},
        {u"trigger on DDL"_s, {u"create trigger t before any ddl statement as begin end"_s}},
        {u"procedure"_s, {endless}},
        {u"function"_s, {u"create function f returns integer as begin return 1; end"_s}},
        {u"package"_s, {u"create package p as begin procedure q; end"_s}},
        {u"UDF declaration"_s,
         {u"declare external function f integer returns integer by value entry_point 'f' module_name 'ib_udf'"_s}},
        {u"BLOB filter"_s, {u"declare filter f input_type 2 output_type 1 entry_point 'f' module_name 'filters'"_s}},
        {u"view over an endless procedure in place of config"_s,
         {u"drop table config"_s, endless, u"create view config as select name, data from endless"_s}},
        {u"external table"_s,
         {u"create table outside external file '%1' (a char(10))"_s.arg(m_project.path(u"outside.txt"_s))}},
        {u"computed column that never ends"_s,
         {endless, u"alter table entries add n computed by ((select n from endless))"_s}},
        {u"check of a domain"_s,
         {u"create domain positive integer check (value > 0)"_s, u"alter table categories add p positive"_s}},
        {u"index on an expression"_s, {u"create index twice on entries computed by (id * 2)"_s}},
        {u"column of another type"_s, {u"alter table entries alter id type bigint"_s}},
        {u"shorter column"_s,
         {u"drop table html"_s, u"create table html (name varchar(10), data blob sub_type text)"_s}},
        {u"missing column"_s, {u"alter table comments drop comment"_s}},
        {u"columns in another order"_s, {u"alter table tmp_entries alter url position 3"_s}},
        {u"temporary table in place of entries"_s,
         {u"drop table entries"_s,
          u"create global temporary table entries (id integer, url varchar(1000),"
          " title varchar(2000), created_on timestamp) on commit preserve rows"_s}},
    };
    // One more case for each table the project needs, which drops that table.
    for (const fb::TableShape& table : ProjectTables())
        cases.push_back({u"missing "_s + table.name, {u"drop table "_s + table.name}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case starts from a copy of the empty project, so only its own statements make it
        // differ.
        const QString file = m_project.copyOfEmpty(u"crafted.FDB"_s);
        testsupport::applyDdl(file, c.statements);
        const QByteArray bytes = readFile(file);
        const int before = stagedFiles();
        expectMessage([&] { m_project.db().Open(file); }, kDamaged);
        EXPECT_EQ(readFile(file), bytes) << "the chosen file is never touched";
        EXPECT_EQ(stagedFiles(), before);
        expectOldProjectIntact();
    }
}

// Extra indexes, a sequence, an extra table and an extra column are all accepted, and TProject
// reads the config row added alongside them.
TEST_F(TLdbDbBadInput, ExtraIndexesGeneratorsTablesAndColumnsAreHarmless)
{
    const QString file = m_project.copyOfEmpty(u"extra.FDB"_s);
    testsupport::applyDdl(file,
                          {u"create index categories_name on categories (name)"_s,
                           u"create descending index comments_url_desc on comments (url)"_s,
                           u"create sequence counter"_s, u"create table later (a integer, b varchar(10))"_s,
                           u"alter table comments add later_column integer"_s,
                           u"insert into config(name, data) values('entry_url', 'x')"_s});
    TProject project;
    project.Open(file, m_project.db());
    EXPECT_EQ(project.GetEntryUrl(), u"x"_s);
}

// A header marked read-only would fail every save for good: the working copy is ours, and is written.
TEST_F(TLdbDbBadInput, AFileMarkedReadOnlyOpensAndSaves)
{
    // With no statements, applyDdl is used just to mark the file read-only through these connect
    // parameters.
    fb::FbConnectParams readOnly;
    readOnly.readOnly = true;
    const QString file = m_project.copyOfEmpty(u"read-only.FDB"_s);
    testsupport::applyDdl(file, {}, readOnly);
    const QByteArray bytes = readFile(file);
    TLdbDb& db = m_project.db();
    // Open copies the file into a working copy, leaving the chosen file's bytes as they were.
    db.Open(file);
    EXPECT_EQ(readFile(file), bytes) << "the chosen file is never touched";
    // Two saves onto the file marked read-only each replace the stored value.
    for (const QString& value : {u"first"_s, u"second"_s}) {
        db.SetConfig(u"entry_url"_s, value);
        db.SaveAs(file);
        EXPECT_EQ(committedConfig(file, u"entry_url"_s), QStringList {value});
    }
}

// Open's second argument runs on the new copy. When it throws after a write, the same message
// comes out of Open, the previous working copy stays connected, and the chosen file gets no write.
TEST_F(TLdbDbBadInput, FailingProjectReadKeepsTheOldWorkingCopy)
{
    const QString other = m_project.copyOfEmpty(QStringLiteral("other.FDB"));
    expectMessage(
        [&] {
            m_project.db().Open(other, [&] {
                m_project.db().SetConfig(QStringLiteral("entry_url"), QStringLiteral("staged"));
                throw Exception(QStringLiteral("read failed"));
            });
        },
        QStringLiteral("read failed"));
    expectOldProjectIntact();
    EXPECT_EQ(committedConfig(other, QStringLiteral("entry_url")), QStringList {});
}

} // namespace
