#pragma once

#include "engine/Tldbdb.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// The empty project database that the build generated (build/bin/db/KESTRIX.FDB).
QString emptyProjectDbPath();
// A new owner-only copy of the empty project database at folder/name; raises when it cannot be made.
QString copyEmptyProjectDb(const QString& folder, const QString& name);
// For the body of a forked child (see ForkedChild.h): File New at start-up and Open of project, on a connection
// of their own, each expected to fail with exactly message. 0 when they did; else says on stderr what happened.
int newAndOpenFailWith(const QString& project, const QString& message);
// Entries 0 to count - 1 (URL http://example.jp/entry/<n>), each with the comment commentOfEntry(n), which
// fill data pages of their own.
void insertCommentedEntries(TLdbDb& db, int count);
QString commentOfEntry(int n);
// The bytes of the empty project database with 200 random bytes of the seed's own put after its header page.
QByteArray damagedEmptyProjectDb(unsigned seed);

// A fresh project: a private copy of the empty project database in a temporary folder, and a TLdbDb
// opened on it. Each instance has its own files; everything is removed when it goes.
class ProjectDb
{
public:
    ProjectDb();
    ~ProjectDb();
    ProjectDb(const ProjectDb&) = delete;
    ProjectDb& operator=(const ProjectDb&) = delete;

    TLdbDb& db() { return *m_db; }
    // The project file the connection was opened from.
    const QString& projectFile() const { return m_projectFile; }
    // A path inside the temporary folder (not created).
    QString path(const QString& name) const;
    // A new copy of the empty project database at path(name).
    QString copyOfEmpty(const QString& name) const;
    // Deletes the connection (which commits) and its working copy.
    void reset();

private:
    QTemporaryDir m_dir;
    QString m_projectFile;
    std::unique_ptr<TLdbDb> m_db;
};

} // namespace testsupport
