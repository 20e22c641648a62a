#pragma once

#include <QByteArray>
#include <QString>

// Turns downloaded page bytes into text, from a Windows code page or by detection.
class TStringUtility
{
public:
    TStringUtility() = delete;

    // Detects the encoding; an undecided page is read in the system code page.
    static QString DecodeAuto(const QByteArray& bytes);
    // 0xFFFF and 50932 ("JISAutoDetect") detect as DecodeAuto does. A code page without a
    // converter gives the empty text. U+0000 never reaches the result.
    static QString DecodeAs(const QByteArray& bytes, quint16 codePage);
    static quint16 DetectCodePage(const QByteArray& bytes);
    static int DetectEncoding(const QByteArray& bytes);
    // Bytes in the target code page, by way of the text that DecodeAs reads from the source.
    static QByteArray ConvertCodePage(const QByteArray& bytes, quint16 source, quint16 target);

    static bool HasUtf8Bom(const QByteArray& bytes);
    static bool HasUtf16LeBom(const QByteArray& bytes);
    static bool HasUtf16BeBom(const QByteArray& bytes);
};
