#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace jet;

namespace {

constexpr int PageSize = 4096;

// Opens the file and appends one row of every kind; only a clear Exception may come out. True when one did.
bool openAndAppend(const QString& path, const QByteArray& bytes, const QString& memo = QString(3000, QLatin1Char('m')))
{
    testsupport::writeFile(path, bytes);
    try {
        Database db(path);
        db.Append(QStringLiteral("t"),
                  {{QStringLiteral("n"), qint32(7)},
                   {QStringLiteral("d"), DateTime {1.5}},
                   {QStringLiteral("s"), QStringLiteral("テキスト")},
                   {QStringLiteral("m"), memo}});
        db.Close();
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
        return true;
    }
    return false;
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
    // Cut inside a page, and cut at a page's end, which leaves whole pages but loses the last ones.
    for (qsizetype size = 0; size < m_valid.size(); size += 509)
        EXPECT_TRUE(openAndAppend(target(), m_valid.left(size))) << "cut at " << size;
    for (qsizetype size = 0; size < m_valid.size(); size += PageSize)
        EXPECT_TRUE(openAndAppend(target(), m_valid.left(size))) << "cut after page " << size / PageSize;
}

TEST_F(FuzzJetDatabase, RandomBytesRaise)
{
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(PageSize * (1 + i % 4), '\0');
        for (char& c : bytes)
            c = char(m_random());
        if (i % 2)
            bytes.replace(0, m_valid.left(0x100).size(), m_valid.left(0x100)); // a valid header
        EXPECT_TRUE(openAndAppend(target(), bytes)) << "input " << i;
    }
}

TEST_F(FuzzJetDatabase, FlippedBytesInStructurePagesNeverCrash)
{
    // The header, the file map, the catalog's definition, the usage maps, the definitions and the
    // first data and long-value pages.
    const std::vector<int> pages = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 3000; ++i) {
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

TEST_F(FuzzJetDatabase, FlippedBytesInReferenceUsageMapsNeverCrash)
{
    // Enough pages for the table's maps to take their reference form.
    const QString large = m_dir.filePath(QStringLiteral("large.mdb"));
    testsupport::writeFile(large, m_valid);
    {
        Database db(large);
        for (int i = 0; i < 1200; ++i)
            db.Append(QStringLiteral("t"), {{QStringLiteral("m"), QString(1000, QChar(0x3042 + i % 50))}});
    }
    const QByteArray valid = testsupport::readFile(large);
    std::vector<qsizetype> mapPages;
    for (qsizetype page = 0; page < valid.size() / PageSize; ++page) {
        if (valid[page * PageSize] == 0x05)
            mapPages.push_back(page);
    }
    ASSERT_FALSE(mapPages.empty());
    mapPages.push_back(3); // the rows that point to them
    for (int i = 0; i < 120; ++i) {
        QByteArray bytes = valid;
        const qsizetype page = mapPages[size_t(i) % mapPages.size()];
        for (int f = 0; f < 4; ++f) {
            const qsizetype at = page * PageSize
                + (page == 3 ? PageSize - 1 - qsizetype(m_random() % 2048) : qsizetype(m_random() % 256));
            bytes[at] = char(bytes[at] ^ char(1 << (m_random() % 8)));
        }
        openAndAppend(target(), bytes, QString(5000, QLatin1Char('z')));
    }
}
