#pragma once

#include <QString>

#include <optional>
#include <vector>

class TLdbDb;

// The links in `categories_entry` from a category id to its entries' URLs.
class TCategoryEntry
{
public:
    TCategoryEntry() = delete;

    static void DeleteAll(TLdbDb& db);
    static void Insert(TLdbDb& db, qint32 categoryId, const std::vector<QString>& urls);
    // linkIds[i] is the id that the links of the category now at position i use (none for a category
    // added since): those links move to id i + 1, and links of an id that no position names are dropped.
    static void MoveLinks(TLdbDb& db, const std::vector<std::optional<qint32>>& linkIds);
};
