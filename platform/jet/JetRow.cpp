/*
 * Converts between a table's Cells and the bytes of one stored row. Encode writes a 16-bit column
 * count, the fixed part zero-filled to FixedSize, the variable values in slot order, the
 * end-of-data offset, the slot offsets with the last slot first, the slot count, and the null
 * mask. Decode reads the same layout from the end of the row backwards, starting from the mask,
 * and returns false as soon as an offset or length falls outside the row.
 */
#include "platform/jet/JetRow.h"

#include "platform/jet/JetFormat.h"
#include "platform/jet/JetTableDef.h"

#include <algorithm>

namespace jet::row {

using namespace format;

namespace {

// The mask needs a bit for every column number, so the count is the larger of maxColumns and the
// highest number plus one.
int columnSlots(const StoredTable& table)
{
    int count = table.maxColumns;
    for (const StoredColumn& c : table.columns)
        count = std::max(count, c.number + 1);
    return count;
}

// Little-endian, low byte first.
void append16(QByteArray& bytes, int v)
{
    bytes.append(char(v & 0xFF));
    bytes.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray Encode(const StoredTable& table, const Cells& cells)
{
    const int columnCount = columnSlots(table);
    QByteArray bytes;
    append16(bytes, columnCount);
    QByteArray fixed(table.FixedSize(), '\0');
    const int varSlots = table.VarSlots();
    std::vector<const QByteArray*> var(size_t(varSlots), nullptr);
    QByteArray mask((columnCount + 7) / 8, '\0');
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const StoredColumn& c = table.columns[i];
        if (!cells[i])
            continue;
        // Column number 10 sets bit 2 of mask byte 1.
        mask[c.number / 8] = char(mask[c.number / 8] | (1 << (c.number % 8)));
        if (c.IsFixed())
            fixed.replace(c.fixedOffset, c.length, cells[i]->left(c.length));
        else
            var[size_t(c.varIndex)] = &*cells[i];
    }
    bytes.append(fixed);
    if (varSlots > 0) {
        std::vector<int> offsets;
        for (const QByteArray* v : var) {
            // Offsets count from the start of the row, the column count included; a slot with no
            // value gets the same offset as the next slot, so it holds zero bytes.
            offsets.push_back(int(bytes.size()));
            if (v)
                bytes.append(*v);
        }
        // The end-of-data offset, which Decode uses as the end of the last slot.
        append16(bytes, int(bytes.size()));
        // Written last slot first, so slot 0's offset ends up just before the slot count. For
        // example, with a 4-byte fixed part, slot 0 begins at offset 6.
        for (auto o = offsets.rbegin(); o != offsets.rend(); ++o)
            append16(bytes, *o);
        append16(bytes, varSlots);
    }
    bytes.append(mask);
    return bytes;
}

bool Decode(const StoredTable& table, const uchar* row, int length, Cells& cells)
{
    // Every cell starts as NULL, so a column whose bit is clear, or which the row does not reach,
    // stays NULL.
    cells.assign(table.columns.size(), std::nullopt);
    if (length < 2)
        return false;
    // The column count comes from the row, not the table, so a row written when the table had
    // fewer columns still decodes.
    const int columnCount = Get16(row);
    const int maskLength = (columnCount + 7) / 8;
    int end = length - maskLength;
    if (end < 2)
        return false;
    const uchar* mask = row + end;
    // Fixed values may not reach into the mask, even if the table's fixed part claims more room.
    const int fixedEnd = std::min(end, 2 + table.FixedSize());
    int varCount = 0;
    int varTable = end;
    int eod = end;
    if (table.VarSlots() > 0) {
        if (end - 2 < 2)
            return false;
        varCount = Get16(row + end - 2);
        // varTable is where the offset table begins; the end-of-data offset sits in the two bytes
        // just before it.
        varTable = end - 2 - 2 * varCount;
        if (varTable - 2 < 2)
            return false;
        eod = Get16(row + varTable - 2);
        if (eod > varTable - 2)
            return false;
    }
    // Slot index varCount maps to the end-of-data offset, so the last slot ends where the data
    // ends.
    auto varOffset = [&](int i) { return i < varCount ? int(Get16(row + end - 2 - 2 * (i + 1))) : eod; };
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const StoredColumn& c = table.columns[i];
        if (c.number >= columnCount || !(mask[c.number / 8] & (1 << (c.number % 8))))
            continue;
        if (c.IsFixed()) {
            const int start = 2 + c.fixedOffset;
            if (start + c.length > fixedEnd)
                return false;
            cells[i] = QByteArray(reinterpret_cast<const char*>(row + start), c.length);
        } else if (c.varIndex < varCount) {
            const int start = varOffset(c.varIndex);
            const int stop = varOffset(c.varIndex + 1);
            if (start < 2 || start > stop || stop > eod)
                return false;
            cells[i] = QByteArray(reinterpret_cast<const char*>(row + start), stop - start);
        }
    }
    return true;
}

} // namespace jet::row
