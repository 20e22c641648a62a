// The engine's lock folder in the private temporary folder, made unsafe: the project check cannot use it, so it
// judges no file and says why, instead of calling a sound project damaged. Each case runs in a child process
// whose engine starts afresh with a temporary folder of its own; this process never uses the engine.
#include "tests/support/ForkedChild.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTempFailed = u"一時ファイルの作成に失敗しました。"_s;

// What lies at path and below it, with the bytes of every file.
QStringList contentsOf(const QString& path)
{
    QStringList contents;
    if (QFileInfo(path).isFile())
        return {QString::fromUtf8(testsupport::readFile(path))};
    for (const QString& name :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        contents << name << contentsOf(path + u'/' + name);
    return contents;
}

TEST(UnsafeLockFolder, NewAndOpenOfASoundProjectSayThatNoTemporaryFileCanBeMadeAndWriteNothingThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = testsupport::copyEmptyProjectDb(dir.path(), u"project.FDB"_s);
    struct Case
    {
        const char* name;
        // Makes the lock folder unsafe; gives what must stay unwritten.
        std::function<QString(const QString& lock)> make;
    };
    std::vector<Case> cases = {
        {"a link to a folder that would pass",
         [&dir](const QString& lock) {
             const QString elsewhere = dir.filePath(u"elsewhere"_s);
             QDir().mkdir(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             QFile::link(elsewhere, lock);
             return elsewhere;
         }},
        {"a folder that anyone may write",
         [](const QString& lock) {
             QDir().mkdir(lock);
             ::chmod(QFile::encodeName(lock).constData(), 0777);
             return lock;
         }},
        {"a plain file",
         [](const QString& lock) {
             testsupport::writeFile(lock, "not a folder\n");
             return lock;
         }},
    };
    if (testsupport::runsAsRoot()) {
        cases.push_back({"another user's folder", [](const QString& lock) {
                             QDir().mkdir(lock);
                             ::chmod(QFile::encodeName(lock).constData(), 0700);
                             if (::chown(QFile::encodeName(lock).constData(), 65534, 65534) != 0)
                                 std::perror("chown");
                             return lock;
                         }});
    }

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString tmpdir = dir.filePath(QString::number(i));
        const QString privateFolder = tmpdir + u"/kestrix-"_s + QString::number(::geteuid());
        ASSERT_TRUE(QDir().mkpath(privateFolder));
        ::chmod(QFile::encodeName(privateFolder).constData(), 0700);
        const QString unwritten = cases[i].make(privateFolder + u"/firebird"_s);
        const QStringList before = contentsOf(unwritten);

        testsupport::expectCleanEnd(testsupport::runInChild(
            tmpdir, [&project] { return testsupport::newAndOpenFailWith(project, kTempFailed); }));
        EXPECT_EQ(contentsOf(unwritten), before);
    }
}

} // namespace
