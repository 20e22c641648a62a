#include "tests/support/HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a peer that has closed fail with an error instead of
        // raising SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        // A send of zero bytes is counted as a failure too, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // Header names match case-insensitively; with several matching names, the first one wins, and
    // a missing one gives an empty array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

CannedResponse CannedResponse::Ok(QByteArray body, QByteArray contentType)
{
    // Ok leaves status and reason at the struct's own defaults.
    CannedResponse r;
    r.body = std::move(body);
    r.headers.emplaceBack("Content-Type", std::move(contentType));
    return r;
}

CannedResponse CannedResponse::Status(int status, QByteArray reason, QByteArray body)
{
    CannedResponse r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::move(body);
    r.headers.emplaceBack("Content-Type", "text/html");
    return r;
}

CannedResponse CannedResponse::Redirect(int status, QByteArray location)
{
    CannedResponse r;
    r.status = status;
    r.reason = "Moved";
    // The reason is "Moved" whatever status is given, and no body is set.
    r.headers.emplaceBack("Location", std::move(location));
    return r;
}

HttpTestServer::HttpTestServer()
{
    // SOCK_CLOEXEC keeps the listening socket out of any program that the code under test starts.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back the one chosen.
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);

    int pipeFds[2];
    // The wake pipe gives every poll a second descriptor, through which the destructor can
    // interrupt the thread.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_fallback = [](const RecordedRequest&) { return CannedResponse::Status(404, "Not Found", "<html>404</html>"); };
    // The thread starts last, once every member it reads has been set.
    m_thread = std::thread([this] { run(); });
}

HttpTestServer::~HttpTestServer()
{
    // m_stop is set before the wake byte, so the thread sees it once it wakes.
    m_stop = true;
    const char byte = 'x';
    [[maybe_unused]] ssize_t ignored = ::write(m_wakeWrite, &byte, 1);
    // Joining before the descriptors are closed keeps the thread from polling a descriptor that is
    // already closed.
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

QString HttpTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path;
}

void HttpTestServer::setRoute(const QByteArray& target, CannedResponse response)
{
    std::lock_guard lock(m_mutex);
    m_routes.insert(target, std::move(response));
}

void HttpTestServer::setFallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

std::vector<RecordedRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int HttpTestServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

void HttpTestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void HttpTestServer::run()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The wake byte is never read, so the pipe stays readable and every later poll, in
        // serveOne too, returns at once.
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // The head and the body go in two writes: without this the body waits for the peer's delayed
                // acknowledgement, 40 ms on every small page of a kept-alive connection.
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // Serving happens on this thread, so a second client waits in the listen backlog
                // of 64 until the first connection ends.
                serve(client);
                ::close(client);
            }
        }
    }
}

void HttpTestServer::serve(int client)
{
    QByteArray pending;
    // pending lives across requests, so bytes that arrive after one head are kept for the next
    // request on the same connection.
    while (serveOne(client, pending) && m_keepAlive && !m_stop) { }
}

bool HttpTestServer::serveOne(int client, QByteArray& pending)
{
    char buffer[4096];
    while (!pending.contains("\r\n\r\n")) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        // Five seconds without data, or a wake from the destructor, ends the connection.
        if (::poll(fds, 2, 5000) <= 0 || fds[1].revents)
            return false;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
        // A head still unfinished after more than 1 MiB ends the connection.
        if (pending.size() > 1024 * 1024)
            return false;
    }
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    const QByteArray head = pending.left(headEnd);
    // Removes the head together with its four-byte blank line, leaving any later bytes for the
    // next call.
    pending.remove(0, headEnd + 4);

    RecordedRequest request;
    // Lines are split on '\n' and trimmed, which removes the '\r'; "GET /a HTTP/1.1" gives method
    // GET and target /a, and missing parts come out empty.
    const QList<QByteArray> lines = head.split('\n');
    request.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no name before a colon, or with no colon at all, are skipped.
        if (colon > 0)
            request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }

    CannedResponse response;
    Handler fallback;
    {
        std::lock_guard lock(m_mutex);
        // The request is recorded before any answer, so one answered by closing still counts.
        m_requests.push_back(request);
        const auto it = m_routes.constFind(request.target);
        if (it != m_routes.constEnd())
            response = *it;
        else
            fallback = m_fallback;
    }
    if (fallback)
        response = fallback(request);

    // The delay comes before anything is sent.
    sleepMs(response.delayMs);
    // Returning false here closes the connection with no answer at all.
    if (response.closeWithoutAnswer || m_stop)
        return false;
    // m_keepAlive is read once, so the Connection header and the return value agree even if a test
    // changes it meanwhile.
    const bool keepAlive = m_keepAlive;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [key, value] : response.headers)
        out += key + ": " + value + "\r\n";
    // Without Content-Length, the client can only find the body's end when the connection closes.
    if (response.sendContentLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!sendAll(client, out.constData(), out.size()))
        return false;
    // A HEAD request gets the head only.
    if (request.method == "HEAD")
        return keepAlive;

    if (response.trickleChunk <= 0) {
        sendAll(client, response.body.constData(), response.body.size());
    } else {
        // Sends the body in pieces of trickleChunk bytes with a pause after each; a 10-byte body
        // with chunks of 4 goes out as 4, 4 and 2 bytes.
        for (qsizetype pos = 0; pos < response.body.size() && !m_stop; pos += response.trickleChunk) {
            const qsizetype n = std::min<qsizetype>(response.trickleChunk, response.body.size() - pos);
            if (!sendAll(client, response.body.constData() + pos, n))
                return false;
            sleepMs(response.trickleDelayMs);
        }
    }
    // A kept-alive connection goes on to the next request without being shut down.
    if (keepAlive)
        return true;
    ::shutdown(client, SHUT_WR);
    // Let the peer read everything before the close, so it never sees a reset.
    pollfd pfd {client, POLLIN, 0};
    // Reads and discards until the peer closes or a second passes in silence.
    while (::poll(&pfd, 1, 1000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
    return false;
}

} // namespace testsupport
