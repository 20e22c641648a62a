#pragma once

#include "platform/Exception.h"

#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

// Writes Access (Jet 4) database files: creates one with empty tables, and appends rows to a table
// of an existing file. Reading goes through libmdb (MdbReader), an implementation independent of
// this one.
namespace jet {

enum class ColumnType
{
    Long, // 32-bit signed integer
    DateTime, // days since 1899-12-30, the time of day as the fraction
    Text, // up to maxLength characters (1..255)
    Memo, // any length
};

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Text;
    int maxLength = 255; // Text only
};

struct TableDef
{
    QString name;
    std::vector<ColumnDef> columns;
};

// A date-time value as Jet stores it.
struct DateTime
{
    double days = 0.0;
    bool operator==(const DateTime&) const = default;
};

// NULL, Long, DateTime or text (Text and Memo).
using Value = std::variant<std::monostate, qint32, DateTime, QString>;

// Column name (matched without regard to case) and value; columns not named are NULL.
using Row = std::vector<std::pair<QString, Value>>;

// A write of the file that the system refused (a full disk, a file size limit), with the system's error
// number, so that a caller can say in its own words what went wrong.
class WriteError : public Exception
{
public:
    WriteError(QString message, int systemError);
    int SystemError() const noexcept { return m_systemError; }

private:
    int m_systemError;
};

// Writes a new Jet 4 file holding these tables, without rows. Refuses an existing path.
// Raises Exception.
void CreateDatabase(const QString& path, const std::vector<TableDef>& tables);

// An existing Jet 4 file opened for appending rows. Refuses, with an Exception, what it does not
// handle: Jet 3, encrypted files, table definitions over several pages, tables with indexes or
// AutoNumber columns.
class Database
{
public:
    explicit Database(const QString& path);
    // Best effort: rows appended are already in the file; nothing is raised from here.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Appends one row to the table of that name (matched without regard to case). When this
    // returns, the row and the table's row count are in the file (inside a batch: at its next commit).
    // A value that does not fit its column (wrong kind, text too long) raises and writes nothing;
    // nothing is ever truncated.
    void Append(const QString& table, const Row& row);

    // Flushes and closes the file; raises when that fails. Later calls do nothing.
    void Close();

    // While a batch lives, Append keeps its rows in memory and writes them together every rowsPerCommit
    // rows, at each Commit and, as far as it can, at the batch's end: a file made row after row then has
    // each page written once a commit, not once a row. A value refused by Append changes nothing and the
    // batch goes on; a row that cannot be placed or a commit that fails leaves the file as the last
    // commit made it, and closes the database.
    class Batch
    {
    public:
        Batch(Database& database, int rowsPerCommit);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void Commit();

    private:
        Database& m_database;
    };

private:
    void commitBatch();
    void abandonBatch() noexcept;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace jet
