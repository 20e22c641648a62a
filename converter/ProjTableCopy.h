#pragma once

#include "platform/jet/JetDatabase.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace fb {
class FbQuery;
}
namespace jet {
struct TableQuery;
struct TableRows;
} // namespace jet

// The six tables of an old project file and how each is copied into a project database.
enum class FieldKind
{
    Integer,
    Text,
    Date, // read as date and time, bound as a date: the time of day is dropped
};

struct FieldCopy
{
    QString column; // in the old file
    QString param; // in the INSERT
    FieldKind kind;
};

struct TableCopy
{
    QString table;
    std::vector<FieldCopy> fields;
    bool orderById; // rows in ascending id, as the old file's read asked for
    QString insert;
};

// In the order they are copied.
const std::vector<TableCopy>& ProjTableCopies();
// What is read of the old file for them, in the same order.
std::vector<jet::TableQuery> ProjTableQueries();

// An old file's value read as its kind: NULL gives 0, "" and the date-time 0; a text that is a valid
// integer converts to one, an integer to its decimal text, an integer to that many days. Anything else
// raises Exception naming table, column and value.
qint32 ReadInteger(const jet::Value& value, const QString& table, const QString& column);
QString ReadText(const jet::Value& value, const QString& table, const QString& column);
double ReadDateTime(const jet::Value& value, const QString& table, const QString& column);

// Inserts every row read of the old file's table through query (the INSERT text is set once). Raises the
// reader's error for the table (a table or column missing, damage), Exception for a value of a kind that
// does not convert, and anything the database refuses.
void CopyTable(const jet::TableRows& from, const TableCopy& copy, fb::FbQuery& into);
