#pragma once

#include <QByteArray>
#include <QString>

// The proxy URL handed to libcurl, "http://host:port" (an IPv6 host in brackets). Raises Exception
// for a host or port that would make libcurl read it as something else (credentials, a path, another
// scheme) or that cannot name a proxy at all.
QByteArray HttpProxyUrl(const QString& host, int port);
