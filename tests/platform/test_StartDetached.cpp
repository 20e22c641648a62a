/*
 * Tests shell::StartDetached, which takes a program, its arguments and a working folder and
 * returns 0 or an errno value. The first test runs a shell script that writes its working folder,
 * its parent's pid, whether an inherited pipe descriptor is open, and each argument in brackets to
 * a record file. Quotes, dollar signs, backquotes, semicolons and non-ASCII text in every name
 * check that paths and arguments arrive unchanged, with nothing interpreting them. The second test
 * checks which errno value each kind of failed start gives.
 */
#include "platform/shell/StartDetached.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using namespace Qt::Literals::StringLiterals;

// The record appears once the program has run; it is written under another name and renamed, so it is
// never read half written.
QStringList waitForRecord(const QString& path)
{
    // Waits up to 10,000 ms, polling every 20 ms; on timeout it reads whatever is there, and the
    // size check in the test reports the shortfall.
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QString::fromUtf8(testsupport::readFile(path)).split(u'\n', Qt::SkipEmptyParts);
}

TEST(StartDetached, ProgramGetsItsArgumentsAsTheyStandInItsFolderDetachedWithoutOurDescriptors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A shell that expanded or split this name would record a different working folder.
    const QString folder = dir.filePath(u"テンプレート \"引用\" $HOME 'x'"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + u"/作成 $1 \"p\".sh"_s;

    // A descriptor that is not close-on-exec here must still not reach the program.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The write end's number goes into the script, which checks /proc/self/fd/<n> from inside the
    // started program.
    const QByteArray fd = QByteArray::number(fds[1]);
    testsupport::writeFile(program,
                           "#!/bin/sh\n"
                           "{ pwd; echo \"$PPID\"; [ -e /proc/self/fd/"
                               + fd
                               + " ] && echo open || echo closed;"
                                 " for a in \"$@\"; do echo \"[$a]\"; done; } > record.tmp\n"
                                 "mv record.tmp record\n");
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0700), 0);

    // The program path is passed as an argument too, so its quotes and dollar sign are checked as
    // an argument as well.
    const QStringList arguments = {dir.filePath(u"データ $PATH.mdb"_s), u"/出力先/a \"b\" `c` ;d.html"_s, program};
    ASSERT_EQ(shell::StartDetached(program, arguments, folder), 0);
    const QStringList record = waitForRecord(folder + u"/record"_s);
    ::close(fds[0]);
    ::close(fds[1]);

    // Six lines: the working folder, the parent pid, open or closed, then the three arguments.
    ASSERT_EQ(record.size(), 6) << record.join(u'|').toStdString();
    // Compared with the canonical path, since the folder pwd prints can differ in spelling from
    // the temporary folder's path.
    EXPECT_EQ(record[0], QFileInfo(folder).canonicalFilePath());
    // The program's parent is not this test process, so the program was started detached.
    EXPECT_NE(record[1].toLongLong(), static_cast<qint64>(::getpid()));
    // The pipe was not close-on-exec here, yet the program does not see it.
    EXPECT_EQ(record[2], u"closed"_s);
    for (qsizetype i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(record[3 + i], u'[' + arguments[i] + u']');
}

TEST(StartDetached, FailureToStartGivesTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(u"plain"_s);
    testsupport::writeFile(plain, "not a program");
    const QString runnable = dir.filePath(u"runnable"_s);
    testsupport::writeFile(runnable, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(QFile::encodeName(runnable).constData(), 0700), 0);

    struct Case
    {
        const char* what;
        QString program;
        QString folder;
        int error;
    };
    // A missing program or an empty path gives ENOENT; a folder or a file without execute
    // permission gives EACCES; a missing working folder gives ENOENT. The caller thus gets the
    // reason from the start call itself.
    const Case cases[] = {
        {"missing program", dir.filePath(u"missing"_s), dir.path(), ENOENT},
        {"empty path", QString(), dir.path(), ENOENT},
        {"a folder", dir.path() + u'/', dir.path(), EACCES},
        {"not executable", plain, dir.path(), EACCES},
        {"missing working folder", runnable, dir.filePath(u"gone"_s), ENOENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::StartDetached(c.program, {}, c.folder), c.error) << c.what;
}

} // namespace
