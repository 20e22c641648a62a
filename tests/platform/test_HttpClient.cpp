/*
 * Runs HttpClient against HttpTestServer, a local server that answers from canned routes or a
 * fallback and records every request it gets. Perform returns status, body and an error text,
 * while Get returns the body or throws Exception; most tests check both for the same answer. The
 * tests cover the following: whole bodies, redirect limits and refused schemes, proxies chosen
 * only by the client's own settings, headers and cookies kept per client, the connect, low-speed
 * and overall time limits, and the body size cap. ScopedEnvironment scopes proxy variables to one
 * test. BareListener gives a port that never accepts, to see whether a connection was tried or to
 * make one hang.
 */
#include "platform/Exception.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using testsupport::CannedResponse;
using testsupport::HttpTestServer;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // Each variable's old value, or its absence, is saved before setenv overwrites it, so that the
    // destructor can restore it.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            ::setenv(name, value.constData(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        // A variable that was unset before the test is removed again rather than left set to an
        // empty string.
        for (const auto& [name, old] : m_saved) {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    // Names are kept as the caller's pointers, so they must outlive the object; the tests pass
    // string literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// A listening socket on 127.0.0.1 that never accepts.
class BareListener
{
public:
    // Port 0, from the zeroed m_address, lets the kernel pick a free port; getsockname then writes
    // the chosen port back into m_address. Any failing step throws.
    explicit BareListener(int backlog)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof m_address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address) != 0
            || ::listen(m_fd, backlog) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &length) != 0)
            throw std::runtime_error("listener failed");
    }
    ~BareListener() { ::close(m_fd); }
    BareListener(const BareListener&) = delete;
    BareListener& operator=(const BareListener&) = delete;

    sockaddr_in address() const { return m_address; }
    quint16 port() const { return ntohs(m_address.sin_port); }
    // Polls with a zero timeout. POLLIN on a listening socket means a connection is waiting in the
    // accept queue, and nothing here ever takes it.
    bool hasPendingConnection() const
    {
        pollfd pending {m_fd, POLLIN, 0};
        return ::poll(&pending, 1, 0) > 0;
    }

private:
    int m_fd;
    sockaddr_in m_address {};
};

// Bytes at indexes 0, 7, 14 and so on are zero, and the others are i*37 mod 256 (index 1 gives 37,
// index 2 gives 74). The whole pattern repeats only every 1792 bytes.
QByteArray BinaryBody(int size)
{
    QByteArray body;
    for (int i = 0; i < size; ++i)
        body.append(static_cast<char>(i % 7 == 0 ? 0 : (i * 37) & 0xFF));
    return body;
}

// The server is destroyed on return, so the caller gets a port that is no longer listening.
quint16 ClosedPort()
{
    HttpTestServer server;
    return server.port();
}

// Returns the message of the Exception that call throws. If call returns normally, a test failure
// is recorded and the result is empty; other exception types pass through.
QString ExceptionMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no Exception raised";
    return {};
}

} // namespace

// The second route has no Content-Length and arrives in 1000-byte pieces, so its length is known
// only when the server ends it. Both bodies must come back whole, zero bytes included.
TEST(HttpClient, KeepsEveryBodyByteIncludingZeroBytes)
{
    HttpTestServer server;
    const QByteArray body = BinaryBody(5000);
    server.setRoute("/bin", CannedResponse::Ok(body, "application/octet-stream"));
    CannedResponse unsized = CannedResponse::Ok(body);
    unsized.sendContentLength = false;
    unsized.trickleChunk = 1000;
    server.setRoute("/unsized", unsized);

    HttpClient client;
    EXPECT_EQ(client.Get(server.url(QStringLiteral("/bin"))), body);
    // Perform, unlike Get, also gives the status line, and it must be the one received.
    const HttpResponse response = client.Perform(server.url(QStringLiteral("/unsized")));
    EXPECT_EQ(response.body, body);
    EXPECT_TRUE(response.IsSuccess()) << response.error.toStdString();
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
}

// A 404 is a completed exchange: Perform gives status and body with an empty error, and only
// IsSuccess is false. Get turns the same answer into an Exception whose message is the status
// line.
TEST(HttpClient, ErrorStatusGivesBodyOnPerformAndRaisesStatusLineOnGet)
{
    HttpTestServer server;
    server.setRoute("/missing", CannedResponse::Status(404, "Not Found", "<html>gone</html>"));
    HttpClient client;

    const HttpResponse response = client.Perform(server.url(QStringLiteral("/missing")));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "<html>gone</html>");
    EXPECT_TRUE(response.error.isEmpty());
    EXPECT_FALSE(response.IsSuccess());

    EXPECT_EQ(ExceptionMessage([&] { client.Get(server.url(QStringLiteral("/missing"))); }),
              QStringLiteral("HTTP/1.1 404 Not Found"));
}

