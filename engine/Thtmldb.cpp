#include "engine/Thtmldb.h"

#include "engine/Tcategory.h"
#include "engine/Tfileutility.h"
#include "engine/Thtmlconf.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/shell/AtomicCopy.h"

#include <QFile>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using TransactionKind = fb::FbDatabase::TransactionKind;

// The export reads through a read-only transaction of its own; the connection's transaction is
// committed first, so that the export sees everything the project holds now.
class ReadOnlyReading
{
public:
    explicit ReadOnlyReading(TLdbDb& db)
        : m_database(db.Database())
    {
        if (m_database.InTransaction())
            m_database.Commit();
        m_database.SetTransactionKind(TransactionKind::ReadOnly);
    }
    ~ReadOnlyReading()
    {
        try {
            if (m_database.InTransaction())
                m_database.Commit();
        } catch (...) {
            // It wrote nothing: the next statement starts a transaction of the usual kind anyway.
        }
        m_database.SetTransactionKind(TransactionKind::ReadWrite);
    }
    ReadOnlyReading(const ReadOnlyReading&) = delete;
    ReadOnlyReading& operator=(const ReadOnlyReading&) = delete;

private:
    fb::FbDatabase& m_database;
};

// What TEntry::LoadAll gives, read in the order the export writes it without building the entries:
// the three tables are read plainly and joined on URLs compared exactly.
class EntryReading
{
public:
    explicit EntryReading(TLdbDb& db);

    std::size_t size() const { return m_rows.size(); }
    // For each entry in ascending id order: its row, comment and sorted category ids.
    template <typename Visit>
    void forEach(Visit visit) const;

private:
    struct Joined
    {
        std::vector<QString> comments; // distinct, in the order read
        std::vector<qint32> categoryIds; // distinct, in the order read
    };
    struct Row
    {
        qint32 id;
        QString url;
        QString title;
        double createdOn;
        const Joined* with; // null: a NULL URL or one nothing joins
    };
    struct UrlHash
    {
        std::size_t operator()(const QString& url) const { return qHash(url); }
    };

    std::unordered_map<QString, Joined, UrlHash> m_joined;
    std::vector<Row> m_rows;
};

// Short comments come as text in the row; only longer ones cost a round trip for their BLOB.
constexpr int kShortComment = 1000;

EntryReading::EntryReading(TLdbDb& db)
{
    auto& query = db.Query;
    query.Close();
    query.SetSql(
        u"select url, case when octet_length(comment) <= %1 then cast(comment as varchar(%1)) end as short_comment, "
        u"case when octet_length(comment) > %1 then comment end as long_comment from comments"_s.arg(kShortComment));
    for (query.Open(); !query.Eof(); query.Next()) {
        if (query.FieldIsNull(u"url"_s))
            continue;
        Joined& target = m_joined[query.FieldAsString(u"url"_s)];
        QString comment = query.FieldIsNull(u"long_comment"_s) ? query.FieldAsString(u"short_comment"_s)
                                                               : query.FieldAsString(u"long_comment"_s);
        if (std::find(target.comments.begin(), target.comments.end(), comment) == target.comments.end())
            target.comments.push_back(std::move(comment));
    }
    query.SetSql(u"select url, category_id from categories_entry"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        if (query.FieldIsNull(u"url"_s))
            continue;
        Joined& target = m_joined[query.FieldAsString(u"url"_s)];
        const auto id = static_cast<qint32>(query.FieldAsInteger(u"category_id"_s));
        if (std::find(target.categoryIds.begin(), target.categoryIds.end(), id) == target.categoryIds.end())
            target.categoryIds.push_back(id);
    }
    query.SetSql(u"select id, url, title, created_on from entries"_s);
    for (query.Open(); !query.Eof(); query.Next()) {
        Row row {static_cast<qint32>(query.FieldAsInteger(u"id"_s)), query.FieldAsString(u"url"_s),
                 query.FieldAsString(u"title"_s), query.FieldAsDateTime(u"created_on"_s), nullptr};
        if (!query.FieldIsNull(u"url"_s)) {
            const auto it = m_joined.find(row.url);
            if (it != m_joined.end())
                row.with = &it->second;
        }
        m_rows.push_back(std::move(row));
    }
    query.Close();
    // Rows of one id stay in the order read.
    if (!std::is_sorted(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; }))
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
}

