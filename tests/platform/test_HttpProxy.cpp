/*
 * Tests HttpProxyUrl, which turns a proxy host and port into an http URL and wraps a bare IPv6
 * address in brackets, keeping one that is already bracketed. It throws Exception for an empty
 * host, one with user info, a path, whitespace of any kind, a port, percent escapes, list
 * separators or a wildcard. It also throws for a bracket that is unbalanced or holds no address,
 * and for a port outside 1 to 65535.
 */
#include "platform/Exception.h"
#include "platform/http/HttpProxy.h"

#include <gtest/gtest.h>

TEST(HttpProxy, BuildsHttpUrlWithIpv6HostInBrackets)
{
    const struct
    {
        const char16_t* host;
        int port;
        const char* url;
    } cases[] = {
        {u"proxy.example", 8080, "http://proxy.example:8080"},
        {u"127.0.0.1", 1, "http://127.0.0.1:1"},
        {u"::1", 65535, "http://[::1]:65535"},
        {u"[2001:db8::5]", 3128, "http://[2001:db8::5]:3128"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpProxyUrl(QString::fromUtf16(c.host), c.port), QByteArray(c.url)) << c.url;
}

TEST(HttpProxy, RejectsHostsAndPortsThatCannotNameAProxy)
{
    const struct
    {
        const char16_t* host;
        int port;
    } cases[] = {
        {u"", 8080},
        {u"user@proxy", 8080},
        {u"proxy/path", 8080},
        {u"proxy host", 8080},
        {u"proxy\thost", 8080},
        {u"proxy\nhost", 8080},
        {u"proxy\u3000host", 8080},
        {u"proxy:8080", 8080},
        {u"[proxy]", 8080},
        {u"[::1", 8080},
        {u"proxy%20host", 8080},
        {u"proxy;a", 8080},
        {u"proxy,a", 8080},
        {u"*", 8080},
        {u"proxy", 0},
        {u"proxy", -1},
        {u"proxy", 65536},
    };
    // Each host is printed with its port, so a case that does not throw can be found among the
    // seventeen.
    for (const auto& c : cases) {
        const QString host = QString::fromUtf16(c.host);
        EXPECT_THROW(HttpProxyUrl(host, c.port), Exception) << host.toStdString() << ':' << c.port;
    }
}
