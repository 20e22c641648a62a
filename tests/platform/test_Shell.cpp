#include "platform/shell/CloseOnExec.h"
#include "platform/shell/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Shell, ProgramFolderIsTheExecutablesFolderUnlessSet)
{
    const QString own = shell::ProgramFolder();
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/platform_test_Shell")).isFile()) << own.toStdString();
    shell::SetProgramFolder(QStringLiteral("/somewhere/else"));
    EXPECT_EQ(shell::ProgramFolder(), QStringLiteral("/somewhere/else"));
    shell::SetProgramFolder(QString());
    EXPECT_EQ(shell::ProgramFolder(), own);
}

TEST(Shell, DescriptorsFromThreeOnAreMarkedCloseOnExec)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
    const int stdinFlags = ::fcntl(0, F_GETFD);
    shell::MarkDescriptorsCloseOnExec();
    EXPECT_NE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fds[1], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(0, F_GETFD), stdinFlags);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
