#include "engine/EncodeDetect.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using testsupport::fromHex;

namespace {

const quint8* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const quint8*>(bytes.constData());
}

int Check(const QByteArray& bytes, TIgnoreEncodes ignore = {})
{
    return CheckEncoding(Bytes(bytes), bytes.size() - 1, ignore);
}

struct DetectCase
{
    const char* hex;
    int expected;
    TIgnoreEncodes ignore;
};

} // namespace

TEST(EncodeDetect, ResultCodesFollowMarksEscapesAndScores)
{
    const DetectCase cases[] = {
        {"", ceNone, {}},
        {"", ceNone, {ieSJIS, ieEUC, ieUTF8, ieJIS, ieBOM}},
        {"3C 68 74 6D 6C 3E 0D 0A", ceNone, {}},
        {"41 42 1B 24 42 24 22", ceJIS, {}},
        // After a high byte the escape does not count and the scores decide.
        {"82 A0 1B 24 42", ceSJIS, {}},
        {"FF FE 00 00 41 00 00 00", ceUTF32LE, {}},
        {"FF FE", ceUTF16LE, {}},
        {"FF FE 41 00", ceUTF16LE, {}},
        {"FE FF", ceUTF16BE, {}},
        {"00 00 FE FF", ceUTF32BE, {}},
        {"EF BB BF 3C", ceUTF8BOM, {}},
        {"EF BB BF 41", ceUTF8, {ieBOM}},
        {"82 A0", ceSJIS, {}},
        {"A4 A2", ceEUC, {}},
        {"E3 81 82", ceUTF8, {}},
        {"EF BB", ceNone, {}},
        {"A4 A2 A4 A2 80", ceNone, {}},
        // Equal highest scores: EUC-JP and UTF-8 both take C3 A9.
        {"C3 A9", ceNone, {}},
        // A switched-off test neither wins nor scores.
        {"82 A0", ceNone, {ieSJIS}},
        {"41 1B 24 42", ceNone, {ieJIS}},
        {"E3 81 82", ceSJIS, {ieUTF8}},
    };
    for (const DetectCase& c : cases)
        EXPECT_EQ(Check(fromHex(c.hex), c.ignore), c.expected) << c.hex;
}

TEST(EncodeDetect, ScansScoreCompleteSequencesAndKeepScoreOnFailure)
{
    struct ScanCase
    {
        bool (*scan)(const quint8*, qsizetype, qsizetype&, TIgnoreEncodes);
        const char* name;
        const char* hex;
        bool accepted;
        qsizetype score;
    };
    const ScanCase cases[] = {
        {IsSJIS, "sjis", "41 82 A0 B1 93 FA", true, 4},
        {IsSJIS, "sjis", "82 A0 82", true, 2}, // a lead that is the last byte scores nothing
        {IsSJIS, "sjis", "82 A0 82 3F", false, 2}, // second byte below 40
        {IsSJIS, "sjis", "82 A0 80", false, 2}, // 80 starts nothing
        {IsSJIS, "sjis", "EF BB BF 41", true, 2}, // BF stands on its own
        {IsEUC, "euc", "A4 A2 8E B1 8F B0 A1", true, 7},
        {IsEUC, "euc", "A4 A2 A4 A2 80", false, 4},
        {IsEUC, "euc", "8E E0", false, 0}, // the katakana pair ends at DF
        {IsEUC, "euc", "8F A1", true, 0}, // cut 8F: A1 is read again, as a last lead
        {IsEUC, "euc", "8F A1 41", false, 0},
        {IsEUC, "euc", "EF BB BF 41", false, 2},
        {IsUTF8, "utf8", "E3 81 82 F0 9F 98 80 C3 A9", true, 9},
        {IsUTF8, "utf8", "E3 81 82 E3 81", false, 3}, // cut after the second byte
        {IsUTF8, "utf8", "E3", true, 0},
        {IsUTF8, "utf8", "C0 AF F5 80 80 80", true, 6}, // no check for overlong forms or the range
        {IsUTF8, "utf8", "F8 80", false, 0},
        {IsUTF8, "utf8", "", true, 0},
    };
    for (const ScanCase& c : cases) {
        const QByteArray bytes = fromHex(c.hex);
        qsizetype score = 0;
        EXPECT_EQ(c.scan(Bytes(bytes), bytes.size() - 1, score, {}), c.accepted) << c.name << " " << c.hex;
        EXPECT_EQ(score, c.score) << c.name << " " << c.hex;
    }
}

