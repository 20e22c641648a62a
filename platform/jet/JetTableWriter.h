#pragma once

#include "platform/jet/JetLongValue.h"
#include "platform/jet/JetRow.h"
#include "platform/jet/JetTableDef.h"

#include <vector>

namespace jet {

class PageFile;

// Appends rows to one table: long values inline or in their pages, the row on the table's last
// data page or a new one recorded in its usage maps, the row count in its definition.
class TableWriter
{
public:
    TableWriter(PageFile& file, StoredTable table, QString name);

    const StoredTable& Table() const { return m_table; }

    // Long-value columns take the value's bytes; the rest as stored. Written and committed as a
    // whole, or, on an error, not at all.
    void Append(const Cells& cells);
    // The same, left in the file's cache for a later commit. After an error the writer is of no further
    // use: the pages it was filling may be gone with the cache's changes.
    void Place(const Cells& cells);

private:
    PageFile& m_file;
    StoredTable m_table;
    QString m_name; // for messages
    quint32 m_page = 0; // the data page that takes the next row
    std::vector<LongValueWriter> m_longValues; // one per column, used by long-value columns
};

} // namespace jet
