#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <vector>

// Work that a damaged file or a script can crash, hang or exhaust runs in a child of our own: this program
// started again from its own file, asked on its command line for one job. Every main calls RunChildIfAsked
// first, so the child runs that job before anything else of the program and never starts the rest.
namespace helper {

enum class Job
{
    DatabaseCheck, // fb::RunDatabaseCheck: the request on its standard input, the report on descriptor 3
    TableRead, // jet::RunTableRead: the same
    ScriptHost, // scripthost::Run: requests and replies on descriptor 0
};

// The first call of every main. In a process started by StartChild it runs the job and exits; in any other
// it returns at once.
void RunChildIfAsked(int argc, char** argv);

// What the child's descriptors are: 0 (none: it reads nothing) and 3 (none: not open) from ours; its standard
// output goes nowhere, and so does its standard error unless it is kept.
struct ChildDescriptors
{
    int input = -1;
    int report = -1;
    bool keepErrors = false;
};

// The one way this program starts a child of its own: itself again, asked for job with arguments. The child
// holds none of our descriptors but those it is given (above all not the engine's lock on our working copy),
// dies with the thread that started it and leaves no core file. Its process id; -1 when it cannot be started
// (errno says why).
pid_t StartChild(Job job, const std::vector<QByteArray>& arguments, const ChildDescriptors& descriptors);

// Values in the order they were put, as the request to a job and as its report.
class Writer
{
public:
    Writer& Byte(quint8 value);
    Writer& Int(qint32 value);
    Writer& Double(double value);
    Writer& Bytes(QByteArrayView bytes); // its length first

    const QByteArray& Data() const { return m_data; }
    void Clear() { m_data.clear(); }

private:
    QByteArray m_data;
};

// The child's report to its caller, written in pieces as it grows. False once the caller is gone.
class Report
{
public:
    explicit Report(int fd);
    Writer& Out() { return m_writer; }
    // Writes what was put so far once it has grown large, or at once when told to.
    bool Flush(bool now = false);

private:
    int m_fd;
    Writer m_writer;
};

// Reads what a Writer put, from bytes at hand or from a running child's report.
class Reader
{
public:
    virtual ~Reader() = default;
    bool Byte(quint8& value);
    bool Int(qint32& value);
    bool Double(double& value);
    // False also for a length over maxSize.
    bool Bytes(QByteArray& bytes, qsizetype maxSize);

protected:
    virtual bool ReadExact(char* data, qsizetype size) = 0;
};

class BytesReader : public Reader
{
public:
    explicit BytesReader(QByteArrayView bytes)
        : m_bytes(bytes)
    { }

protected:
    bool ReadExact(char* data, qsizetype size) override;

private:
    QByteArrayView m_bytes;
};

// A running helper. Dropping it kills a child that is still running and waits for its end.
class Child : public Reader
{
public:
    // Starts the job with the request on the child's standard input (a few kilobytes at most: it is written
    // whole before the child starts); the child's standard output and error go nowhere. Null when the child
    // cannot be started (errno says why). Reads of the report fail once the deadline has passed.
    static std::unique_ptr<Child> Start(Job job, const QByteArray& request,
                                        std::chrono::steady_clock::time_point deadline);
    ~Child() override;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // After its whole report: waits for the child to end by itself.
    void Finish();

protected:
    bool ReadExact(char* data, qsizetype size) override;

private:
    Child(pid_t pid, int report, std::chrono::steady_clock::time_point deadline);

    pid_t m_pid;
    int m_report;
    std::chrono::steady_clock::time_point m_deadline;
    QByteArray m_buffer;
    qsizetype m_at = 0;
};

} // namespace helper
