#include "platform/http/HttpProxy.h"

#include "platform/Exception.h"

#include <arpa/inet.h>

namespace {

bool isIpv6Literal(const QString& address)
{
    in6_addr parsed {};
    return inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
}

bool hasForbiddenCharacter(const QString& host)
{
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace())
            return true;
        if (c == u'@' || c == u'/' || c == u'\\' || c == u'?' || c == u'#')
            return true;
        // libcurl refuses these in a proxy host ("Unsupported proxy syntax") only when a request is made.
        if (c == u'%' || c == u';' || c == u',' || c == u'*')
            return true;
    }
    return false;
}

// The host as it goes between "http://" and ":port", or empty when it is not acceptable.
QString urlHostOf(const QString& host)
{
    if (host.isEmpty() || hasForbiddenCharacter(host))
        return {};
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        const QString inner = host.mid(1, host.size() - 2);
        return isIpv6Literal(inner) ? host : QString();
    }
    if (host.contains(u'[') || host.contains(u']'))
        return {};
    if (host.contains(u':'))
        return isIpv6Literal(host) ? u'[' + host + u']' : QString();
    return host;
}

} // namespace

QByteArray HttpProxyUrl(const QString& host, int port)
{
    const QString urlHost = urlHostOf(host);
    if (urlHost.isEmpty())
        throw Exception(QStringLiteral("プロキシサーバーの指定が正しくありません: ") + host);
    if (port < 1 || port > 65535)
        throw Exception(QStringLiteral("プロキシのポート番号が正しくありません: ") + QString::number(port));
    return "http://" + urlHost.toUtf8() + ':' + QByteArray::number(port);
}
