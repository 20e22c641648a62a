#include "platform/jet/JetDataPage.h"

#include "platform/jet/JetFormat.h"

#include <algorithm>
#include <cstring>

namespace jet::datapage {

using namespace format;

namespace {

int lowestRow(const uchar* page, int count)
{
    int lowest = PageSize;
    for (int i = 0; i < count; ++i)
        lowest = std::min(lowest, get16(page + DataRowTable + 2 * i) & RowOffsetMask);
    return lowest;
}

int storedCount(const uchar* page)
{
    return std::min<int>(get16(page + DataRowCount), (PageSize - DataRowTable) / 2);
}

} // namespace

void Init(uchar* page, quint32 owner)
{
    std::memset(page, 0, PageSize);
    page[0] = PageData;
    page[1] = 0x01;
    put16(page + DataFreeSpace, PageSize - DataRowTable);
    put32(page + DataOwner, owner);
}

int RowCount(const uchar* page)
{
    return storedCount(page);
}

int Room(const uchar* page)
{
    const int count = storedCount(page);
    if (count >= MaxRowsPerPage)
        return 0;
    return std::max(0, lowestRow(page, count) - (DataRowTable + 2 * (count + 1)));
}

int Insert(uchar* page, const QByteArray& row)
{
    const int count = storedCount(page);
    const int start = lowestRow(page, count) - int(row.size());
    std::memcpy(page + start, row.constData(), size_t(row.size()));
    put16(page + DataRowTable + 2 * count, quint16(start));
    put16(page + DataRowCount, quint16(count + 1));
    const int free = get16(page + DataFreeSpace) - int(row.size()) - 2;
    put16(page + DataFreeSpace, quint16(std::max(0, free)));
    return count;
}

bool Span(const uchar* page, int row, RowSpan& span)
{
    const int count = storedCount(page);
    if (row < 0 || row >= count)
        return false;
    const quint16 entry = get16(page + DataRowTable + 2 * row);
    span.start = entry & RowOffsetMask;
    span.end = row == 0 ? PageSize : get16(page + DataRowTable + 2 * (row - 1)) & RowOffsetMask;
    span.deleted = entry & RowDeleted;
    span.lookup = entry & RowLookup;
    return span.start >= DataRowTable + 2 * count && span.start <= span.end && span.end <= PageSize;
}

} // namespace jet::datapage
