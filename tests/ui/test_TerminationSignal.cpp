// The real program under a kill or a logout: it ends as its close box would, leaving no working copy.

#include "tests/support/TestSupport.h"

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

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgram = testsupport::programDir() + QStringLiteral("/kestrix");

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

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"TMPDIR"_s, home.filePath(u"tmp"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return environment;
    }

    // Starts the program, waits for ready, sends the signal; true when the program then ended.
    bool signalProgram(QProcess& program, const std::function<bool()>& ready)
    {
        EXPECT_TRUE(QDir(home.path()).mkpath(u"tmp"_s));
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(kProgram, {});
        EXPECT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
        const QDeadlineTimer deadline(30000);
        while (!ready() && !deadline.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(50);
        EXPECT_TRUE(ready()) << "the program never got ready";
        ::kill(static_cast<pid_t>(program.processId()), GetParam());
        if (program.waitForFinished(20000))
            return true;
        program.kill();
        program.waitForFinished(5000);
        return false;
    }

    void expectEndedClean(QProcess& program, bool finished)
    {
        ASSERT_TRUE(finished) << "the program went on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
    }
};

TEST_P(TerminationSignalTest, ClosesTheWindowAndRemovesTheWorkingCopy)
{
    ASSERT_TRUE(home.isValid());
    QProcess program;
    const bool finished = signalProgram(program, [this] { return attached(); });
    expectEndedClean(program, finished);
}

TEST_P(TerminationSignalTest, ClosesAnErrorBoxShownBeforeTheFirstAttach)
{
    ASSERT_TRUE(home.isValid());
    // A folder where the settings file should be: reading it fails, and its error box waits for a click
    // while the working copy is still empty and unattached.
    const QString title = u"ブログ目次作成ソフト Kestrix"_s;
    ASSERT_TRUE(QDir(home.path()).mkpath(u"config/Tarnwell/"_s + title + u'/' + title + u".ini"_s));
    QProcess program;
    QDeadlineTimer settle(QDeadlineTimer::Forever);
    const bool finished = signalProgram(program, [this, &settle] {
        if (workFiles().isEmpty())
            return false;
        if (settle.isForever())
            settle.setRemainingTime(1000);
        return settle.hasExpired();
    });
    expectEndedClean(program, finished);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

} // namespace
