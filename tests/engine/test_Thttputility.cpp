/*
 * Checks THttpUtility's two routes against local HttpTestServer instances. Download makes its own
 * request, while DownloadWithClient goes through a caller's HttpClient with whatever that client
 * was configured with. Download ignores http_proxy and sends the application name as User-Agent.
 * On an error status it returns the page's body, and on a failed request it returns empty text.
 * DownloadWithClient raises an Exception instead: for an error status its message is the status
 * line, and it also raises on a failed request. Both routes follow redirects, keep the bytes after
 * a zero byte while dropping the zero, and decode a UTF-16 page whole.
 */
#include "engine/Thttputility.h"
#include "platform/Exception.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using testsupport::CannedResponse;
using testsupport::HttpTestServer;

namespace {

// Code-page arguments for the second parameter of both calls; each test expects the same text
// whichever of them is passed.
constexpr quint16 Utf8 = 65001;
constexpr quint16 Detect = 0xFFFF;

// The server goes out of scope on return, so the URL names a port that server no longer listens
// on.
QString ClosedPortUrl()
{
    HttpTestServer server;
    return server.url(QStringLiteral("/page"));
}

} // namespace

TEST(THttpUtility, DownloadGoesDirectWithTheApplicationTitleAsUserAgent)
{
    HttpTestServer origin;
    HttpTestServer proxy;
    origin.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("entry page"); });
    proxy.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("from proxy"); });
    // The proxy answers differently from the origin. Getting the origin's text while the proxy
    // counts zero requests shows that Download went direct despite http_proxy.
    qputenv("http_proxy", proxy.url().toUtf8());

    QCoreApplication::setApplicationName(QStringLiteral("ブログ目次作成ソフト Kestrix"));
    EXPECT_EQ(THttpUtility::Download(origin.url(QStringLiteral("/a")), Utf8), QStringLiteral("entry page"));
    // With the application name cleared, the second request's User-Agent header is empty.
    QCoreApplication::setApplicationName(QString());
    EXPECT_EQ(THttpUtility::Download(origin.url(QStringLiteral("/b")), Detect), QStringLiteral("entry page"));
    // Unset here so that no later test sees the proxy.
    qunsetenv("http_proxy");

    const auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET /a HTTP/1.1");
    EXPECT_EQ(requests[0].header("User-Agent"), QStringLiteral("ブログ目次作成ソフト Kestrix").toUtf8());
    EXPECT_EQ(requests[1].header("User-Agent"), "");
    EXPECT_EQ(proxy.requestCount(), 0);
}

TEST(THttpUtility, ErrorStatusGivesTheBodyOnDownloadAndRaisesTheStatusLineWithClient)
{
    HttpTestServer server;
    server.setRoute("/missing", CannedResponse::Status(404, "Not Found", "<html>gone</html>"));
    const QString url = server.url(QStringLiteral("/missing"));

    // Download hands back the 404 page's body as if it were a normal page.
    EXPECT_EQ(THttpUtility::Download(url, Utf8), QStringLiteral("<html>gone</html>"));
    HttpClient client;
    // ADD_FAILURE marks the test failed if no Exception comes, while the catch checks the message
    // when one does.
    try {
        THttpUtility::DownloadWithClient(url, client, Utf8);
        ADD_FAILURE() << "no Exception raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
    }
}

TEST(THttpUtility, BothRoutesKeepTheBytesAfterAZeroByteAndDropTheZero)
{
    HttpTestServer server;
    // The body is 1500 'a', then b, a zero byte, c, then 1500 'd'. The expected text is 3002
    // characters, with "bc" joined where the zero was.
    const QByteArray head(1500, 'a');
    server.setRoute("/zero", CannedResponse::Ok(head + QByteArray("b\0c", 3) + QByteArray(1500, 'd')));
    const QString expected = QString::fromLatin1(head + "bc" + QByteArray(1500, 'd'));
    const QString url = server.url(QStringLiteral("/zero"));

    // The two routes are checked one with a fixed code page and one with detection.
    EXPECT_EQ(THttpUtility::Download(url, Utf8), expected);
    HttpClient client;
    EXPECT_EQ(THttpUtility::DownloadWithClient(url, client, Detect), expected);
}

