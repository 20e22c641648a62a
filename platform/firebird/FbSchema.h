#pragma once

#include <QString>

#include <vector>

// What a database file holds besides its rows, read from its system tables: the engine runs whatever code a
// file brings along, so a file made by anyone else must be looked at before it is used.
namespace fb {

class FbDatabase;

// A column: its name and its kind as DDL writes it ("INTEGER", "VARCHAR(1000)", "TIMESTAMP",
// "BLOB SUB_TYPE TEXT").
struct ColumnShape
{
    QString name;
    QString kind;

    bool operator==(const ColumnShape&) const = default;
};

// A table and the columns that it starts with, in their order.
struct TableShape
{
    QString name;
    std::vector<ColumnShape> columns;
};

// The columns of a stored table in their order, names as the engine keeps them (upper case unless quoted);
// empty when there is no such table, or it is a view, an external or a temporary table.
std::vector<ColumnShape> ColumnsOf(FbDatabase& database, const QString& table);
// True when every table is stored there and starts with its columns, in their order and of their kinds.
// Names are compared as the engine compares unquoted ones.
bool HoldsTables(FbDatabase& database, const std::vector<TableShape>& tables);
// True when the database holds code of its own that the engine could run: a trigger (check constraints
// included), procedure, function or UDF declaration, package, BLOB filter, view, external table, computed
// column, check of a domain or index on an expression.
bool HoldsCode(FbDatabase& database);

} // namespace fb
