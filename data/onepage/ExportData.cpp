/*
 * Reads the whole export database into memory in a fixed order: category names, then the links
 * from entries to categories, then the entries with their category names attached, and last the
 * html settings table. Each table is read whole through one MdbReader. A value of an unexpected
 * type reads as 0, empty text or 0 days rather than raising, so a null cell never stops the read.
 */
#include "data/onepage/ExportData.h"

#include "platform/jet/MdbReader.h"

#include <algorithm>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace onepage {

namespace {

// Any value that is not a qint32, such as a null cell, gives 0; asText and asDays do the same with
// empty text and 0.0.
qint32 asInt(const jet::Value& value)
{
    const auto* v = std::get_if<qint32>(&value);
    return v ? *v : 0;
}

QString asText(const jet::Value& value)
{
    const auto* v = std::get_if<QString>(&value);
    return v ? *v : QString();
}

double asDays(const jet::Value& value)
{
    const auto* v = std::get_if<jet::DateTime>(&value);
    return v ? v->days : 0.0;
}

} // namespace

ExportData ReadExportData(const QString& path)
{
    const jet::MdbReader reader(path);

    // try_emplace keeps the first name read for an id and ignores later rows with that id.
    std::map<qint32, QString> categoryNames;
    for (const auto& row : reader.ReadRows(u"categories"_s, {u"id"_s, u"name"_s}))
        categoryNames.try_emplace(asInt(row[0]), asText(row[1]));

    std::map<qint32, QStringList> categoriesOf;
    for (const auto& row : reader.ReadRows(u"entries_categories"_s, {u"entry_id"_s, u"category_id"_s})) {
        const qint32 categoryId = asInt(row[1]);
        // A link whose category id has no row in categories is dropped like category 0.
        const auto name = categoryNames.find(categoryId);
        // Category 0 only stands for "none".
        if (categoryId == 0 || name == categoryNames.end())
            continue;
        // operator[] makes the entry's list on its first link; a name linked twice to one entry is
        // kept once, where it first appeared.
        QStringList& names = categoriesOf[asInt(row[0])];
        if (!names.contains(name->second))
            names.append(name->second);
    }

    ExportData data;
    for (const auto& row :
         reader.ReadRows(u"entries"_s, {u"id"_s, u"url"_s, u"タイトル"_s, u"日付"_s, u"コメント"_s})) {
        Entry entry {asInt(row[0]), asText(row[1]), asText(row[2]), asDays(row[3]), asText(row[4]), {}};
        // operator[] also leaves an empty list for an entry with no links, so every entry gets a
        // list.
        entry.categories = categoriesOf[entry.id];
        data.entries.push_back(std::move(entry));
    }
    // The download walks from the newest entry backwards, so of two entries with one date the
    // smaller id is the newer one.
    std::stable_sort(data.entries.begin(), data.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.date != b.date ? a.date > b.date : a.id < b.id; });

    // try_emplace is what makes the first row of a repeated name the one that counts.
    for (const auto& row : reader.ReadRows(u"html"_s, {u"name"_s, u"data"_s}))
        data.settings.try_emplace(asText(row[0]), asText(row[1]));
    return data;
}

} // namespace onepage
