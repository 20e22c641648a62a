/*
 * Copies the six tables of an old project file into a database through one fb::FbQuery.
 * ProjTableCopies pairs each old column with an INSERT parameter and a kind, and ProjTableQueries
 * derives the column lists to read in the same order, so row[k] always matches fields[k].
 * CopyTable converts all of a table's values through the Read functions before inserting anything,
 * sorts the rows by their first column where asked, then binds and executes the INSERT once per
 * row. A value that does not convert raises an Exception naming the table, column and value.
 */
#include "converter/ProjTableCopy.h"

#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/jet/MdbTableRead.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a value of the old file was, for the error text.
QString describe(const jet::Value& value)
{
    // Dates show as their day count with 17 significant digits, enough to give back the exact
    // double; any other alternative describes as empty text.
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* number = std::get_if<qint32>(&value))
        return QString::number(*number);
    if (const auto* date = std::get_if<jet::DateTime>(&value))
        return QString::number(date->days, 'g', 17);
    return QString();
}

[[noreturn]] void throwUnreadable(const jet::Value& value, const QString& table, const QString& column,
                                  const QString& kind)
{
    // The error text is filled with the table, the column, the described value and the kind word.
    throw Exception(
        u"テーブル「%1」の列「%2」の値「%3」は%4として読めません。"_s.arg(table, column, describe(value), kind));
}

// One value ready to bind; a text as UTF-8.
struct Bound
{
    // Only the member that matches the field's kind is filled; the others keep these defaults and
    // are never bound.
    qint32 integer = 0;
    QByteArray text;
    double date = 0.0;
};

// The reader's UTF-8 as it stands when it is valid, which is the text it decodes to; anything else the
// way of every other value.
QByteArray readText(const jet::RawValue& raw, const TableCopy& copy, const FieldCopy& field)
{
    // Valid UTF-8 bytes pass through without a decode and re-encode; other bytes go through
    // ToValue and ReadText, including ReadText's exception.
    if (const auto* bytes = std::get_if<QByteArray>(&raw); bytes && QByteArrayView(*bytes).isValidUtf8())
        return *bytes;
    return ReadText(jet::ToValue(raw), copy.table, field.column).toUtf8();
}

Bound read(const jet::RawValue& raw, const TableCopy& copy, const FieldCopy& field)
{
    Bound bound;
    // The switch covers all three kinds, so every field is read by exactly one branch.
    switch (field.kind) {
    case FieldKind::Integer:
        bound.integer = ReadInteger(jet::ToValue(raw), copy.table, field.column);
        break;
    case FieldKind::Text:
        bound.text = readText(raw, copy, field);
        break;
    case FieldKind::Date:
        bound.date = ReadDateTime(jet::ToValue(raw), copy.table, field.column);
        break;
    }
    return bound;
}

void bind(fb::FbQuery& query, const FieldCopy& field, const Bound& value)
{
    switch (field.kind) {
    case FieldKind::Integer:
        query.SetInteger(field.param, value.integer);
        break;
    case FieldKind::Text:
        query.SetUtf8(field.param, value.text);
        break;
    case FieldKind::Date:
        query.SetDate(field.param, value.date);
        break;
    }
}

} // namespace

// The order of fields matters: CopyTable reads row[k] for fields[k], and for orderById it takes
// the first field as the integer id (only categories sets it, with id first). Each param matches a
// :name placeholder in its INSERT.
const std::vector<TableCopy>& ProjTableCopies()
{
    using K = FieldKind;
    // A function-local static: built once on first use, with thread-safe initialisation, and
    // shared by every caller.
    static const std::vector<TableCopy> copies {
        {u"categories"_s,
         {{u"id"_s, u"id"_s, K::Integer}, {u"name"_s, u"name"_s, K::Text}, {u"url"_s, u"url"_s, K::Text}},
         true,
         u"INSERT INTO categories(id,name,url) VALUES(:id,:name,:url)"_s},
        {u"categories_entry"_s,
         {{u"category_id"_s, u"category_id"_s, K::Integer}, {u"url"_s, u"url"_s, K::Text}},
         false,
         u"INSERT INTO categories_entry(category_id,url) VALUES(:category_id,:url)"_s},
        {u"comments"_s,
         {{u"url"_s, u"url"_s, K::Text}, {u"comment"_s, u"comment"_s, K::Text}},
         false,
         u"INSERT INTO comments(url,comment) VALUES(:url,:comment)"_s},
        {u"config"_s,
         {{u"name"_s, u"name"_s, K::Text}, {u"data"_s, u"data"_s, K::Text}},
         false,
         u"INSERT INTO config(name,data) VALUES(:name,:data)"_s},
        {u"entries"_s,
         {{u"id"_s, u"id"_s, K::Integer},
          {u"url"_s, u"url"_s, K::Text},
          {u"タイトル"_s, u"title"_s, K::Text},
          {u"日付"_s, u"created_on"_s, K::Date}},
         false,
         u"INSERT INTO entries(id,url,title,created_on) VALUES(:id,:url,:title,:created_on)"_s},
        {u"html"_s,
         {{u"name"_s, u"name"_s, K::Text}, {u"data"_s, u"data"_s, K::Text}},
         false,
         u"INSERT INTO html(name,data) VALUES(:name,:data)"_s},
    };
    return copies;
}

