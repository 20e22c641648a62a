/*
 * Feeds the converter damaged or ill-typed old project files through the window and checks that
 * each run ends in one message box and never in a crash. expectRefused requires an error whose
 * text also fills the status bar, an earlier target left byte for byte, no extra private temporary
 * file and no override cursor still set. expectRefusedOrConverted accepts either an error with the
 * target untouched or an information box. Random bytes come from std::mt19937 with fixed seeds, so
 * every run damages the same positions.
 */
#include "engine/Tldbdb.h"
#include "tests/converter/SampleProj.h"

#include <QFile>

#include <random>

using namespace convertertest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Written over the target before each conversion; comparing it afterwards shows whether a refused
// conversion touched the target.
const QByteArray EarlierTarget = QByteArrayLiteral("an earlier file that must survive bad input");

class BadInput : public ConverterFixture
{
protected:
    // One conversion of source onto an earlier target: a clear error in box and status bar, the target
    // untouched, nothing left in the temporary folder. Returns the message.
    QString expectRefused(const QString& source)
    {
        const QString fdb = path(u"target.FDB"_s);
        writeFile(fdb, EarlierTarget);
        // Counted before this conversion, so files from the fixture or from earlier rounds do not
        // count against it.
        const int tempFiles = privateTempFileCount();
        // The fixture's prompter keeps boxes across calls, so they are cleared before each round.
        prompter.boxes.clear();
        convert(source, fdb);
        EXPECT_EQ(readFile(fdb), EarlierTarget);
        EXPECT_EQ(privateTempFileCount(), tempFiles);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // On a wrong box the helper returns an empty message, so a caller comparing it with an
        // expected text fails as well instead of reading a box that is not there.
        if (prompter.boxes.size() != 1u || prompter.boxes[0].kind != u"error"_s) {
            ADD_FAILURE() << "expected one error box";
            return QString();
        }
        EXPECT_FALSE(prompter.boxes[0].text.isEmpty());
        EXPECT_EQ(statusBarText(), prompter.boxes[0].text);
        return prompter.boxes[0].text;
    }

    // One conversion of a damaged source onto an earlier target: refused with an error that leaves the
    // target as it was, or converted.
    void expectRefusedOrConverted(const QByteArray& source)
    {
        const QString proj = path(u"damaged.PROJ"_s);
        writeFile(proj, source);
        const QString fdb = path(u"target.FDB"_s);
        writeFile(fdb, EarlierTarget);
        prompter.boxes.clear();
        convert(proj, fdb);
        // An ASSERT inside a void helper returns only from the helper; the calling loop goes on
        // with its next round.
        ASSERT_EQ(prompter.boxes.size(), 1u);
        if (prompter.boxes[0].kind == u"error"_s) {
            EXPECT_FALSE(prompter.boxes[0].text.isEmpty());
            EXPECT_EQ(readFile(fdb), EarlierTarget);
        } else {
            EXPECT_EQ(prompter.boxes[0].kind, u"information"_s);
        }
    }
};

} // namespace

TEST_F(BadInput, RandomBytesAreNoAccessFile)
{
    std::mt19937 random(20100529);
    // Sizes around a 4096-byte page: empty, one byte, under half, half, exactly one page, one byte
    // over, three pages and many pages.
    const int sizes[] = {0, 1, 127, 2048, 4096, 4097, 3 * 4096, 40000};
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        const QString source = path(u"random.PROJ"_s);
        writeFile(source, bytes);
        expectRefused(source);
    }
}

TEST_F(BadInput, TruncatedFileIsRefused)
{
    const QByteArray whole = readFile(writeSampleProj(path(u"whole.PROJ"_s)));
    // Needs more than one page so that the cuts at page boundaries fall inside the file.
    ASSERT_GT(whole.size(), 4096);
    std::mt19937 random(7);
    // Cuts at zero, inside and at the end of the first pages, one page short and one byte short;
    // the six random lengths below are 0 to size - 1, so they are always shorter than the whole
    // file.
    std::vector<qsizetype> lengths {0, 100, 2048, 4095, 4096, 4096 * 2, whole.size() - 4096, whole.size() - 1};
    for (int i = 0; i < 6; ++i)
        lengths.push_back(static_cast<qsizetype>(random() % static_cast<unsigned>(whole.size())));
    for (const qsizetype length : lengths) {
        SCOPED_TRACE(length);
        const QString source = path(u"truncated.PROJ"_s);
        writeFile(source, whole.left(length));
        expectRefused(source);
    }
}

