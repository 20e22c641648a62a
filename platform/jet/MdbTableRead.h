#pragma once

#include "platform/jet/MdbReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace helper {
class Report;
}

namespace jet {

// One table of an Access file to read, with the named columns in that order.
struct TableQuery
{
    QString table;
    QStringList columns;
};

// The rows of one table, or the reader's error for it (a table or column missing, damage found).
struct TableRows
{
    std::vector<RawRow> rows;
    std::optional<QString> error;
};

// libmdb trusts the file's bytes: a damaged file can crash it or hang it for good. ReadTablesInChild reads
// the tables through MdbReader in a helper child process, which is killed past the time limit (the limit
// below plus 0.1 s per MiB of the file); this process never runs libmdb. Raises the reader's error when the
// file cannot be opened, and "Accessのファイルが壊れています: <path>" when the child dies, fails or runs out
// of time. One result per query, in their order.
std::vector<TableRows> ReadTablesInChild(const QString& path, const std::vector<TableQuery>& queries);
// The child's side.
void RunTableRead(const QByteArray& request, helper::Report& report);

constexpr std::chrono::milliseconds kDefaultTableReadTimeLimit {30000};
// For tests; a non-positive limit returns to the default.
void SetTableReadTimeLimit(std::chrono::milliseconds limit);

// For tests: what the child does once it has opened the file, in place of reading it.
enum class TableReadFault
{
    None,
    Crash,
    Hang,
};
void SetTableReadFault(TableReadFault fault);

} // namespace jet