// The fallback reads n from the target after "/r". /r10 takes ten redirects plus the final
// request, eleven requests in all; /r11 needs one redirect more than the client follows, so Get
// throws.
TEST(HttpClient, FollowsTenRedirectsButNotEleven)
{
    HttpTestServer server;
    // /r<n> redirects to /r<n-1>; /r0 is the page.
    server.setFallback([](const testsupport::RecordedRequest& request) {
        const int n = request.target.mid(2).toInt();
        if (n == 0)
            return CannedResponse::Ok("final page");
        CannedResponse redirect = CannedResponse::Redirect(302, "/r" + QByteArray::number(n - 1));
        redirect.body = "moved";
        return redirect;
    });
    HttpClient client;

    const HttpResponse response = client.Perform(server.url(QStringLiteral("/r10")));
    EXPECT_EQ(response.body, "final page");
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(server.requestCount(), 11);

    EXPECT_THROW(client.Get(server.url(QStringLiteral("/r11"))), Exception);
}

// The file URL names a real file with known text, so a followed redirect would put that text in
// the body. Neither the redirect nor the same URL passed straight to Get may read it.
TEST(HttpClient, RedirectToFileSchemeIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    testsupport::writeFile(secretPath, "local secret");
    const QByteArray fileUrl = "file://" + secretPath.toUtf8();

    HttpTestServer server;
    server.setRoute("/jump", CannedResponse::Redirect(302, fileUrl));
    HttpClient client;

    const HttpResponse response = client.Perform(server.url(QStringLiteral("/jump")));
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_FALSE(response.body.contains("local secret"));
    EXPECT_THROW(client.Get(server.url(QStringLiteral("/jump"))), Exception);
    EXPECT_THROW(client.Get(QString::fromUtf8(fileUrl)), Exception);
}

// The ftp URL points at a listener that never accepts. A connection attempt would stay in its
// queue, so an empty queue after Get shows the scheme was refused first.
TEST(HttpClient, RedirectToFtpIsRefusedBeforeConnecting)
{
    // A connection attempt would show as a pending accept.
    const BareListener listener(4);

    HttpTestServer server;
    server.setRoute("/jump",
                    CannedResponse::Redirect(302, "ftp://127.0.0.1:" + QByteArray::number(listener.port()) + "/"));
    HttpClient client;
    EXPECT_THROW(client.Get(server.url(QStringLiteral("/jump"))), Exception);

    EXPECT_FALSE(listener.hasPendingConnection());
}

// Every usual proxy variable points at a second server. Neither a fresh client nor one whose
// explicit proxy was cleared may send it anything.
TEST(HttpClient, EnvironmentProxyVariablesNeverApply)
{
    HttpTestServer origin;
    HttpTestServer environmentProxy;
    origin.setRoute("/page", CannedResponse::Ok("from origin"));
    environmentProxy.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("from proxy"); });
    const QByteArray proxyUrl = environmentProxy.url().toUtf8();
    ScopedEnvironment environment {
        {"http_proxy", proxyUrl}, {"HTTP_PROXY", proxyUrl}, {"ALL_PROXY", proxyUrl}, {"all_proxy", proxyUrl}};

    HttpClient client;
    EXPECT_EQ(client.Get(origin.url(QStringLiteral("/page"))), "from origin");
    // SetDirect after SetProxy must go back to direct connections, not to the environment's proxy.
    client.SetProxy(QStringLiteral("127.0.0.1"), environmentProxy.port());
    client.SetDirect();
    EXPECT_EQ(client.Get(origin.url(QStringLiteral("/page"))), "from origin");
    EXPECT_EQ(environmentProxy.requestCount(), 0);
}

// NO_PROXY covers every host, yet the configured proxy is still used. The proxy gets a request
// line holding the full URL, which is also the route key that makes it answer "via proxy".
TEST(HttpClient, ConfiguredProxyGetsAbsoluteFormEvenWhenNoProxyNamesTheHost)
{
    HttpTestServer origin;
    HttpTestServer proxy;
    const QString pageUrl = origin.url(QStringLiteral("/page"));
    proxy.setRoute(pageUrl.toUtf8(), CannedResponse::Ok("via proxy"));
    ScopedEnvironment environment {{"NO_PROXY", "127.0.0.1,localhost,*"}, {"no_proxy", "127.0.0.1,localhost,*"}};

    HttpClient client;
    client.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());
    EXPECT_EQ(client.Get(pageUrl), "via proxy");

    ASSERT_EQ(proxy.requestCount(), 1);
    EXPECT_EQ(proxy.requests()[0].requestLine, "GET " + pageUrl.toUtf8() + " HTTP/1.1");
    EXPECT_EQ(origin.requestCount(), 0);
}

