#pragma once

#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSchema.h"
#include "platform/shell/HeldFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The connection to the project database through its private working copy. Every table operation
// runs through the one query; the one transaction is committed only by Close.
class TLdbDb
{
public:
    // Makes the working copy (empty file, held while the connection lives); does not connect.
    TLdbDb();
    // Closes (which commits) inside try/catch; only if that fails rolls back and detaches. Never throws.
    ~TLdbDb();
    TLdbDb(const TLdbDb&) = delete;
    TLdbDb& operator=(const TLdbDb&) = delete;

    // Stage then swap: copies the file into a new private working copy, connects to it and runs
    // readProject (which reads through Query); only when all of that succeeded is the old working
    // copy closed (committed) and dropped. On failure the old working copy stays connected and
    // untouched, and the error is raised. A file that the database check refuses (see fb::CheckDatabaseFile) is
    // never attached; a check that could not judge it raises its own reason. A copy marked read-only is made
    // writable. Opening the working-copy path itself copies nothing.
    void Open(const QString& path, const std::function<void()>& readProject = {});
    // Commits, copies the working copy atomically onto path, reconnects to the working copy.
    // A failed copy raises "プロジェクトファイルの保存に失敗しました。" after reconnecting; a failed commit raises
    // it too, with the database's text on a second line, and leaves the connection usable for the next save.
    void SaveAs(const QString& path);
    void Connect(const QString& file);
    void Close();
    // Replaces the config row of that name (inside a savepoint).
    void SetConfig(const QString& name, const QString& value);

    // The database password setting (empty by default: then none is sent); used from the next connect.
    void SetPassword(const QString& password);

    QString GetProjectPath() const;
    QString GetWorkPath() const;

    fb::FbDatabase& Database();

private:
    fb::FbConnectParams m_params;
    std::unique_ptr<fb::FbDatabase> m_database;
    QString m_projectPath;
    // The working copy that this connection made and holds (start-up of another run deletes unheld ones).
    std::unique_ptr<shell::HeldFile> m_workCopy;
    QString m_workPath;

public:
    // The one query of the connection, shared by every table operation.
    fb::FbQuery Query;
};

// What the project's text columns hold: characters, where the database counts a surrogate pair as one. A
// category name also goes into the export's Text(255), which counts UTF-16 units, so it is held to those.
struct TColumnSize
{
    static constexpr qsizetype kUrlCharacters = 1000;
    static constexpr qsizetype kTitleCharacters = 2000;
    static constexpr qsizetype kNameUnits = 255;
};

// The seven tables as the empty project database makes them: what Open requires of a project file, which may
// hold more tables and columns but no code of its own.
const std::vector<fb::TableShape>& ProjectTables();

// Rolls the one transaction back to this savepoint on destruction unless Release() was called,
// so a multi-statement operation leaves nothing half-done behind.
class TSavepoint
{
public:
    TSavepoint(TLdbDb& db, QString name);
    ~TSavepoint();
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;

    void Release();

private:
    TLdbDb& m_db;
    QString m_name;
    bool m_released = false;
};

// Firebird's "=" ignores trailing blanks: "column = :PARAM" with the byte length compared as well, so
// only the exact text matches. SetExactMatch binds both parameters.
QString ExactMatch(const QString& column, const QString& param);
void SetExactMatch(fb::FbQuery& query, const QString& param, const QString& value);
