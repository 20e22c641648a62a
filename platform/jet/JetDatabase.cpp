/*
 * Opens an existing Jet 4 file for appending rows. The constructor checks the header and reads the
 * catalog. Append finds a TableWriter for the table by name, creating and caching it on first use
 * after checkAppendable accepts the definition. It then turns the row's named values into one
 * encoded cell per column. Outside a batch each row goes straight to TableWriter::Append. Inside a
 * Batch, rows are placed with Place and committed every rowsPerCommit rows, and any failure to
 * place or commit closes the database.
 */
#include "platform/jet/JetDatabase.h"

#include "platform/Exception.h"
#include "platform/jet/JetCatalog.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetHeader.h"
#include "platform/jet/JetPageFile.h"
#include "platform/jet/JetTableDef.h"
#include "platform/jet/JetTableWriter.h"
#include "platform/jet/JetText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace jet {

using namespace format;

namespace {

// Memos up to this many characters may be stored compressed.
constexpr qsizetype kCompressibleMemo = 1024;

// Unknown codes read as two lowercase hex digits, e.g. 11 gives "type 0x0b".
QString typeName(quint8 type)
{
    switch (type) {
    case kTypeLong:
        return QStringLiteral("Long Integer");
    case kTypeDateTime:
        return QStringLiteral("DateTime");
    case kTypeText:
        return QStringLiteral("Text");
    case kTypeMemo:
        return QStringLiteral("Memo");
    default:
        return QStringLiteral("type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
    }
}

// Refuses, through Fail, any table this writer could not keep consistent. It accepts only
// single-page definitions without indexes, whose columns are fixed 4-byte Long, fixed 8-byte
// DateTime, variable Text of 2 to 510 bytes, or variable Memo.
void checkAppendable(const StoredTable& table, const QString& name, const PageFile& file)
{
    if (table.nextPage != 0)
        file.Fail(QStringLiteral("the definition of table %1 spans several pages, which this program cannot write")
                      .arg(name));
    if (table.indexCount != 0 || table.realIndexCount != 0)
        file.Fail(QStringLiteral("table %1 has indexes, which this program cannot keep up to date").arg(name));
    for (const StoredColumn& c : table.columns) {
        const bool known = (c.type == kTypeLong && c.length == 4 && c.IsFixed())
            || (c.type == kTypeDateTime && c.length == 8 && c.IsFixed())
            || (c.type == kTypeText && !c.IsFixed() && c.length >= 2 && c.length <= 510)
            || (c.type == kTypeMemo && !c.IsFixed());
        // The engine numbers these itself from a counter in the definition that this program
        // does not keep.
        if (c.flags & (kColumnAutoLong | kColumnAutoGuid))
            file.Fail(
                QStringLiteral("column %1 of table %2 is an AutoNumber, which this program cannot keep up to date")
                    .arg(c.name, name));
        if (!known)
            file.Fail(QStringLiteral("column %1 of table %2 is of a kind this program cannot write (%3)")
                          .arg(c.name, name, typeName(c.type)));
    }
}

} // namespace

struct Database::Impl
{
    QString path;
    std::optional<PageFile> file;
    std::vector<catalog::Entry> tables;
    // Keys are case-folded, so "Orders" and "ORDERS" share one writer; the unique_ptr keeps each
    // writer at one address while the map grows.
    std::map<QString, std::unique_ptr<TableWriter>> writers; // by case-folded name
    QString lastName;
    // Points into writers; Close clears it together with the map so it never dangles.
    TableWriter* lastWriter = nullptr;
    int rowsPerCommit = 0; // 0: no batch
    int uncommittedRows = 0;

    PageFile& openedFile()
    {
        if (!file)
            throw Exception(QStringLiteral("Access database %1: the file is closed").arg(path));
        return *file;
    }

