/*
 * Reads and writes rows of the categories table through the database's single shared query object.
 * Each method closes db.Query before setting new SQL, because one object serves every statement.
 */
#include "engine/Tcategory.h"

#include "engine/Tldbdb.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

TCategory::TCategory(qint32 id, QString name, QString url)
    : m_id(id)
    , m_name(std::move(name))
    , m_url(std::move(url))
{ }

void TCategory::DeleteAll(TLdbDb& db)
{
    db.Query.Close();
    db.Query.SetSql(u"delete from categories"_s);
    db.Query.ExecSQL();
}

void TCategory::Insert(TLdbDb& db, qint32 id, const QString& name, const QString& url)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"INSERT INTO categories (id, name, url) VALUES (:ID, :NAME, :URL)"_s);
    query.SetInteger(u"ID"_s, id);
    query.SetString(u"NAME"_s, name);
    query.SetString(u"URL"_s, url);
    query.ExecSQL();
}

std::map<qint32, TCategory> TCategory::LoadAll(TLdbDb& db)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"select * from categories"_s);
    std::map<qint32, TCategory> categories;
    for (query.Open(); !query.Eof(); query.Next()) {
        const auto id = static_cast<qint32>(query.FieldAsInteger(u"id"_s));
        // try_emplace leaves an existing key untouched, so of two rows with one id the first read
        // is kept.
        categories.try_emplace(id, id, query.FieldAsString(u"name"_s), query.FieldAsString(u"url"_s));
    }
    query.Close();
    return categories;
}
