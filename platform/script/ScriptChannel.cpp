#include "platform/script/ScriptChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scriptchannel {

Writer& Writer::Byte(quint8 value)
{
    m_data.append(static_cast<char>(value));
    return *this;
}

Writer& Writer::Int(qint32 value)
{
    m_data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::Text(QStringView text)
{
    Int(static_cast<qint32>(text.size()));
    m_data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    return *this;
}

bool SendAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // A child that died must not take this process down with SIGPIPE.
        const ssize_t sent = ::send(fd, at, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        left -= sent;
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
    return ReadExact(&value, sizeof value);
}

bool Reader::Int(qint32& value)
{
    return ReadExact(&value, sizeof value);
}

bool Reader::Text(QString& text)
{
    qint32 size = 0;
    if (!Int(size))
        return false;
    if (size < 0 || size > m_maxTextSize) {
        m_status = Status::TooLarge;
        return false;
    }
    text.resize(size);
    return ReadExact(text.data(), size * qsizetype(sizeof(char16_t)));
}

bool Reader::ReadExact(void* data, qsizetype size)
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
            const int ready = ::poll(&wait, 1, static_cast<int>(qMin<qint64>(left.count(), 60'000)));
            if (ready < 0 && errno != EINTR) {
                m_status = Status::Closed;
                return false;
            }
            if (ready <= 0)
                continue;
        }
        const ssize_t got = ::read(m_fd, at, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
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
