/*
 * Implements FbDatabase over an FbConnection. connect builds the parameter buffer and attaches or
 * creates the file through the embedded provider, reserving and topping up the engine's mapped
 * lock files around that call. The transaction is started lazily by RequireTransaction at the
 * first statement and ended by EndTransaction, which first closes the cursor of every registered
 * query. Detach and the destructor also drop each query's statement before the attachment goes, so
 * results, statements, transaction and attachment end in that order. Savepoints run as immediate
 * SQL once their name has been checked.
 */
#include "platform/firebird/FbDatabase.h"

#include "platform/Exception.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbEnvironment.h"
#include "platform/firebird/FbLockFiles.h"
#include "platform/firebird/FbStatement.h"
#include "platform/firebird/FbStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <ibase.h>

using namespace Firebird;

namespace fb {

namespace {

// Made absolute so the engine gets the same file whatever the process's working folder is.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

void checkSavepointName(const QString& name)
{
    // The name is spliced into the SQL text, so only a letter followed by at most 62 letters,
    // digits, _ or $ passes: "SP_1" is taken, while "1SP" or "a;b" raises.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!pattern.match(name).hasMatch())
        throw Exception(QStringLiteral("Invalid savepoint name '%1'").arg(name));
}

// Used both for a freshly created file and for the connection's own attachment.
void detach(Owned<IAttachment>& attachment)
{
    Status status;
    attachment.End([&status](IAttachment* ending) { ending->detach(&status); });
}

enum class Purpose
{
    Attach,
    Create
};

// pageSize only counts for Create; the whole buffer is built before the provider call reads its
// length and bytes.
Owned<IAttachment> connect(const QString& path, const FbConnectParams& params, Purpose purpose, int pageSize)
{
    // Runs before the first provider call, since the lock folder and character type must be in
    // place before any attach.
    PrepareEnvironment();
    Status status;
    Owned<IXpbBuilder> dpb(Master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, params.user.toUtf8().constData());
    if (!params.password.isEmpty())
        dpb->insertString(&status, isc_dpb_password, params.password.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    // Only the embedded engine: a path is never taken for host:path.
    dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
    // A project file is data: a trigger on connect, disconnect or a transaction's end that it brings along
    // never runs (our own schema has none).
    dpb->insertInt(&status, isc_dpb_no_db_triggers, 1);
    // Left out when unset, so the file keeps the setting it already has.
    if (params.forcedWrites)
        dpb->insertInt(&status, isc_dpb_force_write, *params.forcedWrites ? 1 : 0);
    if (params.readOnly)
        dpb->insertInt(&status, isc_dpb_set_db_readonly, *params.readOnly ? 1 : 0);
    // What gfix -validate -full -no_update asks for.
    if (params.validate)
        dpb->insertInt(&status, isc_dpb_verify, isc_dpb_pages | isc_dpb_records | isc_dpb_no_update);
    // Page size, dialect 3 and the UTF-8 default character set are fixed in the file when it is
    // created; an attach takes them from the file.
    if (purpose == Purpose::Create) {
        dpb->insertInt(&status, isc_dpb_page_size, pageSize);
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
    }
    const unsigned length = dpb->getBufferLength(&status);
    const unsigned char* buffer = dpb->getBuffer(&status);

    // A file being created does not exist yet, so there is nothing to reserve; ReserveLockFiles
    // would return early on a missing file anyway.
    if (purpose == Purpose::Attach)
        ReserveLockFiles(path);
    Owned<IProvider> provider(Master()->getDispatcher());
    const QByteArray file = nativePath(path);
    Owned<IAttachment> attachment(purpose == Purpose::Create
                                      ? provider->createDatabase(&status, file.constData(), length, buffer)
                                      : provider->attachDatabase(&status, file.constData(), length, buffer));
    // Runs for both purposes, after the engine has made its own files for the new attachment.
    BackLockFiles(path);
    return attachment;
}

AttachObserver& attachObserver()
{
    // A function-local static, so it exists before any SetAttachObserver or Attach call, whatever
    // order statics start in.
    static AttachObserver observer;
    return observer;
}

} // namespace

[[noreturn]] void ThrowNotOpen()
{
    throw Exception(QStringLiteral("Database not open"));
}

// ---- FbConnection

FbConnection::~FbConnection()
{
    DropStatements();
    // Queries may outlive the connection, and clearing their back pointer keeps them from reaching
    // it. The members then go in reverse order of declaration, so the transaction ends before the
    // attachment.
    for (FbStatement* query : queries)
        query->db = nullptr;
}

IAttachment* FbConnection::RequireAttachment() const
{
    if (!attachment)
        ThrowNotOpen();
    return attachment.get();
}

ITransaction* FbConnection::RequireTransaction()
{
    // The attachment is checked first, so a closed database raises "Database not open" rather than
    // starting anything.
    IAttachment* att = RequireAttachment();
    if (!transaction) {
        Status status;
        // Read committed: no copy of the transaction states to take, and the reading holds back nobody's cleanup.
        static constexpr unsigned char kReadOnly[]
            = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
        // The kind is read only here, so a transaction that is already running keeps the kind it
        // started with. An empty parameter block gives the engine's defaults.
        transaction.reset(readOnly ? att->startTransaction(&status, sizeof kReadOnly, kReadOnly)
                                   : att->startTransaction(&status, 0, nullptr));
    }
    return transaction.get();
}

void FbConnection::CloseCursors() noexcept
{
    for (FbStatement* query : queries)
        query->CloseCursor();
}

void FbConnection::DropStatements() noexcept
{
    for (FbStatement* query : queries)
        query->DropStatement();
}

void FbConnection::EndTransaction(bool commit)
{
    // With no transaction started there is nothing to end, and neither Commit nor Rollback raises.
    if (!transaction)
        return;
    // Cursors must close before their transaction ends.
    CloseCursors();
    Status status;
    try {
        transaction.End([&](ITransaction* ending) {
            if (commit)
                ending->commit(&status);
            else
                ending->rollback(&status);
        });
    } catch (const Exception&) {
        // The engine never commits a transaction that a failed write or undo spoilt: without the rollback every
        // later commit of the connection would fail the same way. The owner rolls it back.
        if (commit && status.Holds(isc_trans_invalid))
            transaction.reset();
        throw;
    }
}

// ---- FbDatabase

void SetAttachObserver(AttachObserver observer)
{
    attachObserver() = std::move(observer);
}

FbDatabase::FbDatabase()
    : d(std::make_unique<FbConnection>())
{ }

FbDatabase::~FbDatabase() = default;

void FbDatabase::Create(const QString& path, const FbConnectParams& params, int pageSize)
{
    // Touches no FbDatabase: the new file is created and detached at once, and Attach opens it
    // later.
    Owned<IAttachment> attachment = connect(path, params, Purpose::Create, pageSize);
    detach(attachment);
}

void FbDatabase::Attach(const QString& path, const FbConnectParams& params)
{
    if (d->attachment)
        throw Exception(QStringLiteral("Database already open"));
    // The observer sees the call even when the connect then fails.
    if (attachObserver())
        attachObserver()(path, params);
    d->attachment = connect(path, params, Purpose::Attach, 0);
}

void FbDatabase::Detach()
{
    if (!d->attachment)
        return;
    // Rollback first, then statements, then the attachment, because each must end before the one
    // it depends on.
    d->EndTransaction(false);
    d->DropStatements();
    detach(d->attachment);
}

bool FbDatabase::IsConnected() const
{
    return static_cast<bool>(d->attachment);
}

int FbDatabase::ValidationErrors() const
{
    static constexpr unsigned char kItems[]
        = {isc_info_page_errors,  isc_info_record_errors, isc_info_bpage_errors, isc_info_dpage_errors,
           isc_info_ipage_errors, isc_info_ppage_errors,  isc_info_tpage_errors, isc_info_end};
    unsigned char buffer[256] = {};
    Status status;
    d->RequireAttachment()->getInfo(&status, sizeof kItems, kItems, sizeof buffer, buffer);
    int errors = 0;
    // Each answer: its item, a two-byte length, a number of that length.
    for (size_t at = 0; at + 3 <= sizeof buffer && buffer[at] != isc_info_end;) {
        const unsigned char item = buffer[at];
        const auto length = static_cast<size_t>(isc_portable_integer(buffer + at + 1, 2));
        at += 3;
        // A length running past the buffer's end would read beyond it, so it raises just like a
        // truncated answer.
        if (item == isc_info_truncated || item == isc_info_error || length > sizeof buffer - at)
            throw Exception(QStringLiteral("Validation results cannot be read"));
        errors += static_cast<int>(isc_portable_integer(buffer + at, static_cast<short>(length)));
        at += length;
    }
    return errors;
}

bool FbDatabase::InTransaction() const
{
    return static_cast<bool>(d->transaction);
}

void FbDatabase::SetTransactionKind(TransactionKind kind)
{
    // Takes effect at the next RequireTransaction.
    d->readOnly = kind == TransactionKind::ReadOnly;
}

void FbDatabase::Commit()
{
    d->EndTransaction(true);
}

void FbDatabase::Rollback()
{
    d->EndTransaction(false);
}

void FbDatabase::Savepoint(const QString& name)
{
    checkSavepointName(name);
    ExecuteImmediate(QStringLiteral("SAVEPOINT ") + name);
}

void FbDatabase::ReleaseSavepoint(const QString& name)
{
    checkSavepointName(name);
    ExecuteImmediate(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void FbDatabase::RollbackToSavepoint(const QString& name)
{
    checkSavepointName(name);
    // Open results may hold rows that the rollback undoes.
    d->CloseCursors();
    ExecuteImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

void FbDatabase::ExecuteImmediate(const QString& sql)
{
    // Starts the transaction if none is open, so DDL and savepoints run inside the one
    // transaction; after this call d->attachment is known to be set.
    ITransaction* transaction = d->RequireTransaction();
    Status status;
    const QByteArray text = sql.toUtf8();
    // SQL_DIALECT_V6 is dialect 3, the one Create gives the file; there are no input or output
    // messages because the statement takes no parameters and returns no rows.
    d->attachment->execute(&status, transaction, static_cast<unsigned>(text.size()), text.constData(), SQL_DIALECT_V6,
                           nullptr, nullptr, nullptr, nullptr);
}

} // namespace fb
