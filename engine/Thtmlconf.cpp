/*
 * Settings rows are parsed from and written back to "name=value" lines. They are looked up by a
 * case-insensitive linear search that stops at the first match, so later rows of one name never
 * count.
 */
#include "engine/Thtmlconf.h"

namespace {

// The position of the first row of that name; rows.size() when there is none.
size_t FirstOf(const THtmlConf::Rows& rows, const QString& name)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return rows.size();
}

} // namespace

THtmlConf::Rows THtmlConf::FromLines(const QStringList& lines)
{
    Rows rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines) {
        // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        rows.push_back(eq < 0 ? Row() : Row {line.left(eq), line.mid(eq + 1)});
    }
    return rows;
}

QStringList THtmlConf::ToLines(const Rows& rows)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows)
        lines << row.name + u'=' + row.value;
    return lines;
}

THtmlConf::Rows THtmlConf::FromNames(const QStringList& names)
{
    Rows rows;
    rows.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names)
        rows.push_back({name, QString()});
    return rows;
}

QString THtmlConf::ValueOf(const Rows& rows, const QString& name)
{
    const size_t first = FirstOf(rows, name);
    return first < rows.size() ? rows[first].value : QString();
}

std::map<QString, QString> THtmlConf::Fold(const Rows& rows)
{
    std::map<QString, QString> values;
    // The map's keys keep their letter case, so rows "Color=red" and "color=blue" fold to two
    // keys, both "red".
    for (const Row& row : rows)
        values[row.name] = ValueOf(rows, row.name);
    return values;
}

void THtmlConf::SetValue(Rows& rows, const QString& name, const QString& value)
{
    const size_t first = FirstOf(rows, name);
    // Later rows of the same name keep their old values, which ValueOf never reaches.
    if (first < rows.size())
        rows[first] = {name, value};
    else
        rows.push_back({name, value});
}
