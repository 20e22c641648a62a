#pragma once

#include <QString>
#include <QStringList>

// The data that ships beside the programs (blog types, templates), written on Windows as often as not.
namespace shell {

enum class HiddenFiles
{
    Skip,
    Include
};

// The names of the files directly in folder (folders left out), by name without regard to case, then by bytes.
// A missing folder gives none.
QStringList ListDataFiles(const QString& folder, HiddenFiles hidden);

// folder + "/" + relative, with "\" read as "/". A relative path that is absolute or leaves the folder gives the
// empty text. Where a part of the path is missing and exactly one entry of its folder matches it without regard
// to case, that entry is taken.
QString ResolveDataFile(const QString& folder, const QString& relative);

} // namespace shell
