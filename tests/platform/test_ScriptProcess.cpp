/*
 * Tests that a ScriptControl runs its scripts in a child process and recovers when that child is
 * killed from outside, overruns the time limit or the memory cap, or loses its parent. The fixture
 * sets a 20 s default time limit before it makes each control and restores the saved limit
 * afterwards. It then loads an Echo function and an endless Loop function and counts error-handler
 * calls. ExpectFailure checks that a failing Eval returns an empty string, raises exactly one
 * error and leaves the given description, and ExpectEcho shows that the control answers again. The
 * free helpers read descriptor links and process states from /proc.
 */
#include "platform/script/ScriptControl.h"
#include "tests/platform/ScriptTestApplication.h"
#include "tests/support/TableTestSupport.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// The descriptions the tests expect for a call stopped at the time limit, for one stopped at the
// memory cap, and for a child that ended abnormally; they are compared exactly.
const QString kTimeLimit = QStringLiteral("スクリプトの実行が制限時間を超えたため中止しました。");
const QString kMemory = QStringLiteral("スクリプトが使用できるメモリの上限を超えたため中止しました。");
const QString kAbnormalEnd = QStringLiteral("スクリプトの実行中にスクリプトエンジンが異常終了しました。");

class ScriptProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default limit is static state shared by every later test, so it is saved here and
        // put back in TearDown.
        saved = ScriptControl::DefaultTimeLimit();
        // It is set before the control is made, so the new control starts under the limit chosen
        // for this fixture.
        ScriptControl::SetDefaultTimeLimit(limit);
        control = std::make_unique<ScriptControl>();
        // The handler only counts, so each test can compare the count before and after a call and
        // prove that exactly one error was raised.
        control->SetErrorHandler([this] { ++errors; });
        control->SetLanguage(QStringLiteral("JScript"));
        control->AddCode(QStringLiteral("function Echo(s) { return s; }\nfunction Loop() { for (;;) {} }\n"));
        ASSERT_EQ(errors, 0);
        // A positive process id shows that a child is already running once code has been added.
        ASSERT_GT(control->ProcessId(), 0);
    }
    void TearDown() override { ScriptControl::SetDefaultTimeLimit(saved); }

    // The call fails with this description, and only it.
    void ExpectFailure(const char* expression, const QString& description)
    {
        const int before = errors;
        // A failed Eval returns an empty string rather than throwing.
        EXPECT_EQ(control->Eval(QString::fromUtf8(expression)), QString()) << expression;
        EXPECT_EQ(errors, before + 1) << expression;
        EXPECT_EQ(control->Error().Description, description) << expression;
    }
    void ExpectEcho() { EXPECT_EQ(control->Eval(QStringLiteral("Echo('x')")), QStringLiteral("x")); }

    // 20 s is far above what any call here needs, so only the deadline subclass hits the limit;
    // its constructor sets 200 ms, which takes effect because constructors run before SetUp.
    std::chrono::milliseconds limit = 20s;
    std::chrono::milliseconds saved {};
    std::unique_ptr<ScriptControl> control;
    int errors = 0;
};

TEST_F(ScriptProcessTest, ChildKilledFromOutsideGivesAnAbnormalEndAndTheNextCallAFreshChild)
{
    const pid_t busy = control->ProcessId();
    // Eval blocks inside Loop until the child dies, so the kill has to come from another thread;
    // the 200 ms sleep lets the call start first.
    std::thread killer([busy] {
        std::this_thread::sleep_for(200ms);
        ::kill(busy, SIGKILL);
    });
    ExpectFailure("Loop()", kAbnormalEnd);
    killer.join();
    ExpectEcho();
    // A different process id shows that the call after the abnormal end started a fresh child.
    const pid_t idle = control->ProcessId();
    EXPECT_NE(idle, busy);

    ::kill(idle, SIGKILL);
    // Killing the idle child is only noticed by the next call, which fails; the call after that
    // runs in yet another child.
    ExpectFailure("Echo('x')", kAbnormalEnd);
    ExpectEcho();
    EXPECT_NE(control->ProcessId(), idle);
}

TEST_F(ScriptProcessTest, LoadThatEndsTheChildIsDroppedAndResultsTooLargeToTakeEndAtTheMemoryCap)
{
    // The building of a self-containing array a and the String(a) call are expected to end the
    // child during the load.
    control->AddCode(QStringLiteral("function Kept() { return 'kept'; }\n"
                                    "var a = [1];\na.push(a);\nString(a);\nfunction Lost() { return 'lost'; }\n"));
    // The load reports exactly one abnormal end.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(control->Error().Description, kAbnormalEnd);
    // Neither Kept, defined before the failing statement, nor Lost is defined afterwards, so a
    // load that ends the child is dropped as a whole; Echo from SetUp still answers.
    EXPECT_EQ(control->Eval(QStringLiteral("typeof Kept + typeof Lost + Echo('!')")),
              QStringLiteral("undefinedundefined!"));

    // 1 << 26 is 67,108,864 repeats of one character; adding 'y' builds a result the test expects
    // to pass the memory cap, and the next call must still work.
    ExpectFailure("'x'.repeat(1 << 26) + 'y'", kMemory);
    ExpectEcho();
}