TEST_F(BadInput, ColumnOfTheWrongKind)
{
    using T = jet::ColumnType;
    auto textIds = projTables();
    // Column 0 of categories is id; declaring it as text lets a row hold a value that is not a
    // number.
    textIds[0].columns[0] = {u"id"_s, T::Text};
    auto textDates = projTables();
    textDates[4].columns[3] = {u"日付"_s, T::Text};
    struct Case
    {
        const char* name;
        std::vector<jet::TableDef> tables;
        TableRows rows;
        QString message;
    };
    // The second case is all digits but equals 2^32, one past what 32 bits hold unsigned, so it
    // gets the same message as the letters.
    const Case cases[] = {
        {"text id",
         textIds,
         {{u"categories"_s, {{u"id"_s, u"abc"_s}}}},
         u"テーブル「categories」の列「id」の値「abc」は整数として読めません。"_s},
        {"id beyond 32 bits",
         textIds,
         {{u"categories"_s, {{u"id"_s, u"4294967296"_s}}}},
         u"テーブル「categories」の列「id」の値「4294967296」は整数として読めません。"_s},
        {"text date",
         textDates,
         {{u"entries"_s, {{u"日付"_s, u"2010/05/29"_s}}}},
         u"テーブル「entries」の列「日付」の値「2010/05/29」は日付として読めません。"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(u"wrong.PROJ"_s);
        QFile::remove(source);
        writeProj(source, c.tables, c.rows);
        EXPECT_EQ(expectRefused(source), c.message);
    }
}

TEST_F(BadInput, DateOutsideTheCalendarIsRefused)
{
    auto longDates = projTables();
    longDates[4].columns[3] = {u"日付"_s, jet::ColumnType::Long};
    struct Case
    {
        const char* name;
        std::vector<jet::TableDef> tables;
        jet::Value date;
    };
    // The Long column case stores the largest 32-bit integer as a date, so an integer date goes
    // through the same range check as the DateTime cases.
    const Case cases[] = {
        {"far future", projTables(), jet::DateTime {1e20}},
        {"far past", projTables(), jet::DateTime {-1e20}},
        {"after 9999-12-31", projTables(), jet::DateTime {2958466.0}},
        {"largest integer", longDates, qint32 {2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(u"date.PROJ"_s);
        QFile::remove(source);
        writeProj(source, c.tables, {{u"entries"_s, {{u"id"_s, 1}, {u"日付"_s, c.date}}}});
        // Every case expects this same English text, whichever end of the range it breaks.
        EXPECT_EQ(expectRefused(source), u"value exceeds the range for valid timestamps"_s);
    }
}

TEST_F(BadInput, TextHoldingAnIntegerConverts)
{
    auto tables = projTables();
    tables[0].columns[0] = {u"id"_s, jet::ColumnType::Text};
    const QString source = path(u"textid.PROJ"_s);
    // The text " 12" has a leading space and is still taken as the integer 12.
    writeProj(source, tables, {{u"categories"_s, {{u"id"_s, u" 12"_s}, {u"name"_s, u"名前"_s}}}});
    const QString fdb = path(u"textid.FDB"_s);
    convert(source, fdb);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, u"information"_s);
    TLdbDb db;
    db.Open(fdb);
    // The || joins id and name in one value, so the check passes only if id was stored as 12 with
    // no space.
    EXPECT_EQ(testsupport::column(db, u"select id || name as v from categories"_s), QStringList({u"12名前"_s}));
}

// Damage inside a file of the right size: refused or converted, never a crash, and the target is
// replaced only by a finished conversion.
TEST_F(BadInput, FlippedBytesNeverCrash)
{
    const QByteArray whole = readFile(writeSampleProj(path(u"whole.PROJ"_s)));
    std::mt19937 random(1899);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QByteArray damaged = whole;
        // Each round writes eight random bytes at random positions, which may fall on the same
        // byte twice; the file's size never changes.
        for (int i = 0; i < 8; ++i)
            damaged[static_cast<qsizetype>(random() % static_cast<unsigned>(damaged.size()))]
                = static_cast<char>(random());
        expectRefusedOrConverted(damaged);
    }
}

// Bytes changed on the pages that libmdb reads (table definitions, the catalog, data rows) of a file that
// Access made and of a converter's old project: refused with an error or converted, never a crash, and the
// target replaced only by a finished conversion.
TEST_F(BadInput, DamagedPagesOfOldFilesNeverCrash)
{
    std::vector<std::pair<const char*, QByteArray>> files
        = {{"project", readFile(writeSampleProj(path(u"whole.PROJ"_s)))}};
    const QString access = testsupport::fixturePath(u"access/DateTestDatabase.mdb"_s);
    if (!access.isEmpty())
        files.emplace_back("access", readFile(access));
    else
        std::puts("access fixture missing: that file is skipped");
    constexpr qsizetype pageSize = 4096;
    for (const auto& [name, whole] : files) {
        // Data pages (1) and table definitions (2).
        std::vector<qsizetype> pages;
        // Page 0 is skipped, and a partial last page is never looked at, because the loop stops
        // below size / pageSize.
        for (qsizetype page = 1; page < whole.size() / pageSize; ++page) {
            if (whole[page * pageSize] == 1 || whole[page * pageSize] == 2)
                pages.push_back(page);
        }
        // Without such a page the rounds below would pick from an empty vector.
        ASSERT_FALSE(pages.empty());
        // The same seed for both files, so each file's damage is the same on every run.
        std::mt19937 random(20100529);
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(round));
            QByteArray damaged = whole;
            const qsizetype page = pages[random() % pages.size()];
            // From 1 to 48 changed bytes, all inside the one chosen page.
            const int flips = 1 + static_cast<int>(random() % 48);
            for (int i = 0; i < flips; ++i)
                damaged[page * pageSize + static_cast<qsizetype>(random() % pageSize)] = static_cast<char>(random());
            expectRefusedOrConverted(damaged);
        }
    }
}
