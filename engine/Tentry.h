#pragma once

#include "engine/Tldbdb.h"

#include <QString>

#include <vector>

// One blog entry with its comment and the ids of its categories. The static operations are the only
// code that reads and writes `entries` and `tmp_entries`.
class TEntry
{
public:
    TEntry() = default;

    qint32 GetId() const { return m_id; }
    QString GetUrl() const { return m_url; }
    QString GetTitle() const { return m_title; }
    double GetCreatedOn() const { return m_createdOn; }
    QString GetComment() const { return m_comment; }
    std::vector<qint32> GetCategoryIds() const { return m_categoryIds; }
    // In memory only; TComment::Update writes it.
    void SetComment(const QString& comment) { m_comment = comment; }

    // One row of `entries` or `tmp_entries` without its id.
    struct Row
    {
        QString url;
        QString title;
        double createdOn = 0.0;
    };

    static QString TableName(bool temporary);
    static void DeleteAll(TLdbDb& db, bool temporary);
    static qint32 GetMaxId(TLdbDb& db, bool temporary);
    static void Insert(TLdbDb& db, const QString& url, const QString& title, double createdOn, bool temporary);
    // Looks only in `entries`, also during an incremental download.
    static bool Exists(TLdbDb& db, const QString& url);
    // Entries in ascending id order; an entry without a link belongs to category 0.
    static std::vector<TEntry> LoadAll(TLdbDb& db);
    // The plain rows of the table in ascending id order.
    static std::vector<Row> LoadRows(TLdbDb& db, bool temporary);
    // Appends to `entries`, numbered on from its largest id, the rows whose URLs it does not hold; all or
    // nothing. Gives the number of rows appended.
    static int AppendMissing(TLdbDb& db, const std::vector<Row>& rows);
    // Moves the new entries of `tmp_entries` in front of the old ones; all or nothing.
    static void MergeNew(TLdbDb& db);

    // Exists and Insert with statements of their own, prepared once for a download run; each insert still
    // reads the largest id.
    class Prepared
    {
    public:
        Prepared(TLdbDb& db, bool temporary);

        bool Exists(const QString& url);
        void Insert(const QString& url, const QString& title, double createdOn);

    private:
        fb::FbQuery m_exists;
        fb::FbQuery m_maxId;
        fb::FbQuery m_insert;
    };

private:
    qint32 m_id = 0;
    QString m_url;
    QString m_title;
    double m_createdOn = 0.0;
    QString m_comment;
    std::vector<qint32> m_categoryIds;
};
