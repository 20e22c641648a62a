#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// The template settings as the HTML page's value list holds them: rows of a name and a value, in order.
// Names are matched without regard to letter case, and of several rows of one name the first counts.
class THtmlConf
{
public:
    struct Row
    {
        QString name;
        QString value;
        bool operator==(const Row&) const = default;
    };
    using Rows = std::vector<Row>;

    THtmlConf() = delete;

    // "name=value" lines, split at the first "="; a line without one is a row of empty name and value.
    static Rows FromLines(const QStringList& lines);
    static QStringList ToLines(const Rows& rows);
    // The rows of a template's setting names, every value empty.
    static Rows FromNames(const QStringList& names);

    // The value of the first row whose name equals name; empty when there is none.
    static QString ValueOf(const Rows& rows, const QString& name);
    // What a project stores: each row's own name with the value of the first row of that name.
    static std::map<QString, QString> Fold(const Rows& rows);
    // Gives the first row of that name the value and the name's letter case; appends a row when there is none.
    static void SetValue(Rows& rows, const QString& name, const QString& value);
};
