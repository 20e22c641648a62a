/*
 * Lays out a data page as a header, then a table of 16-bit row offsets growing up from byte 14,
 * then rows packed down from the page end. Each new row goes just below the lowest one, so row i
 * ends where row i − 1 starts. Init must run on a page before Insert. Room tells a caller whether
 * Insert will fit, and Span reads a row's bounds back from the offset table.
 */
#include "platform/jet/JetDataPage.h"

#include "platform/jet/JetFormat.h"

#include <algorithm>
#include <cstring>

namespace jet::datapage {

using namespace format;

namespace {

// With no rows the lowest offset is the page size, so the first row ends at byte 4096; the flag
// bits are masked off each entry.
int lowestRow(const uchar* page, int count)
{
    int lowest = kPageSize;
    for (int i = 0; i < count; ++i)
        lowest = std::min(lowest, Get16(page + kDataRowTable + 2 * i) & kRowOffsetMask);
    return lowest;
}

// Caps the stored count at the slots that fit on a page, (4096 − 14) / 2 = 2041, so a corrupt
// count never makes a loop read past the page.
int storedCount(const uchar* page)
{
    return std::min<int>(Get16(page + kDataRowCount), (kPageSize - kDataRowTable) / 2);
}

} // namespace

void Init(uchar* page, quint32 owner)
{
    std::memset(page, 0, kPageSize);
    page[0] = kPageData;
    page[1] = 0x01;
    Put16(page + kDataFreeSpace, kPageSize - kDataRowTable);
    Put32(page + kDataOwner, owner);
}

int RowCount(const uchar* page)
{
    return storedCount(page);
}

int Room(const uchar* page)
{
    const int count = storedCount(page);
    if (count >= kMaxRowsPerPage)
        return 0;
    // Counts the new row's own slot as well: an empty page gives 4096 − (14 + 2) = 4080, which is
    // kMaxRowSize.
    return std::max(0, lowestRow(page, count) - (kDataRowTable + 2 * (count + 1)));
}

int Insert(uchar* page, const QByteArray& row)
{
    const int count = storedCount(page);
    const int start = lowestRow(page, count) - int(row.size());
    std::memcpy(page + start, row.constData(), size_t(row.size()));
    Put16(page + kDataRowTable + 2 * count, quint16(start));
    Put16(page + kDataRowCount, quint16(count + 1));
    // Free space drops by the row plus its 2-byte slot, clamped at zero instead of wrapping in the
    // 16-bit field.
    const int free = Get16(page + kDataFreeSpace) - int(row.size()) - 2;
    Put16(page + kDataFreeSpace, quint16(std::max(0, free)));
    return count;
}

bool Span(const uchar* page, int row, RowSpan& span)
{
    const int count = storedCount(page);
    if (row < 0 || row >= count)
        return false;
    const quint16 entry = Get16(page + kDataRowTable + 2 * row);
    span.start = entry & kRowOffsetMask;
    // Row 0 runs to the page end; any other row ends at the start of the row placed before it.
    span.end = row == 0 ? kPageSize : Get16(page + kDataRowTable + 2 * (row - 1)) & kRowOffsetMask;
    span.deleted = entry & kRowDeleted;
    span.lookup = entry & kRowLookup;
    return span.start >= kDataRowTable + 2 * count && span.start <= span.end && span.end <= kPageSize;
}

} // namespace jet::datapage
