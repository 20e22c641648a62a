#pragma once

#include "platform/shell/DataFolder.h"
#include "platform/shell/ProgramFolder.h"

#include <QString>

#include <vector>

// Replaces items by the files of the folder of that name beside the program (only those whose name ends in
// suffix, without regard to case), each read as an Item, in file-name order; an Item whose name is empty is
// left out. Each is appended as it is read: when a file raises, the ones read before it stay in items.
template <typename Item>
void LoadDataFolder(std::vector<Item>& items, const QString& folderName, shell::HiddenFiles hidden,
                    QLatin1String suffix = {})
{
    items.clear();
    const QString folder = shell::ProgramFolder() + u'/' + folderName;
    for (const QString& name : shell::ListDataFiles(folder, hidden)) {
        if (!name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        Item item(folder + u'/' + name);
        if (!item.GetName().isEmpty())
            items.push_back(std::move(item));
    }
}
