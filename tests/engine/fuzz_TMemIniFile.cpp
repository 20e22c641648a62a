/*
 * Feeds TMemIniFile random bytes, INI-shaped fragments, broken encodings and a file at its size
 * limit, and checks that each input is read without a crash or a hang. ByteSource is built from a
 * fixed seed, so every run produces the same input sequence. Each test writes its bytes to a path
 * in a temporary directory and hands that path to Exercise or to the constructor. Exercise does
 * the reads over four section names and, when asked, a write followed by a reread from disk.
 */
#include "engine/TMemIniFile.h"
#include "platform/Exception.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace {

// A fixed count, so that every run covers the same inputs whatever the machine's load.
constexpr int kInputs = 3'000;
// The limit test builds a file of exactly this many bytes, and then one byte more, which the
// constructor must refuse by throwing.
constexpr qsizetype kLargeFile = TMemIniFile::MaxFileSize;

class ByteSource
{
public:
    explicit ByteSource(unsigned seed)
        : m_random(seed)
    { }

    // Returns a value from 0 to n - 1 inclusive, so Below(256) covers every byte value; n must be
    // at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QByteArray Random(int size)
    {
        // Zero-filling would be wasted work, because the loop overwrites every byte.
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(Below(256));
        return bytes;
    }

    // Pieces an INI reader cares about, marks and broken sequences among them.
    QByteArray Pieces()
    {
        using namespace std::literals;
        // The sv literals keep embedded NULs, so "\0"sv has size 1 and "\x00\xD8"sv has size 2; a
        // plain char pointer would stop at the first zero.
        static constexpr std::string_view pieces[] = {
            "["sv,
            "]"sv,
            "="sv,
            ";"sv,
            "\r"sv,
            "\n"sv,
            "\r\n"sv,
            " "sv,
            "\t"sv,
            "\x01"sv,
            "\0"sv,
            "[S]"sv,
            "[s]"sv,
            "k"sv,
            "K"sv,
            "v"sv,
            "\xEF\xBB\xBF"sv,
            "\xFF\xFE"sv,
            "\xFE\xFF"sv,
            "\x82"sv,
            "\x82\xA0"sv,
            "\xE3\x81"sv,
            "\xED\xA0\x80"sv,
            "\xF4\x90\x80\x80"sv,
            "\x00\xD8"sv,
            "\xD8\x00"sv,
            "\""sv,
            "0x"sv,
            "$"sv,
            "-"sv,
            "2147483648"sv,
        };
        QByteArray bytes;
        // Gives 0 to 63 pieces, so an empty file is among the inputs.
        for (int n = Below(64); n > 0; --n) {
            const std::string_view piece = pieces[Below(int(std::size(pieces)))];
            bytes.append(piece.data(), qsizetype(piece.size()));
        }
        return bytes;
    }

private:
    std::mt19937 m_random;
};

// Everything a caller can do with a file: read, list, write back and read again.
void Exercise(const QString& path, bool writeBack)
{
    TMemIniFile ini(path);
    // "S" and "s" differ only in case, and "" and "[" are edge-case section names.
    for (const char* section : {"S", "s", "", "["}) {
        const QString name = QString::fromLatin1(section);
        // Reading every listed key covers whatever keys the parser found, not only the fixed names
        // below.
        for (const QString& key : ini.ReadSection(name))
            ini.ReadString(name, key, QString());
        ini.ReadInteger(name, QStringLiteral("k"), 0);
        ini.ReadBool(name, QStringLiteral("K"), false);
    }
    if (!writeBack)
        return;
    // A value outside Latin-1 must survive the write and the reread, whatever bytes the file held
    // before.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("値"));
    ini.UpdateFile();
    // A second instance rereads the file from disk, so the check covers what UpdateFile wrote, not
    // the in-memory copy.
    const TMemIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("値"));
}

TEST(MemIniFileFuzz, ArbitraryBytesNeitherCrashNorHang)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    ByteSource source(20261216);
    for (int i = 0; i < kInputs; ++i) {
        // Half the inputs are random bytes of length 0 to 511, and half are strings of INI pieces.
        QByteArray bytes = source.Below(2) == 0 ? source.Random(source.Below(512)) : source.Pieces();
        // One input in four gets a UTF-16 byte order mark, either FF FE or FE FF, in front of its
        // body.
        if (source.Below(4) == 0)
            bytes.prepend(source.Below(2) == 0 ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF"));
        testsupport::writeFile(path, bytes);
        // Every fourth input, 750 of the 3,000, also gets the write-back round trip.
        Exercise(path, i % 4 == 0);
    }
}

TEST(MemIniFileFuzz, NulBytesAndBrokenEncodingsAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.ini"));
    // Explicit lengths are needed because these literals contain NUL bytes; without a length, the
    // array would end at the first one.
    const QByteArray cases[] = {
        QByteArray(4096, '\0'),
        QByteArray("[S]\0\r\nk\0=\0v\0\r\n", 14),
        QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8\n\0", 18), // a lone high surrogate
        QByteArray("\xFE\xFF\0[\0S\0]\0\n\xDC\0\0=", 14), // a lone low surrogate
        QByteArray("\xFF\xFE[\0S\0]", 7), // an odd byte count
        QByteArray("\xEF\xBB\xBF[S]\nk=\xC0\xAF\xED\xA0\x80\xF8\x88\x80\x80\x80\n"),
        QByteArray("[S]\nk=\x82\n\x81\x7F=\xFD\n"),
        QByteArray("\xFF\xFE"),
        QByteArray("\xFE\xFF"),
        QByteArray("\xEF\xBB"),
    };
    for (const QByteArray& bytes : cases) {
        testsupport::writeFile(path, bytes);
        Exercise(path, true);
    }
}

TEST(MemIniFileFuzz, AFileAtTheSizeLimitIsReadAndOneByteMoreIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.ini"));
    QByteArray bytes;
    // Reserving up front avoids reallocating while the file grows toward the limit.
    bytes.reserve(kLargeFile + 4096);
    bytes.append("[S]\r\n");
    const QByteArray value(1000, 'v');
    // Key names cycle through k0 to k99, so each name repeats once every hundred lines, and the
    // plain key "k" appears only on the final line.
    for (int i = 0; bytes.size() < kLargeFile / 2; ++i)
        bytes.append("k" + QByteArray::number(i % 100) + '=' + value + "\r\n");
    // The second half is one line without an end.
    bytes.append("k=");
    // Chosen so the file is exactly kLargeFile bytes long; the unterminated value of "k" is
    // therefore tail bytes long.
    const qsizetype tail = kLargeFile - bytes.size();
    bytes.append(QByteArray(tail, 'x'));
    testsupport::writeFile(path, bytes);

    const TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()).size(), tail);
    // Only 101 distinct names exist (k0 to k99, and k), so a count above 1,000 requires
    // ReadSection to list a repeated key once for each line it appears on.
    EXPECT_GT(ini.ReadSection(QStringLiteral("S")).size(), 1'000);

    testsupport::writeFile(path, bytes + 'x');
    // The braces make a temporary object, giving EXPECT_THROW an expression to evaluate.
    EXPECT_THROW(TMemIniFile {path}, Exception);
}

} // namespace