class ScriptProcessDeadlineTest : public ScriptProcessTest
{
protected:
    // Setting the limit here, before SetUp, makes the default limit 200 ms for every test of this
    // subclass.
    ScriptProcessDeadlineTest() { limit = 200ms; }
};

TEST_F(ScriptProcessDeadlineTest, InterruptedCallKeepsTheChildAndABuiltInPastTheDeadlineIsKilled)
{
    const pid_t first = control->ProcessId();
    ExpectFailure("Loop()", kTimeLimit);
    // The same process id shows that a script interrupted at the deadline leaves its child
    // running.
    EXPECT_EQ(control->ProcessId(), first);

    // Filling 2e7 elements runs inside one built-in past the 200 ms deadline.
    ExpectFailure("new Array(2e7).fill(1.5).length", kTimeLimit);
    // A process id of 0 afterwards shows that this child was ended rather than interrupted, and
    // that no child runs until the next call starts one.
    EXPECT_EQ(control->ProcessId(), 0);
    ExpectEcho();
}

QString LinkTarget(const QString& link)
{
    char target[4096];
    // readlink does not add a terminator, so the returned size gives the length; on failure the
    // result is an empty string, and a target longer than 4096 bytes is cut short.
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return size < 0 ? QString() : QString::fromLocal8Bit(target, size);
}

TEST_F(ScriptProcessTest, ChildHoldsNoInheritedDescriptor)
{
    // Opened without close-on-exec, as the database engine's lock is.
    const QString leakedPath = QDir::currentPath();
    // Descriptors 0 to 2 are taken, so a valid new descriptor is 3 or more.
    const int leaked = ::open(QFile::encodeName(leakedPath).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(leaked, 3);
    // Reset and an empty AddCode start a fresh child after the descriptor exists, so that child
    // could only have it by inheritance.
    control->Reset();
    control->AddCode(QString());
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(control->ProcessId());
    // AllEntries and System are needed because the entries under /proc/<pid>/fd are symbolic
    // links.
    const QStringList open = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QStringList targets;
    for (const QString& fd : open)
        targets << LinkTarget(folder + fd);
    // Link targets are compared, not descriptor numbers, since the child may use the same numbers
    // for other things.
    const QString leakedTarget = LinkTarget(QStringLiteral("/proc/self/fd/%1").arg(leaked));
    ::close(leaked);
    ASSERT_FALSE(open.isEmpty());
    EXPECT_FALSE(targets.contains(leakedTarget)) << qPrintable(targets.join(u' '));
    // Name sorting lists descriptor 0 first, and the test expects it to be a socket.
    EXPECT_TRUE(targets.at(0).startsWith(QStringLiteral("socket:"))) << qPrintable(targets.at(0));
}

bool IsGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing stat file means the process has been reaped and is gone.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // A zombie whose new parent does not reap it has ended too.
    const QByteArray text = stat.readAll();
    // The state is the field after ") "; in "42 (a b) Z 1 ...", the index of ')' plus two lands on
    // 'Z'. The size check guards a truncated read.
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text.at(state) == 'Z';
}

TEST(ScriptProcessParent, BusyChildDiesWithItsParent)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The forked process acts as the control's parent, so the test can kill it without killing
    // itself.
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // 60 s keeps the time limit from ending the loop during the test.
        ScriptControl::SetDefaultTimeLimit(60s);
        ScriptControl control;
        control.SetLanguage(QStringLiteral("JScript"));
        control.AddCode(QString());
        const pid_t child = control.ProcessId();
        (void)!::write(report[1], &child, sizeof child);
        // Busy, the child never sees its end of the channel close.
        control.Eval(QStringLiteral("for (;;) {}"));
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t child = 0;
    // The result of the read is kept and asserted only after the forked parent has been killed and
    // reaped, so a failed read cannot leave it running.
    const bool told = ::read(report[0], &child, sizeof child) == sizeof child;
    ::close(report[0]);
    // 200 ms gives the forked parent time to enter its endless Eval after it reports the pid.
    std::this_thread::sleep_for(200ms);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    ASSERT_TRUE(told);
    ASSERT_GT(child, 0);
    // Polls for up to 100 × 50 ms = 5 s for the child to go away.
    for (int i = 0; i < 100 && !IsGone(child); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(IsGone(child));
    // A child that outlived the check is killed so that it does not run on after the test.
    if (!IsGone(child))
        ::kill(child, SIGKILL);
}

} // namespace
