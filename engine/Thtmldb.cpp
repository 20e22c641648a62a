#include "engine/Thtmldb.h"

#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Tfileutility.h"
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

// The name part of a "name=value" line; empty when it has no '='.
QString settingName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

// The value of the first line with that name, compared without regard to case. A line without '='
// has the empty name too, and no value.
QString settingValue(const QStringList& settings, const QString& name)
{
    for (const QString& line : settings) {
        if (settingName(line).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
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

    for (const QString& line : settings) {
        const QString name = settingName(line);
        out.Append(u"html"_s, {{u"name"_s, name}, {u"data"_s, settingValue(settings, name)}});
        pump();
    }

    out.Close();
    return path;
}
