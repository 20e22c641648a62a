#pragma once

#include <QString>

#include <map>

class TLdbDb;

// One row of `categories` as read back; id 0 is the placeholder of entries without a link.
class TCategory
{
public:
    TCategory() = default;
    TCategory(qint32 id, QString name, QString url);

    qint32 GetId() const { return m_id; }
    QString GetName() const { return m_name; }
    QString GetUrl() const { return m_url; }

    static void DeleteAll(TLdbDb& db);
    static void Insert(TLdbDb& db, qint32 id, const QString& name, const QString& url);
    // Every row, the placeholder included; of two rows with one id the first read is kept.
    static std::map<qint32, TCategory> LoadAll(TLdbDb& db);

private:
    qint32 m_id = 0;
    QString m_name;
    QString m_url;
};
