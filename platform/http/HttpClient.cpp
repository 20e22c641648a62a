/*
 * Runs GET requests over one libcurl easy handle. Handle::Run drives that handle through a multi
 * handle, so the wait for the network is cut into slices of at most kWaitInterval, with the wait
 * handler called between them. The constructor fixes the protocol, redirect, proxy, TLS and cookie
 * options, and each setter changes an option that then holds for every later request. Perform
 * points the write and header callbacks at a Transfer that lives for one request, which collects
 * the body up to the size limit and the last status line. Perform then turns libcurl's result into
 * an HttpResponse, and Get raises on what Perform reports.
 */
#include "platform/http/HttpClient.h"

#include "platform/Exception.h"
#include "platform/http/HttpProxy.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace {

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// The easy handle is part of the multi handle's transfers for this object's lifetime.
class TAddedTransfer
{
public:
    // Adds the easy handle at construction and keeps the result code, so that Run can raise on it
    // while the destructor still knows whether to undo the add.
    TAddedTransfer(CURLM* multi, CURL* easy)
        : m_multi(multi)
        , m_easy(easy)
        , m_code(curl_multi_add_handle(multi, easy))
    { }
    ~TAddedTransfer()
    {
        // Removes the handle only when it was added; a failed add leaves nothing to undo.
        if (m_code == CURLM_OK)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    TAddedTransfer(const TAddedTransfer&) = delete;
    TAddedTransfer& operator=(const TAddedTransfer&) = delete;

    CURLMcode Code() const { return m_code; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    CURLMcode m_code;
};

// What the callbacks of one transfer fill.
struct Transfer
{
    QByteArray body;
    QByteArray statusLine;
    qint64 maxBodySize = 0;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const qint64 bytes = static_cast<qint64>(size * count);
    // Example: a limit of 10 with 8 bytes stored and a chunk of 5 leaves room for 2. Those 2 are
    // kept, tooLarge is set, and the short return count makes libcurl stop the transfer with an
    // error, which Perform reports as the size limit.
    const qint64 room = transfer->maxBodySize - transfer->body.size();
    if (bytes > room) {
        transfer->body.append(data, room);
        transfer->tooLarge = true;
        return 0; // fails the transfer: a Content-Length check alone misses chunked or unsized bodies
    }
    transfer->body.append(data, bytes);
    return size * count;
}

size_t readHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    // Each call carries one header line with its line ending, which trimmed removes from a status
    // line; other header lines are dropped.
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/")) {
        // Each response of a redirect chain starts with one; the last is the final response's.
        transfer->statusLine = line.trimmed();
    }
    return size * count;
}

void ensureGlobalInit()
{
    static std::once_flag once;
    // If the initialisation fails, the lambda throws, which leaves the once_flag unset, so the
    // next client tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception(QStringLiteral("HTTP 通信の初期化に失敗しました。"));
    });
}

void checkMulti(CURLMcode code)
{
    if (code != CURLM_OK)
        throw Exception(QString::fromUtf8(curl_multi_strerror(code)));
}

template <typename T>
void setOption(CURL* easy, CURLoption option, T value)
{
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK)
        throw Exception(QString::fromUtf8(curl_easy_strerror(code)));
}

// Shared by all clients and read only when a client is made; atomic, so a change made while
// another thread constructs a client is read whole.
std::atomic<qint64> g_requestTimeoutMs {HttpClient::kDefaultRequestTimeout.count()};

} // namespace

struct HttpClient::Handle
{
    ListPtr headers; // outlives the easy handle that points at it
    EasyPtr easy;
    // Drives the one easy handle, so that the wait for the network can be cut into short slices.
    MultiPtr multi;
    // libcurl writes its detailed message here when a transfer fails; Perform empties it before
    // each request, so an old message is not reported again.
    char errorText[CURL_ERROR_SIZE] = {};

    // The transfer's own outcome; raises only where libcurl itself fails to run it.
    CURLcode Run(const std::function<void()>& waitHandler);
};

CURLcode HttpClient::Handle::Run(const std::function<void()>& waitHandler)
{
    // The handle stays added until Run returns, so the result message below is read while the
    // transfer is still part of the multi handle.
    const TAddedTransfer added(multi.get(), easy.get());
    checkMulti(added.Code());
    for (;;) {
        int running = 0;
        checkMulti(curl_multi_perform(multi.get(), &running));
        if (running == 0)
            break;
        // Returns at once when the network has something; libcurl's own time limits shorten the wait too.
        checkMulti(curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kWaitInterval.count()), nullptr));
        // Called after each poll returns, so at least every kWaitInterval while the transfer runs.
        if (waitHandler)
            waitHandler();
    }
    int queued = 0;
    // The finished transfer leaves a CURLMSG_DONE message carrying its own CURLcode. That code is
    // what Run returns, not the status of the multi calls, which raise above.
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get())
            return message->data.result;
    }
    throw Exception(QStringLiteral("HTTP 通信の結果を受け取れませんでした。"));
}

