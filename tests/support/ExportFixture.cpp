/*
 * Fills a test database through the engine's own insert and update calls and locates the empty
 * export database. fillProject inserts the categories, then the entries, then attaches comments
 * and category links. PrivateTmpDir points TMPDIR at a folder owned by this program, once per
 * process.
 */
#include "tests/support/ExportFixture.h"

#include "engine/Tcategory.h"
#include "engine/Tcategoryentry.h"
#include "engine/Tcomment.h"
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <map>

namespace testsupport {

void fillProject(TLdbDb& db, const std::vector<ProjectCategory>& categories, const std::vector<ProjectEntry>& entries)
{
    for (const ProjectCategory& category : categories)
        TCategory::Insert(db, category.id, category.name, category.url);
    // Comments and links are keyed by url, since the stored entries are only reached again through
    // LoadAll; a url given twice keeps its last comment.
    std::map<QString, QString> comments;
    std::map<qint32, std::vector<QString>> links;
    for (const ProjectEntry& entry : entries) {
        TEntry::Insert(db, entry.url, entry.title, entry.createdOn, false);
        if (entry.comment)
            comments[entry.url] = *entry.comment;
        for (const qint32 id : entry.categoryIds)
            links[id].push_back(entry.url);
    }
    // Reloading gives the stored entries, on which the comments are set and then written back.
    for (TEntry& entry : TEntry::LoadAll(db)) {
        const auto comment = comments.find(entry.GetUrl());
        if (comment == comments.end())
            continue;
        entry.SetComment(comment->second);
        TComment::Update(db, entry);
    }
    // std::map visits the categories in ascending id, each with its urls in the order the entries
    // were given.
    for (const auto& [id, urls] : links)
        TCategoryEntry::Insert(db, id, urls);
}

QString emptyExportDbPath()
{
    return testsupport::programDir() + QStringLiteral("/db/html.mdb");
}

PrivateTmpDir::PrivateTmpDir()
{
    // A static local makes the folder and sets TMPDIR only on the first construction; later
    // objects share that folder, which lasts until the program exits.
    static const QTemporaryDir dir = [] {
        QTemporaryDir made;
        qputenv("TMPDIR", QFile::encodeName(made.path()));
        return made;
    }();
}

QStringList PrivateTmpDir::files() const
{
    // The folder is looked up through the engine's own temp-folder call and listed by name, hidden
    // and system files included.
    return QDir(TFileUtility::GetTempDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace testsupport