// The scans pass ASCII eight bytes at a time: the same sequences, whatever their place against those words,
// give exactly the same results, also after a run of ASCII that follows high bytes.
TEST(EncodeDetect, ResultsDoNotDependOnWhereTheEightByteWordsFall)
{
    struct Expected
    {
        bool accepted;
        qsizetype score;
    };
    const struct
    {
        const char* hex;
        Expected sjis;
        Expected euc;
        Expected utf8;
        int code;
    } cases[] = {
        {"82 A0", {true, 4}, {false, 0}, {false, 0}, ceSJIS},
        {"A4 A2", {true, 0}, {true, 4}, {false, 0}, ceEUC},
        {"E3 81 82", {false, 2}, {false, 0}, {true, 6}, ceUTF8},
        // EUC-JP's pair FE E0 scores before FC 6A fails it; nobody wins.
        {"FE E0 6D FC 6A", {false, 0}, {false, 2}, {false, 0}, ceNone},
    };
    for (const auto& c : cases) {
        for (int before = 0; before <= 17; ++before) {
            // Twice, with nine blanks between: the second time the run starts right after high bytes.
            const QByteArray tail = fromHex(c.hex);
            const QByteArray bytes = QByteArray(before, 'a') + tail + QByteArray(9, ' ') + tail;
            SCOPED_TRACE(bytes.toHex(' ').toStdString());
            using Scan = bool (*)(const quint8*, qsizetype, qsizetype&, TIgnoreEncodes);
            const std::pair<Scan, Expected> scans[] = {{IsSJIS, c.sjis}, {IsEUC, c.euc}, {IsUTF8, c.utf8}};
            for (const auto& [scan, expected] : scans) {
                qsizetype score = 0;
                EXPECT_EQ(scan(Bytes(bytes), bytes.size() - 1, score, {}), expected.accepted);
                EXPECT_EQ(score, expected.score);
            }
            EXPECT_EQ(Check(bytes), c.code);
        }
    }
    EXPECT_EQ(Check(fromHex("74 1A 75 66 77 6E 6B 68 76 FE E0 6D FC 6A 73 78 62 1B 6B 77")), ceNone);
}

TEST(EncodeDetect, SwitchedOffTestsAnswerNoAtOnce)
{
    const QByteArray bytes = fromHex("FF FE 82 A0");
    qsizetype score = 5;
    EXPECT_FALSE(IsSJIS(Bytes(bytes) + 2, 1, score, {ieSJIS}));
    EXPECT_EQ(score, 5);
    EXPECT_EQ(BOMCheck(Bytes(bytes), 3, {ieBOM}), btNone);
}

TEST(EncodeDetect, JisNeedsAWholeEscapeBeforeAnyHighByte)
{
    const struct
    {
        const char* hex;
        bool expected;
    } cases[] = {
        {"1B 28 42", true},        {"1B 28 4A", true},
        {"1B 28 49", true},        {"1B 24 40", true},
        {"1B 24 28 44", true},     {"1B 26 40 1B 24 42", true},
        {"41 42 43 1B 24", false}, // cut escape
        {"1B 24 28", false},       {"1B 28 5A 41", false}, // not one of the escapes
        {"A4 1B 24 42", false},    {"", false},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = fromHex(c.hex);
        EXPECT_EQ(IsJIS(Bytes(bytes), bytes.size() - 1, {}), c.expected) << c.hex;
    }
}

TEST(EncodeDetect, ClassifiersDrawTheirBoundaries)
{
    EXPECT_EQ(SjisLeadKind(0x80), -1);
    EXPECT_EQ(SjisLeadKind(0xA0), -1);
    EXPECT_EQ(SjisLeadKind(0xDF), 0);
    EXPECT_EQ(SjisLeadKind(0xFC), 1);
    EXPECT_EQ(SjisLeadKind(0xFD), -1);
    EXPECT_EQ(EucLeadKind(0x8D), -1);
    EXPECT_EQ(EucLeadKind(0x90), -1);
    EXPECT_EQ(EucLeadKind(0xA0), -1);
    EXPECT_EQ(EucLeadKind(0xFE), 1);
    EXPECT_EQ(EucLeadKind(0xFF), -1);
    EXPECT_EQ(Utf8TrailCount(0xBF), -1);
    EXPECT_EQ(Utf8TrailCount(0xF7), 3);
    EXPECT_EQ(Utf8TrailCount(0xF8), -1);
    EXPECT_TRUE(IsASCII(0x7F));
    EXPECT_FALSE(IsASCII(0x80));
}

TEST(EncodeDetect, TypicalPagesAreRecognised)
{
    const struct
    {
        const char* hex;
        int expected;
    } cases[] = {
        // <p>日本語のブログ</p> in Shift_JIS, EUC-JP and UTF-8
        {"3C 70 3E 93 FA 96 7B 8C EA 82 CC 83 75 83 8D 83 4F 3C 2F 70 3E", ceSJIS},
        {"3C 70 3E C6 FC CB DC B8 EC A4 CE A5 D6 A5 ED A5 B0 3C 2F 70 3E", ceEUC},
        {"3C 70 3E E6 97 A5 E6 9C AC E8 AA 9E E3 81 AE E3 83 96 E3 83 AD E3 82 B0 3C 2F 70 3E", ceUTF8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(fromHex(c.hex)), c.expected) << c.hex;
}

TEST(EncodeDetect, StreamExaminesTheCountedBytesFromTheStart)
{
    QByteArray data = fromHex("41 41 82 A0");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(3);
    EXPECT_EQ(CheckEncoding(buffer, 0, {}), ceSJIS);
    EXPECT_EQ(buffer.pos(), 4);
    EXPECT_EQ(CheckEncoding(buffer, 2, {}), ceNone);
    EXPECT_EQ(buffer.pos(), 2);
    EXPECT_EQ(CheckEncoding(buffer, 100, {}), ceSJIS);

    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    ASSERT_TRUE(emptyBuffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(CheckEncoding(emptyBuffer, 0, {}), ceNone);
}
