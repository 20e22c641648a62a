#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

class TLdbDb;

namespace testsupport {

struct ProjectCategory
{
    qint32 id;
    QString name;
    QString url;
};

struct ProjectEntry
{
    QString url;
    QString title;
    double createdOn;
    std::optional<QString> comment; // none: no comment row
    std::vector<qint32> categoryIds; // links; none: the entry belongs to no category
};

// Stores the categories, then the entries (ids 1, 2, ... in order), their comments and links, through
// the engine's own table operations.
void fillProject(TLdbDb& db, const std::vector<ProjectCategory>& categories, const std::vector<ProjectEntry>& entries);

// The empty export database that the build generated (build/bin/db/html.mdb).
QString emptyExportDbPath();

// Points TMPDIR at a folder of its own for its lifetime, so the private temporary folder (and every
// export file in it) belongs to one test and can be listed.
class PrivateTmpDir
{
public:
    PrivateTmpDir();
    ~PrivateTmpDir();
    PrivateTmpDir(const PrivateTmpDir&) = delete;
    PrivateTmpDir& operator=(const PrivateTmpDir&) = delete;

    // The names in the private temporary folder, sorted.
    QStringList files() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldTmpDir;
    bool m_hadTmpDir = false;
};

} // namespace testsupport