template <typename Visit>
void EntryReading::forEach(Visit visit) const
{
    static const Joined nothing;
    std::vector<qint32> categoryIds;
    for (auto first = m_rows.begin(); first != m_rows.end();) {
        auto end = first;
        categoryIds.clear();
        for (; end != m_rows.end() && end->id == first->id; ++end) {
            // A row equal to an earlier one of its id joins only rows that are there already.
            const bool repeated = std::any_of(first, end, [&end](const Row& e) {
                return e.url == end->url && e.title == end->title && e.createdOn == end->createdOn;
            });
            if (repeated)
                continue;
            const Joined& with = end->with ? *end->with : nothing;
            // The outer join's NULLs: an empty comment, category 0.
            const std::size_t commentRows = std::max<std::size_t>(with.comments.size(), 1);
            for (std::size_t k = 0; k < commentRows; ++k) {
                if (with.categoryIds.empty())
                    categoryIds.push_back(0);
                else
                    categoryIds.insert(categoryIds.end(), with.categoryIds.begin(), with.categoryIds.end());
            }
        }
        std::sort(categoryIds.begin(), categoryIds.end());
        const Joined& with = first->with ? *first->with : nothing;
        visit(*first, with.comments.empty() ? QString() : with.comments.front(), categoryIds);
        first = end;
    }
}

QString copyEmptyDatabase(const QString& htmlDbPath)
{
    const QString path = TFileUtility::CreateTempFile();
    // Into the file mkstemp made: deleting it first would free its name for anyone to take.
    if (!shell::CopyIntoExistingFile(htmlDbPath, path)) {
        QFile::remove(path);
        throw Exception(u"データファイルの作成に失敗しました。"_s);
    }
    return path;
}

} // namespace

QString THtmlDb::CreateDataFile(TLdbDb& db, const QString& htmlDbPath, const QStringList& settings,
                                const std::function<void()>& processMessages)
{
    const auto pump = [&processMessages] {
        if (processMessages)
            processMessages();
    };

    const QString path = copyEmptyDatabase(htmlDbPath);
    jet::Database out(path);
    pump();

    {
        ReadOnlyReading reading(db);
        const EntryReading entries(db);
        // The links follow all the entries: (entry id, category id) in the entries' order.
        std::vector<std::pair<qint32, qint32>> links;
        links.reserve(entries.size() * 2);
        entries.forEach([&](const auto& entry, const QString& comment, const std::vector<qint32>& categoryIds) {
            out.Append(u"entries"_s,
                       {{u"id"_s, entry.id},
                        {u"url"_s, entry.url},
                        {u"タイトル"_s, entry.title},
                        {u"日付"_s, jet::DateTime {entry.createdOn}},
                        {u"コメント"_s, comment}});
            pump();
            for (const qint32 categoryId : categoryIds)
                links.emplace_back(entry.id, categoryId);
        });
        for (const auto& [entryId, categoryId] : links) {
            out.Append(u"entries_categories"_s, {{u"entry_id"_s, entryId}, {u"category_id"_s, categoryId}});
            pump();
        }

        for (const auto& [id, category] : TCategory::LoadAll(db)) {
            out.Append(u"categories"_s,
                       {{u"id"_s, id}, {u"name"_s, category.GetName()}, {u"url"_s, category.GetUrl()}});
            pump();
        }
    }

    const THtmlConf::Rows rows = THtmlConf::FromLines(settings);
    for (const THtmlConf::Row& row : rows) {
        out.Append(u"html"_s, {{u"name"_s, row.name}, {u"data"_s, THtmlConf::ValueOf(rows, row.name)}});
        pump();
    }

    out.Close();
    return path;
}
