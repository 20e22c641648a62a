// Random and mutated bytes into detection and decoding: every input must give a result, without a
// crash, a hang or a sanitizer report, and the results must agree with each other.
#include "engine/EncodeDetect.h"
#include "engine/Tcodepage.h"
#include "engine/Tstringutility.h"
#include "platform/charset/IcuConverter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>

using testsupport::fromHex;

namespace {

// Check takes two entries per input through m_next, so with sixteen entries every code page is
// used once every eight inputs.
const quint16 kCodePages[]
    = {932, 20932, 51932, 50220, 50221, 50932, 65000, 65001, 1200, 1201, 12000, 12001, 1252, 936, 1, 0xFFFF};

// Bytes that steer the decoders into their less travelled paths.
const char kInteresting[] = "\x00\x0A\x1A\x1B\x1C\x24\x26\x28\x2B\x2D\x40\x42\x44\x49\x4A\x7F\x80\x81\x8E\x8F"
                            "\xA0\xA1\xBB\xBF\xC0\xDF\xE0\xE3\xED\xEF\xF0\xF4\xF8\xFC\xFD\xFE\xFF";

// Starting points for Mutate, which also splices pieces of them into other inputs; several begin
// with a byte order mark.
QList<QByteArray> Seeds()
{
    return {
        fromHex("3C 70 3E 93 FA 96 7B 87 40 81 60 B1 3C 2F 70 3E"),
        fromHex("3C 70 3E C6 FC CB DC AD A1 8F B0 A1 8E B1 3C 2F 70 3E"),
        fromHex("41 1B 24 42 46 7C 2D 21 1B 28 49 31 1B 24 28 44 30 21 1B 26 40 1B 24 42 24 22 1B 28 4A 5C 1B 28 42"),
        fromHex("EF BB BF E6 97 A5 E6 9C AC F0 A0 80 8B"),
        fromHex("E6 97 A5 E6 9C AC 3C 62 3E"),
        fromHex("FF FE 42 30 3E D8 00 DC 41 00"),
        fromHex("FE FF 30 42 D8 3E DC 00 00 41"),
        fromHex("FF FE 00 00 42 30 00 00 0B 00 02 00"),
        fromHex("00 00 FE FF 00 00 30 42 00 02 00 0B"),
        QByteArray("+MEI-+AAA-abc"),
    };
}

class Checker
{
public:
    explicit Checker(int seed)
        : m_random(seed)
    { }

    // ASSERT_* leaves only this method on failure, which is why every caller wraps Check in
    // ASSERT_NO_FATAL_FAILURE.
    void Check(const QByteArray& bytes)
    {
        ++m_count;
        const int code = TStringUtility::DetectEncoding(bytes);
        ASSERT_GE(code, ceNone);
        ASSERT_LE(code, ceUTF32BE);

        // The score adds up across all three detectors, and the bound allows at most three points
        // per input byte in total; for an empty input the length passed is -1 and the bound is 0.
        qsizetype score = 0;
        const auto* data = reinterpret_cast<const quint8*>(bytes.constData());
        IsSJIS(data, bytes.size() - 1, score, {});
        IsEUC(data, bytes.size() - 1, score, {});
        IsUTF8(data, bytes.size() - 1, score, {});
        ASSERT_LE(score, 3 * bytes.size());

        const QString automatic = TStringUtility::DecodeAuto(bytes);
        // Decoded text must never contain a NUL character, even when the input holds NUL bytes.
        ASSERT_FALSE(automatic.contains(QChar(u'\0')));
        const quint16 detected = TStringUtility::DetectCodePage(bytes);
        // When detection settles on a code page, decoding explicitly as that page must give the
        // same text as DecodeAuto; AutoDetect means no decision was made, so there is nothing to
        // compare.
        if (detected != TCodePage::AutoDetect) {
            ASSERT_EQ(TStringUtility::DecodeAs(bytes, detected), automatic);
        }

        for (int k = 0; k < 2; ++k) {
            // m_next persists across calls, so consecutive inputs are decoded under different code
            // pages.
            const quint16 codePage = kCodePages[m_next++ % std::size(kCodePages)];
            ASSERT_FALSE(TStringUtility::DecodeAs(bytes, codePage).contains(QChar(u'\0'))) << codePage;
        }

        // Exactly the valid UTF-8 survives ICU's decoding unchanged.
        const bool roundTrips = m_utf8.ToUnicode(bytes).toUtf8() == bytes;
        ASSERT_EQ(IsValidUtf8(bytes), roundTrips);
    }

