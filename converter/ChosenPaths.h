#pragma once

#include <QString>

// The paths the converter's file dialogs give, as its window turns them into its two paths.

// The part from the last dot of the file name (not of its folder) on replaced by extension; a name without a
// dot gets extension appended.
QString ChangeFileExt(const QString& path, const QString& extension);

// As the file dialogs' default extension: added only to a name that has none. With keepExisting, an existing
// file is taken as it is (what the open dialog picked).
QString WithDefaultExtension(const QString& path, const QString& extension, bool keepExisting);