std::vector<jet::TableQuery> ProjTableQueries()
{
    std::vector<jet::TableQuery> queries;
    for (const TableCopy& copy : ProjTableCopies()) {
        // The columns are listed in field order, which is the order CopyTable indexes each row by.
        jet::TableQuery query {copy.table, {}};
        for (const FieldCopy& field : copy.fields)
            query.columns << field.column;
        queries.push_back(std::move(query));
    }
    return queries;
}

qint32 ReadInteger(const jet::Value& value, const QString& table, const QString& column)
{
    if (std::holds_alternative<std::monostate>(value))
        return 0;
    if (const auto* number = std::get_if<qint32>(&value))
        return *number;
    if (const auto* text = std::get_if<QString>(&value)) {
        bool ok = false;
        // Trimming lets " 42 " read as 42; a text such as "4x" fails toInt and falls through to
        // the exception.
        const qint32 number = text->trimmed().toInt(&ok);
        if (ok)
            return number;
    }
    // throwUnreadable never returns, so no value is needed after it.
    throwUnreadable(value, table, column, u"整数"_s);
}

QString ReadText(const jet::Value& value, const QString& table, const QString& column)
{
    if (std::holds_alternative<std::monostate>(value))
        return QString();
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* number = std::get_if<qint32>(&value))
        return QString::number(*number);
    throwUnreadable(value, table, column, u"文字列"_s);
}

double ReadDateTime(const jet::Value& value, const QString& table, const QString& column)
{
    if (std::holds_alternative<std::monostate>(value))
        return 0.0;
    // A date gives its day count unchanged, and an integer n is taken as n days.
    if (const auto* date = std::get_if<jet::DateTime>(&value))
        return date->days;
    if (const auto* number = std::get_if<qint32>(&value))
        return *number;
    throwUnreadable(value, table, column, u"日付"_s);
}

void CopyTable(const jet::TableRows& from, const TableCopy& copy, fb::FbQuery& into)
{
    into.SetSql(copy.insert);
    // The reader's error for this table is raised before any row is converted or inserted.
    if (from.error)
        throw Exception(*from.error);

    // Every value is read before the first insert, so the sort sees the converted ids.
    std::vector<std::vector<Bound>> values;
    // Filled only when orderById is set, and keyed on the raw cell, so a NULL id sorts before
    // every number even though ReadInteger reads it as 0. For example, ids NULL, 3, 0 insert as
    // NULL, 0, 3.
    std::vector<std::optional<qint32>> sortKeys; // NULL ids sort first
    values.reserve(from.rows.size());
    for (const jet::RawRow& row : from.rows) {
        std::vector<Bound> bound;
        bound.reserve(copy.fields.size());
        for (size_t k = 0; k < copy.fields.size(); ++k)
            bound.push_back(read(row[k], copy, copy.fields[k]));
        if (copy.orderById)
            sortKeys.push_back(std::holds_alternative<std::monostate>(row[0]) ? std::nullopt
                                                                              : std::optional(bound[0].integer));
        values.push_back(std::move(bound));
    }

    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A stable sort keeps rows with equal ids in the order they were read.
    if (copy.orderById)
        std::stable_sort(order.begin(), order.end(),
                         [&sortKeys](size_t a, size_t b) { return sortKeys[a] < sortKeys[b]; });

    // Each row binds every field by its parameter and executes once; CopyTable commits nothing, so
    // a refused insert propagates with the earlier rows still uncommitted.
    for (const size_t i : order) {
        for (size_t k = 0; k < copy.fields.size(); ++k)
            bind(into, copy.fields[k], values[i][k]);
        into.ExecSQL();
    }
}
