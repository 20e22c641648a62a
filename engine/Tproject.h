#pragma once

#include "platform/charset/Utf8Text.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class TLdbDb;

// One category of the project's list: name and URL held as UTF-8, so every character comes back.
struct TCategoryData
{
    QByteArray name;
    QByteArray url;
    // The `categories.id` that this category's links in `categories_entry` use; none for a category
    // added since the links were recorded.
    std::optional<qint32> linkId;

    static TCategoryData FromText(const QString& name, const QString& url, std::optional<qint32> linkId = {});
    QString NameText() const { return Utf8ToText(name); }
    QString UrlText() const { return Utf8ToText(url); }
};

// The open project's own settings: file name, top-page URL, blog type, category list, template and its settings.
class TProject
{
public:
    TProject() = default;

    QString GetFileName() const { return m_fileName; }

    QString GetEntryUrl() const { return m_entryUrl; }
    void SetEntryUrl(const QString& url) { m_entryUrl = url; }

    unsigned GetCategoryCount() const { return static_cast<unsigned>(m_categories.size()); }
    // Raises std::out_of_range for an index at or above the count.
    TCategoryData GetCategory(unsigned index) const { return m_categories.at(index); }
    void AddCategory(const QString& name, const QString& url, std::optional<qint32> linkId = {});
    void ClearCategories() { m_categories.clear(); }

    QString GetHtmlTemplateName() const { return m_htmlTemplateName; }
    void SetHtmlTemplateName(const QString& name) { m_htmlTemplateName = name; }

    std::map<QString, QString> GetHtmlValues() const { return m_htmlValues; }
    void SetHtmlValues(const std::map<QString, QString>& values) { m_htmlValues = values; }

    QString GetBlogTypeName() const { return m_blogTypeName; }
    void SetBlogTypeName(const QString& name) { m_blogTypeName = name; }

    // Makes the file the open project database and reads the settings from it. On failure this
    // project and the connection's old working copy stay as they were.
    void Open(const QString& path, TLdbDb& db);
    // Writes the settings into the working copy (all or nothing) and saves the working copy to path.
    void Save(const QString& path, TLdbDb& db);

private:
    QString m_fileName;
    QString m_entryUrl;
    std::vector<TCategoryData> m_categories;
    QString m_htmlTemplateName;
    std::map<QString, QString> m_htmlValues;
    QString m_blogTypeName;
};
