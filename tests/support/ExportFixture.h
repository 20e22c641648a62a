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

// Points TMPDIR at a folder of this test program's own (once, before anything used the private temporary
// folder: the database engine keeps its lock files there), so that folder can be listed without
// other programs' files coming and going.
class PrivateTmpDir
{
public:
    PrivateTmpDir();

    // The names in the private temporary folder, sorted.
    QStringList files() const;
};

} // namespace testsupport