// Both bad settings throw: a host with user info and port 0. The proxy set before them still
// carries the next request, and the origin sees nothing.
TEST(HttpClient, InvalidProxyRaisesAndKeepsThePreviousSetting)
{
    HttpTestServer origin;
    HttpTestServer proxy;
    proxy.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("via proxy"); });
    HttpClient client;
    client.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());

    EXPECT_THROW(client.SetProxy(QStringLiteral("user@127.0.0.1"), proxy.port()), Exception);
    EXPECT_THROW(client.SetProxy(QStringLiteral("127.0.0.1"), 0), Exception);
    EXPECT_EQ(client.Get(origin.url(QStringLiteral("/page"))), "via proxy");
    EXPECT_EQ(origin.requestCount(), 0);
}

// The first request is made before any setting, and its User-Agent header must read empty. The
// second carries exactly the strings that were set.
TEST(HttpClient, SendsConfiguredUserAgentAndAccept)
{
    HttpTestServer server;
    server.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("ok"); });
    HttpClient client;
    client.Get(server.url());
    client.SetUserAgent(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    client.SetAccept(QStringLiteral("text/html, */*"));
    client.Get(server.url());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), "");
    EXPECT_EQ(requests[1].header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[1].header("Accept"), "text/html, */*");
}

// The cookie from /login goes with the next request of the same client. requests[2] comes from a
// temporary client and must carry none.
TEST(HttpClient, KeepsCookiesAcrossRequestsOfOneClient)
{
    HttpTestServer server;
    CannedResponse login = CannedResponse::Ok("welcome");
    login.headers.emplaceBack("Set-Cookie", "session=abc; Path=/");
    server.setRoute("/login", login);
    server.setFallback([](const testsupport::RecordedRequest&) { return CannedResponse::Ok("page"); });

    HttpClient client;
    client.Get(server.url(QStringLiteral("/login")));
    client.Get(server.url(QStringLiteral("/page")));
    HttpClient().Get(server.url(QStringLiteral("/page")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Cookie"), "session=abc");
    EXPECT_EQ(requests[2].header("Cookie"), "");
}

// Each call goes to its own server holding the answer for three seconds. A one-second low-speed
// limit must end both calls, Perform with an error and an empty body, Get with an Exception.
TEST(HttpClient, StalledResponseTimesOut)
{
    CannedResponse stalled = CannedResponse::Ok("late");
    stalled.delayMs = 3000;
    HttpTestServer first;
    HttpTestServer second;
    first.setRoute("/slow", stalled);
    second.setRoute("/slow", stalled);
    HttpClient client;
    client.SetLowSpeedTimeout(std::chrono::seconds(1));

    const HttpResponse response = client.Perform(first.url(QStringLiteral("/slow")));
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_THROW(client.Get(second.url(QStringLiteral("/slow"))), Exception);
}

// Counts handler calls while the server holds the answer for 600 ms. The bound leaves two
// intervals of slack: an interval of 100 ms would need at least 4 calls.
TEST(HttpClient, TheWaitHandlerRunsAgainAndAgainWhileTheServerHoldsTheAnswer)
{
    CannedResponse held = CannedResponse::Ok("after the wait");
    held.delayMs = 600;
    HttpTestServer server;
    server.setRoute("/held", held);
    HttpClient client;
    int calls = 0;
    client.SetWaitHandler([&calls] { ++calls; });

    const HttpResponse response = client.Perform(server.url(QStringLiteral("/held")));
    EXPECT_TRUE(response.IsSuccess()) << response.error.toStdString();
    EXPECT_EQ(response.body, "after the wait");
    // One at least every wait interval of the hold.
    EXPECT_GE(calls, 600 / HttpClient::kWaitInterval.count() - 2);

    // A failure that the handler waits through is the same failure.
    client.SetLowSpeedTimeout(std::chrono::seconds(1));
    // The handler is still set here, and the low-speed stall must still end in an Exception.
    CannedResponse stalled = CannedResponse::Ok("late");
    stalled.delayMs = 3000;
    server.setRoute("/stalled", stalled);
    EXPECT_THROW(client.Get(server.url(QStringLiteral("/stalled"))), Exception);
}

TEST(HttpClient, TrickledResponseFailsAtTheRequestTimeLimit)
{
    // Two bytes a second never trip the low-speed limit; only the overall limit ends it.
    CannedResponse trickled = CannedResponse::Ok(QByteArray(40, 'x'));
    trickled.trickleChunk = 1;
    trickled.trickleDelayMs = 500;
    HttpTestServer server;
    server.setRoute("/trickle", trickled);
    HttpClient client;
    client.SetLowSpeedTimeout(std::chrono::seconds(1));
    // At 500 ms a byte, the 1500 ms overall limit lets only a few of the 40 bytes arrive before
    // the request fails.
    client.SetRequestTimeout(std::chrono::milliseconds(1500));

    const HttpResponse response = client.Perform(server.url(QStringLiteral("/trickle")));
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_LT(response.body.size(), 40);
    EXPECT_THROW(client.Get(server.url(QStringLiteral("/trickle"))), Exception);

    // A client nobody set a limit on has one too.
    struct DefaultLimit
    {
        // Sets the process-wide default for clients made afterwards. The destructor resets it with
        // an empty duration, so a failed expectation cannot leave the limit for later tests.
        DefaultLimit() { HttpClient::SetDefaultRequestTimeout(std::chrono::milliseconds(1500)); }
        ~DefaultLimit() { HttpClient::SetDefaultRequestTimeout({}); }
    } limit;
    HttpClient fresh;
    fresh.SetLowSpeedTimeout(std::chrono::seconds(1));
    EXPECT_FALSE(fresh.Perform(server.url(QStringLiteral("/trickle"))).error.isEmpty());
}

// With the cap equal to the body size, both routes pass. With one byte less, both fail: the sized
// route before reading, since its Content-Length is already over the cap, and the unsized one
// after keeping the first 3999 bytes.
TEST(HttpClient, BodyOverTheCapFailsAndKeepsWhatFitted)
{
    const QByteArray body = BinaryBody(4000);
    HttpTestServer server;
    server.setRoute("/sized", CannedResponse::Ok(body));
    CannedResponse unsized = CannedResponse::Ok(body);
    unsized.sendContentLength = false;
    unsized.trickleChunk = 1500;
    server.setRoute("/unsized", unsized);

    HttpClient client;
    client.SetMaxBodySize(4000);
    EXPECT_EQ(client.Get(server.url(QStringLiteral("/sized"))), body);
    EXPECT_EQ(client.Get(server.url(QStringLiteral("/unsized"))), body);

    client.SetMaxBodySize(3999);
    const struct
    {
        const char* path;
        QByteArray kept; // an announced size is refused before any byte is read
    } cases[] = {{"/sized", {}}, {"/unsized", body.left(3999)}};
    for (const auto& c : cases) {
        const QString url = server.url(QString::fromLatin1(c.path));
        EXPECT_THROW(client.Get(url), Exception) << c.path;
        const HttpResponse response = client.Perform(url);
        EXPECT_FALSE(response.error.isEmpty()) << c.path;
        EXPECT_EQ(response.body, c.kept) << c.path;
    }
}

// The filler's connection occupies the listener's only queue place, so the client's attempt is
// never answered. Only the 300 ms connect limit ends it, and status stays 0 because no answer
// came.
TEST(HttpClient, ConnectTimesOut)
{
    // A listener whose accept queue is full drops further connection attempts unanswered.
    const BareListener listener(0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = listener.address();
    ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    HttpClient client;
    client.SetConnectTimeout(std::chrono::milliseconds(300));
    const HttpResponse response = client.Perform(QStringLiteral("http://127.0.0.1:%1/").arg(listener.port()));
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_EQ(response.status, 0);
    ::close(filler);
}

// Before each failing URL the client completes a good request, so a status left over from it would
// show. The failing URLs are a closed port, a URL with no host and one over 9 MiB; each must give
// status 0, an error, an empty body and an Exception from Get.
TEST(HttpClient, FailedRequestAfterAnAnswerHasNoStatus)
{
    HttpTestServer server;
    server.setRoute("/ok", CannedResponse::Ok("ok"));
    HttpClient client;
    const QString urls[] = {QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), QStringLiteral("http://"),
                            QStringLiteral("http://127.0.0.1/") + QString(9 * 1024 * 1024, u'a')};
    for (const QString& url : urls) {
        ASSERT_EQ(client.Get(server.url(QStringLiteral("/ok"))), "ok");
        const HttpResponse response = client.Perform(url);
        EXPECT_EQ(response.status, 0) << url.left(40).toStdString();
        EXPECT_FALSE(response.error.isEmpty()) << url.left(40).toStdString();
        EXPECT_TRUE(response.body.isEmpty()) << url.left(40).toStdString();
        EXPECT_THROW(client.Get(url), Exception) << url.left(40).toStdString();
    }
}
