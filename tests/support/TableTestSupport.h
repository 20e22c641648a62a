#pragma once

#include "platform/firebird/FbDatabase.h"

#include <QString>
#include <QStringList>

#include <ostream>

class TLdbDb;

// Helpers for tests of the table operations on a real project database.
namespace testsupport {

// Runs the statements on the database file, attached with params, each committed on its own, as anyone's
// Firebird tools could (test-only triggers that make an operation fail half-way, a table dropped).
void applyDdl(const QString& path, const QStringList& ddl, const fb::FbConnectParams& params = {});
// Runs a statement without rows through the connection's query.
void exec(TLdbDb& db, const QString& sql);
// Column "v" of every row of sql, as text (build it with || in the statement).
QStringList column(TLdbDb& db, const QString& sql);

} // namespace testsupport

// Readable test failures for texts.
void PrintTo(const QString& text, std::ostream* os);
