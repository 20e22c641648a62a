/*
 * Appends rows to one table by keeping one LongValueWriter per column and the number of the data
 * page that takes the next row. The constructor checks that no long-value map reaches past the
 * file. It goes on from the last page in the table's used map when that page is a data page owned
 * by this table. Append saves those page positions, runs Place and Commit, and on any error rolls
 * the file back and restores them. Place chooses which long values stay inline, stores the others,
 * puts the row on a page with room, and raises the row count in the definition page.
 */
#include "platform/jet/JetTableWriter.h"

#include "platform/jet/JetDataPage.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"
#include "platform/jet/JetUsageMap.h"

#include <QString>

namespace jet {

using namespace format;

namespace {

// Longer long values go to their own pages even when the row would still fit.
constexpr int kInlineLimit = 1024;

} // namespace

TableWriter::TableWriter(PageFile& file, StoredTable table, QString name)
    : m_file(file)
    , m_table(std::move(table))
    , m_name(std::move(name))
{
    for (const StoredColumn& c : m_table.columns) {
        // A writer is made for every column, long value or not, so index i of m_longValues always
        // matches column i.
        m_longValues.emplace_back(file, c.usedMap, c.freeMap);
        // New pages go at the end of the file: one that a map already gives to this table would then
        // hold two things at once, and the rows that point into it would read the new value.
        if (c.IsLongValue() && c.usedMap != 0) {
            const quint32 lastLongValue = usagemap::LastPage(file, c.usedMap);
            if (lastLongValue >= file.PageCount())
                file.Fail(QStringLiteral("page %1 of table %2 lies beyond the end of the file, which is cut short")
                              .arg(lastLongValue)
                              .arg(m_name));
        }
    }
    // LastPage returns 0 for a map with no pages; page 0 is then taken as no page, and the first
    // row allocates one.
    const quint32 last = usagemap::LastPage(file, m_table.usedMap);
    if (last != 0) {
        const uchar* p = file.Read(last);
        // The owner check keeps rows off a page that the map lists but that belongs to something
        // else.
        if (p[0] == kPageData && Get32(p + kDataOwner) == m_table.page)
            m_page = last;
    }
}

void TableWriter::Append(const Cells& cells)
{
    // Place changes m_page and the writers' current pages as it goes, so they are saved here for
    // the catch below.
    const quint32 page = m_page;
    std::vector<quint32> longValuePages;
    for (const LongValueWriter& w : m_longValues)
        longValuePages.push_back(w.CurrentPage());
    try {
        Place(cells);
        m_file.Commit();
    } catch (...) {
        m_file.Rollback();
        m_page = page;
        // The pages these positions pointed to may have been rolled out of existence, so the next
        // Append must not use them.
        for (size_t i = 0; i < m_longValues.size(); ++i)
            m_longValues[i].SetCurrentPage(longValuePages[i]);
        throw;
    }
}

void TableWriter::Place(const Cells& cells)
{
    // Long values inline while the row fits, the largest moved out first.
    const size_t n = m_table.columns.size();
    std::vector<bool> inlined(n, false);
    // Values of other columns pass through unchanged.
    Cells fields = cells;
    for (size_t i = 0; i < n; ++i) {
        if (!m_table.columns[i].IsLongValue() || !cells[i])
            continue;
        // A 1500-byte memo goes to its own pages at once; an 800-byte one stays inline unless the
        // row turns out too large.
        inlined[i] = cells[i]->size() <= kInlineLimit;
        // Values that are stored get a 12-byte zero placeholder, the size of the field Store
        // returns, so the sizing below already counts it.
        fields[i] = inlined[i] ? LongValueWriter::Inline(*cells[i]) : QByteArray(LongValueWriter::kFieldSize, '\0');
    }
    QByteArray bytes = row::Encode(m_table, fields);
    // Each pass moves the largest value that is still inline out of the row. The loop ends when
    // the row fits, or raises when nothing inline is left.
    while (bytes.size() > kMaxRowSize) {
        int largest = -1;
        for (size_t i = 0; i < n; ++i) {
            if (inlined[i] && (largest < 0 || cells[i]->size() > cells[size_t(largest)]->size()))
                largest = int(i);
        }
        if (largest < 0)
            m_file.Fail(
                QStringLiteral("a row of %1 bytes does not fit a page of table %2").arg(bytes.size()).arg(m_name));
        inlined[size_t(largest)] = false;
        fields[size_t(largest)] = QByteArray(LongValueWriter::kFieldSize, '\0');
        bytes = row::Encode(m_table, fields);
    }
    bool stored = false;
    for (size_t i = 0; i < n; ++i) {
        if (m_table.columns[i].IsLongValue() && cells[i] && !inlined[i]) {
            // Store runs only after the loop, so a row that cannot fit never allocates long-value
            // pages.
            fields[i] = m_longValues[i].Store(*cells[i]);
            stored = true;
        }
    }
    if (stored)
        bytes = row::Encode(m_table, fields);

    if (m_page == 0 || datapage::Room(m_file.Read(m_page)) < bytes.size()) {
        m_page = usagemap::AllocatePage(m_file);
        // The owner written here is the definition page, which is what the constructor checks when
        // it looks for a page to go on from.
        datapage::Init(m_file.Modify(m_page), m_table.page);
        const auto allocate = [this] { return usagemap::AllocatePage(m_file); };
        // The new page goes into both of the table's maps; a map that must grow takes further
        // pages through allocate.
        usagemap::Add(m_file, m_table.usedMap, m_page, allocate);
        usagemap::Add(m_file, m_table.freeMap, m_page, allocate);
    }
    datapage::Insert(m_file.Modify(m_page), bytes);
    uchar* definition = m_file.Modify(m_table.page);
    // The count rises in the definition page itself; m_table.rowCount keeps the value it was read
    // with.
    Put32(definition + tabledef::kRowCountOffset, Get32(definition + tabledef::kRowCountOffset) + 1);
}

} // namespace jet