    // The cache compares names exactly, so a differently cased name takes the slower path yet
    // still reaches the same writer.
    TableWriter& writerFor(const QString& name)
    {
        // Rows come table by table: folding the name of every row cost more than placing it.
        if (lastWriter != nullptr && name == lastName)
            return *lastWriter;
        TableWriter& writer = findWriter(name);
        lastName = name;
        lastWriter = &writer;
        return writer;
    }

    TableWriter& findWriter(const QString& name)
    {
        const QString key = name.toCaseFolded();
        auto found = writers.find(key);
        if (found != writers.end())
            return *found->second;
        for (const catalog::Entry& e : tables) {
            // Only user tables qualify: other object types and entries with system flags are
            // skipped even when the name matches.
            if (e.type != catalog::kTableObject || (e.flags & catalog::kSystemFlags) || e.name.toCaseFolded() != key)
                continue;
            PageFile& f = openedFile();
            // The low 24 bits of the catalog id give the page of the table definition.
            const quint32 page = e.id & 0x00FFFFFF;
            StoredTable table = tabledef::Read(f.Read(page), page, f);
            checkAppendable(table, e.name, f);
            return *writers.emplace(key, std::make_unique<TableWriter>(f, std::move(table), e.name)).first->second;
        }
        openedFile().Fail(QStringLiteral("there is no table %1").arg(name));
    }

    Cells cellsFor(const TableWriter& writer, const QString& tableName, const Row& row)
    {
        const StoredTable& table = writer.Table();
        // Cells start empty, so every column the row does not name stays NULL.
        Cells cells(table.columns.size());
        std::vector<bool> named(table.columns.size(), false);
        for (const auto& [name, value] : row) {
            // The exact name first: comparing without regard to case folds every character, row after row.
            size_t i = 0;
            while (i < table.columns.size() && table.columns[i].name != name)
                ++i;
            if (i == table.columns.size()) {
                i = 0;
                while (i < table.columns.size() && table.columns[i].name.compare(name, Qt::CaseInsensitive) != 0)
                    ++i;
            }
            if (i == table.columns.size())
                openedFile().Fail(QStringLiteral("table %1 has no column %2").arg(tableName, name));
            // Catches two names that differ only in case but both land on the same column.
            if (named[i])
                openedFile().Fail(QStringLiteral("column %1 of table %2 is given twice").arg(name, tableName));
            named[i] = true;
            cells[i] = encodeCell(table.columns[i], tableName, value);
        }
        return cells;
    }

    std::optional<QByteArray> encodeCell(const StoredColumn& c, const QString& tableName, const Value& value)
    {
        // NULL passes to any column kind.
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        QByteArray bytes;
        if (c.type == kTypeLong && std::holds_alternative<qint32>(value)) {
            bytes.resize(4);
            // Stored as the 32-bit two's complement, little-endian: -1 becomes FF FF FF FF.
            Put32(reinterpret_cast<uchar*>(bytes.data()), quint32(std::get<qint32>(value)));
            return bytes;
        }
        if (c.type == kTypeDateTime && std::holds_alternative<DateTime>(value)) {
            // NaN and infinities are refused before any bytes are built.
            if (!std::isfinite(std::get<DateTime>(value).days))
                openedFile().Fail(QStringLiteral("column %1 of table %2 cannot take a date that is not a number")
                                      .arg(c.name, tableName));
            bytes.resize(8);
            PutDouble(reinterpret_cast<uchar*>(bytes.data()), std::get<DateTime>(value).days);
            return bytes;
        }
        if ((c.type == kTypeText || c.type == kTypeMemo) && std::holds_alternative<QString>(value)) {
            const QString& s = std::get<QString>(value);
            // The column length is in bytes at two per character, so a length of 100 takes at most
            // 50 characters and a 51-character text fails.
            if (c.type == kTypeText && s.size() > c.length / 2)
                openedFile().Fail(
                    QStringLiteral("a text of %1 characters is longer than column %2 of table %3 takes (%4)")
                        .arg(s.size())
                        .arg(c.name, tableName)
                        .arg(c.length / 2));
            // Text may always be compressed; a Memo only up to 1024 characters.
            std::optional<QByteArray> encoded = text::Encode(s, c.type == kTypeText || s.size() <= kCompressibleMemo);
            if (!encoded)
                openedFile().Fail(
                    QStringLiteral("column %1 of table %2 cannot hold this text starting with U+FEFF so that it "
                                   "reads back unchanged")
                        .arg(c.name, tableName));
            return encoded;
        }
        // Any other pairing of column type and value kind, such as a QString for a Long column,
        // ends here.
        openedFile().Fail(QStringLiteral("column %1 of table %2 (%3) cannot take a value of this kind")
                              .arg(c.name, tableName, typeName(c.type)));
    }
};

Database::Database(const QString& path)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    m_impl->file.emplace(path, PageFile::Mode::Open);
    PageFile& file = *m_impl->file;
    // The header is checked before the page count is checked and before the catalog is read.
    const QByteArray start = file.Start();
    header::Check(reinterpret_cast<const uchar*>(start.constData()), file);
    file.RequireWholePages();
    m_impl->tables = catalog::Read(file);
}

