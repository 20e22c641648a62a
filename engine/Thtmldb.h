#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TLdbDb;

// The export database that a template program reads: a fresh copy of the empty html.mdb filled with
// the project's entries, their category links, the categories and the template settings.
class THtmlDb
{
public:
    THtmlDb() = delete;

    // Copies htmlDbPath into a new private temporary file and fills it; returns that file's path.
    // settings are "name=value" lines. processMessages runs once after the file is opened and after
    // every row, so the caller's window stays painted. A failed copy raises
    // "データファイルの作成に失敗しました。"; a write that the system refuses raises
    // "HTMLのデータファイルを書き込めませんでした（…）" with the reason (a full disk in words); any other error
    // is raised as it comes. A failed export leaves no file behind.
    static QString CreateDataFile(TLdbDb& db, const QString& htmlDbPath, const QStringList& settings,
                                  const std::function<void()>& processMessages = {});
};
