#include "engine/Tentry.h"

#include "engine/Tldbdb.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString insertSql(bool temporary)
{
    return u"INSERT INTO "_s + TEntry::TableName(temporary)
        + u" (id, url, title, created_on)  VALUES (:ID, :URL, :TITLE, :DATE)"_s;
}

QString maxIdSql(bool temporary)
{
    return u"select max(id) as maxid from "_s + TEntry::TableName(temporary);
}

QString existsSql()
{
    return u"select count(*) as cnt from entries where "_s + ExactMatch(u"url"_s, u"URL"_s);
}

// The steps on a query whose text is set.
qint32 maxIdOf(fb::FbQuery& query)
{
    query.Open();
    const auto maxId = static_cast<qint32>(query.FieldAsInteger(u"maxid"_s));
    query.Close();
    return maxId;
}

bool existsIn(fb::FbQuery& query, const QString& url)
{
    SetExactMatch(query, u"URL"_s, url);
    query.Open();
    const qint64 count = query.FieldAsInteger(u"cnt"_s);
    query.Close();
    return count > 0;
}

void insertRow(fb::FbQuery& query, qint32 id, const QString& url, const QString& title, double createdOn)
{
    query.SetInteger(u"ID"_s, id);
    query.SetString(u"URL"_s, url);
    query.SetString(u"TITLE"_s, title);
    query.SetDateTime(u"DATE"_s, createdOn);
    query.ExecSQL();
}

// A comment of up to this many bytes comes as text in its row: a BLOB of its own costs more than the row.
constexpr int kShortCommentBytes = 4096;

// The comment in one of two columns: `short_comment` up to the limit, `comment` as a BLOB above it.
QString commentsSql()
{
    const QString limit = QString::number(kShortCommentBytes);
    return u"select url, iif(octet_length(comment) <= "_s + limit + u", cast(comment as varchar("_s + limit
        + u") character set octets), null) as short_comment, iif(octet_length(comment) > "_s + limit
        + u", comment, null) as comment from comments"_s;
}

// Room for the rows of `entries` from its largest id, which is their count where this program numbered
// them; a far larger id from elsewhere reserves no more than this.
constexpr qint32 kMaxReservedEntries = 1 << 21;

// Rows by URL, open addressing over the rows' own URL texts, so that no URL is copied.
template <typename UrlOf>
class UrlIndex
{
public:
    explicit UrlIndex(UrlOf urlOf)
        : m_urlOf(std::move(urlOf))
    { }

    void Reserve(qsizetype rows) { grow(rows); }
    // The first row of the URL: row itself when the URL is new.
    qint32 Insert(const QString& url, qint32 row)
    {
        grow(m_used + 1);
        const quint32 hash = hashOf(url);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = m_slots[at];
            if (slot.row < 0) {
                slot = {hash, row};
                ++m_used;
                return row;
            }
            if (slot.hash == hash && m_urlOf(slot.row) == url)
                return slot.row;
        }
    }
    // The first row of the URL, -1 for none.
    qint32 Find(const QString& url) const
    {
        if (m_slots.empty())
            return -1;
        const quint32 hash = hashOf(url);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = m_slots[at];
            if (slot.row < 0 || (slot.hash == hash && m_urlOf(slot.row) == url))
                return slot.row;
        }
    }

private:
    struct Slot
    {
        quint32 hash = 0;
        qint32 row = -1;
    };

    static quint32 hashOf(const QString& url) { return static_cast<quint32>(qHash(url)); }
    std::size_t mask() const { return m_slots.size() - 1; }
    // At most half full, so that a probe ends soon.
    void grow(qsizetype rows)
    {
        std::size_t capacity = std::max<std::size_t>(m_slots.size(), 16);
        while (capacity < std::size_t(rows) * 2)
            capacity *= 2;
        if (capacity == m_slots.size())
            return;
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        for (const Slot& slot : old) {
            if (slot.row < 0)
                continue;
            std::size_t at = slot.hash & mask();
            while (m_slots[at].row >= 0)
                at = (at + 1) & mask();
            m_slots[at] = slot;
        }
    }

    UrlOf m_urlOf;
    std::vector<Slot> m_slots;
    qsizetype m_used = 0;
};

