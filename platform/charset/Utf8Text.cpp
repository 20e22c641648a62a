/*
 * Decodes UTF-8, using QStringDecoder with ConvertInitialBom only when a mark leads, so U+FEFF
 * survives.
 */
#include "platform/charset/Utf8Text.h"

#include <QStringDecoder>

QString Utf8ToText(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}
