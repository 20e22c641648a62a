#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// One request as it reached the server.
struct RecordedRequest
{
    QByteArray requestLine; // e.g. "GET /a HTTP/1.1"
    QByteArray method;
    QByteArray target; // origin form "/a" or absolute form "http://h:p/a"
    QList<QPair<QByteArray, QByteArray>> headers;

    // First header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray& name) const;
};

struct CannedResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added unless sendContentLength is false
    QByteArray body;
    bool sendContentLength = true;
    int delayMs = 0; // wait before sending anything
    int trickleChunk = 0; // when > 0: send the body in chunks of this many bytes ...
    int trickleDelayMs = 0; // ... with this pause between them
    bool closeWithoutAnswer = false;

    static CannedResponse Ok(QByteArray body, QByteArray contentType = "text/html");
    static CannedResponse Status(int status, QByteArray reason, QByteArray body = {});
    static CannedResponse Redirect(int status, QByteArray location);
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, served from its own thread so that a
// caller may block in libcurl. It answers from canned responses keyed by the request target and
// records every request. Each connection serves one request and is closed, unless keep-alive is on:
// then a connection serves request after request until its client closes it (one client at a time).
class HttpTestServer
{
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    QString url(const QString& path = QStringLiteral("/")) const;

    // Answers a request whose target (origin or absolute form) equals the key.
    void setRoute(const QByteArray& target, CannedResponse response);
    // Answers every request that no route matches; the default is 404.
    void setFallback(Handler handler);

    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests();

private:
    void run();
    void serve(int client);
    // One request of the connection; false when the connection is to be closed.
    bool serveOne(int client, QByteArray& pending);

    int m_listen = -1;
    quint16 m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_keepAlive {false};
    mutable std::mutex m_mutex;
    QMap<QByteArray, CannedResponse> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};

} // namespace testsupport
