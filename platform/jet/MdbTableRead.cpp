/*
 * Reads Access tables in a helper child process and passes the rows back over a tagged byte
 * stream. ReadTablesInChild encodes the fault mode, path and queries into a request, starts the
 * child with a deadline that grows with the file's size, and parses its report. RunTableRead is
 * the child's side: it decodes the request with takeRequest, opens MdbReader, and writes each
 * table's rows through putValue, ending each table with TableEnd or TableFailed. takeTable and
 * takeValue mirror that layout on the parent's side, and any report that breaks off or holds an
 * unexpected tag becomes the damaged-file error.
 */
#include "platform/jet/MdbTableRead.h"

#include "platform/Exception.h"
#include "platform/HelperChild.h"

#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace jet {

namespace {

// Added per whole MiB of the file, by integer division: a 25 MiB file gets 2500 ms more, and a
// file under 1 MiB gets nothing.
constexpr qint64 kExtraMsPerMebibyte = 100;
// Cap passed to Bytes for paths, table and column names, and error messages taken from either
// stream.
constexpr qsizetype kMaxName = 64 * 1024;
// Cap for one text value, the largest qint32.
constexpr qsizetype kMaxText = std::numeric_limits<qint32>::max();

// The child's report: Opened, then per query its rows and End, or Failed; last Finished. Or only OpenFailed.
enum Tag : quint8
{
    // Only the child writes these bytes and only the parent reads them, so both sides must keep
    // the same values.
    Opened = 'O',
    OpenFailed = 'E',
    RowStart = 'R',
    TableEnd = 'Z',
    TableFailed = 'X',
    Finished = 'F',
    // Kind bytes for values: each RowStart is followed by one kind byte per requested column, each
    // with its payload.
    Null = 'N',
    Integer = 'I',
    Date = 'D',
    Text = 'T',
};

// Read once in each ReadTablesInChild call and stored through SetTableReadTimeLimit.
std::atomic<qint64> g_timeLimitMs {kDefaultTableReadTimeLimit.count()};
// Sent to the child as the request's first byte.
std::atomic<TableReadFault> g_fault {TableReadFault::None};

[[noreturn]] void throwDamaged(const QString& path)
{
    throw Exception(QStringLiteral("Accessのファイルが壊れています: %1").arg(path));
}

// Writes a kind byte and then its payload. std::monostate gets a bare Null with no payload.
void putValue(helper::Writer& out, const RawValue& value)
{
    if (const auto* number = std::get_if<qint32>(&value))
        out.Byte(Integer).Int(*number);
    else if (const auto* date = std::get_if<DateTime>(&value))
        out.Byte(Date).Double(date->days);
    else if (const auto* text = std::get_if<QByteArray>(&value))
        out.Byte(Text).Bytes(*text);
    else
        out.Byte(Null);
}

// Inverse of putValue. Returns false if the stream ends early or the kind byte is unknown. In both
// cases the caller treats the whole report as damaged.
bool takeValue(helper::Reader& in, RawValue& value)
{
    quint8 kind = 0;
    if (!in.Byte(kind))
        return false;
    switch (kind) {
    case Null:
        value = std::monostate {};
        return true;
    case Integer: {
        qint32 number = 0;
        if (!in.Int(number))
            return false;
        value = number;
        return true;
    }
    case Date: {
        double days = 0;
        if (!in.Double(days))
            return false;
        value = DateTime {days};
        return true;
    }
    case Text: {
        QByteArray text;
        if (!in.Bytes(text, kMaxText))
            return false;
        value = std::move(text);
        return true;
    }
    default:
        return false;
    }
}

// One table's part of the report; false when the report breaks off or makes no sense.
bool takeTable(helper::Reader& in, qsizetype columns, TableRows& result)
{
    // The row width is the parent's own column count for the query. This matches the child, which
    // writes one value per requested column.
    for (;;) {
        quint8 tag = 0;
        if (!in.Byte(tag))
            return false;
        if (tag == TableEnd)
            return true;
        if (tag == TableFailed) {
            QByteArray message;
            if (!in.Bytes(message, kMaxName))
                return false;
            // Any rows already taken are dropped, so a failed table carries only its error.
            result.rows.clear();
            result.error = QString::fromUtf8(message);
            return true;
        }
        if (tag != RowStart)
            return false;
        RawRow row(static_cast<size_t>(columns));
        for (RawValue& value : row) {
            if (!takeValue(in, value))
                return false;
        }
        result.rows.push_back(std::move(row));
    }
}

// What the child was asked for; false for a request that makes no sense.
bool takeRequest(const QByteArray& request, TableReadFault& fault, QString& path, std::vector<TableQuery>& queries)
{
    helper::BytesReader in(request);
    quint8 faultByte = 0;
    QByteArray bytes;
    qint32 count = 0;
    // Request layout: fault byte, path, query count, then each query's table name, its column
    // count and the column names. A negative count rejects the request.
    if (!in.Byte(faultByte) || !in.Bytes(bytes, kMaxName) || !in.Int(count) || count < 0)
        return false;
    fault = TableReadFault(faultByte);
    path = QString::fromUtf8(bytes);
    for (qint32 i = 0; i < count; ++i) {
        TableQuery query;
        qint32 columns = 0;
        if (!in.Bytes(bytes, kMaxName) || !in.Int(columns) || columns < 0)
            return false;
        query.table = QString::fromUtf8(bytes);
        for (qint32 k = 0; k < columns; ++k) {
            if (!in.Bytes(bytes, kMaxName))
                return false;
            query.columns << QString::fromUtf8(bytes);
        }
        queries.push_back(std::move(query));
    }
    return true;
}

} // namespace

