/*
 * Tests ReadTablesInChild, which reads the asked tables of an Access file in a separate process
 * and returns, for each query in order, either its raw rows or its error message. The results are
 * checked against MdbReader run in this process. The tests use SetTableReadFault and
 * SetTableReadTimeLimit to make the child crash or hang. Those settings are global, so the fixture
 * resets them after every test and checks that no child process is left behind.
 */
#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/MdbTableRead.h"
#include "tests/support/ExpectMessage.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

using namespace jet;
using testsupport::expectMessage;

namespace {

const QString kDamaged = QStringLiteral("Accessのファイルが壊れています: ");

// What this process writes on its standard error while call runs.
QByteArray standardErrorOf(const std::function<void()>& call)
{
    QTemporaryDir dir;
    const QString captured = dir.filePath(QStringLiteral("stderr"));
    const int file = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The old descriptor is kept in a duplicate, because dup2 closes the one it replaces.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    try {
        call();
    } catch (...) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        throw;
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return testsupport::readFile(captured);
}

class MdbTableRead : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The fault and time limit are process-wide, so a test that sets them would otherwise
        // change the tests after it.
        SetTableReadFault(TableReadFault::None);
        SetTableReadTimeLimit({});
        // Any child process still running means a read left its worker unreaped.
        EXPECT_TRUE(testsupport::ownChildren().isEmpty());
    }

    QString sample()
    {
        const QString path = m_dir.filePath(QStringLiteral("sample.mdb"));
        CreateDatabase(path,
                       {{QStringLiteral("t"),
                         {{QStringLiteral("id"), ColumnType::Long},
                          {QStringLiteral("when"), ColumnType::DateTime},
                          {QStringLiteral("name"), ColumnType::Text},
                          {QStringLiteral("memo"), ColumnType::Memo}}}});
        // The first row starts its name with U+FEFF and has a memo long enough to go to long-value
        // pages. The second row sets only its id, so its other cells are empty.
        Database db(path);
        db.Append(QStringLiteral("t"),
                  {{QStringLiteral("id"), qint32(1)},
                   {QStringLiteral("when"), DateTime {40327.75}},
                   {QStringLiteral("name"), QChar(0xFEFF) + QStringLiteral("髙橋\U0001F38C")},
                   {QStringLiteral("memo"), QStringLiteral("長いメモ、").repeated(3000)}});
        db.Append(QStringLiteral("t"), {{QStringLiteral("id"), qint32(-2)}});
        db.Close();
        return path;
    }

    QTemporaryDir m_dir;
};

// The rows that the reader gives in this process, also with an Access-made file; a table's own error in
// its place, the tables after it still read.
TEST_F(MdbTableRead, GivesWhatTheReaderGivesInThisProcess)
{
    struct Case
    {
        QString path;
        TableQuery query;
    };
    std::vector<Case> cases
        = {{sample(),
            {QStringLiteral("T"),
             {QStringLiteral("memo"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("when")}}}};
    const QString access = testsupport::fixturePath(QStringLiteral("access/DateTestDatabase.mdb"));
    if (!access.isEmpty())
        cases.push_back({access,
                         {QStringLiteral("DateTest"),
                          {QStringLiteral("IDCol"), QStringLiteral("DateTimeCol"), QStringLiteral("DateCol"),
                           QStringLiteral("TimeCol"), QStringLiteral("LongTextCol"), QStringLiteral("ShortTextCol")}}});
    else
        std::puts("access fixture missing: that case is skipped");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const TableQuery noTable {QStringLiteral("nosuchtable"), {}};
        const TableQuery noColumn {c.query.table, {QStringLiteral("nosuchcolumn")}};
        // The failing queries come before each good one, so a table's error must not stop the
        // queries after it.
        const std::vector<TableRows> read = ReadTablesInChild(c.path, {noTable, c.query, noColumn, c.query});
        ASSERT_EQ(read.size(), 4u);
        const MdbReader here(c.path);
        const std::vector<RawRow> expected = here.ReadRawRows(c.query.table, c.query.columns);
        ASSERT_FALSE(expected.empty());
        for (const size_t i : {1u, 3u}) {
            EXPECT_FALSE(read[i].error);
            EXPECT_EQ(read[i].rows, expected);
        }
        for (const auto& [i, query] : {std::pair {0u, noTable}, std::pair {2u, noColumn}}) {
            std::optional<QString> error;
            try {
                here.ReadRawRows(query.table, query.columns);
            } catch (const Exception& e) {
                // The child's error must match, word for word, the message the reader raises here
                // for the same query.
                error = e.Message();
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(read[i].error, error);
            EXPECT_TRUE(read[i].rows.empty());
        }
    }
}

TEST_F(MdbTableRead, AFileTheReaderCannotOpenRaisesItsError)
{
    const QString text = m_dir.filePath(QStringLiteral("text.mdb"));
    testsupport::writeFile(text, "not an Access file\n");
    // A file that is not an Access database and a file that does not exist give the same message.
    expectMessage([&] { ReadTablesInChild(text, {}); }, QStringLiteral("Accessのファイルを開けません: ") + text);
    const QString missing = m_dir.filePath(QStringLiteral("missing.mdb"));
    expectMessage([&] { ReadTablesInChild(missing, {}); }, QStringLiteral("Accessのファイルを開けません: ") + missing);
}

TEST_F(MdbTableRead, AChildThatDiesOrHangsIsADamagedFile)
{
    const QString path = sample();
    const TableQuery query {QStringLiteral("t"), {QStringLiteral("id")}};
    SetTableReadFault(TableReadFault::Crash);
    expectMessage([&] { ReadTablesInChild(path, {query}); }, kDamaged + path);
    SetTableReadFault(TableReadFault::Hang);
    // Without the one-second limit, the hanging child would stall the test for the default limit.
    SetTableReadTimeLimit(std::chrono::seconds(1));
    expectMessage([&] { ReadTablesInChild(path, {query}); }, kDamaged + path);
    SetTableReadFault(TableReadFault::None);
    // With the fault cleared, the same file reads normally, giving both rows of the sample.
    EXPECT_EQ(ReadTablesInChild(path, {query}).at(0).rows.size(), 2u);
}

// libmdb writes its complaints on the standard error of whoever runs it.
TEST_F(MdbTableRead, NothingOfLibmdbsOwnMessagesIsShown)
{
    const QString zeros = m_dir.filePath(QStringLiteral("zeros.mdb"));
    // Four blocks of zeros give a file with no valid header. The second file is the sample with
    // its third 4096-byte block overwritten with 0xff.
    testsupport::writeFile(zeros, QByteArray(4 * 4096, '\0'));
    QByteArray damaged = testsupport::readFile(sample());
    damaged.replace(2 * 4096, 4096, QByteArray(4096, '\xff'));
    const QString catalog = m_dir.filePath(QStringLiteral("catalog.mdb"));
    testsupport::writeFile(catalog, damaged);
    for (const QString& path : {zeros, catalog}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray shown = standardErrorOf([&] {
            try {
                ReadTablesInChild(path, {{QStringLiteral("t"), {QStringLiteral("id")}}});
            } catch (const Exception&) {
                // Refused, as it should be.
            }
        });
        // Any text here would have come from the child, which shares this standard error.
        EXPECT_EQ(shown, QByteArray());
    }
}

} // namespace
