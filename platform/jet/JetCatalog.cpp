/*
 * Reads the rows of the system catalog. It loads the table definition on page 2, finds the Name,
 * Type, Id and Flags columns by name and type, then walks the pages that the table's usage map
 * lists. Each live row on a data page owned by page 2 is decoded, and a lookup row is followed to
 * the page its row moved to. Rows without a name, a type or an id are skipped.
 */
#include "platform/jet/JetCatalog.h"

#include "platform/jet/JetDataPage.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"
#include "platform/jet/JetRow.h"
#include "platform/jet/JetTableDef.h"
#include "platform/jet/JetText.h"
#include "platform/jet/JetUsageMap.h"

namespace jet::catalog {

using namespace format;

namespace {

int columnIndex(const StoredTable& table, const char* name, quint8 type, const PageFile& file)
{
    // A column counts only when both its name and its type match; otherwise the catalog is refused
    // as a whole.
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const StoredColumn& c = table.columns[i];
        if (c.name == QLatin1String(name) && c.type == type)
            return int(i);
    }
    file.Fail(QStringLiteral("the system catalog has no column %1").arg(QLatin1String(name)));
}

QByteArray rowBytes(PageFile& file, quint32 page, const datapage::RowSpan& span)
{
    // Copies the row's bytes, so they stay valid however pages are read afterwards.
    return QByteArray(reinterpret_cast<const char*>(file.Read(page) + span.start), span.end - span.start);
}

// A fixed value of at least n bytes, or nullptr.
const uchar* fixedValue(const std::optional<QByteArray>& cell, int n)
{
    return cell && cell->size() >= n ? reinterpret_cast<const uchar*>(cell->constData()) : nullptr;
}

} // namespace

std::vector<Entry> Read(PageFile& file)
{
    if (file.PageCount() <= kDefinitionPage)
        file.Fail(QStringLiteral("the file is too short to hold a system catalog"));
    const StoredTable table = tabledef::Read(file.Read(kDefinitionPage), kDefinitionPage, file);
    const int name = columnIndex(table, "Name", kTypeText, file);
    const int type = columnIndex(table, "Type", kTypeInteger, file);
    const int id = columnIndex(table, "Id", kTypeLong, file);
    const int flags = columnIndex(table, "Flags", kTypeLong, file);

    std::vector<Entry> entries;
    Cells cells;
    for (quint32 page : usagemap::Pages(file, table.usedMap)) {
        const uchar* p = file.Read(page);
        // Pages of the map that are not data pages of the catalog are passed over.
        if (p[0] != kPageData || Get32(p + kDataOwner) != kDefinitionPage)
            continue;
        for (int r = 0; r < datapage::RowCount(p); ++r) {
            datapage::RowSpan span;
            if (!datapage::Span(p, r, span) || span.deleted)
                continue;
            QByteArray bytes = rowBytes(file, page, span);
            if (span.lookup) {
                // The row moved to another page; this one keeps its pointer.
                if (bytes.size() < 4)
                    continue;
                // The first four bytes are a pointer naming the page and row the row now lives at.
                const quint32 pointer = Get32(reinterpret_cast<const uchar*>(bytes.constData()));
                const uchar* target = file.Read(PointerPage(pointer));
                datapage::RowSpan moved;
                if (target[0] != kPageData || !datapage::Span(target, PointerRow(pointer), moved) || moved.deleted)
                    continue;
                bytes = rowBytes(file, PointerPage(pointer), moved);
                // p is taken again after the other page was read, for the rest of this page's
                // rows.
                p = file.Read(page);
            }
            // A row that does not decode fails the whole read, unlike a row that only lacks a
            // value.
            if (!row::Decode(table, reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size()), cells))
                file.Fail(QStringLiteral("a row of the system catalog on page %1 is damaged").arg(page));
            const uchar* typeValue = fixedValue(cells[size_t(type)], 2);
            const uchar* idValue = fixedValue(cells[size_t(id)], 4);
            const uchar* flagsValue = fixedValue(cells[size_t(flags)], 4);
            if (!cells[size_t(name)] || !typeValue || !idValue)
                continue;
            Entry entry;
            entry.name = text::Decode(*cells[size_t(name)]);
            entry.type = qint16(Get16(typeValue));
            entry.id = Get32(idValue);
            // A missing or short Flags value reads as 0.
            entry.flags = flagsValue ? Get32(flagsValue) : 0;
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace jet::catalog
