#include "platform/jet/JetTableDef.h"

#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"

#include <algorithm>

namespace jet {

using namespace format;

bool StoredColumn::IsFixed() const
{
    return flags & ColumnFixed;
}
bool StoredColumn::IsLongValue() const
{
    return type == TypeMemo || type == TypeOle;
}

int StoredTable::FixedSize() const
{
    int size = 0;
    for (const StoredColumn& c : columns) {
        if (c.IsFixed())
            size = std::max(size, c.fixedOffset + c.length);
    }
    return size;
}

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
constexpr quint32 DefinitionTag = 0x0659;
constexpr int HeaderSize = 63;
constexpr int ColumnSize = 25;
constexpr int RealIndexSize = 12;
constexpr quint16 EndOfList = 0xFFFF;

class Cursor
{
public:
    Cursor(const uchar* page, const PageFile& file)
        : m_page(page)
        , m_file(file)
    { }
    int Offset() const { return m_offset; }
    void Seek(int offset) { m_offset = offset; }
    const uchar* Take(int n)
    {
        if (n < 0 || m_offset + n > PageSize)
            m_file.Fail(QStringLiteral("the table definition runs past its page"));
        const uchar* p = m_page + m_offset;
        m_offset += n;
        return p;
    }
    quint16 U16() { return get16(Take(2)); }
    quint32 U32() { return get32(Take(4)); }

private:
    const uchar* m_page;
    const PageFile& m_file;
    int m_offset = 0;
};

} // namespace

bool Write(const StoredTable& table, uchar* page)
{
    int size = HeaderSize + int(table.columns.size()) * ColumnSize + 2;
    for (const StoredColumn& c : table.columns) {
        size += 2 + int(c.name.size()) * 2;
        if (c.IsLongValue())
            size += 10;
    }
    if (size > PageSize - 8)
        return false;

    page[0] = PageTableDef;
    page[1] = 0x01;
    put16(page + 2, quint16(PageSize - 8 - size));
    put32(page + 4, 0);
    put32(page + 8, quint32(size));
    put32(page + 12, DefinitionTag);
    put32(page + RowCountOffset, table.rowCount);
    page[24] = 0x01;
    page[40] = table.tableType;
    put16(page + 41, table.maxColumns);
    put16(page + 43, table.varColumns);
    put16(page + 45, quint16(table.columns.size()));
    put32(page + 47, 0);
    put32(page + 51, 0);
    put32(page + 55, table.usedMap);
    put32(page + 59, table.freeMap);

    uchar* p = page + HeaderSize;
    for (const StoredColumn& c : table.columns) {
        p[0] = c.type;
        put32(p + 1, DefinitionTag);
        put16(p + 5, c.number);
        put16(p + 7, c.varIndex);
        put16(p + 9, c.number);
        put16(p + 11, 0x0409);
        p[15] = c.flags;
        p[16] = c.miscFlags;
        put16(p + 21, c.fixedOffset);
        put16(p + 23, c.length);
        p += ColumnSize;
    }
    for (const StoredColumn& c : table.columns) {
        put16(p, quint16(c.name.size() * 2));
        p += 2;
        for (QChar ch : c.name) {
            put16(p, ch.unicode());
            p += 2;
        }
    }
    for (const StoredColumn& c : table.columns) {
        if (!c.IsLongValue())
            continue;
        put16(p, c.number);
        put32(p + 2, c.usedMap);
        put32(p + 6, c.freeMap);
        p += 10;
    }
    put16(p, EndOfList);
    return true;
}

StoredTable Read(const uchar* page, quint32 pageNumber, const PageFile& file)
{
    if (page[0] != PageTableDef)
        file.Fail(QStringLiteral("page %1 is not a table definition").arg(pageNumber));
    StoredTable table;
    table.page = pageNumber;
    Cursor in(page, file);
    in.Seek(4);
    table.nextPage = in.U32();
    in.Seek(RowCountOffset);
    table.rowCount = in.U32();
    in.Seek(40);
    table.tableType = *in.Take(1);
    table.maxColumns = in.U16();
    table.varColumns = in.U16();
    const int columnCount = in.U16();
    table.indexCount = in.U32();
    table.realIndexCount = in.U32();
    table.usedMap = in.U32();
    table.freeMap = in.U32();
    if (table.indexCount > 1000 || table.realIndexCount > 1000)
        file.Fail(QStringLiteral("the table definition on page %1 is damaged").arg(pageNumber));
    in.Take(int(table.realIndexCount) * RealIndexSize);

    table.columns.resize(columnCount);
    for (StoredColumn& c : table.columns) {
        const uchar* p = in.Take(ColumnSize);
        c.type = p[0];
        c.number = get16(p + 5);
        c.varIndex = get16(p + 7);
        c.flags = p[15];
        c.miscFlags = p[16];
        c.fixedOffset = get16(p + 21);
        c.length = get16(p + 23);
        if (c.IsFixed() && c.fixedOffset + c.length > PageSize)
            file.Fail(QStringLiteral("the table definition on page %1 is damaged").arg(pageNumber));
    }
    for (StoredColumn& c : table.columns) {
        const int length = in.U16();
        const uchar* p = in.Take(length);
        for (int i = 0; i + 1 < length; i += 2)
            c.name.append(QChar(char16_t(get16(p + i))));
    }
    // The rest lies on further pages, or after index entries that this program never changes.
    if (table.nextPage != 0 || table.indexCount != 0 || table.realIndexCount != 0)
        return table;

    for (;;) {
        const quint16 number = in.U16();
        if (number == EndOfList)
            break;
        const quint32 used = in.U32();
        const quint32 free = in.U32();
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