// The outer join's NULL link is category 0.
void finishCategoryIds(std::vector<qint32>& ids)
{
    if (ids.empty())
        ids.push_back(0);
    else if (ids.size() > 1)
        std::sort(ids.begin(), ids.end());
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
    db.Query.Close();
    db.Query.SetSql(maxIdSql(temporary));
    return maxIdOf(db.Query);
}

void TEntry::Insert(TLdbDb& db, const QString& url, const QString& title, double createdOn, bool temporary)
{
    const qint32 id = GetMaxId(db, temporary) + 1;
    db.Query.Close();
    db.Query.SetSql(insertSql(temporary));
    insertRow(db.Query, id, url, title, createdOn);
}

bool TEntry::Exists(TLdbDb& db, const QString& url)
{
    db.Query.SetSql(existsSql());
    return existsIn(db.Query, url);
}

TEntry::Prepared::Prepared(TLdbDb& db, bool temporary)
    : m_exists(db.Database())
    , m_maxId(db.Database())
    , m_insert(db.Database())
{
    m_exists.SetSql(existsSql());
    m_maxId.SetSql(maxIdSql(temporary));
    m_insert.SetSql(insertSql(temporary));
}

bool TEntry::Prepared::Exists(const QString& url)
{
    return existsIn(m_exists, url);
}

void TEntry::Prepared::Insert(const QString& url, const QString& title, double createdOn)
{
    insertRow(m_insert, maxIdOf(m_maxId) + 1, url, title, createdOn);
}

