#pragma once

#include <QString>

// The one private temporary folder of the user: <$TMPDIR or /tmp>/kestrix-<uid>, mode 0700.
namespace shell {

// $TMPDIR when it is an absolute path without ':', else /tmp; raises "一時ファイルの作成に失敗しました。" when it is no
// folder.
QString TempBaseFolder();
// Makes the private folder when missing; raises "一時ファイルの作成に失敗しました。" unless it is a real
// folder owned by the user with mode 0700 (another user could otherwise read or swap our files).
QString PrivateTempFolder();
// Makes folder (mode 0700) when missing; raises "一時ファイルの作成に失敗しました。" unless it is then a
// real folder owned by the user with mode 0700.
void EnsurePrivateFolder(const QString& folder);
// Creates a new empty file (mode 0600) with mkstemp in folder; raises "一時ファイルの作成に失敗しました。".
QString MakeUniqueFile(const QString& folder, const QString& prefix);

} // namespace shell
