#include "engine/Thtmldb.h"

#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
#include "engine/Thtmlconf.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/shell/AtomicCopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using TransactionKind = fb::FbDatabase::TransactionKind;

constexpr int kRowsPerWrite = 1024;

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
            // It wrote nothing; dropped, so that the next statement starts a transaction of the usual kind.
            try {
                m_database.Rollback();
            } catch (...) { }
        }
        m_database.SetTransactionKind(TransactionKind::ReadWrite);
    }
    ReadOnlyReading(const ReadOnlyReading&) = delete;
    ReadOnlyReading& operator=(const ReadOnlyReading&) = delete;

private:
    fb::FbDatabase& m_database;
};

// The export file until it is handed over: a failed export leaves nothing behind in the private folder.
class UnfinishedFile
{
public:
    explicit UnfinishedFile(QString path)
        : m_path(std::move(path))
    { }
    ~UnfinishedFile()
    {
        if (!m_finished)
            QFile::remove(m_path);
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    const QString& Path() const { return m_path; }
    const QString& Finish()
    {
        m_finished = true;
        return m_path;
    }

private:
    QString m_path;
    bool m_finished = false;
};

QString writeFailedMessage(int systemError)
{
    const QString reason = systemError == ENOSPC || systemError == EDQUOT
        ? u"ディスクの空きがありません"_s
        : QString::fromLocal8Bit(std::strerror(systemError));
    return u"HTMLのデータファイルを書き込めませんでした（"_s + reason + u"）"_s;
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
try {
    const auto pump = [&processMessages] {
        if (processMessages)
            processMessages();
    };

    UnfinishedFile file(copyEmptyDatabase(htmlDbPath));
    const QString& path = file.Path();
    jet::Database out(path);
    // Written a few pages at a time instead of every page of a row at each row; a failure ends the export
    // anyway.
    jet::Database::Batch batch(out, kRowsPerWrite);
    const auto append = [&](const QString& table, const jet::Row& row) {
        out.Append(table, row);
        pump();
    };
    pump();

    {
        ReadOnlyReading reading(db);
        const std::vector<TEntry> entries = TEntry::LoadAll(db);
        for (const TEntry& entry : entries) {
            append(u"entries"_s,
                   {{u"id"_s, entry.GetId()},
                    {u"url"_s, entry.GetUrl()},
                    {u"タイトル"_s, entry.GetTitle()},
                    {u"日付"_s, jet::DateTime {entry.GetCreatedOn()}},
                    {u"コメント"_s, entry.GetComment()}});
        }
        // The links follow all the entries, in the entries' order.
        for (const TEntry& entry : entries) {
            for (const qint32 categoryId : entry.GetCategoryIds()) {
                append(u"entries_categories"_s, {{u"entry_id"_s, entry.GetId()}, {u"category_id"_s, categoryId}});
            }
        }

        for (const auto& [id, category] : TCategory::LoadAll(db)) {
            append(u"categories"_s, {{u"id"_s, id}, {u"name"_s, category.GetName()}, {u"url"_s, category.GetUrl()}});
        }
    }

    const THtmlConf::Rows rows = THtmlConf::FromLines(settings);
    for (const THtmlConf::Row& row : rows) {
        append(u"html"_s, {{u"name"_s, row.name}, {u"data"_s, THtmlConf::ValueOf(rows, row.name)}});
    }

    batch.Commit();
    out.Close();
    return file.Finish();
} catch (const jet::WriteError& e) {
    // The file is gone by now.
    throw Exception(writeFailedMessage(e.SystemError()));
}
