#pragma once

#include <QtGlobal>

#include <initializer_list>

class QIODevice;

// Which encoding a Japanese page is written in, from its bytes alone. The byte functions take the
// first byte and the index of the last one (-1 for none) and never read outside them.

enum TBOMType
{
    btNone,
    btUTF8,
    bt16LE,
    bt16BE,
    bt32LE,
    bt32BE
};

enum TIgnoreEncode
{
    ieSJIS,
    ieEUC,
    ieUTF8,
    ieJIS,
    ieBOM
};

// A set of tests to switch off, member n in bit n.
class TIgnoreEncodes
{
public:
    constexpr TIgnoreEncodes() = default;
    constexpr TIgnoreEncodes(std::initializer_list<TIgnoreEncode> members)
    {
        for (TIgnoreEncode member : members)
            m_bits |= Bit(member);
    }

    constexpr bool Contains(TIgnoreEncode member) const { return (m_bits & Bit(member)) != 0; }
    constexpr quint8 Bits() const { return m_bits; }

private:
    static constexpr quint8 Bit(TIgnoreEncode member) { return static_cast<quint8>(1u << member); }

    quint8 m_bits = 0;
};

// Result codes of CheckEncoding.
enum
{
    ceNone = -1,
    ceSJIS = 0,
    ceEUC = 1,
    ceJIS = 2,
    ceUTF16LE = 3,
    ceUTF16BE = 4,
    ceUTF8 = 5,
    ceUTF8BOM = 6,
    ceUTF32LE = 7,
    ceUTF32BE = 8
};

int CheckEncoding(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore);
// Examines the first count bytes of the stream (the whole stream when count is 0 or less or too
// large); leaves the stream after the bytes read. A read failure raises Exception.
int CheckEncoding(QIODevice& stream, qint64 count, TIgnoreEncodes ignore);

TBOMType BOMCheck(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore);
bool IsJIS(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore);
// The scans add the bytes of every complete sequence they accept to score, also when they fail later.
bool IsSJIS(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore);
bool IsEUC(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore);
bool IsUTF8(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore);

constexpr bool IsASCII(quint8 b)
{
    return b <= 0x7F;
}

// 0 for a byte on its own, the number of further bytes of a lead byte, -1 for a byte that starts nothing.
constexpr int Utf8TrailCount(quint8 b)
{
    if (b <= 0x7F)
        return 0;
    if (b >= 0xC0 && b <= 0xDF)
        return 1;
    if (b >= 0xE0 && b <= 0xEF)
        return 2;
    if (b >= 0xF0 && b <= 0xF7)
        return 3;
    return -1;
}

constexpr bool IsUtf8Trail(quint8 b)
{
    return b >= 0x80 && b <= 0xBF;
}

// 1 for the first byte of a pair, 0 for a byte on its own, -1 for a byte that starts nothing.
constexpr int SjisLeadKind(quint8 b)
{
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
        return 1;
    if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF))
        return 0;
    return -1;
}

// 3 for 8F (three bytes), 2 for 8E (a katakana pair), 1 for the first byte of a pair, 0 for a byte
// on its own, -1 for a byte that starts nothing.
constexpr int EucLeadKind(quint8 b)
{
    if (b == 0x8F)
        return 3;
    if (b == 0x8E)
        return 2;
    if (b >= 0xA1 && b <= 0xFE)
        return 1;
    if (b <= 0x7F)
        return 0;
    return -1;
}
