#include "engine/Tentry.h"

#include "engine/Tldbdb.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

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
    query.SetSql(u"select count(*) as cnt from entries where "_s + ExactMatch(u"url"_s, u"URL"_s));
    SetExactMatch(query, u"URL"_s, url);
    query.Open();
    const qint64 count = query.FieldAsInteger(u"cnt"_s);
    query.Close();
    return count > 0;
}

// The three tables are read plainly and joined here, on URLs compared exactly: the engine's join ignored
// trailing blanks, and it was the slowest part of an export. The result is what the outer join of `entries`
// with `comments` and `categories_entry` gives without its rows equal in every value.
std::vector<TEntry> TEntry::LoadAll(TLdbDb& db)
{
    auto& query = db.Query;
    struct Row
    {
        qint32 id;
        QString url;
        QString title;
        double createdOn;
        qsizetype urlIndex; // -1: a NULL URL, which the join matches with nothing
    };
    // Per URL of `entries`: the distinct comment texts in the order read and the distinct category ids.
    struct Joined
    {
        std::vector<QString> comments;
        std::vector<qint32> categoryIds;
    };
    std::vector<Row> rows;
    std::vector<Joined> joined;
    // Not QHash: it compares the keys of every slot it probes, and URLs share long beginnings. A hash that
    // may throw makes the map keep each key's hash and compare that first.
    struct UrlHash
    {
        std::size_t operator()(const QString& url) const { return qHash(url); }
    };
    std::unordered_map<QString, qsizetype, UrlHash> urlIndexes;

    query.Close();
    query.SetSql(u"select id, url, title, created_on from entries"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        Row row {static_cast<qint32>(query.FieldAsInteger(u"id"_s)), query.FieldAsString(u"url"_s),
                 query.FieldAsString(u"title"_s), query.FieldAsDateTime(u"created_on"_s), -1};
        if (!query.FieldIsNull(u"url"_s)) {
            const auto [it, isNew] = urlIndexes.try_emplace(row.url, qsizetype(joined.size()));
            if (isNew)
                joined.emplace_back();
            row.urlIndex = it->second;
        }
        rows.push_back(std::move(row));
    }
    query.Close();

    // Rows of URLs that no entry has, NULL ones among them, join nothing.
    const auto joinedOf = [&](const QString& url) -> Joined* {
        const auto it = urlIndexes.find(url);
        return it == urlIndexes.end() ? nullptr : &joined[size_t(it->second)];
    };
    query.SetSql(u"select url, comment from comments"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        Joined* target = joinedOf(query.FieldAsString(u"url"_s));
        if (target == nullptr || query.FieldIsNull(u"url"_s))
            continue;
        QString comment = query.FieldAsString(u"comment"_s);
        if (std::find(target->comments.begin(), target->comments.end(), comment) == target->comments.end())
            target->comments.push_back(std::move(comment));
    }
    query.Close();

    query.SetSql(u"select url, category_id from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        Joined* target = joinedOf(query.FieldAsString(u"url"_s));
        if (target == nullptr || query.FieldIsNull(u"url"_s))
            continue;
        const auto id = static_cast<qint32>(query.FieldAsInteger(u"category_id"_s));
        if (std::find(target->categoryIds.begin(), target->categoryIds.end(), id) == target->categoryIds.end())
            target->categoryIds.push_back(id);
    }
    query.Close();

    // In ascending id order; the rows of one id in the order read.
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&rows](qsizetype a, qsizetype b) { return rows[size_t(a)].id < rows[size_t(b)].id; });

    static const Joined nothing;
    std::vector<TEntry> entries;
    for (std::size_t i = 0; i < order.size();) {
        const Row& first = rows[size_t(order[i])];
        TEntry entry;
        entry.m_id = first.id;
        entry.m_url = first.url;
        entry.m_title = first.title;
        entry.m_createdOn = first.createdOn;
        std::size_t end = i;
        for (; end < order.size() && rows[size_t(order[end])].id == first.id; ++end) {
            const Row& row = rows[size_t(order[end])];
            // A row equal to an earlier one of its id joins only rows that are there already.
            const bool repeated = std::any_of(
                order.begin() + qsizetype(i), order.begin() + qsizetype(end), [&row, &rows](qsizetype earlier) {
                    const Row& e = rows[size_t(earlier)];
                    return e.url == row.url && e.title == row.title && e.createdOn == row.createdOn;
                });
            if (repeated)
                continue;
            const Joined& with = row.urlIndex < 0 ? nothing : joined[size_t(row.urlIndex)];
            // The outer join's NULLs: an empty comment, category 0.
            const std::size_t commentRows = std::max<std::size_t>(with.comments.size(), 1);
            if (end == i)
                entry.m_comment = with.comments.empty() ? QString() : with.comments.front();
            for (std::size_t k = 0; k < commentRows; ++k) {
                if (with.categoryIds.empty())
                    entry.m_categoryIds.push_back(0);
                else
                    entry.m_categoryIds.insert(entry.m_categoryIds.end(), with.categoryIds.begin(),
                                               with.categoryIds.end());
            }
        }
        std::sort(entry.m_categoryIds.begin(), entry.m_categoryIds.end());
        entries.push_back(std::move(entry));
        i = end;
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
