// The private temporary folder on a file system that fills up: a full disk shows as the engine's error and
// never as a signal that kills the program, and the work can still be saved elsewhere. Each case runs in a
// child process of its own whose temporary folder lies on a small tmpfs.
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
#include "engine/Thtmldb.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

using testsupport::expectCleanEnd;
using testsupport::fillUp;
using testsupport::leaveRoom;
using testsupport::runInChild;
using testsupport::SmallFileSystem;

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

// What lies in the private folder of the child's temporary folder, and below it.
QStringList privateFiles()
{
    QStringList names;
    QDirIterator it(TFileUtility::GetTempDirectory(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    names.sort();
    return names;
}

TEST(DiskFull, ACheckWithoutRoomForTheEnginesFilesSaysSoInsteadOfCallingTheFileDamaged)
{
    SmallFileSystem small(12);
    SKIP_UNLESS_MOUNTED(small);
    const QString project = testsupport::copyEmptyProjectDb(small.elsewhere(QString()), u"project.FDB"_s);
    const QString expected
        = u"データベースのロックファイルを作成できませんでした: "_s + QString::fromLocal8Bit(std::strerror(ENOSPC));

    expectCleanEnd(runInChild(small.path(), [&] {
        // Room for the staged copy, not for the files that the check's engine maps beside it.
        leaveRoom(small.path() + u"/filler"_s, QFileInfo(project).size() + 256 * 1024);
        return testsupport::newAndOpenFailWith(project, expected);
    }));
}

// Failed exports once stayed in the private folder for good, until the next Open found no room.
TEST(DiskFull, AnExportThatFillsTheDiskSaysSoLeavesNothingBehindAndTheNextOpenWorks)
{
    SmallFileSystem small(16);
    SKIP_UNLESS_MOUNTED(small);
    const QString project = testsupport::copyEmptyProjectDb(small.elsewhere(QString()), u"project.FDB"_s);
    const QString expected = u"HTMLのデータファイルを書き込めませんでした（ディスクの空きがありません）"_s;

    expectCleanEnd(runInChild(small.path(), [&] {
        TLdbDb db;
        db.Open(testsupport::emptyProjectDbPath());
        // Room enough to open another project, not for a setting that does not compress.
        const qint64 room = 7 * 1024 * 1024;
        leaveRoom(small.path() + u"/filler"_s, room);
        QString big(room, u'あ');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = QChar(u'ぁ' + char16_t(i * 7919 % 80));
        const QStringList before = privateFiles();
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                THtmlDb::CreateDataFile(db, testsupport::emptyExportDbPath(), {u"big="_s + big});
                std::fprintf(stderr, "the export fitted\n");
                return 1;
            } catch (const Exception& e) {
                if (e.Message() != expected) {
                    std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
                    return 2;
                }
            }
            if (privateFiles() != before) {
                std::fprintf(stderr, "left: %s\n", privateFiles().join(u' ').toUtf8().constData());
                return 3;
            }
        }
        db.Open(project);
        return 0;
    }));
}

} // namespace
