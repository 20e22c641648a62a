/*
 * Helpers for table tests: raw DDL through a Firebird attachment of its own, and statements and
 * one-column reads through a TLdbDb's query.
 */
#include "tests/support/TableTestSupport.h"

#include "engine/Tldbdb.h"
#include "platform/firebird/FbDatabase.h"

using namespace Qt::Literals::StringLiterals;

namespace testsupport {

void applyDdl(const QString& path, const QStringList& ddl, const fb::FbConnectParams& params)
{
    fb::FbDatabase database;
    database.Attach(path, params);
    for (const QString& sql : ddl) {
        database.ExecuteImmediate(sql);
        // Each statement is committed on its own before the next one runs.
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

// Googletest finds this by argument-dependent lookup, so failing assertions print QStrings as
// quoted text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
