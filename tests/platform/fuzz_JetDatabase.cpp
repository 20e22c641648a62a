#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace jet;

namespace {

constexpr int PageSize = 4096;

// Opens the file and appends one row of every kind; only a clear Exception may come out.
void openAndAppend(const QString& path, const QByteArray& bytes)
{
    testsupport::writeFile(path, bytes);
    try {
        Database db(path);
        db.Append(QStringLiteral("t"),
                  {{QStringLiteral("n"), qint32(7)},
                   {QStringLiteral("d"), DateTime {1.5}},
                   {QStringLiteral("s"), QStringLiteral("テキスト")},
                   {QStringLiteral("m"), QString(3000, QLatin1Char('m'))}});
        db.Close();
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

class FuzzJetDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString valid = m_dir.filePath(QStringLiteral("valid.mdb"));
        CreateDatabase(valid,
                       {{QStringLiteral("t"),
                         {{QStringLiteral("n"), ColumnType::Long},
                          {QStringLiteral("d"), ColumnType::DateTime},
                          {QStringLiteral("s"), ColumnType::Text, 50},
                          {QStringLiteral("m"), ColumnType::Memo}}}});
        {
            Database db(valid);
            for (int i = 0; i < 40; ++i)
                db.Append(
                    QStringLiteral("t"),
                    {{QStringLiteral("n"), qint32(i)}, {QStringLiteral("m"), QString(100 * i, QLatin1Char('x'))}});
        }
        m_valid = testsupport::readFile(valid);
        ASSERT_GT(m_valid.size(), 6 * PageSize);
    }
    QString target() const { return m_dir.filePath(QStringLiteral("fuzzed.mdb")); }

    QTemporaryDir m_dir;
    QByteArray m_valid;
    std::mt19937 m_random {20261216};
};

} // namespace

TEST_F(FuzzJetDatabase, TruncatedFilesRaise)
{
    for (qsizetype size = 0; size < m_valid.size(); size += 509)
        openAndAppend(target(), m_valid.left(size));
}

TEST_F(FuzzJetDatabase, RandomBytesRaise)
{
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(PageSize * (1 + i % 4), '\0');
        for (char& c : bytes)
            c = char(m_random());
        if (i % 2)
            bytes.replace(0, m_valid.left(0x100).size(), m_valid.left(0x100)); // a valid header
        openAndAppend(target(), bytes);
    }
}

TEST_F(FuzzJetDatabase, FlippedBytesInStructurePagesNeverCrash)
{
    // The header, the file map, the catalog's definition, the usage maps, the definitions and the
    // first data and long-value pages.
    const std::vector<int> pages = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < deadline; ++i) {
        QByteArray bytes = m_valid;
        const int page = pages[size_t(i) % pages.size()];
        const int flips = 1 + int(m_random() % 8);
        for (int f = 0; f < flips; ++f) {
            // Mostly the used front of a page, where its header and row table lie.
            const int offset = int(m_random() % (i % 3 ? 128 : PageSize));
            const qsizetype at = qsizetype(page) * PageSize + (f % 2 ? PageSize - 1 - offset : offset);
            bytes[at] = char(bytes[at] ^ char(1 << (m_random() % 8)));
        }
        openAndAppend(target(), bytes);
    }
}
