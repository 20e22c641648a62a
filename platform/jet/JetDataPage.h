#pragma once

#include <QByteArray>

// Data pages: rows of a table, or long values when the owner is "LVAL".
namespace jet::datapage {

struct RowSpan
{
    int start = 0;
    int end = 0;
    bool deleted = false;
    bool lookup = false; // the row holds a pointer to the row elsewhere
};

void Init(uchar* page, quint32 owner);
int RowCount(const uchar* page);
// Bytes that one more row may take, 0 when the page holds all the rows it can.
int Room(const uchar* page);
// Places a row that fits (Room) and returns its number.
int Insert(uchar* page, const QByteArray& row);
// The bytes of a row; false when the row table says nothing sensible about it.
bool Span(const uchar* page, int row, RowSpan& span);

} // namespace jet::datapage
