#include "engine/Tentry.h"

#include "engine/Tldbdb.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

QString insertSql(bool temporary)
{
    return u"INSERT INTO "_s + TEntry::TableName(temporary)
        + u" (id, url, title, created_on)  VALUES (:ID, :URL, :TITLE, :DATE)"_s;
}

} // namespace

QString TEntry::TableName(bool temporary)
{
    return temporary ? u"tmp_entries"_s : u"entries"_s;
}

void TEntry::DeleteAll(TLdbDb& db, bool temporary)
{
    db.Query.SetSql(u"delete from "_s + TableName(temporary));
    db.Query.ExecSQL();
}

qint32 TEntry::GetMaxId(TLdbDb& db, bool temporary)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"select max(id) as maxid from "_s + TableName(temporary));
    query.Open();
    const auto maxId = static_cast<qint32>(query.FieldAsInteger(u"maxid"_s));
    query.Close();
    return maxId;
}

void TEntry::Insert(TLdbDb& db, const QString& url, const QString& title, double createdOn, bool temporary)
{
    const qint32 id = GetMaxId(db, temporary) + 1;
    db.Query.Close();
    db.Query.SetSql(insertSql(temporary));
    InsertRow(db, id, url, title, createdOn);
}

void TEntry::InsertRow(TLdbDb& db, qint32 id, const QString& url, const QString& title, double createdOn)
{
    auto& query = db.Query;
    query.SetInteger(u"ID"_s, id);
    query.SetString(u"URL"_s, url);
    query.SetString(u"TITLE"_s, title);
    query.SetDateTime(u"DATE"_s, createdOn);
    query.ExecSQL();
}

bool TEntry::Exists(TLdbDb& db, const QString& url)
{
    auto& query = db.Query;
    query.SetSql(u"select count(*) as cnt from entries where url=:URL"_s);
    query.SetString(u"URL"_s, url);
    query.Open();
    const qint64 count = query.FieldAsInteger(u"cnt"_s);
    query.Close();
    return count > 0;
}

std::vector<TEntry> TEntry::LoadAll(TLdbDb& db)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"SELECT entries.id, entries.url, entries.title, entries.created_on, comments.comment, "
                 u"categories_entry.category_id FROM entries LEFT JOIN comments ON entries.url = comments.url "
                 u"LEFT JOIN categories_entry ON entries.url = categories_entry.url"_s);
    query.Open();
    // Keyed by id, so the result comes out in ascending id order whatever order the join delivers.
    std::map<qint32, TEntry> byId;
    // Rows equal in every value are dropped here rather than by DISTINCT: Firebird's DISTINCT compares
    // the comment BLOBs by their ids, and sorting the wide rows made it the slowest part of an export.
    std::set<std::tuple<qint32, QString, QString, double, QString, qint32>> seen;
    for (; !query.Eof(); query.Next()) {
        const auto id = static_cast<qint32>(query.FieldAsInteger(u"id"_s));
        const auto categoryId = static_cast<qint32>(query.FieldAsInteger(u"category_id"_s));
        QString url = query.FieldAsString(u"url"_s);
        QString title = query.FieldAsString(u"title"_s);
        const double createdOn = query.FieldAsDateTime(u"created_on"_s);
        QString comment = query.FieldAsString(u"comment"_s);
        if (!seen.emplace(id, url, title, createdOn, comment, categoryId).second)
            continue;
        auto [it, isNew] = byId.try_emplace(id);
        TEntry& entry = it->second;
        if (isNew) {
            entry.m_id = id;
            entry.m_url = std::move(url);
            entry.m_title = std::move(title);
            entry.m_createdOn = createdOn;
            entry.m_comment = std::move(comment);
        }
        entry.m_categoryIds.push_back(categoryId);
    }
    query.Close();

    std::vector<TEntry> entries;
    entries.reserve(byId.size());
    for (auto& [id, entry] : byId) {
        std::sort(entry.m_categoryIds.begin(), entry.m_categoryIds.end());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<TEntry::Row> TEntry::LoadRows(TLdbDb& db, bool temporary)
{
    auto& query = db.Query;
    std::vector<Row> rows;
    query.Close();
    query.SetSql(u"select id, url, title, created_on from "_s + TableName(temporary) + u" order by id"_s);
    for (query.Open(); !query.Eof(); query.Next())
        rows.push_back(
            {query.FieldAsString(u"url"_s), query.FieldAsString(u"title"_s), query.FieldAsDateTime(u"created_on"_s)});
    query.Close();
    return rows;
}

int TEntry::AppendMissing(TLdbDb& db, const std::vector<Row>& rows)
{
    TSavepoint savepoint(db, u"append_missing"_s);
    std::set<QString> held;
    for (const Row& row : LoadRows(db, false))
        held.insert(row.url);
    qint32 id = GetMaxId(db, false);
    db.Query.SetSql(insertSql(false));
    int appended = 0;
    for (const Row& row : rows) {
        if (!held.insert(row.url).second)
            continue;
        InsertRow(db, ++id, row.url, row.title, row.createdOn);
        ++appended;
    }
    db.Query.Close();
    savepoint.Release();
    return appended;
}

void TEntry::MergeNew(TLdbDb& db)
{
    TSavepoint savepoint(db, u"merge_new"_s);
    auto& query = db.Query;

    // The plain rows, not LoadAll's join: an entry is copied exactly once whatever its comments and links.
    const std::vector<Row> oldRows = LoadRows(db, false);

    qint32 id = GetMaxId(db, true);
    query.SetSql(insertSql(true));
    for (const Row& row : oldRows)
        InsertRow(db, ++id, row.url, row.title, row.createdOn);

    query.Close();
    for (const auto& sql :
         {u"delete from entries"_s, u"insert into entries select * from tmp_entries"_s, u"delete from tmp_entries"_s}) {
        query.SetSql(sql);
        query.ExecSQL();
    }
    query.Close();
    savepoint.Release();
}
