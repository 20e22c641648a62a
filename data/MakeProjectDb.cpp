// Builds the empty project database from its DDL script: make-project-db <script> <target>.

#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include "data/GenerateFile.h"

namespace {

constexpr int kPageSize = 16384;

// Drops every line whose trimmed text starts with "--". It then splits the rest at each ';'
// without regard to quoting and keeps the trimmed non-empty pieces, so a trailing ';' adds no
// empty statement.
QStringList statementsOf(const QString& script)
{
    QString text;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + QLatin1Char('\n');
    }
    QStringList statements;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements.append(part.trimmed());
    }
    return statements;
}

// The script is read and split before Create, so an unreadable script makes no database file. The
// statements run in script order on one attachment, with one Commit after the last.
void build(const QString& scriptPath, const QString& path)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read ") + scriptPath);
    const QStringList statements = statementsOf(QString::fromUtf8(script.readAll()));

    const fb::FbConnectParams params;
    fb::FbDatabase::Create(path, params, kPageSize);
    fb::FbDatabase database;
    database.Attach(path, params);
    for (const QString& statement : statements)
        database.ExecuteImmediate(statement);
    database.Commit();
    database.Detach();
}

} // namespace

int main(int argc, char** argv)
{
    return generateFile(argc, argv, "script", build);
}
