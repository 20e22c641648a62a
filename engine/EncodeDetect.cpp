/*
 * Guesses a Japanese text's encoding from its bytes in a fixed order. A byte-order mark decides
 * first, then a JIS escape sequence in 7-bit text. After that, three scans for Shift_JIS, EUC-JP
 * and UTF-8 each score the bytes of the whole multi-byte sequences they accept. The highest score
 * wins only when it is strictly highest and its scan got through the whole text. The three scans
 * share one walk, Scan, driven by a per-encoding ScanRule table built at compile time by MakeRule.
 * The stream overload reads the bytes into a buffer and passes them to the byte overload.
 */
#include "engine/EncodeDetect.h"

#include "platform/Exception.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The walk shared by the three scans, table-driven: length[b] is -1 (b starts nothing), 1 (b stands
// on its own) or the length of the sequence that b starts; a byte x may follow the lead b when
// further[x] has a bit of leadMask[b]. A sequence that the end cuts scores nothing and its further
// bytes are read again as starts.
struct ScanRule
{
    std::array<qint8, 256> length {};
    std::array<quint8, 256> leadMask {};
    // A bit set per follower byte, so one table serves leads with different follower ranges, as
    // EUC's 8E and 8F do.
    std::array<quint8, 256> further {};
};

// Calls the three functions on every byte value 0 to 255; being constexpr, the tables are filled
// at compile time.
template <typename Length, typename LeadMask, typename Further>
constexpr ScanRule MakeRule(Length length, LeadMask leadMask, Further further)
{
    ScanRule rule;
    for (int b = 0; b < 256; ++b) {
        rule.length[b] = static_cast<qint8>(length(static_cast<quint8>(b)));
        rule.leadMask[b] = leadMask(static_cast<quint8>(b));
        rule.further[b] = further(static_cast<quint8>(b));
    }
    return rule;
}

constexpr ScanRule kSjisRule = MakeRule(
    [](quint8 b) {
        // Pair leads get 2; single bytes, including A1-DF, get 1; 80, A0 and FD-FF start nothing.
        const int kind = SjisLeadKind(b);
        return kind == 1 ? 2 : (kind == 0 ? 1 : -1);
    },
    [](quint8) { return quint8(1); },
    [](quint8 b) { return quint8((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)); });

// Bit 1: may follow 8E (A1-DF); bit 2: may follow 8F or a pair's lead (A1-FE).
constexpr ScanRule kEucRule = MakeRule(
    [](quint8 b) {
        // 80-8D, 90-A0 and FF start nothing.
        switch (EucLeadKind(b)) {
        case 3:
            return 3;
        case 2:
        case 1:
            return 2;
        case 0:
            return 1;
        default:
            return -1;
        }
    },
    [](quint8 b) { return quint8(b == 0x8E ? 1 : 2); },
    [](quint8 b) { return quint8((b >= 0xA1 && b <= 0xDF ? 1 : 0) | (b >= 0xA1 && b <= 0xFE ? 2 : 0)); });

// C0-DF, E0-EF and F0-F7 lead sequences of 2, 3 and 4 bytes; a stray 80-BF or an F8-FF byte fails
// the scan.
constexpr ScanRule kUtf8Rule
    = MakeRule([](quint8 b) { return Utf8TrailCount(b) < 0 ? -1 : Utf8TrailCount(b) + 1; },
               [](quint8) { return quint8(1); }, [](quint8 b) { return quint8(IsUtf8Trail(b)); });

bool Scan(const quint8* bytes, qsizetype last, qsizetype& score, const ScanRule& rule)
{
    const qsizetype n = last + 1;
    qsizetype added = 0;
    qsizetype i = 0;
    bool accepted = true;
    while (i < n) {
        const quint8 lead = bytes[i];
        // Bytes below 80 stand on their own in all three encodings; pass runs of them eight at a time.
        if (lead < 0x80) {
            ++i;
            // The byte at i was passed by ++i; words are tested only while eight bytes remain, and
            // any high bit stops the skip.
            while (n - i >= 8) {
                quint64 word;
                std::memcpy(&word, bytes + i, sizeof word);
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            continue;
        }
        // Japanese text is mostly whole pairs in a row: take them in a tight loop.
        const qsizetype runStart = i;
        // Example with Shift_JIS 82 A0 82 A2: both pairs pass, i moves 4 and added grows by 4. For
        // EUC, an 8E lead needs a follower in A1-DF, because its mask is 1.
        while (i + 1 < n && rule.length[bytes[i]] == 2 && (rule.further[bytes[i + 1]] & rule.leadMask[bytes[i]]) != 0)
            i += 2;
        // After a run the walk restarts at the top, so the next byte is sorted afresh.
        if (i != runStart) {
            added += i - runStart;
            continue;
        }
        const int k = rule.length[lead];
        const quint8 mask = rule.leadMask[lead];
        if (k < 0) {
            accepted = false;
            break;
        }
        if (k == 1) {
            ++i;
            continue;
        }
        // Clipped to last, so the bytes of a cut sequence are still checked but nothing past the
        // end is read.
        const qsizetype end = std::min(i + k - 1, last);
        for (qsizetype j = i + 1; j <= end; ++j) {
            if ((rule.further[bytes[j]] & mask) == 0) {
                accepted = false;
                break;
            }
        }
        if (!accepted)
            break;
        // UTF-8 E3 81 as the whole text (last 1): 81 passes, but 2 > 1, so i steps one. Then 81 as
        // a lead starts nothing and the scan fails. A lone Shift_JIS lead at the end instead just
        // ends the walk, accepted with no score.
        if (i + k - 1 <= last) {
            added += k;
            i += k;
        } else {
            ++i;
        }
    }
    // The score is added also when the scan failed.
    score += added;
    return accepted;
}

// The length test comes first, so memcmp never reads past last.
bool StartsWith(const quint8* bytes, qsizetype i, qsizetype last, const char* sequence, qsizetype length)
{
    return i + length - 1 <= last && std::memcmp(bytes + i, sequence, length) == 0;
}

} // namespace