    QByteArray RandomBytes(int maxLength)
    {
        // Pick(maxLength + 1) gives a length from 0 to maxLength inclusive.
        QByteArray bytes(Pick(maxLength + 1), '\0');
        for (char& b : bytes)
            b = static_cast<char>(Pick(256));
        return bytes;
    }

    QByteArray InterestingBytes(int maxLength)
    {
        QByteArray bytes(Pick(maxLength + 1), '\0');
        // Subtracting 1 leaves out the terminator the literal adds, while the explicit leading
        // \x00 can still be chosen.
        for (char& b : bytes)
            b = kInteresting[Pick(sizeof kInteresting - 1)];
        return bytes;
    }

    QByteArray Mutate(QByteArray bytes, const QList<QByteArray>& seeds)
    {
        const int steps = 1 + Pick(4);
        for (int step = 0; step < steps; ++step) {
            // An empty input uses position 0, because Pick(0) would be an invalid range; the
            // insert and prepend cases still work there.
            const qsizetype at = bytes.isEmpty() ? 0 : Pick(int(bytes.size()));
            switch (Pick(7)) {
            case 0:
                if (!bytes.isEmpty())
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << Pick(8)));
                break;
            case 1:
                if (!bytes.isEmpty())
                    bytes[at] = kInteresting[Pick(sizeof kInteresting - 1)];
                break;
            case 2:
                bytes.insert(at, kInteresting[Pick(sizeof kInteresting - 1)]);
                break;
            case 3:
                // QByteArray::remove stops at the end of the array, so removing 1 to 3 bytes near
                // the end only shortens the input.
                bytes.remove(at, 1 + Pick(3));
                break;
            case 4:
                bytes.truncate(at);
                break;
            case 5: {
                const QByteArray& other = seeds[Pick(int(seeds.size()))];
                // The start offset runs from 0 to the seed's size, so the inserted suffix may be
                // the whole seed or empty.
                bytes.insert(at, other.mid(Pick(int(other.size()) + 1)));
                break;
            }
            default:
                // Prepends up to four leading bytes of a seed, often all or part of a byte order
                // mark.
                bytes.prepend(seeds[Pick(int(seeds.size()))].left(Pick(5)));
                break;
            }
        }
        return bytes;
    }

    int Count() const { return m_count; }

private:
    int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

    std::mt19937 m_random;
    // ICU's UTF-8 converter is the reference that IsValidUtf8 is checked against.
    TIcuConverter m_utf8 {"UTF-8"};
    int m_count = 0;
    unsigned m_next = 0;
};

} // namespace

TEST(CharsetFuzz, RandomBytesDetectAndDecode)
{
    Checker checker(1);
    for (int i = 0; i < 40000; ++i) {
        // Every tenth input may be up to 2,000 bytes long; the rest are at most 64.
        ASSERT_NO_FATAL_FAILURE(checker.Check(checker.RandomBytes(i % 10 == 0 ? 2000 : 64)));
    }
    // Confirms that the loop ran to the end, calling Check 40,000 times.
    EXPECT_EQ(checker.Count(), 40000);
}

TEST(CharsetFuzz, BytesFromTheDecodersAlphabetDetectAndDecode)
{
    Checker checker(2);
    for (int i = 0; i < 30000; ++i)
        ASSERT_NO_FATAL_FAILURE(checker.Check(checker.InterestingBytes(i % 10 == 0 ? 1000 : 48)));
}

TEST(CharsetFuzz, MutatedPagesDetectAndDecode)
{
    Checker checker(3);
    const QList<QByteArray> seeds = Seeds();
    for (int i = 0; i < 40000; ++i) {
        const QByteArray& seed = seeds[i % seeds.size()];
        // Every third input starts from the seed repeated eight times, so mutations also hit
        // longer text.
        ASSERT_NO_FATAL_FAILURE(checker.Check(checker.Mutate(i % 3 == 0 ? seed.repeated(8) : seed, seeds)));
    }
}

TEST(CharsetFuzz, StreamsOfRandomBytesDetect)
{
    Checker checker(4);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes = checker.InterestingBytes(64);
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // The count ranges from -2 to size + 2, so non-positive limits and limits past the end are
        // both tried.
        const qint64 count = std::uniform_int_distribution<qint64>(-2, bytes.size() + 2)(random);
        const int code = CheckEncoding(buffer, count, {});
        // A count of zero or less, or one past the end, must examine the whole buffer; otherwise,
        // only that prefix is examined.
        const QByteArray examined = (count <= 0 || count > bytes.size()) ? bytes : bytes.left(count);
        ASSERT_EQ(code, TStringUtility::DetectEncoding(examined));
    }
}
