/*
 * Passes text to an opener only after it parses, in tolerant mode, as an http or https URL with a
 * host.
 */
#include "ui/UrlOpener.h"

#include <QDesktopServices>

void TDesktopUrlOpener::Open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool IsWebUrl(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    // An empty host rules out forms such as "http:foo".
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool OpenWebUrl(TUrlOpener& opener, const QString& text)
{
    if (!IsWebUrl(text))
        return false;
    opener.Open(QUrl(text, QUrl::TolerantMode));
    return true;
}
