#pragma once

#include <QtGlobal>

#include <cstring>

// Sizes, codes and little-endian access shared by the units of the Jet 4 writer.
namespace jet::format {

constexpr int PageSize = 4096;

// Page types (first byte of a page).
constexpr quint8 PageHeader = 0x00;
constexpr quint8 PageData = 0x01;
constexpr quint8 PageTableDef = 0x02;
constexpr quint8 PageUsageMap = 0x05;

// Column type codes.
constexpr quint8 TypeBoolean = 0x01;
constexpr quint8 TypeInteger = 0x03;
constexpr quint8 TypeLong = 0x04;
constexpr quint8 TypeDateTime = 0x08;
constexpr quint8 TypeBinary = 0x09;
constexpr quint8 TypeText = 0x0A;
constexpr quint8 TypeOle = 0x0B;
constexpr quint8 TypeMemo = 0x0C;

// Column flags.
constexpr quint8 ColumnFixed = 0x01;
constexpr quint8 ColumnNullable = 0x02;
constexpr quint8 ColumnAutoLong = 0x04;
constexpr quint8 ColumnAutoGuid = 0x40;

// A data page: type, 1, free space, owner (table definition page or "LVAL"), 4 unknown, row count,
// then the row offsets; rows fill the page from its end.
constexpr int DataFreeSpace = 2;
constexpr int DataOwner = 4;
constexpr int DataRowCount = 12;
constexpr int DataRowTable = 14;
// A row number is one byte of a row pointer.
constexpr int MaxRowsPerPage = 255;
constexpr quint16 RowDeleted = 0x8000;
constexpr quint16 RowLookup = 0x4000;
constexpr quint16 RowOffsetMask = 0x1FFF;
constexpr quint32 LvalOwner = 0x4C41564C; // "LVAL"
// The longest row that fits on an empty page, its offset slot included.
constexpr int MaxRowSize = PageSize - DataRowTable - 2;

// Row pointers: page << 8 | row.
constexpr quint32 rowPointer(quint32 page, int row)
{
    return page << 8 | quint32(row);
}
constexpr quint32 pointerPage(quint32 pointer)
{
    return pointer >> 8;
}
constexpr int pointerRow(quint32 pointer)
{
    return int(pointer & 0xFF);
}

inline quint16 get16(const uchar* p)
{
    return quint16(p[0] | p[1] << 8);
}
inline quint32 get32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline void put16(uchar* p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
inline void put32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}
inline void putDouble(uchar* p, double v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace jet::format
