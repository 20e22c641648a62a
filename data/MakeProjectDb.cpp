// Builds the empty project database from its DDL script: make-project-db <script> <target>.
// The database is made under a temporary name beside the target and renamed when complete, so a
// failed build leaves no file that looks usable.

#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kPageSize = 16384;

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <script> <target>\n", argv[0]);
        return 2;
    }
    const QString script = QFile::decodeName(argv[1]);
    const QString target = QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath();
    const QString temp = target + QStringLiteral(".building");
    QFile::remove(temp);
    try {
        build(script, temp);
        // The engine makes its files group-writable and hidden from others; this one ships for everyone.
        if (!QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            throw Exception(QStringLiteral("cannot set the mode of ") + temp);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            throw Exception(QStringLiteral("cannot rename to ") + target);
    } catch (const Exception& e) {
        QFile::remove(temp);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
