#pragma once

#include <QtGlobal>

#include <cstring>

// Sizes, codes and little-endian access shared by the units of the Jet 4 writer.
namespace jet::format {

constexpr int kPageSize = 4096;

// Page types (first byte of a page).
constexpr quint8 kPageHeader = 0x00;
constexpr quint8 kPageData = 0x01;
constexpr quint8 kPageTableDef = 0x02;
constexpr quint8 kPageUsageMap = 0x05;

// Column type codes.
constexpr quint8 kTypeBoolean = 0x01;
constexpr quint8 kTypeInteger = 0x03;
constexpr quint8 kTypeLong = 0x04;
constexpr quint8 kTypeDateTime = 0x08;
constexpr quint8 kTypeBinary = 0x09;
constexpr quint8 kTypeText = 0x0A;
constexpr quint8 kTypeOle = 0x0B;
constexpr quint8 kTypeMemo = 0x0C;

// Column flags.
constexpr quint8 kColumnFixed = 0x01;
constexpr quint8 kColumnNullable = 0x02;
constexpr quint8 kColumnAutoLong = 0x04;
constexpr quint8 kColumnAutoGuid = 0x40;

// A data page: type, 1, free space, owner (table definition page or "LVAL"), 4 unknown, row count,
// then the row offsets; rows fill the page from its end.
constexpr int kDataFreeSpace = 2;
constexpr int kDataOwner = 4;
constexpr int kDataRowCount = 12;
constexpr int kDataRowTable = 14;
// A row number is one byte of a row pointer.
constexpr int kMaxRowsPerPage = 255;
constexpr quint16 kRowDeleted = 0x8000;
constexpr quint16 kRowLookup = 0x4000;
constexpr quint16 kRowOffsetMask = 0x1FFF;
constexpr quint32 kLvalOwner = 0x4C41564C; // "LVAL"
// The longest row that fits on an empty page, its offset slot included.
constexpr int kMaxRowSize = kPageSize - kDataRowTable - 2;

// Row pointers: page << 8 | row.
constexpr quint32 RowPointer(quint32 page, int row)
{
    return page << 8 | quint32(row);
}
constexpr quint32 PointerPage(quint32 pointer)
{
    return pointer >> 8;
}
constexpr int PointerRow(quint32 pointer)
{
    return int(pointer & 0xFF);
}

inline quint16 Get16(const uchar* p)
{
    return quint16(p[0] | p[1] << 8);
}
inline quint32 Get32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline void Put16(uchar* p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
inline void Put32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}
inline void PutDouble(uchar* p, double v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace jet::format
