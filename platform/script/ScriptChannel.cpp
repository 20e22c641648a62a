/*
 * Builds request and reply messages as a list of pieces (runs of fixed-size fields gathered in one
 * byte buffer, and text views left in place) and writes them with scatter-gather sendmsg; reads
 * the same fields back in order, with an optional deadline. Pieces hold offsets into m_bytes
 * rather than pointers, because the buffer may move as it grows; the iovecs are built only in
 * Send. Reader keeps the cause of its last failure for the caller to map to an outcome.
 */
#include "platform/script/ScriptChannel.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace scriptchannel {

Writer::Piece& Writer::bytes()
{
    // Consecutive Byte and Int calls share one byte piece; a new one starts only after a text.
    // Example: Byte, Int, Text("ab"), Int gives bytes [0,9) (the byte, the int, the length 2), the
    // view "ab", then bytes [9,13).
    if (m_pieces.empty() || !m_pieces.back().Text.isNull())
        m_pieces.push_back({m_bytes.size(), m_bytes.size(), QStringView()});
    return m_pieces.back();
}

Writer& Writer::Byte(quint8 value)
{
    Piece& piece = bytes();
    m_bytes.append(static_cast<char>(value));
    piece.End = m_bytes.size();
    return *this;
}

Writer& Writer::Int(qint32 value)
{
    Piece& piece = bytes();
    // Raw host byte order; Reader reads it back the same way.
    m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    piece.End = m_bytes.size();
    return *this;
}

Writer& Writer::Text(QStringView text)
{
    // The length counts UTF-16 units, not bytes; an empty text adds no piece, so no zero-length
    // iovec is sent.
    Int(static_cast<qint32>(text.size()));
    if (!text.isEmpty())
        m_pieces.push_back({0, 0, text});
    return *this;
}

bool Writer::Send(int fd) const
{
    std::vector<iovec> parts;
    for (const Piece& piece : m_pieces) {
        if (piece.Text.isNull())
            parts.push_back({const_cast<char*>(m_bytes.constData()) + piece.Begin, size_t(piece.End - piece.Begin)});
        else
            parts.push_back({const_cast<char16_t*>(piece.Text.utf16()), size_t(piece.Text.size()) * sizeof(char16_t)});
    }
    size_t first = 0;
    while (first < parts.size()) {
        msghdr message {};
        message.msg_iov = parts.data() + first;
        // At most IOV_MAX parts per call; the loop sends the rest.
        message.msg_iovlen = std::min<size_t>(parts.size() - first, IOV_MAX);
        // A child that died must not take this process down with SIGPIPE.
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // Drops the parts sent in full and moves into the one sent in part. Example: parts of 5
        // and 10 bytes, 8 sent: first becomes 1, and that part starts 3 bytes in with 7 left.
        while (first < parts.size() && size_t(sent) >= parts[first].iov_len)
            sent -= ssize_t(parts[first++].iov_len);
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
            parts[first].iov_len -= size_t(sent);
        }
    }
    return true;
}

Reader::Reader(int fd, std::optional<std::chrono::steady_clock::time_point> deadline, qsizetype maxTextSize)
    : m_fd(fd)
    , m_deadline(deadline)
    , m_maxTextSize(maxTextSize)
{ }

bool Reader::Byte(quint8& value)
{
    return readExact(&value, sizeof value);
}

bool Reader::Int(qint32& value)
{
    return readExact(&value, sizeof value);
}

bool Reader::Text(QString& text)
{
    qint32 size = 0;
    if (!Int(size))
        return false;
    // The payload stays unread, so the stream is left mid-message.
    if (size < 0 || size > m_maxTextSize) {
        m_status = Status::TooLarge;
        return false;
    }
    text.resize(size);
    // Units times two bytes each.
    return readExact(text.data(), size * qsizetype(sizeof(char16_t)));
}

bool Reader::readExact(void* data, qsizetype size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        if (m_deadline) {
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                m_status = Status::TimedOut;
                return false;
            }
            pollfd wait {m_fd, POLLIN, 0};
            // Capped at 60 s to fit poll's int; the loop recomputes what is left after each wake.
            const int ready = ::poll(&wait, 1, static_cast<int>(qMin<qint64>(left.count(), 60'000)));
            if (ready < 0 && errno != EINTR) {
                m_status = Status::Closed;
                return false;
            }
            // A timeout or an interrupted poll loops back to check the deadline again.
            if (ready <= 0)
                continue;
        }
        const ssize_t got = ::read(m_fd, at, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of stream: the other side closed.
        if (got <= 0) {
            m_status = Status::Closed;
            return false;
        }
        at += got;
        size -= got;
    }
    return true;
}

} // namespace scriptchannel
