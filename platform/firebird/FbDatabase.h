#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// A thin layer over the embedded Firebird engine: one database, its one transaction, and queries with
// :NAME parameters. Values are always bound, never spliced into SQL. Every failure raises Exception
// with Firebird's formatted status text.
namespace fb {

class FbQuery;
struct FbConnection;
struct FbStatement;

// Connection parameters; the password is only sent when non-empty (embedded ignores it).
struct FbConnectParams
{
    QString user = QStringLiteral("SYSDBA");
    QString password;
    // When set, stored as the file's own setting: whether every page write waits for the disk.
    std::optional<bool> forcedWrites;
    // When set, stored as the file's own setting: whether it takes no writes at all. Changing it needs the
    // file to itself.
    std::optional<bool> readOnly;
    // When set, the attach first runs the engine's full validation of pages, records and indexes, changing
    // nothing; the file must not be in use elsewhere. ValidationErrors then says what it found.
    bool validate = false;
};

// Sees the path and parameters of every attach before the engine does. The embedded engine checks no
// password, so this is how a test learns which one a caller sends; the programs set none.
using AttachObserver = std::function<void(const QString& path, const FbConnectParams& params)>;
void SetAttachObserver(AttachObserver observer);

class FbDatabase
{
public:
    FbDatabase();
    ~FbDatabase(); // rolls back and detaches without throwing; callers commit first
    FbDatabase(const FbDatabase&) = delete;
    FbDatabase& operator=(const FbDatabase&) = delete;

    // Creates a new database file from nothing (used when generating the empty project database).
    static void Create(const QString& path, const FbConnectParams& params, int pageSize);

    void Attach(const QString& path, const FbConnectParams& params);
    void Detach(); // rolls back an open transaction first
    bool IsConnected() const;
    // The errors that the validation of the attach found, of every kind; 0 when it ran none.
    int ValidationErrors() const;

    // The one transaction: started at the first statement, ended only by Commit or Rollback.
    bool InTransaction() const;
    enum class TransactionKind
    {
        ReadWrite,
        // Writes nothing, takes no snapshot and reads what was committed when each statement started.
        ReadOnly,
    };
    // The kind of the transactions started from now on; an open one keeps its own.
    void SetTransactionKind(TransactionKind kind);
    // A failed commit keeps the transaction for another try, unless the engine marked it as one that can
    // never commit (a failed write or undo): that one is rolled back before the error is raised.
    void Commit();
    void Rollback();

    // Savepoints inside the one transaction, for multi-statement operations.
    void Savepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);

    // Runs one statement without parameters (DDL, savepoints).
    void ExecuteImmediate(const QString& sql);

private:
    friend class FbQuery;
    std::unique_ptr<FbConnection> d;
};

// The query: set the SQL text, set parameters by name, then ExecSQL or Open/Eof/Next/Field*/Close.
class FbQuery
{
public:
    explicit FbQuery(FbDatabase& database);
    ~FbQuery();
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    // Moves the query to another database (closes an open result first).
    void Bind(FbDatabase& database);

    // Replaces the whole text and clears the parameters; closes an open result first.
    void SetSql(const QString& sql);

    void SetInteger(const QString& name, qint64 value);
    void SetString(const QString& name, const QString& value);
    // The text as valid UTF-8, sent as it stands (the engine refuses malformed bytes).
    void SetUtf8(const QString& name, const QByteArray& value);
    void SetDateTime(const QString& name, double value); // days since 1899-12-30, time of day as fraction
    void SetDate(const QString& name, double value); // time of day dropped
    void SetNull(const QString& name);

    void ExecSQL();
    void Open();
    bool IsOpen() const;
    bool Eof() const;
    void Next();
    void Close();

    // Columns by name, case-insensitive; NULL reads as 0, "" and 0.0.
    qint64 FieldAsInteger(const QString& name) const;
    QString FieldAsString(const QString& name) const;
    double FieldAsDateTime(const QString& name) const;
    bool FieldIsNull(const QString& name) const;

private:
    std::unique_ptr<FbStatement> d;
};

} // namespace fb
