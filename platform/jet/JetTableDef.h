#pragma once

#include <QString>

#include <vector>

namespace jet {

class PageFile;

// One column of a table definition as stored.
struct StoredColumn
{
    QString name;
    quint8 type = 0;
    quint16 number = 0; // the bit in a row's null mask
    quint16 varIndex = 0; // the slot in a row's variable-column table
    quint16 fixedOffset = 0; // from the start of a row's fixed part
    quint16 length = 0; // bytes; 0 for long values
    quint8 flags = 0;
    quint8 miscFlags = 0;
    // Long values (Memo, OLE): the usage maps of their pages, 0 when the definition has none.
    quint32 usedMap = 0;
    quint32 freeMap = 0;

    bool IsFixed() const;
    bool IsLongValue() const;
};

// A table definition page.
struct StoredTable
{
    quint32 page = 0;
    quint32 rowCount = 0;
    quint8 tableType = 0;
    quint16 maxColumns = 0;
    quint16 varColumns = 0;
    quint32 indexCount = 0;
    quint32 realIndexCount = 0;
    quint32 usedMap = 0;
    quint32 freeMap = 0;
    quint32 nextPage = 0;
    std::vector<StoredColumn> columns;

    // Bytes of a row's fixed part and entries of its variable-column table.
    int FixedSize() const;
    int VarSlots() const;
};

namespace tabledef {

constexpr quint8 kUserTable = 0x4E;
constexpr quint8 kSystemTable = 0x53;
constexpr int kRowCountOffset = 16;

// Writes the definition into a zeroed page; false when it does not fit one page.
bool Write(const StoredTable& table, uchar* page);
// Parses a definition page; raises for a page that is not one or does not hold together.
StoredTable Read(const uchar* page, quint32 pageNumber, const PageFile& file);

} // namespace tabledef
} // namespace jet
