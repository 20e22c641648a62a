#include "engine/Tstringutility.h"

// Placeholder until the code-page decoding lands: UTF-8 only.
QString TStringUtility::DecodeAuto(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QString TStringUtility::DecodeAs(const QByteArray& bytes, quint16)
{
    return QString::fromUtf8(bytes);
}

quint16 TStringUtility::DetectCodePage(const QByteArray&)
{
    return 0xFFFF;
}

int TStringUtility::DetectEncoding(const QByteArray&)
{
    return -1;
}
