#include "engine/Thtmldb.h"

#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
#include "engine/Thtmlconf.h"
#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/shell/AtomicCopy.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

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

    const std::vector<TEntry> entries = TEntry::LoadAll(db);
    for (const TEntry& entry : entries) {
        out.Append(u"entries"_s,
                   {{u"id"_s, entry.GetId()},
                    {u"url"_s, entry.GetUrl()},
                    {u"タイトル"_s, entry.GetTitle()},
                    {u"日付"_s, jet::DateTime {entry.GetCreatedOn()}},
                    {u"コメント"_s, entry.GetComment()}});
        pump();
    }

    for (const TEntry& entry : entries) {
        for (const qint32 categoryId : entry.GetCategoryIds()) {
            out.Append(u"entries_categories"_s, {{u"entry_id"_s, entry.GetId()}, {u"category_id"_s, categoryId}});
            pump();
        }
    }

    for (const auto& [id, category] : TCategory::LoadAll(db)) {
        out.Append(u"categories"_s, {{u"id"_s, id}, {u"name"_s, category.GetName()}, {u"url"_s, category.GetUrl()}});
        pump();
    }

    const THtmlConf::Rows rows = THtmlConf::FromLines(settings);
    for (const THtmlConf::Row& row : rows) {
        out.Append(u"html"_s, {{u"name"_s, row.name}, {u"data"_s, THtmlConf::ValueOf(rows, row.name)}});
        pump();
    }

    out.Close();
    return path;
}
