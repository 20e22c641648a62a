/*
 * A usage map is a row on a data page, found through a row pointer. An inline row holds type 0, a
 * 4-byte first page and a bitmap of the pages that follow it. A reference row holds type 1 and
 * 4-byte numbers of map pages, each covering a fixed run of pages by bit. forEachPage walks either
 * kind, and Pages and LastPage are built on it. Add sets a page's bit and turns an inline row into
 * references when the page lies outside its bitmap; ClearIfCovered clears a bit only where the map
 * already reaches.
 */
#include "platform/jet/JetUsageMap.h"

#include "platform/jet/JetDataPage.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"

#include <QString>

#include <cstring>

namespace jet::usagemap {

using namespace format;

namespace {

constexpr quint8 kInlineMap = 0x00;
constexpr quint8 kReferenceMap = 0x01;
constexpr int kInlineRowSize = 69;
constexpr int kMapPageHeader = 4;
// 4092 bitmap bytes per map page, so each covers 32736 pages.
constexpr quint32 kPagesPerMapPage = (kPageSize - kMapPageHeader) * 8;

struct MapRow
{
    quint32 page = 0;
    int start = 0;
    int length = 0;
};

// The row has to be live, not a lookup, and at least 5 bytes long (the type plus one 4-byte
// field), or the map counts as damaged.
MapRow locate(PageFile& file, quint32 pointer)
{
    MapRow row;
    row.page = PointerPage(pointer);
    const uchar* page = file.Read(row.page);
    datapage::RowSpan span;
    if (page[0] != kPageData || !datapage::Span(page, PointerRow(pointer), span) || span.deleted || span.lookup
        || span.end - span.start < 5)
        file.Fail(QStringLiteral("the usage map at page %1 row %2 is damaged").arg(row.page).arg(PointerRow(pointer)));
    row.start = span.start;
    row.length = span.end - span.start;
    return row;
}

template <typename Visit>
void forEachPage(PageFile& file, quint32 pointer, Visit visit)
{
    const MapRow at = locate(file, pointer);
    const uchar* row = file.Read(at.page) + at.start;
    if (row[0] == kInlineMap) {
        const quint32 first = Get32(row + 1);
        // A 69-byte inline row has 64 bitmap bytes, so it covers 512 pages starting at first.
        for (int i = 0; i < (at.length - 5) * 8; ++i) {
            if (row[5 + i / 8] & (1 << (i % 8)))
                visit(first + quint32(i));
        }
        return;
    }
    if (row[0] != kReferenceMap)
        file.Fail(QStringLiteral("the usage map at page %1 is of an unknown kind").arg(at.page));
    std::vector<quint32> mapPages;
    // Every whole 4-byte field after the type byte is a reference; a 69-byte row holds 17.
    for (int i = 0; 1 + 4 * i + 4 <= at.length; ++i)
        mapPages.push_back(Get32(row + 1 + 4 * i));
    for (size_t i = 0; i < mapPages.size(); ++i) {
        // A zero reference means no page in that range is in the map.
        if (mapPages[i] == 0)
            continue;
        const uchar* map = file.Read(mapPages[i]);
        if (map[0] != kPageUsageMap)
            file.Fail(QStringLiteral("page %1 is not a usage map page").arg(mapPages[i]));
        // Map page i covers the pages from i * 32736 onward.
        const quint32 base = quint32(i) * kPagesPerMapPage;
        for (int b = kMapPageHeader; b < kPageSize; ++b) {
            if (map[b] == 0)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (map[b] & (1 << bit))
                    visit(base + quint32((b - kMapPageHeader) * 8 + bit));
            }
        }
    }
}

} // namespace

std::vector<quint32> Pages(PageFile& file, quint32 mapPointer)
{
    std::vector<quint32> pages;
    forEachPage(file, mapPointer, [&](quint32 page) { pages.push_back(page); });
    return pages;
}

quint32 LastPage(PageFile& file, quint32 mapPointer)
{
    quint32 last = 0;
    forEachPage(file, mapPointer, [&](quint32 page) { last = std::max(last, page); });
    return last;
}

