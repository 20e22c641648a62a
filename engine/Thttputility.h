#pragma once

#include <QByteArray>
#include <QString>

class HttpClient;

// Fetches one blog page by HTTP GET and returns it decoded for a code page (0xFFFF: detect).
class THttpUtility
{
public:
    THttpUtility() = delete;

    // Direct connection, the application title as user agent. Never raises for a network or HTTP
    // failure: the body of any status, the bytes that arrived, or the empty text.
    static QString Download(const QString& url, quint16 codePage);
    // Through the caller's client; raises Exception on a transport failure and on a status outside 2xx.
    static QString DownloadWithClient(const QString& url, HttpClient& client, quint16 codePage);

private:
    static QString Decode(const QByteArray& body, quint16 codePage);
};
