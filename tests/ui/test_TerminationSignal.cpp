// The real program under a kill or a logout: it ends as its close box would, leaving no working copy.

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgram = QStringLiteral(KESTRIX_PROGRAM_DIR "/kestrix");

class TerminationSignalTest : public ::testing::TestWithParam<int>
{
protected:
    QTemporaryDir home;

    QString privateTemp() const { return home.filePath(u"tmp/kestrix-"_s + QString::number(::geteuid())); }

    QStringList workFiles() const { return QDir(privateTemp()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // The working copy holds the project template and the engine has made its locks: attached.
    bool attached() const
    {
        const QStringList files = workFiles();
        return files.size() == 1 && QFileInfo(QDir(privateTemp()).filePath(files.front())).size() > 0
            && !QDir(privateTemp() + u"/firebird"_s).isEmpty(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_P(TerminationSignalTest, ClosesTheWindowAndRemovesTheWorkingCopy)
{
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(u"tmp"_s));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"TMPDIR"_s, home.filePath(u"tmp"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    const QDeadlineTimer deadline(30000);
    while (!attached() && !deadline.hasExpired() && program.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(attached()) << "the program never attached its working copy";

    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    const bool finished = program.waitForFinished(20000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(finished) << "the program went on after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

} // namespace
