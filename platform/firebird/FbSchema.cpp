/*
 * Reads the system tables to describe a database. ColumnsOf lists a stored table's columns with
 * their kinds written as DDL, and HoldsTables compares those lists with the expected shapes.
 * HoldsCode runs one counting query for each kind of object the engine could execute. Each
 * function opens its own FbQuery on the given database.
 */
#include "platform/firebird/FbSchema.h"

#include "platform/firebird/FbDatabase.h"

using namespace Qt::Literals::StringLiterals;

namespace fb {

namespace {

// The engine's numbers of the column types (RDB$FIELDS.RDB$FIELD_TYPE).
enum FieldType : qint64
{
    kSmallint = 7,
    kInteger = 8,
    kBigint = 16,
    kChar = 14,
    kVarchar = 37,
    kTimestamp = 35,
    kBlob = 261,
};

constexpr qint64 kTextSubType = 1;

QString kindOf(const FbQuery& q)
{
    // Reads fields of the row that ColumnsOf opened; the names match its aliases.
    const qint64 type = q.FieldAsInteger(u"type"_s);
    const qint64 sub = q.FieldAsInteger(u"sub"_s);
    const QString length = QString::number(q.FieldAsInteger(u"chars"_s));
    // NUMERIC and DECIMAL are stored as integers with a sub-type or a scale.
    const bool exact = sub == 0 && q.FieldAsInteger(u"scale"_s) == 0;
    switch (type) {
    case kSmallint:
        return exact ? u"SMALLINT"_s : u"NUMERIC"_s;
    case kInteger:
        return exact ? u"INTEGER"_s : u"NUMERIC"_s;
    case kBigint:
        return exact ? u"BIGINT"_s : u"NUMERIC"_s;
    case kChar:
        return u"CHAR("_s + length + u')';
    case kVarchar:
        return u"VARCHAR("_s + length + u')';
    case kTimestamp:
        return u"TIMESTAMP"_s;
    case kBlob:
        // Sub-type 1 is text; any other sub-type is written by number, for example "BLOB SUB_TYPE
        // 0".
        return sub == kTextSubType ? u"BLOB SUB_TYPE TEXT"_s : u"BLOB SUB_TYPE "_s + QString::number(sub);
    default:
        // Unknown types are written by number, so they compare unequal to every kind above.
        return u"TYPE "_s + QString::number(type);
    }
}

qint64 countOf(FbDatabase& database, const QString& sql)
{
    FbQuery q(database);
    q.SetSql(sql);
    q.Open();
    // A count query returns exactly one row, so the first row holds n.
    return q.FieldAsInteger(u"n"_s);
}

// Each counts what the database holds of one kind of code. System objects are those the engine itself
// made: flagged as system and, for a trigger, on a system table.
const char* const kCodeCounts[] = {
    "select count(*) as n from rdb$triggers t left join rdb$relations r on r.rdb$relation_name = t.rdb$relation_name"
    " where t.rdb$system_flag is distinct from 1 or r.rdb$system_flag is distinct from 1",
    "select count(*) as n from rdb$procedures where rdb$system_flag is distinct from 1",
    "select count(*) as n from rdb$functions where rdb$system_flag is distinct from 1",
    "select count(*) as n from rdb$packages where rdb$system_flag is distinct from 1",
    "select count(*) as n from rdb$filters",
    // Whatever they claim to be.
    "select count(*) as n from rdb$relations"
    " where rdb$view_blr is not null or rdb$external_file is not null or rdb$relation_type in (1, 2)",
    "select count(*) as n from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
    " where f.rdb$computed_blr is not null or f.rdb$validation_blr is not null",
    "select count(*) as n from rdb$indices where rdb$expression_blr is not null",
};

} // namespace

std::vector<ColumnShape> ColumnsOf(FbDatabase& database, const QString& table)
{
    FbQuery q(database);
    // Only persistent tables qualify: relation type 0 or unset, no view BLR and no external file.
    // Ordering by position gives the columns in the table's own order.
    q.SetSql(u"select rf.rdb$field_name as name, f.rdb$field_type as type, f.rdb$field_sub_type as sub,"
             " f.rdb$field_scale as scale, f.rdb$character_length as chars"
             " from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name"
             " join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
             " where r.rdb$relation_name = :T and coalesce(r.rdb$relation_type, 0) = 0"
             " and r.rdb$view_blr is null and r.rdb$external_file is null"
             " order by rf.rdb$field_position"_s);
    q.SetString(u"T"_s, table);
    std::vector<ColumnShape> columns;
    for (q.Open(); !q.Eof(); q.Next())
        columns.push_back({q.FieldAsString(u"name"_s).trimmed(), kindOf(q)});
    return columns;
}

bool HoldsTables(FbDatabase& database, const std::vector<TableShape>& tables)
{
    for (const TableShape& table : tables) {
        // Upper-casing matches how the engine stores unquoted names, so "items" is looked up as
        // ITEMS.
        const std::vector<ColumnShape> stored = ColumnsOf(database, table.name.toUpper());
        // Extra stored columns after the expected ones are allowed; fewer means a column is
        // missing.
        if (stored.size() < table.columns.size())
            return false;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            // Kinds compare as exact text, so VARCHAR(100) against VARCHAR(200) fails.
            if (stored[i] != ColumnShape {table.columns[i].name.toUpper(), table.columns[i].kind})
                return false;
        }
    }
    return true;
}

bool HoldsCode(FbDatabase& database)
{
    for (const char* sql : kCodeCounts) {
        // Stops at the first kind found; a database with none of them runs all eight queries.
        if (countOf(database, QString::fromLatin1(sql)) != 0)
            return true;
    }
    return false;
}

} // namespace fb