TEST(THttpUtility, Utf16PageArrivesWholeThroughBothRoutes)
{
    HttpTestServer server;
    // FF FE mark, then "<p>日本</p>" in UTF-16LE: every ASCII character carries a zero byte.
    server.setRoute("/utf16",
                    CannedResponse::Ok(testsupport::fromHex("FFFE 3C00 7000 3E00 E565 2C67 3C00 2F00 7000 3E00")));
    const QString url = server.url(QStringLiteral("/utf16"));
    const QString expected = QStringLiteral("<p>日本</p>");

    // The same bytes read with detection and with code page 1200 through Download, and with
    // detection through the client, all give the same text.
    EXPECT_EQ(THttpUtility::Download(url, Detect), expected);
    EXPECT_EQ(THttpUtility::Download(url, 1200), expected);
    HttpClient client;
    EXPECT_EQ(THttpUtility::DownloadWithClient(url, client, Detect), expected);
}

TEST(THttpUtility, BothRoutesFollowRedirects)
{
    HttpTestServer server;
    // A 301 answer pointing to a path on the same server.
    server.setRoute("/old", CannedResponse::Redirect(301, "/new"));
    server.setRoute("/new", CannedResponse::Ok("moved page"));
    const QString url = server.url(QStringLiteral("/old"));

    EXPECT_EQ(THttpUtility::Download(url, Utf8), QStringLiteral("moved page"));
    HttpClient client;
    EXPECT_EQ(THttpUtility::DownloadWithClient(url, client, Utf8), QStringLiteral("moved page"));
}

TEST(THttpUtility, FailedRequestGivesEmptyTextOnDownloadAndRaisesWithClient)
{
    HttpTestServer server;
    server.setRoute("/jump", CannedResponse::Redirect(302, "file:///etc/passwd"));
    CannedResponse dropped;
    dropped.closeWithoutAnswer = true;
    server.setRoute("/dropped", dropped);
    // Five requests that fail: a port nothing listens on, a redirect to a file: URL, a connection
    // closed with no answer, a URL with no host, and text that is no URL at all.
    const QString urls[]
        = {ClosedPortUrl(), server.url(QStringLiteral("/jump")), server.url(QStringLiteral("/dropped")),
           QStringLiteral("http://"), QStringLiteral("not a url")};

    HttpClient client;
    for (const QString& url : urls) {
        // Download returns a null QString for each of them without throwing.
        EXPECT_EQ(THttpUtility::Download(url, Utf8), QString()) << url.toStdString();
        EXPECT_THROW(THttpUtility::DownloadWithClient(url, client, Utf8), Exception) << url.toStdString();
    }
}

TEST(THttpUtility, ClientRouteSendsWhatTheCallerConfigured)
{
    HttpTestServer origin;
    HttpTestServer proxy;
    const QString url = origin.url(QStringLiteral("/category"));
    // The proxy's route is keyed by the full URL, since a request sent through a proxy carries the
    // absolute URL as its target.
    proxy.setRoute(url.toUtf8(), CannedResponse::Ok("category page"));

    HttpClient client;
    client.SetUserAgent(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    client.SetAccept(QStringLiteral("text/html, */*"));
    // The proxy address and port are set on the client itself, not through the environment.
    client.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());
    EXPECT_EQ(THttpUtility::DownloadWithClient(url, client, Utf8), QStringLiteral("category page"));

    ASSERT_EQ(proxy.requestCount(), 1);
    const auto request = proxy.requests()[0];
    EXPECT_EQ(request.target, url.toUtf8());
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(request.header("Accept"), "text/html, */*");
    EXPECT_EQ(origin.requestCount(), 0);
}
