/*
 * Stores the link rows of categories_entry and renumbers them when the category list is reordered.
 * MoveLinks reads the ids in use and returns early when every surviving link already has id i + 1.
 * Otherwise it reads all rows into memory, deletes the table and reinserts each list under its new
 * position.
 */
#include "engine/Tcategoryentry.h"

#include "engine/Tldbdb.h"

#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

void TCategoryEntry::DeleteAll(TLdbDb& db)
{
    db.Query.Close();
    db.Query.SetSql(u"delete from categories_entry"_s);
    db.Query.ExecSQL();
    db.Query.Close();
}

void TCategoryEntry::Insert(TLdbDb& db, qint32 categoryId, const std::vector<QString>& urls)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"insert into categories_entry(category_id,url) values(:ID, :URL)"_s);
    for (const QString& url : urls) {
        query.SetInteger(u"ID"_s, categoryId);
        query.SetString(u"URL"_s, url);
        query.ExecSQL();
    }
    query.Close();
}

void TCategoryEntry::MoveLinks(TLdbDb& db, const std::vector<std::optional<qint32>>& linkIds)
{
    auto& query = db.Query;
    std::set<qint32> usedIds;
    query.Close();
    query.SetSql(u"select distinct category_id from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next())
        usedIds.insert(static_cast<qint32>(query.FieldAsInteger(u"category_id"_s)));
    query.Close();

    // Most saves follow a category download with the list unchanged: then every link already sits where it belongs.
    std::set<qint32> carried;
    bool unchanged = true;
    for (std::size_t i = 0; i < linkIds.size(); ++i) {
        if (!linkIds[i] || !usedIds.count(*linkIds[i]))
            continue;
        // Example: linkIds {1, 2, none} with used ids {1, 2} stays unchanged, with carried {1, 2},
        // and nothing is written. linkIds {2, 1} fails at i = 0 and forces the rewrite.
        unchanged = unchanged && *linkIds[i] == static_cast<qint32>(i + 1);
        carried.insert(*linkIds[i]);
    }
    // Comparing carried with usedIds also catches a removed category: an id still in use that no
    // position names makes the sets differ, and the rewrite drops its links.
    if (unchanged && carried == usedIds)
        return;

    std::map<qint32, std::vector<QString>> urlsById;
    query.SetSql(u"select category_id, url from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next())
        urlsById[static_cast<qint32>(query.FieldAsInteger(u"category_id"_s))].push_back(query.FieldAsString(u"url"_s));
    query.Close();

    DeleteAll(db);
    for (std::size_t i = 0; i < linkIds.size(); ++i) {
        if (!linkIds[i])
            continue;
        const auto it = urlsById.find(*linkIds[i]);
        if (it != urlsById.end())
            Insert(db, static_cast<qint32>(i + 1), it->second);
    }
}
