#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace jet {

class PageFile;

// The page sets of tables and long-value columns: a row holding either a bitmap with its first
// page (the inline form) or pointers to bitmap pages (the reference form, for files past what
// one inline bitmap covers).
namespace usagemap {

// A new page for the map itself.
using Allocator = std::function<quint32()>;

std::vector<quint32> Pages(PageFile& file, quint32 mapPointer);
// The highest page in the set, 0 when it is empty.
quint32 LastPage(PageFile& file, quint32 mapPointer);
// Adds a page, switching an inline map to the reference form when the page lies beyond it.
void Add(PageFile& file, quint32 mapPointer, quint32 page, const Allocator& allocate);
// Clears a page's bit if the map covers it (the file-wide map of page 1, where a set bit is a
// free page).
void ClearIfCovered(PageFile& file, quint32 mapPointer, quint32 page);
// A new page at the end of the file, marked in use in the file-wide map (page 1) if it has one.
quint32 AllocatePage(PageFile& file);
// An empty inline map row.
std::vector<uchar> EmptyRow();

} // namespace usagemap
} // namespace jet
