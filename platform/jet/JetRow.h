#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace jet {

struct StoredTable;

// The bytes of one value per column of a table, in the order of its columns; nullopt is NULL.
using Cells = std::vector<std::optional<QByteArray>>;

// Rows as stored on data pages: column count, fixed part, variable parts, their offsets in
// reverse, and the null mask (a set bit is a value).
namespace row {

QByteArray Encode(const StoredTable& table, const Cells& cells);
// False when the row does not hold together.
bool Decode(const StoredTable& table, const uchar* row, int length, Cells& cells);

} // namespace row
} // namespace jet
