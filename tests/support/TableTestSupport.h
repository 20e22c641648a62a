#pragma once

#include "engine/Tldbdb.h"

#include <QString>
#include <QStringList>

#include <memory>

// Helpers for tests of the table operations on a real project database.
namespace testsupport {

// A connection opened on a fresh copy of the empty project database (or on the given file); its
// working copy is removed with it.
class ScratchProject
{
public:
    explicit ScratchProject(const QString& file = {});
    ~ScratchProject();
    ScratchProject(const ScratchProject&) = delete;
    ScratchProject& operator=(const ScratchProject&) = delete;

    TLdbDb& db() { return *m_db; }

private:
    std::unique_ptr<TLdbDb> m_db;
};

// The empty project database generated into the program folder's db/.
QString emptyProjectDb();
// A copy of the empty project database at path with the statements run on it and committed
// (test-only triggers that make an operation fail half-way).
void makeProjectDbWith(const QString& path, const QStringList& ddl);
// Runs a statement without rows through the connection's query.
void exec(TLdbDb& db, const QString& sql);
// Column "v" of every row of sql, as text (build it with || in the statement).
QStringList column(TLdbDb& db, const QString& sql);

} // namespace testsupport
