#include "engine/Thttputility.h"

#include "engine/Tstringutility.h"
#include "platform/http/HttpClient.h"

#include <QCoreApplication>

QString THttpUtility::Download(const QString& url, quint16 codePage)
{
    HttpClient client;
    client.SetUserAgent(QCoreApplication::applicationName());
    return Decode(client.Perform(url).body, codePage);
}

QString THttpUtility::DownloadWithClient(const QString& url, HttpClient& client, quint16 codePage)
{
    return Decode(client.Get(url), codePage);
}

QString THttpUtility::Decode(const QByteArray& body, quint16 codePage)
{
    // The whole body goes to the decoder (UTF-16 pages are full of zero bytes); it drops U+0000.
    return codePage == 0xFFFF ? TStringUtility::DecodeAuto(body) : TStringUtility::DecodeAs(body, codePage);
}
