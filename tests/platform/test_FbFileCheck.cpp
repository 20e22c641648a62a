#include "platform/Exception.h"
#include "platform/firebird/FbFileCheck.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

namespace {

TEST(FbFileCheck, TakesTheEmptyProjectAndRefusesWhatIsNoDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy: attaching a file writes its header, and other tests compare against the shipped one.
    const QString empty = dir.filePath(QStringLiteral("empty.FDB"));
    ASSERT_TRUE(QFile::copy(testsupport::emptyProjectDbPath(), empty));
    EXPECT_TRUE(fb::CheckDatabaseFile(empty, ProjectTables()));
    const QString text = dir.filePath(QStringLiteral("text.FDB"));
    testsupport::writeFile(text, "not a database\n");
    EXPECT_FALSE(fb::CheckDatabaseFile(text, ProjectTables()));
    EXPECT_FALSE(fb::CheckDatabaseFile(dir.filePath(QStringLiteral("missing.FDB")), ProjectTables()));
    EXPECT_TRUE(testsupport::ownChildren().isEmpty());
}

TEST(FbFileCheck, AHangingCheckHoldsNoneOfOurDescriptorsAndIsKilledAtTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy that hangs the engine's validation for good.
    const QString hanging = dir.filePath(QStringLiteral("hanging.FDB"));
    testsupport::writeFile(hanging, testsupport::damagedEmptyProjectDb(136));
    // A descriptor that a child would inherit unless it closes them.
    const QString marker = dir.filePath(QStringLiteral("marker"));
    testsupport::writeFile(marker, "x");
    const int inherited = testsupport::openInheritable(marker);
    ASSERT_GE(inherited, 100);

    fb::SetDatabaseCheckTimeLimit(std::chrono::seconds(3));
    std::future<bool> check
        = std::async(std::launch::async, [&hanging] { return fb::CheckDatabaseFile(hanging, ProjectTables()); });
    QStringList children;
    for (int i = 0; i < 200 && children.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = testsupport::ownChildren();
    }
    ASSERT_EQ(children.size(), 1);
    // Past the exec: the check itself has the file open.
    QStringList targets;
    for (int i = 0; i < 200 && !targets.contains(QFileInfo(hanging).canonicalFilePath()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        targets = testsupport::descriptorTargets(children.front());
    }
    EXPECT_TRUE(targets.contains(QFileInfo(hanging).canonicalFilePath())) << targets.join(u' ').toStdString();
    EXPECT_FALSE(targets.contains(QFileInfo(marker).canonicalFilePath())) << targets.join(u' ').toStdString();

    EXPECT_FALSE(check.get());
    fb::SetDatabaseCheckTimeLimit({});
    EXPECT_TRUE(testsupport::ownChildren().isEmpty());
    ::close(inherited);
}

// A check that never ran judged nothing: its reason is no refusal of the file.
TEST(FbFileCheck, ACheckWhoseChildCannotStartSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = testsupport::copyEmptyProjectDb(dir.path(), QStringLiteral("empty.FDB"));
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // No descriptor is left for the child's pipes.
    const rlimit none {3, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::optional<QString> error;
    try {
        fb::CheckDatabaseFile(empty, ProjectTables());
    } catch (const Exception& e) {
        error = e.Message();
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(error,
              QStringLiteral("プロジェクトファイルを確認するプロセスを起動できませんでした: ")
                  + QString::fromLocal8Bit(std::strerror(EMFILE)));
    EXPECT_TRUE(fb::CheckDatabaseFile(empty, ProjectTables()));
}

} // namespace
