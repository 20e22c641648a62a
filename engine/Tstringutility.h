#pragma once

#include <QByteArray>
#include <QString>

// Turns downloaded page bytes into text, from a Windows code page or by detection.
class TStringUtility
{
public:
    TStringUtility() = delete;

    static QString DecodeAuto(const QByteArray& bytes);
    static QString DecodeAs(const QByteArray& bytes, quint16 codePage);
    static quint16 DetectCodePage(const QByteArray& bytes);
    static int DetectEncoding(const QByteArray& bytes);
};