HttpClient::HttpClient()
    : m_handle(std::make_unique<Handle>())
{
    // Each failure below throws; m_handle is already built, so its deleters clean up whatever
    // handles were made.
    ensureGlobalInit();
    m_handle->easy.reset(curl_easy_init());
    m_handle->multi.reset(curl_multi_init());
    CURL* easy = m_handle->easy.get();
    if (!easy || !m_handle->multi)
        throw Exception(QStringLiteral("HTTP 通信の初期化に失敗しました。"));
    setOption(easy, CURLOPT_ERRORBUFFER, m_handle->errorText);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects are followed up to ten times and, with the protocol lists above, only to http or
    // https.
    setOption(easy, CURLOPT_MAXREDIRS, 10L);
    // An empty proxy and no-proxy list keep http_proxy, ALL_PROXY and NO_PROXY out.
    setOption(easy, CURLOPT_PROXY, "");
    setOption(easy, CURLOPT_NOPROXY, "");
    setOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(easy, CURLOPT_COOKIEFILE, ""); // cookies in memory, for the handle's lifetime
    setOption(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    setOption(easy, CURLOPT_HEADERFUNCTION, &readHeader);
    // With a limit of one byte a second, the low-speed time set below fails a transfer that has
    // stalled.
    setOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetConnectTimeout(kDefaultConnectTimeout);
    SetLowSpeedTimeout(kDefaultLowSpeedTimeout);
    // Takes the default current at construction, so SetDefaultRequestTimeout affects only clients
    // made later.
    SetRequestTimeout(std::chrono::milliseconds(g_requestTimeoutMs.load()));
    SetMaxBodySize(kDefaultMaxBodySize);
}

HttpClient::~HttpClient() = default;

void HttpClient::SetUserAgent(const QString& userAgent)
{
    setOption(m_handle->easy.get(), CURLOPT_USERAGENT, userAgent.toUtf8().constData());
}

void HttpClient::SetAccept(const QString& accept)
{
    // The new list is built before the option points at it, and the old one is freed by the move
    // assignment only after the option has moved off it. An empty value sets no list and so
    // removes the custom header.
    ListPtr headers;
    if (!accept.isEmpty()) {
        const QByteArray line = "Accept: " + accept.toUtf8();
        headers.reset(curl_slist_append(nullptr, line.constData()));
        if (!headers)
            throw Exception(QStringLiteral("HTTP 通信の初期化に失敗しました。"));
    }
    setOption(m_handle->easy.get(), CURLOPT_HTTPHEADER, headers.get());
    m_handle->headers = std::move(headers);
}

void HttpClient::SetProxy(const QString& host, int port)
{
    // HttpProxyUrl raises before any option changes, so a refused host or port leaves the previous
    // proxy in use.
    setOption(m_handle->easy.get(), CURLOPT_PROXY, HttpProxyUrl(host, port).constData());
}

void HttpClient::SetDirect()
{
    setOption(m_handle->easy.get(), CURLOPT_PROXY, "");
}

void HttpClient::SetConnectTimeout(std::chrono::milliseconds timeout)
{
    setOption(m_handle->easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
}

void HttpClient::SetLowSpeedTimeout(std::chrono::seconds timeout)
{
    setOption(m_handle->easy.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout.count()));
}

void HttpClient::SetDefaultRequestTimeout(std::chrono::milliseconds timeout)
{
    // Zero or a negative value restores 120000 ms.
    g_requestTimeoutMs = timeout.count() > 0 ? timeout.count() : kDefaultRequestTimeout.count();
}

void HttpClient::SetRequestTimeout(std::chrono::milliseconds timeout)
{
    setOption(m_handle->easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
}

void HttpClient::SetMaxBodySize(qint64 bytes)
{
    // Refuses an announced oversized body before it is read; the write callback catches the rest.
    setOption(m_handle->easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes));
    // Kept so that each Perform gives its Transfer the same limit and the error message can name
    // it.
    m_maxBodySize = bytes;
}

void HttpClient::SetWaitHandler(std::function<void()> handler)
{
    m_waitHandler = std::move(handler);
}

HttpResponse HttpClient::Perform(const QString& url)
{
    CURL* easy = m_handle->easy.get();
    Transfer transfer;
    transfer.maxBodySize = m_maxBodySize;
    m_handle->errorText[0] = '\0';
    setOption(easy, CURLOPT_HTTPGET, 1L);
    // Both callbacks get this request's local Transfer, and the pointers are set again on every
    // Perform, so a request never writes into an earlier one's Transfer.
    setOption(easy, CURLOPT_WRITEDATA, &transfer);
    setOption(easy, CURLOPT_HEADERDATA, &transfer);
    HttpResponse response;
    // A URL that libcurl will not take (too long) fails like a malformed one.
    CURLcode code = curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
    if (code == CURLE_OK) {
        code = m_handle->Run(m_waitHandler);
        // Read even after a failure; it stays 0 when no response came.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    }
    // Checked before the general failure, so a body stopped by the write callback, which libcurl
    // reports as a write error, reads as the size limit.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = QStringLiteral("応答の本文が上限の %1 バイトを超えました。").arg(m_maxBodySize);
    } else if (code != CURLE_OK) {
        // Uses libcurl's detailed message where it wrote one, else the generic text for the code.
        const char* text = m_handle->errorText[0] ? m_handle->errorText : curl_easy_strerror(code);
        response.error = QString::fromUtf8(text);
    }
    response.body = std::move(transfer.body);
    response.statusLine = std::move(transfer.statusLine);
    return response;
}

QByteArray HttpClient::Get(const QString& url)
{
    HttpResponse response = Perform(url);
    if (!response.error.isEmpty())
        throw Exception(response.error);
    if (!response.IsSuccess())
        throw Exception(QString::fromLatin1(response.statusLine));
    return std::move(response.body);
}
