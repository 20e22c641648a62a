// Builds the empty export database from its table definition: make-html-mdb <definition> <target>.

#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "data/GenerateFile.h"

namespace {

// Reads a line of exactly two space-separated words, "name type". The type is Long, DateTime, Memo
// or Text(n), and n becomes maxLength: "title Text(255)" gives a Text column of length 255. Any
// other form raises with the line's number and text.
jet::ColumnDef columnOf(const QString& line, int number)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto bad = [&] { return Exception(QStringLiteral("line %1: cannot read \"%2\"").arg(number).arg(line)); };
    if (parts.size() != 2)
        throw bad();
    jet::ColumnDef column {parts[0]};
    // Static, so the pattern is compiled once for all lines.
    static const QRegularExpression text(QStringLiteral("^Text\\((\\d+)\\)$"));
    if (parts[1] == QLatin1String("Long")) {
        column.type = jet::ColumnType::Long;
    } else if (parts[1] == QLatin1String("DateTime")) {
        column.type = jet::ColumnType::DateTime;
    } else if (parts[1] == QLatin1String("Memo")) {
        column.type = jet::ColumnType::Memo;
    } else if (const QRegularExpressionMatch m = text.match(parts[1]); m.hasMatch()) {
        column.type = jet::ColumnType::Text;
        column.maxLength = m.captured(1).toInt();
    } else {
        throw bad();
    }
    return column;
}

// Lines are counted from 1 over the raw split, blank and # lines included, so error numbers match
// the file. A line starting "table " opens a new table named by the rest of the line. Every other
// line adds a column to the latest table.
std::vector<jet::TableDef> tablesOf(const QString& definition)
{
    std::vector<jet::TableDef> tables;
    int number = 0;
    for (const QString& raw : definition.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("table ")))
            tables.push_back({line.mid(6).trimmed(), {}});
        else if (tables.empty())
            throw Exception(QStringLiteral("line %1: a column before any table").arg(number));
        else
            tables.back().columns.push_back(columnOf(line, number));
    }
    return tables;
}

} // namespace

int main(int argc, char** argv)
{
    return generateFile(argc, argv, "definition", [](const QString& source, const QString& temp) {
        QFile definition(source);
        if (!definition.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("cannot read ") + source);
        // The file is read as UTF-8 and parsed whole before CreateDatabase, so a bad line raises
        // before anything is written at temp.
        jet::CreateDatabase(temp, tablesOf(QString::fromUtf8(definition.readAll())));
    });
}
