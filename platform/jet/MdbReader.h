#pragma once

#include "platform/jet/JetDatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

namespace jet {

// A value as the reader gives it: text as the UTF-8 that libmdb converts it to, a leading U+FEFF kept.
using RawValue = std::variant<std::monostate, qint32, DateTime, QByteArray>;
using RawRow = std::vector<RawValue>;

// The text decoded.
Value ToValue(const RawValue& raw);

struct ColumnInfo
{
    QString name;
    int type = 0; // libmdb's column type code (MDB_LONGINT, MDB_TEXT, ...)
    int size = 0; // bytes as stored (Text: twice its length in characters)
};

// Reads Access files (Jet 3 and Jet 4) through libmdb's table and column API. Jet 3 text is read
// as CP932.
class MdbReader
{
public:
    // Raises Exception when the file cannot be opened as an Access database.
    explicit MdbReader(const QString& path);
    ~MdbReader();
    MdbReader(const MdbReader&) = delete;
    MdbReader& operator=(const MdbReader&) = delete;

    // User tables, in catalog order.
    QStringList TableNames() const;
    // Raises Exception for a table the file does not hold.
    std::vector<ColumnInfo> Columns(const QString& table) const;
    int IndexCount(const QString& table) const;

    // Every row of the table with the named columns (matched without regard to case) in that
    // order: NULL as std::monostate; Long, Integer, Byte and Boolean as qint32; DateTime as
    // DateTime; everything else as text. Raises Exception for a missing table or column.
    std::vector<std::vector<Value>> ReadRows(const QString& table, const QStringList& columns) const;
    // The same rows, text not yet decoded.
    std::vector<RawRow> ReadRawRows(const QString& table, const QStringList& columns) const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace jet
