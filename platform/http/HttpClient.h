#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// What one request brought back.
struct HttpResponse
{
    QByteArray body; // the final response's bytes that arrived, also when the request failed
    QByteArray statusLine; // the final response's status line, e.g. "HTTP/1.1 404 Not Found"
    long status = 0; // 0 when no response arrived
    QString error; // why the transfer failed; empty when it completed

    bool IsSuccess() const { return error.isEmpty() && status >= 200 && status < 300; }
};

// An HTTP client over one libcurl easy handle that keeps its cookies, headers and proxy across the
// requests of one run. Only http and https are spoken, also after a redirect; the environment's
// proxy variables never apply.
class HttpClient
{
public:
    static constexpr qint64 kDefaultMaxBodySize = 32 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout {30000};
    static constexpr std::chrono::seconds kDefaultLowSpeedTimeout {30};
    static constexpr std::chrono::milliseconds kDefaultRequestTimeout {120000};

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // An empty user agent sends none.
    void SetUserAgent(const QString& userAgent);
    // An empty value leaves libcurl's own Accept header.
    void SetAccept(const QString& accept);
    // Raises Exception for a host or port that cannot name a proxy; the previous setting stays then.
    void SetProxy(const QString& host, int port);
    void SetDirect();
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    // A transfer that moves less than one byte a second for this long fails.
    void SetLowSpeedTimeout(std::chrono::seconds timeout);
    // The whole request, redirects included, fails past this time however steadily bytes arrive.
    void SetRequestTimeout(std::chrono::milliseconds timeout);
    // For tests: the request time limit of the clients made from now on; a non-positive one restores the default.
    static void SetDefaultRequestTimeout(std::chrono::milliseconds timeout);
    void SetMaxBodySize(qint64 bytes);
    // Called again and again while a request waits for the network (at least every kWaitInterval), so that
    // the windows can repaint meanwhile; empty calls nothing.
    void SetWaitHandler(std::function<void()> handler);
    static constexpr std::chrono::milliseconds kWaitInterval {50};

    // GET without raising for a network or HTTP failure: the response says what happened.
    HttpResponse Perform(const QString& url);
    // GET that raises Exception on a transport failure and on a final status outside 2xx.
    QByteArray Get(const QString& url);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    qint64 m_maxBodySize = kDefaultMaxBodySize;
    std::function<void()> m_waitHandler;
};
