/*
 * Moves the project settings between TProject and the project database, always through the
 * connection's shared query, which is closed before and after each statement. Open reads the
 * config, categories and html rows inside the connection's staged open, and this object is
 * replaced only once that open has succeeded. Save writes the rows back under one savepoint and
 * renumbers the categories, then commits and copies the working copy to the path.
 */
#include "engine/Tproject.h"

#include "engine/Tcategory.h"
#include "engine/Tcategoryentry.h"
#include "engine/Tldbdb.h"

using namespace Qt::Literals::StringLiterals;

TCategoryData TCategoryData::FromText(const QString& name, const QString& url, std::optional<qint32> linkId)
{
    // Both texts are stored as UTF-8 bytes; NameText and UrlText decode them back.
    return {name.toUtf8(), url.toUtf8(), linkId};
}

void TProject::AddCategory(const QString& name, const QString& url, std::optional<qint32> linkId)
{
    m_categories.push_back(TCategoryData::FromText(name, url, linkId));
}

void TProject::Open(const QString& path, TLdbDb& db)
{
    // Read into a new project, taken over only when the whole open succeeded.
    TProject read;
    // Runs inside db.Open once the new copy is connected; if anything throws, `read` is dropped
    // and this project keeps its old state.
    db.Open(path, [&db, &read] {
        auto& query = db.Query;
        // Closed first because the shared query may still hold a result from an earlier operation.
        query.Close();
        query.SetSql(u"select * from config"_s);
        for (query.Open(); !query.Eof(); query.Next()) {
            const QString name = query.FieldAsString(u"name"_s);
            // Unknown names are ignored and a missing name leaves its field empty; a later row of
            // the same name overwrites an earlier one.
            if (name == u"entry_url"_s)
                read.m_entryUrl = query.FieldAsString(u"data"_s);
            else if (name == u"html_template_name"_s)
                read.m_htmlTemplateName = query.FieldAsString(u"data"_s);
            else if (name == u"blog_type_name"_s)
                read.m_blogTypeName = query.FieldAsString(u"data"_s);
        }
        query.Close();

        // The placeholder row drops out here: its URL is empty.
        query.SetSql(u"select * from categories order by id"_s);
        for (query.Open(); !query.Eof(); query.Next()) {
            const QString name = query.FieldAsString(u"name"_s);
            const QString url = query.FieldAsString(u"url"_s);
            // A row with an empty name or URL is skipped; the id of a kept row becomes its linkId.
            if (!name.isEmpty() && !url.isEmpty())
                read.AddCategory(name, url, static_cast<qint32>(query.FieldAsInteger(u"id"_s)));
        }
        query.Close();

        query.SetSql(u"select name,data from html"_s);
        for (query.Open(); !query.Eof(); query.Next())
            read.m_htmlValues[query.FieldAsString(u"name"_s)] = query.FieldAsString(u"data"_s);
        query.Close();
    });
    // The path is taken from the connection rather than from the argument.
    read.m_fileName = db.GetProjectPath();
    *this = std::move(read);
}

void TProject::Save(const QString& path, TLdbDb& db)
{
    // Nothing of a failed save stays behind to be committed later.
    TSavepoint savepoint(db, u"project_save"_s);
    auto& query = db.Query;
    query.Close();
    db.SetConfig(u"entry_url"_s, m_entryUrl);
    db.SetConfig(u"html_template_name"_s, m_htmlTemplateName);
    db.SetConfig(u"blog_type_name"_s, m_blogTypeName);

    TCategory::DeleteAll(db);
    // Id 0 is the placeholder row, with a blank name and an empty URL, which Open skips.
    TCategory::Insert(db, 0, u" "_s, QString());
    std::vector<std::optional<qint32>> linkIds;
    linkIds.reserve(m_categories.size());
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        const TCategoryData& category = m_categories[i];
        // Ids follow position from 1, so the third category gets id 3.
        TCategory::Insert(db, static_cast<qint32>(i + 1), category.NameText(), category.UrlText());
        linkIds.push_back(category.linkId);
    }
    // Passes each position's old id, or none, in position order.
    TCategoryEntry::MoveLinks(db, linkIds);

    // The html table is rewritten whole.
    query.SetSql(u"delete from html"_s);
    query.ExecSQL();
    query.SetSql(u"insert into html(name,data) values (:NAME,:DATA)"_s);
    for (const auto& [name, value] : m_htmlValues) {
        query.SetString(u"NAME"_s, name);
        query.SetString(u"DATA"_s, value);
        query.ExecSQL();
    }
    query.Close();
    // Everything after this point has already been written; a throw before it rolls all the writes
    // back.
    savepoint.Release();

    // The links now sit at the positions' ids, whatever becomes of the copy to the path.
    for (std::size_t i = 0; i < m_categories.size(); ++i)
        m_categories[i].linkId = static_cast<qint32>(i + 1);
    // If this throws, m_fileName keeps its old value while the linkIds are already renumbered.
    db.SaveAs(path);
    m_fileName = path;
}