Database::~Database()
{
    // Close may raise, and a destructor must not.
    try {
        Close();
    } catch (...) {
        // Every row was written when its Append returned.
    }
}

void Database::Append(const QString& table, const Row& row)
{
    TableWriter& writer = m_impl->writerFor(table);
    // Outside a batch, encoding errors and write errors alike leave the database open.
    if (m_impl->rowsPerCommit == 0) {
        writer.Append(m_impl->cellsFor(writer, table, row));
        return;
    }
    // A value refused here has changed nothing yet: the batch goes on.
    const Cells cells = m_impl->cellsFor(writer, table, row);
    try {
        writer.Place(cells);
        if (++m_impl->uncommittedRows == m_impl->rowsPerCommit)
            commitBatch();
    } catch (...) {
        // A failed Place or commit closes the database before the error propagates.
        abandonBatch();
        throw;
    }
}

void Database::commitBatch()
{
    m_impl->openedFile().Commit();
    // Reset only after Commit returns, so a failed commit keeps the count of rows not yet in the
    // file.
    m_impl->uncommittedRows = 0;
}

void Database::abandonBatch() noexcept
{
    // The file is as the last commit made it; the writers' pages may have gone with the rest.
    m_impl->rowsPerCommit = 0;
    try {
        Close();
    } catch (...) { }
}

Database::Batch::Batch(Database& database, int rowsPerCommit)
    : m_database(database)
{
    // Called only so that a closed file raises here.
    m_database.m_impl->openedFile();
    // A count of 0 or less commits after every row.
    m_database.m_impl->rowsPerCommit = std::max(1, rowsPerCommit);
    m_database.m_impl->uncommittedRows = 0;
}

Database::Batch::~Batch()
{
    // Skips a batch that was abandoned or a database already closed.
    if (m_database.m_impl->rowsPerCommit == 0 || !m_database.m_impl->file)
        return;
    try {
        m_database.commitBatch();
        m_database.m_impl->rowsPerCommit = 0;
    } catch (...) {
        m_database.abandonBatch();
    }
}

void Database::Batch::Commit()
{
    try {
        m_database.commitBatch();
    } catch (...) {
        m_database.abandonBatch();
        throw;
    }
}

void Database::Close()
{
    m_impl->lastWriter = nullptr;
    // Writers are dropped before the file they write to.
    m_impl->writers.clear();
    if (m_impl->file) {
        // The guard empties the optional even when PageFile::Close raises, so a later Close finds
        // no file and does nothing.
        struct Reset
        {
            std::optional<PageFile>& file;
            ~Reset() { file.reset(); }
        } reset {m_impl->file};
        m_impl->file->Close();
    }
}

} // namespace jet
