#include "platform/script/ScriptHost.h"

#include "platform/script/ScriptChannel.h"
#include "platform/script/ScriptEngine.h"

#include <QCoreApplication>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace scripthost {

namespace {

using scriptchannel::Reply;
using scriptchannel::Request;

// More functions than any caller asks for in one request.
constexpr qint32 kMaxCallsPerRequest = 16;

// The engine's allocator ends a failed reservation by writing to this address.
const uintptr_t kEngineCrashAddress = 0xbbadbeef;

// Bytes of private writable memory, the figure that RLIMIT_DATA limits; -1 when unknown.
long long dataSize()
{
    char text[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    const char* line = std::strstr(text, "\nVmData:");
    return line == nullptr ? -1 : std::atoll(line + 8) * 1024;
}

void onCrash(int, siginfo_t* info, void*)
{
    if (reinterpret_cast<uintptr_t>(info->si_addr) == kEngineCrashAddress)
        ::_exit(scriptchannel::kExitOutOfMemory);
    // Anything else ends the process as the signal would: the handler was reset on entry.
}

void onTerminate()
{
    try {
        if (const std::exception_ptr error = std::current_exception())
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        ::_exit(scriptchannel::kExitOutOfMemory);
    } catch (...) { }
    std::abort();
}

void installCrashHandlers()
{
    // A stack overflow leaves no stack to run the handler on.
    static char alternateStack[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
    std::set_terminate(onTerminate);
}

void replyOf(const ScriptEngine::Outcome& outcome, scriptchannel::Writer& reply)
{
    switch (outcome.What) {
    case ScriptEngine::Outcome::Kind::Value:
        reply.Byte(quint8(Reply::Value)).Text(outcome.Text);
        break;
    case ScriptEngine::Outcome::Kind::Error:
        reply.Byte(quint8(Reply::Error)).Int(outcome.Line).Int(outcome.Column).Text(outcome.Text);
        break;
    // The engine itself ends a run only at the time limit; the other two ends are the process's.
    case ScriptEngine::Outcome::Kind::TimedOut:
    case ScriptEngine::Outcome::Kind::OutOfMemory:
    case ScriptEngine::Outcome::Kind::Crashed:
        reply.Byte(quint8(Reply::TimedOut));
        break;
    }
}

bool sendReply(const ScriptEngine::Outcome& outcome)
{
    scriptchannel::Writer reply;
    replyOf(outcome, reply);
    return reply.Send(0);
}

// False when the request is malformed or the program is gone.
bool callEach(ScriptEngine& engine, scriptchannel::Reader& in, const QString& argument)
{
    qint32 count = 0;
    if (!in.Int(count) || count < 1 || count > kMaxCallsPerRequest)
        return false;
    QStringList functions;
    for (qint32 i = 0; i < count; ++i) {
        if (!in.Text(functions.emplace_back()))
            return false;
    }
    for (const QString& function : std::as_const(functions)) {
        const ScriptEngine::Outcome outcome = engine.Call(function, argument);
        if (!sendReply(outcome))
            return false;
        if (outcome.What != ScriptEngine::Outcome::Kind::Value)
            break;
    }
    return true;
}

int serve(ScriptEngine& engine)
{
    scriptchannel::Reader in(0, std::nullopt, scriptchannel::kMaxRequestText);
    for (;;) {
        quint8 op = 0;
        QString first;
        QString second;
        if (!in.Byte(op) || !in.Text(first))
            return 0;
        ScriptEngine::Outcome outcome;
        switch (Request(op)) {
        case Request::AddCode:
            outcome = engine.AddCode(first);
            break;
        case Request::Eval:
            outcome = engine.Eval(first);
            break;
        case Request::Call:
            if (!in.Text(second))
                return 0;
            outcome = engine.Call(first, second);
            break;
        case Request::CallEach:
            if (!callEach(engine, in, first))
                return 0;
            continue;
        default:
            return 1;
        }
        first.clear();
        second.clear();
        scriptchannel::Writer reply;
        replyOf(outcome, reply);
        if (!reply.Send(0))
            return 0;
    }
}

} // namespace

int Run(char* program, std::chrono::milliseconds timeLimit, qint64 memoryLimit)
{
    installCrashHandlers();
    int appArgc = 1;
    char* appArgv[] = {program, nullptr};
    QCoreApplication app(appArgc, appArgv);
    ScriptEngine engine(timeLimit);
    // What the engine needs with the prelude loaded is measured, so the limit caps only the script's own.
    const long long engineSize = dataSize();
    if (memoryLimit > 0 && engineSize > 0) {
        const rlimit data {rlim_t(engineSize + memoryLimit), rlim_t(engineSize + memoryLimit)};
        ::setrlimit(RLIMIT_DATA, &data);
    }
    if (!scriptchannel::Writer().Byte(quint8(Reply::Ready)).Send(0))
        return 0;
    return serve(engine);
}

} // namespace scripthost