void ClearIfCovered(PageFile& file, quint32 mapPointer, quint32 page)
{
    const MapRow at = locate(file, mapPointer);
    const uchar* row = file.Read(at.page) + at.start;
    if (row[0] == kInlineMap) {
        const quint32 first = Get32(row + 1);
        // A page outside the inline bitmap is not in the map, so nothing changes.
        if (page < first || page - first >= quint32(at.length - 5) * 8)
            return;
        const quint32 i = page - first;
        file.Modify(at.page)[at.start + 5 + int(i / 8)] &= uchar(~(1 << (i % 8)));
        return;
    }
    if (row[0] != kReferenceMap)
        file.Fail(QStringLiteral("the usage map at page %1 is of an unknown kind").arg(at.page));
    const quint32 index = page / kPagesPerMapPage;
    // Pages past the last reference, or in a range with no map page, have no bit to clear.
    if (1 + 4 * int(index) + 4 > at.length)
        return;
    const quint32 mapPage = Get32(row + 1 + 4 * index);
    if (mapPage == 0)
        return;
    if (file.Read(mapPage)[0] != kPageUsageMap)
        file.Fail(QStringLiteral("page %1 is not a usage map page").arg(mapPage));
    const quint32 bit = page % kPagesPerMapPage;
    file.Modify(mapPage)[kMapPageHeader + bit / 8] &= uchar(~(1 << (bit % 8)));
}

void Add(PageFile& file, quint32 mapPointer, quint32 page, const Allocator& allocate)
{
    MapRow at = locate(file, mapPointer);
    const uchar* row = file.Read(at.page) + at.start;
    if (row[0] == kInlineMap) {
        const quint32 first = Get32(row + 1);
        if (page >= first && page - first < quint32(at.length - 5) * 8) {
            const quint32 i = page - first;
            file.Modify(at.page)[at.start + 5 + int(i / 8)] |= uchar(1 << (i % 8));
            return;
        }
        // Beyond the inline bitmap: rewrite the row as references, the pages it held included.
        std::vector<quint32> pages = Pages(file, mapPointer);
        uchar* w = file.Modify(at.page) + at.start;
        std::memset(w, 0, size_t(at.length));
        w[0] = kReferenceMap;
        for (quint32 held : pages)
            Add(file, mapPointer, held, allocate);
        // The recursive calls changed the row, so it is read again before its references are used.
        at = locate(file, mapPointer);
        row = file.Read(at.page) + at.start;
    } else if (row[0] != kReferenceMap) {
        file.Fail(QStringLiteral("the usage map at page %1 is of an unknown kind").arg(at.page));
    }
    const quint32 index = page / kPagesPerMapPage;
    // With 17 references a map reaches 17 * 32736 = 556512 pages; a page beyond that raises.
    if (1 + 4 * int(index) + 4 > at.length)
        file.Fail(QStringLiteral("the file is larger than its usage maps can describe"));
    quint32 mapPage = Get32(row + 1 + 4 * index);
    if (mapPage == 0) {
        // The map page comes from the caller's allocator, which may be AllocatePage itself.
        mapPage = allocate();
        uchar* m = file.Modify(mapPage);
        std::memset(m, 0, kPageSize);
        m[0] = kPageUsageMap;
        m[1] = 0x01;
        // The new map page's number goes into the reference slot of the map row.
        Put32(file.Modify(at.page) + at.start + 1 + 4 * index, mapPage);
    } else if (file.Read(mapPage)[0] != kPageUsageMap) {
        file.Fail(QStringLiteral("page %1 is not a usage map page").arg(mapPage));
    }
    const quint32 bit = page % kPagesPerMapPage;
    file.Modify(mapPage)[kMapPageHeader + bit / 8] |= uchar(1 << (bit % 8));
}

quint32 AllocatePage(PageFile& file)
{
    const quint32 page = file.Allocate();
    constexpr quint32 kFileMapPage = 1;
    // Page 1 counts as the file's own map only when it is a data page owned by page 1 with a
    // usable row 0. Only then is the new page's bit cleared from that map; otherwise the page is
    // just appended.
    const uchar* p = file.Read(kFileMapPage);
    datapage::RowSpan span;
    if (p[0] == kPageData && Get32(p + kDataOwner) == kFileMapPage && datapage::Span(p, 0, span) && !span.deleted
        && !span.lookup && span.end - span.start >= 5)
        ClearIfCovered(file, RowPointer(kFileMapPage, 0), page);
    return page;
}

std::vector<uchar> EmptyRow()
{
    // 69 zero bytes form an inline map (type 0) with first page 0 and no bits set.
    return std::vector<uchar>(kInlineRowSize, 0);
}

} // namespace jet::usagemap