std::vector<TableRows> ReadTablesInChild(const QString& path, const std::vector<TableQuery>& queries)
{
    helper::Writer request;
    // Must match the layout takeRequest reads.
    request.Byte(static_cast<quint8>(g_fault.load())).Bytes(path.toUtf8()).Int(static_cast<qint32>(queries.size()));
    for (const TableQuery& query : queries) {
        request.Bytes(query.table.toUtf8()).Int(static_cast<qint32>(query.columns.size()));
        for (const QString& column : query.columns)
            request.Bytes(column.toUtf8());
    }
    // The deadline is fixed here once for the whole child, covering the opening and every query.
    const qint64 extraMs = QFileInfo(path).size() / (1024 * 1024) * kExtraMsPerMebibyte;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeLimitMs.load() + extraMs);
    // No child at all is reported as a damaged file, the same as a crash.
    const auto child = helper::Child::Start(helper::Job::TableRead, request.Data(), deadline);
    if (!child)
        throwDamaged(path);

    quint8 tag = 0;
    if (!child->Byte(tag))
        throwDamaged(path);
    // The reader's own message, for example a file that cannot be opened, is raised unchanged.
    if (tag == OpenFailed) {
        QByteArray message;
        if (!child->Bytes(message, kMaxName))
            throwDamaged(path);
        throw Exception(QString::fromUtf8(message));
    }
    if (tag != Opened)
        throwDamaged(path);
    std::vector<TableRows> results(queries.size());
    // A table that failed inside the child still consumes its slot, so results stay in query
    // order.
    for (size_t i = 0; i < queries.size(); ++i) {
        if (!takeTable(*child, queries[i].columns.size(), results[i]))
            throwDamaged(path);
    }
    // Finished must come last: a report missing it means the child stopped partway.
    if (!child->Byte(tag) || tag != Finished)
        throwDamaged(path);
    child->Finish();
    return results;
}

void RunTableRead(const QByteArray& request, helper::Report& report)
{
    TableReadFault fault = TableReadFault::None;
    QString path;
    std::vector<TableQuery> queries;
    // A malformed request gets no report at all.
    if (!takeRequest(request, fault, path, queries))
        return;
    helper::Writer& out = report.Out();
    try {
        // Held in an optional so an open failure can be reported as OpenFailed, separately from
        // per-table failures.
        std::optional<MdbReader> reader;
        try {
            reader.emplace(path);
        } catch (const Exception& e) {
            out.Byte(OpenFailed).Bytes(e.Message().toUtf8());
            return;
        }
        out.Byte(Opened);
        // Injected after Opened, so the parent sees an opened file followed by a broken-off
        // report.
        if (fault == TableReadFault::Crash)
            std::abort();
        // Waits until the parent's deadline kills the child.
        while (fault == TableReadFault::Hang)
            ::pause();
        for (const TableQuery& query : queries) {
            std::vector<RawRow> rows;
            try {
                // A table or column the file lacks, or damage found, becomes TableFailed, and the
                // next query still runs.
                rows = reader->ReadRawRows(query.table, query.columns);
            } catch (const Exception& e) {
                out.Byte(TableFailed).Bytes(e.Message().toUtf8());
                continue;
            }
            for (const RawRow& row : rows) {
                out.Byte(RowStart);
                for (const RawValue& value : row)
                    putValue(out, value);
                // Flushed after each row. If flushing fails, the report ends with no TableEnd,
                // which the parent reads as damage.
                if (!report.Flush())
                    return;
            }
            out.Byte(TableEnd);
        }
        out.Byte(Finished);
    } catch (...) {
        // Out of memory: the report breaks off.
    }
}

void SetTableReadTimeLimit(std::chrono::milliseconds limit)
{
    // A limit of 0 or -5 ms restores the 30000 ms default.
    g_timeLimitMs = limit.count() > 0 ? limit.count() : kDefaultTableReadTimeLimit.count();
}

void SetTableReadFault(TableReadFault fault)
{
    g_fault = fault;
}

} // namespace jet
