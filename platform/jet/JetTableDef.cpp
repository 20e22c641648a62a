/*
 * Holds the row-layout sizes derived from a table's columns, and reads and writes table-definition
 * pages. Write lays out a 63-byte header, one 25-byte entry per column, the names as UTF-16 with
 * 16-bit length prefixes, a 10-byte entry (number and two usage-map pointers) for each long-value
 * column, and a 0xFFFF terminator. Read parses the same fields through Cursor, whose bounds checks
 * raise through the PageFile. It reads the long-value list only when the whole definition is on
 * one page and the table has no index entries.
 */
#include "platform/jet/JetTableDef.h"

#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"

#include <algorithm>

namespace jet {

using namespace format;

bool StoredColumn::IsFixed() const
{
    return flags & kColumnFixed;
}
bool StoredColumn::IsLongValue() const
{
    return type == kTypeMemo || type == kTypeOle;
}

// This is the end of the furthest fixed column, not the sum of the lengths, so gaps count: columns
// at offset 0 with length 4 and at offset 8 with length 2 give 10.
int StoredTable::FixedSize() const
{
    int size = 0;
    for (const StoredColumn& c : columns) {
        if (c.IsFixed())
            size = std::max(size, c.fixedOffset + c.length);
    }
    return size;
}

// The highest slot index plus one; unused slot indexes below it still take table entries.
int StoredTable::VarSlots() const
{
    int varSlots = 0;
    for (const StoredColumn& c : columns) {
        if (!c.IsFixed())
            varSlots = std::max(varSlots, c.varIndex + 1);
    }
    return varSlots;
}

namespace tabledef {

namespace {

// Found in every definition the engine writes, in the header and in each column.
constexpr quint32 kDefinitionTag = 0x0659;
constexpr int kHeaderSize = 63;
constexpr int kColumnSize = 25;
constexpr int kRealIndexSize = 12;
constexpr quint16 kEndOfList = 0xFFFF;

// Reads forward through one page. Every take checks the range first, so a damaged length or count
// raises instead of reading past the page.
class Cursor
{
public:
    Cursor(const uchar* page, const PageFile& file)
        : m_page(page)
        , m_file(file)
    { }
    int offset() const { return m_offset; }
    void seek(int offset) { m_offset = offset; }
    const uchar* take(int n)
    {
        // The n < 0 test catches length fields that come out negative.
        if (n < 0 || m_offset + n > kPageSize)
            m_file.Fail(QStringLiteral("the table definition runs past its page"));
        const uchar* p = m_page + m_offset;
        m_offset += n;
        return p;
    }
    quint16 u16() { return Get16(take(2)); }
    quint32 u32() { return Get32(take(4)); }

private:
    const uchar* m_page;
    const PageFile& m_file;
    int m_offset = 0;
};

} // namespace

bool Write(const StoredTable& table, uchar* page)
{
    // The header, the column entries and 2 bytes for the terminator, then per name 2 bytes plus 2
    // per UTF-16 unit, plus 10 per long-value column. Example: columns "Id", "Name" and a Memo
    // "Notes" give 63+75+2, plus 6+10+12, plus 10, so 178.
    int size = kHeaderSize + int(table.columns.size()) * kColumnSize + 2;
    for (const StoredColumn& c : table.columns) {
        size += 2 + int(c.name.size()) * 2;
        if (c.IsLongValue())
            size += 10;
    }
    // The free-space field written below is kPageSize - 8 - size, so this keeps it from going
    // negative.
    if (size > kPageSize - 8)
        return false;

    page[0] = kPageTableDef;
    page[1] = 0x01;
    Put16(page + 2, quint16(kPageSize - 8 - size));
    // The next-page field is 0, because a written definition always stays on one page.
    Put32(page + 4, 0);
    Put32(page + 8, quint32(size));
    Put32(page + 12, kDefinitionTag);
    Put32(page + kRowCountOffset, table.rowCount);
    page[24] = 0x01;
    page[40] = table.tableType;
    Put16(page + 41, table.maxColumns);
    Put16(page + 43, table.varColumns);
    Put16(page + 45, quint16(table.columns.size()));
    // The index counts are zero, so Read on a page written here always goes on to the long-value
    // list.
    Put32(page + 47, 0);
    Put32(page + 51, 0);
    Put32(page + 55, table.usedMap);
    Put32(page + 59, table.freeMap);

    uchar* p = page + kHeaderSize;
    for (const StoredColumn& c : table.columns) {
        p[0] = c.type;
        Put32(p + 1, kDefinitionTag);
        Put16(p + 5, c.number);
        Put16(p + 7, c.varIndex);
        // The number is written again at offset 9; Read takes it only from offset 5.
        Put16(p + 9, c.number);
        Put16(p + 11, 0x0409);
        p[15] = c.flags;
        p[16] = c.miscFlags;
        Put16(p + 21, c.fixedOffset);
        Put16(p + 23, c.length);
        p += kColumnSize;
    }
    for (const StoredColumn& c : table.columns) {
        // The length is in bytes, and QString::size counts UTF-16 units, hence the factor of two.
        Put16(p, quint16(c.name.size() * 2));
        p += 2;
        for (QChar ch : c.name) {
            Put16(p, ch.unicode());
            p += 2;
        }
    }
    for (const StoredColumn& c : table.columns) {
        if (!c.IsLongValue())
            continue;
        Put16(p, c.number);
        Put32(p + 2, c.usedMap);
        Put32(p + 6, c.freeMap);
        p += 10;
    }
    // The terminator is written even when no column holds long values.
    Put16(p, kEndOfList);
    return true;
}

StoredTable Read(const uchar* page, quint32 pageNumber, const PageFile& file)
{
    if (page[0] != kPageTableDef)
        file.Fail(QStringLiteral("page %1 is not a table definition").arg(pageNumber));
    StoredTable table;
    table.page = pageNumber;
    Cursor in(page, file);
    in.seek(4);
    table.nextPage = in.u32();
    in.seek(kRowCountOffset);
    table.rowCount = in.u32();
    in.seek(40);
    table.tableType = *in.take(1);
    table.maxColumns = in.u16();
    table.varColumns = in.u16();
    const int columnCount = in.u16();
    // The two index counts and the two map pointers follow in the header order that Write uses
    // (offsets 47, 51, 55, 59).
    table.indexCount = in.u32();
    table.realIndexCount = in.u32();
    table.usedMap = in.u32();
    table.freeMap = in.u32();
    // A cap of 1000 rejects garbage counts before they can size the skip below.
    if (table.indexCount > 1000 || table.realIndexCount > 1000)
        file.Fail(QStringLiteral("the table definition on page %1 is damaged").arg(pageNumber));
    // The real-index entries are skipped unread, 12 bytes each.
    in.take(int(table.realIndexCount) * kRealIndexSize);

    table.columns.resize(columnCount);
    for (StoredColumn& c : table.columns) {
        const uchar* p = in.take(kColumnSize);
        c.type = p[0];
        c.number = Get16(p + 5);
        c.varIndex = Get16(p + 7);
        c.flags = p[15];
        c.miscFlags = p[16];
        c.fixedOffset = Get16(p + 21);
        c.length = Get16(p + 23);
        // A fixed column that ends beyond a page would make Decode read past any row, so it counts
        // as damage.
        if (c.IsFixed() && c.fixedOffset + c.length > kPageSize)
            file.Fail(QStringLiteral("the table definition on page %1 is damaged").arg(pageNumber));
    }
    for (StoredColumn& c : table.columns) {
        const int length = in.u16();
        const uchar* p = in.take(length);
        // An odd final byte of a name is dropped.
        for (int i = 0; i + 1 < length; i += 2)
            c.name.append(QChar(char16_t(Get16(p + i))));
    }
    // The rest lies on further pages, or after index entries that this program never changes.
    if (table.nextPage != 0 || table.indexCount != 0 || table.realIndexCount != 0)
        return table;

    // If no 0xFFFF comes before the page ends, Cursor raises. A later entry for the same number
    // overwrites an earlier one, and entries for columns that are not long values are ignored.
    for (;;) {
        const quint16 number = in.u16();
        if (number == kEndOfList)
            break;
        const quint32 used = in.u32();
        const quint32 free = in.u32();
        for (StoredColumn& c : table.columns) {
            if (c.number == number && c.IsLongValue()) {
                c.usedMap = used;
                c.freeMap = free;
            }
        }
    }
    return table;
}

} // namespace tabledef
} // namespace jet