// The UTF-32LE mark is tested before UTF-16LE because FF FE 00 00 also begins with FF FE.
TBOMType BOMCheck(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore)
{
    if (ignore.Contains(ieBOM))
        return btNone;
    const qsizetype n = last + 1;
    if (n >= 4) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0x00 && bytes[3] == 0x00)
            return bt32LE;
        if (bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0xFE && bytes[3] == 0xFF)
            return bt32BE;
    }
    if (n >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE)
            return bt16LE;
        if (bytes[0] == 0xFE && bytes[1] == 0xFF)
            return bt16BE;
    }
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return btUTF8;
    return btNone;
}

bool IsJIS(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore)
{
    if (ignore.Contains(ieJIS))
        return false;
    struct Escape
    {
        const char* bytes;
        qsizetype length;
    };
    static const Escape escapes[] = {
        {"\x1B(B", 3}, {"\x1B(J", 3}, {"\x1B(I", 3}, {"\x1B$@", 3}, {"\x1B$B", 3}, {"\x1B$(D", 4}, {"\x1B&@\x1B$B", 6},
    };
    // Only the bytes before the first known escape are checked for 7-bit; the first escape found
    // returns true.
    for (qsizetype i = 0; i <= last; ++i) {
        const quint8 b = bytes[i];
        if (!IsASCII(b))
            return false;
        if (b != 0x1B)
            continue;
        for (const Escape& escape : escapes) {
            if (StartsWith(bytes, i, last, escape.bytes, escape.length))
                return true;
        }
    }
    return false;
}

bool IsSJIS(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(ieSJIS))
        return false;
    return Scan(bytes, last, score, kSjisRule);
}

bool IsEUC(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(ieEUC))
        return false;
    return Scan(bytes, last, score, kEucRule);
}

bool IsUTF8(const quint8* bytes, qsizetype last, qsizetype& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(ieUTF8))
        return false;
    return Scan(bytes, last, score, kUtf8Rule);
}

int CheckEncoding(const quint8* bytes, qsizetype last, TIgnoreEncodes ignore)
{
    // Empty input (last -1) gives ceNone.
    if (last + 1 <= 0)
        return ceNone;
    qsizetype sjis = 0;
    qsizetype euc = 0;
    qsizetype utf8 = 0;

    switch (BOMCheck(bytes, last, ignore)) {
    case btUTF8:
        return ceUTF8BOM;
    case bt16LE:
        return ceUTF16LE;
    case bt16BE:
        return ceUTF16BE;
    case bt32LE:
        return ceUTF32LE;
    case bt32BE:
        return ceUTF32BE;
    case btNone:
        break;
    }
    if (IsJIS(bytes, last, ignore))
        return ceJIS;

    // All three scans run, even after one fails, so each score is ready for the comparisons.
    const bool isSjis = IsSJIS(bytes, last, sjis, ignore);
    const bool isEuc = IsEUC(bytes, last, euc, ignore);
    const bool isUtf8 = IsUTF8(bytes, last, utf8, ignore);
    // A failed scan keeps its score, so a failed leader lets nobody win.
    if (euc > sjis && euc > utf8 && isEuc)
        return ceEUC;
    if (sjis > euc && sjis > utf8 && isSjis)
        return ceSJIS;
    if (utf8 > sjis && utf8 > euc && isUtf8)
        return ceUTF8;
    return ceNone;
}

int CheckEncoding(QIODevice& stream, qint64 count, TIgnoreEncodes ignore)
{
    const qint64 size = stream.size();
    if (size <= 0)
        return ceNone;
    if (!stream.seek(0))
        throw Exception(stream.errorString());
    // At most INT_MAX bytes are read.
    if (count <= 0 || count > size)
        count = std::min<qint64>(size, INT_MAX);
    std::vector<quint8> bytes(static_cast<size_t>(count));
    qint64 done = 0;
    // read may return fewer bytes than asked; a return of 0 or less, end of data included, raises.
    while (done < count) {
        const qint64 got = stream.read(reinterpret_cast<char*>(bytes.data()) + done, count - done);
        if (got <= 0)
            throw Exception(stream.errorString());
        done += got;
    }
    return CheckEncoding(bytes.data(), count - 1, ignore);
}
