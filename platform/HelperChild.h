#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/types.h>

#include <chrono>
#include <memory>

// Work that a damaged file can crash or hang for good (the database engine, libmdb) runs in a helper: this
// program started again from its own file, which runs the one job it was asked for before anything else of
// the program and never starts the rest. It dies with its caller, and the caller kills it past its time.
namespace helper {

enum class Job : char
{
    DatabaseCheck = 'F', // fb::RunDatabaseCheck
    TableRead = 'M', // jet::RunTableRead
};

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
    // cannot be started. Reads of the report fail once the deadline has passed.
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
