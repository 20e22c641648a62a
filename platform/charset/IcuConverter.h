#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

struct UConverter;

// ICU's converter for a Windows code page, or empty when ICU has none for it.
QByteArray IcuConverterName(quint16 codePage);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool IsValidUtf8(QByteArrayView bytes);

// Text from bytes in the system's 8-bit code page: UTF-8 when the bytes are valid UTF-8, else CP932,
// so that files and pages written on Japanese Windows keep working.
QString DecodeSystemCodePage(QByteArrayView bytes);

enum class TextFileEncoding
{
    SystemCodePage,
    Utf8,
    Utf16Le,
    Utf16Be
};

struct DecodedTextFile
{
    QString text;
    TextFileEncoding encoding = TextFileEncoding::SystemCodePage;
};

// A text file's bytes: a UTF-8, UTF-16LE or UTF-16BE byte-order mark names the encoding and is dropped,
// else the system code page.
DecodedTextFile DecodeTextFile(QByteArrayView bytes);

// One ICU converter. Bytes that are invalid or unmapped become U+FFFD. Failures raise Exception.
class TIcuConverter
{
public:
    // Copied: in Shift_JIS, EUC-JP and UTF-8, runs of bytes below 0x80 are copied and only the rest is handed
    // to ICU, with the same text as ThroughIcu gives.
    enum class AsciiRuns
    {
        Copied,
        ThroughIcu
    };

    explicit TIcuConverter(const QByteArray& name, AsciiRuns asciiRuns = AsciiRuns::Copied);
    ~TIcuConverter();
    TIcuConverter(const TIcuConverter&) = delete;
    TIcuConverter& operator=(const TIcuConverter&) = delete;

    // Converts the whole input, from a fresh state.
    QString ToUnicode(QByteArrayView bytes);
    QByteArray FromUnicode(QStringView text);

private:
    struct Closer
    {
        void operator()(UConverter* converter) const;
    };

    std::unique_ptr<UConverter, Closer> m_converter;
    // ICU's IBM-derived tables (windows-932 among them) permute the controls 1A, 1C and 7F;
    // the Windows code pages map them to themselves.
    bool m_swapsControls = false;
    bool m_copiesAscii = false;
};