// The three tables are read plainly and joined here, on URLs compared exactly: the engine's join ignored
// trailing blanks, and it was the slowest part of an export. The result is what the outer join of `entries`
// with `comments` and `categories_entry` gives without its rows equal in every value: the first row of each
// URL in `entries` gathers the URL's distinct comments and category ids, read in one pass each.
std::vector<TEntry> TEntry::LoadAll(TLdbDb& db)
{
    auto& query = db.Query;
    std::vector<TEntry> rows;
    rows.reserve(std::size_t(std::clamp(GetMaxId(db, false), 0, kMaxReservedEntries)));
    UrlIndex owners([&rows](qint32 row) -> const QString& { return rows[std::size_t(row)].m_url; });
    owners.Reserve(qsizetype(rows.capacity()));
    // -1: a NULL URL, which the join matches with nothing.
    std::vector<qint32> ownerOf;
    ownerOf.reserve(rows.capacity());
    bool sharedUrls = false;

    query.Close();
    query.SetSql(u"select id, url, title, created_on from entries"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        TEntry& row = rows.emplace_back();
        row.m_id = static_cast<qint32>(query.FieldAsInteger(u"id"_s));
        row.m_url = query.FieldAsString(u"url"_s);
        row.m_title = query.FieldAsString(u"title"_s);
        row.m_createdOn = query.FieldAsDateTime(u"created_on"_s);
        const auto index = static_cast<qint32>(rows.size() - 1);
        const qint32 owner = query.FieldIsNull(u"url"_s) ? -1 : owners.Insert(row.m_url, index);
        sharedUrls = sharedUrls || (owner >= 0 && owner != index);
        ownerOf.push_back(owner);
    }
    query.Close();

    // Rows of URLs that no entry has, NULL ones among them, join nothing.
    const auto ownerOfUrl
        = [&]() -> qint32 { return query.FieldIsNull(u"url"_s) ? -1 : owners.Find(query.FieldAsString(u"url"_s)); };
    // The first distinct comment stays on the owner; the others, which only a file written elsewhere
    // holds, are counted, since each one repeats the URL's links.
    std::vector<bool> commented(rows.size());
    std::map<qint32, std::vector<QString>> moreComments;
    query.SetSql(commentsSql());
    for (query.Open(); !query.Eof(); query.Next()) {
        const qint32 owner = ownerOfUrl();
        if (owner < 0)
            continue;
        QString comment = query.FieldIsNull(u"short_comment"_s) ? query.FieldAsString(u"comment"_s)
                                                                : query.FieldAsString(u"short_comment"_s);
        TEntry& row = rows[std::size_t(owner)];
        if (!commented[std::size_t(owner)]) {
            row.m_comment = std::move(comment);
            commented[std::size_t(owner)] = true;
        } else if (comment != row.m_comment) {
            std::vector<QString>& more = moreComments[owner];
            if (std::find(more.begin(), more.end(), comment) == more.end())
                more.push_back(std::move(comment));
        }
    }
    query.Close();

    query.SetSql(u"select url, category_id from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        const qint32 owner = ownerOfUrl();
        if (owner < 0)
            continue;
        const auto id = static_cast<qint32>(query.FieldAsInteger(u"category_id"_s));
        std::vector<qint32>& ids = rows[std::size_t(owner)].m_categoryIds;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    query.Close();

    const auto byId = [](const TEntry& a, const TEntry& b) { return a.m_id < b.m_id; };
    const bool ascending = std::adjacent_find(rows.begin(), rows.end(),
                                              [](const TEntry& a, const TEntry& b) { return a.m_id >= b.m_id; })
        == rows.end();
    if (!sharedUrls && moreComments.empty()) {
        // Each row is an entry of its own unless ids repeat.
        bool uniqueIds = ascending;
        if (!ascending) {
            std::vector<qint32> ids;
            ids.reserve(rows.size());
            for (const TEntry& row : rows)
                ids.push_back(row.m_id);
            std::sort(ids.begin(), ids.end());
            uniqueIds = std::adjacent_find(ids.begin(), ids.end()) == ids.end();
        }
        if (uniqueIds) {
            if (!ascending)
                std::sort(rows.begin(), rows.end(), byId);
            for (TEntry& row : rows)
                finishCategoryIds(row.m_categoryIds);
            return rows;
        }
    }

    // Rows sharing an id or a URL, or URLs with several comments: each row of an id that is not equal to an
    // earlier one adds its URL's links once per comment of that URL.
    const auto commentRows = [&](qint32 owner) -> std::size_t {
        if (owner < 0 || !commented[std::size_t(owner)])
            return 1;
        const auto more = moreComments.find(owner);
        return 1 + (more == moreComments.end() ? 0 : more->second.size());
    };
    std::vector<qint32> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<qint32>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](qint32 a, qint32 b) { return rows[std::size_t(a)].m_id < rows[std::size_t(b)].m_id; });
    static const std::vector<qint32> noLinks;
    std::vector<TEntry> entries;
    for (std::size_t i = 0; i < order.size();) {
        const TEntry& first = rows[std::size_t(order[i])];
        const qint32 firstOwner = ownerOf[std::size_t(order[i])];
        TEntry entry;
        entry.m_id = first.m_id;
        entry.m_url = first.m_url;
        entry.m_title = first.m_title;
        entry.m_createdOn = first.m_createdOn;
        entry.m_comment = firstOwner < 0 ? QString() : rows[std::size_t(firstOwner)].m_comment;
        std::size_t end = i;
        for (; end < order.size() && rows[std::size_t(order[end])].m_id == first.m_id; ++end) {
            const TEntry& row = rows[std::size_t(order[end])];
            const bool repeated = std::any_of(
                order.begin() + qsizetype(i), order.begin() + qsizetype(end), [&row, &rows](qint32 earlier) {
                    const TEntry& e = rows[std::size_t(earlier)];
                    return e.m_url == row.m_url && e.m_title == row.m_title && e.m_createdOn == row.m_createdOn;
                });
            if (repeated)
                continue;
            const qint32 owner = ownerOf[std::size_t(order[end])];
            const std::vector<qint32>& links = owner < 0 ? noLinks : rows[std::size_t(owner)].m_categoryIds;
            for (std::size_t k = commentRows(owner); k > 0; --k) {
                if (links.empty())
                    entry.m_categoryIds.push_back(0);
                else
                    entry.m_categoryIds.insert(entry.m_categoryIds.end(), links.begin(), links.end());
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
        insertRow(db.Query, ++id, row.url, row.title, row.createdOn);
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
        insertRow(db.Query, ++id, row.url, row.title, row.createdOn);

    query.Close();
    for (const auto& sql :
         {u"delete from entries"_s, u"insert into entries select * from tmp_entries"_s, u"delete from tmp_entries"_s}) {
        query.SetSql(sql);
        query.ExecSQL();
    }
    query.Close();
    savepoint.Release();
}
