#include "tests/support/TableTestSupport.h"

#include "engine/Tldbdb.h"
#include "platform/firebird/FbDatabase.h"

#include <QFile>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace testsupport {

ScratchProject::ScratchProject(const QString& file)
    : m_db(std::make_unique<TLdbDb>())
{
    m_db->Open(file.isEmpty() ? emptyProjectDb() : file);
}

ScratchProject::~ScratchProject()
{
    const QString workPath = m_db->GetWorkPath();
    m_db.reset();
    QFile::remove(workPath);
}

QString emptyProjectDb()
{
    return QStringLiteral(KESTRIX_PROGRAM_DIR) + u"/db/KESTRIX.FDB"_s;
}

void makeProjectDbWith(const QString& path, const QStringList& ddl)
{
    QFile::remove(path);
    if (!QFile::copy(emptyProjectDb(), path))
        throw std::runtime_error("cannot copy the empty project database to " + path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    fb::FbDatabase database;
    database.Attach(path, fb::FbConnectParams());
    for (const QString& sql : ddl) {
        database.ExecuteImmediate(sql);
        database.Commit();
    }
    database.Detach();
}

void exec(TLdbDb& db, const QString& sql)
{
    db.Query.SetSql(sql);
    db.Query.ExecSQL();
    db.Query.Close();
}

QStringList column(TLdbDb& db, const QString& sql)
{
    QStringList values;
    db.Query.SetSql(sql);
    for (db.Query.Open(); !db.Query.Eof(); db.Query.Next())
        values << db.Query.FieldAsString(u"v"_s);
    db.Query.Close();
    return values;
}

} // namespace testsupport
