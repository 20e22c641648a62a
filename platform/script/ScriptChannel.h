#pragma once

#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The messages between the script host and its child process, over one stream socket. Texts travel as
// their UTF-16 code units, so lone surrogates arrive as they were sent.
namespace scriptchannel {

// What either side takes of one text, from the largest page a download takes: a page decodes to no more
// UTF-16 units than it had bytes, and a request's text may hold it quoted, up to six units for each; a
// reply built from a page gets twice its size.
inline constexpr qsizetype kMaxRequestText = 8 * HttpClient::kDefaultMaxBodySize;
inline constexpr qsizetype kMaxReplyText = 2 * HttpClient::kDefaultMaxBodySize;
// How the child ends when it ran out of memory; any other end is an abnormal one.
inline constexpr int kExitOutOfMemory = 86;

enum class Request : quint8
{
    AddCode = 'A',
    Eval = 'E',
    Call = 'C',
    // One text, then the count of functions and their names: each is called on the text in turn, each
    // with its own reply, up to the first that does not give a value.
    CallEach = 'M',
};

enum class Reply : quint8
{
    Ready = 'R',
    Value = 'V',
    Error = 'X',
    TimedOut = 'T',
};

// One message. Texts are not copied: they must outlive Send.
class Writer
{
public:
    Writer& Byte(quint8 value);
    Writer& Int(qint32 value);
    Writer& Text(QStringView text);
    // Writes the whole message; false once the other end is gone.
    bool Send(int fd) const;

private:
    struct Piece
    {
        // Into m_bytes when text is null.
        qsizetype Begin = 0;
        qsizetype End = 0;
        QStringView Text;
    };
    Piece& bytes();

    QByteArray m_bytes;
    std::vector<Piece> m_pieces;
};

class Reader
{
public:
    enum class Status
    {
        Ok,
        Closed,
        TimedOut,
        TooLarge,
    };

    // Without a deadline every read waits as long as it takes.
    Reader(int fd, std::optional<std::chrono::steady_clock::time_point> deadline, qsizetype maxTextSize);

    bool Byte(quint8& value);
    bool Int(qint32& value);
    bool Text(QString& text);
    // Why the last read failed.
    Status Failure() const { return m_status; }

private:
    bool readExact(void* data, qsizetype size);

    int m_fd;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    qsizetype m_maxTextSize;
    Status m_status = Status::Ok;
};

} // namespace scriptchannel
