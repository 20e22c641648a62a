#include "platform/firebird/FbDatabase.h"

#include "platform/Exception.h"
#include "platform/charset/Utf8Text.h"
#include "platform/firebird/FbEnvironment.h"
#include "platform/firebird/FbLockFiles.h"
#include "platform/firebird/FbSqlParams.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace Firebird;

namespace fb {

namespace {

constexpr int kDateDelta = 15018; // days from 1858-11-17 (the engine's day 0) to 1899-12-30
constexpr qint64 kMsPerDay = 86400000;
constexpr unsigned kUtf8CharSet = 4;
constexpr int kTextSubType = 1;
constexpr unsigned kSegmentSize = 32768;
constexpr qsizetype kMaxVaryingBytes = 32765;

IMaster* master()
{
    static IMaster* const instance = fb_get_master_interface();
    return instance;
}

// One status for a group of calls; check() after each call turns an error into Exception.
class Status
{
public:
    Status()
        : m_status(master()->getStatus())
        , m_wrapper(m_status)
    { }
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    CheckStatusWrapper* get() { return &m_wrapper; }
    bool failed() const { return (m_wrapper.getState() & IStatus::STATE_ERRORS) != 0; }
    void check()
    {
        if (failed())
            throw Exception(text());
    }
    // True when the error holds the engine's code.
    bool holds(ISC_STATUS code)
    {
        for (const ISC_STATUS* item = m_wrapper.getErrors(); *item != isc_arg_end;) {
            const ISC_STATUS type = *item++;
            if (type == isc_arg_gds && *item == code)
                return true;
            item += type == isc_arg_cstring ? 2 : 1;
        }
        return false;
    }
    QString text()
    {
        char buffer[4096];
        const unsigned length = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, &m_wrapper);
        return QString::fromUtf8(buffer, static_cast<qsizetype>(std::min<size_t>(length, std::strlen(buffer))))
            .trimmed();
    }

private:
    IStatus* m_status;
    CheckStatusWrapper m_wrapper;
};

// Owners for the reference-counted and disposable interfaces.
template <typename T>
struct Released
{
    T* p = nullptr;
    Released() = default;
    explicit Released(T* value)
        : p(value)
    { }
    ~Released()
    {
        if (p != nullptr)
            p->release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    T* operator->() const { return p; }
    void reset(T* value)
    {
        if (p != nullptr)
            p->release();
        p = value;
    }
};

struct XpbOwner
{
    IXpbBuilder* p = nullptr;
    ~XpbOwner()
    {
        if (p != nullptr)
            p->dispose();
    }
};

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

// The date-time value as the engine's date and time (1/10000 s); the fraction counts away from day 0.
ISC_TIMESTAMP toTimestamp(double value, bool dateOnly)
{
    // Days of the years 1 to 9999 only (as the engine itself), checked before the conversion to a day
    // number, which is undefined for a value out of its range or not a number.
    if (!(value > -693594.0 && value < 2958466.0))
        throw Exception(QStringLiteral("value exceeds the range for valid timestamps"));
    double days = std::trunc(value);
    qint64 ms = dateOnly ? 0 : std::llround(std::fabs(value - days) * kMsPerDay);
    // Rounded up to midnight: the next calendar day, which for a negative value is the one nearer 0.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(days + kDateDelta);
    ts.timestamp_time = static_cast<ISC_TIME>(ms * 10);
    return ts;
}

double fromTimestamp(ISC_DATE date, ISC_TIME time)
{
    const double days = static_cast<double>(date) - kDateDelta;
    const double fraction = static_cast<double>(time) / (kMsPerDay * 10.0);
    return days >= 0 ? days + fraction : days - fraction;
}

QString dateTimeText(double value)
{
    const ISC_TIMESTAMP ts = toTimestamp(value, false);
    const QDate date = QDate(1858, 11, 17).addDays(ts.timestamp_date);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ts.timestamp_time / 10));
    return QDateTime(date, time).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

// Whether an upper-case name is the ASCII name, written in any case.
bool sameAsciiName(const QString& upper, const QString& name)
{
    if (upper.size() != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (upper[i].unicode() != c)
            return false;
    }
    return true;
}

[[noreturn]] void throwNotOpen()
{
    throw Exception(QStringLiteral("Database not open"));
}

void checkSavepointName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!pattern.match(name).hasMatch())
        throw Exception(QStringLiteral("Invalid savepoint name '%1'").arg(name));
}

enum class Kind
{
    Null,
    Integer,
    Float,
    DateTime,
    Text
};

struct Value
{
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double number = 0;
    QString text;
};

// How one parameter is sent. A NULL travels in any type.
struct InputSlot
{
    unsigned type = 0; // without the null bit; 0 keeps the parameter's own description
    unsigned length = 0; // the room of a VARYING
    bool blob = false; // sent as a BLOB written before the statement runs
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct Column
{
    QString name; // upper-case, as dialect 3 reports unquoted names
    mutable QString askedAs; // the spelling a caller last found it by: compared exactly, which is fast
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

void detachOrRelease(IAttachment* attachment) noexcept
{
    Status status;
    attachment->detach(status.get());
    if (status.failed())
        attachment->release();
}

} // namespace

struct FbQueryImpl;

struct DatabaseState
{
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    FbDatabase::TransactionKind kind = FbDatabase::TransactionKind::ReadWrite;
    std::set<FbQueryImpl*> queries;

    IAttachment* requireAttachment() const
    {
        if (attachment == nullptr)
            throwNotOpen();
        return attachment;
    }
    ITransaction* requireTransaction()
    {
        IAttachment* att = requireAttachment();
        if (transaction == nullptr) {
            Status status;
            // Read committed: no copy of the transaction states to take, and the reading holds back nobody's cleanup.
            static constexpr unsigned char kReadOnly[]
                = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
            ITransaction* started = kind == FbDatabase::TransactionKind::ReadOnly
                ? att->startTransaction(status.get(), sizeof kReadOnly, kReadOnly)
                : att->startTransaction(status.get(), 0, nullptr);
            status.check();
            transaction = started;
        }
        return transaction;
    }
    void closeCursors();
    void dropStatements();
    void endTransaction(bool commit);
    void releaseAll() noexcept;
};

struct FbQueryImpl
{
    DatabaseState* db = nullptr;
    QString sql;
    TranslatedSql translated;
    std::vector<std::pair<QString, Value>> params; // by upper-case name
    std::vector<size_t> paramOf; // for each ?, its entry in params
    IStatement* statement = nullptr;
    // The input message: built for the kinds and sizes of the values sent, and kept while the next
    // values have the same kinds and fit.
    Released<IMessageMetadata> describedInput;
    std::vector<unsigned> describedTypes;
    std::vector<InputSlot> inputSlots;
    std::vector<InputSlot> wanted; // what the values of one run need, kept for its storage
    Released<IMessageMetadata> inputMeta;
    std::vector<unsigned char> input;
    std::vector<QByteArray> encoded;
    IMessageMetadata* outputMeta = nullptr;
    IResultSet* cursor = nullptr;
    std::vector<Column> columns;
    std::vector<unsigned char> rowBuffer;
    std::vector<Value> row; // the current row, empty at the end
    bool open = false;

    void attach(DatabaseState* database)
    {
        detach();
        db = database;
        if (db != nullptr)
            db->queries.insert(this);
    }
    void detach()
    {
        dropStatement();
        if (db != nullptr)
            db->queries.erase(this);
        db = nullptr;
    }
    void closeCursor() noexcept
    {
        if (cursor != nullptr) {
            Status status;
            cursor->close(status.get());
            if (status.failed())
                cursor->release();
            cursor = nullptr;
        }
        row.clear();
        open = false;
    }
    void dropStatement() noexcept
    {
        closeCursor();
        if (outputMeta != nullptr) {
            outputMeta->release();
            outputMeta = nullptr;
        }
        inputMeta.reset(nullptr);
        describedInput.reset(nullptr);
        describedTypes.clear();
        inputSlots.clear();
        if (statement != nullptr) {
            Status status;
            statement->free(status.get());
            if (status.failed())
                statement->release();
            statement = nullptr;
        }
        columns.clear();
    }

    Value* findParam(const QString& name)
    {
        // Names of parameters are ASCII: an ASCII name is compared without making its upper-case copy.
        const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        const QString key = ascii ? QString() : name.toUpper();
        for (auto& param : params) {
            if (ascii ? sameAsciiName(param.first, name) : param.first == key)
                return &param.second;
        }
        return nullptr;
    }
    Value& param(const QString& name)
    {
        if (Value* value = findParam(name))
            return *value;
        throw Exception(QStringLiteral("Parameter '%1' not found").arg(name));
    }

    void prepare();
    void describeInput(Status& status);
    unsigned char* buildInput();
    void fetch();
    Value readColumn(const Column& column);
    QString readBlob(const ISC_QUAD& id);
    ISC_QUAD writeBlob(const QByteArray& bytes);
    const Value& field(const QString& name) const;
};

void DatabaseState::closeCursors()
{
    for (FbQueryImpl* query : queries)
        query->closeCursor();
}

void DatabaseState::dropStatements()
{
    for (FbQueryImpl* query : queries)
        query->dropStatement();
}

void DatabaseState::endTransaction(bool commit)
{
    if (transaction == nullptr)
        return;
    closeCursors();
    Status status;
    if (commit)
        transaction->commit(status.get());
    else
        transaction->rollback(status.get());
    if (commit && status.failed() && status.holds(isc_trans_invalid)) {
        // The engine never commits a transaction that a failed write or undo spoilt: without the rollback every
        // later commit of the connection would fail the same way.
        Status undo;
        transaction->rollback(undo.get());
        if (undo.failed())
            transaction->release();
        transaction = nullptr;
    }
    status.check();
    transaction = nullptr; // a successful end releases the interface
}

void DatabaseState::releaseAll() noexcept
{
    dropStatements();
    if (transaction != nullptr) {
        Status status;
        transaction->rollback(status.get());
        if (status.failed())
            transaction->release();
        transaction = nullptr;
    }
    if (attachment != nullptr) {
        detachOrRelease(attachment);
        attachment = nullptr;
    }
}

// ---- FbDatabase

struct FbDatabase::Impl : DatabaseState
{
};

FbDatabase::FbDatabase()
    : d(std::make_unique<Impl>())
{ }

FbDatabase::~FbDatabase()
{
    d->releaseAll();
    for (FbQueryImpl* query : d->queries)
        query->db = nullptr;
}

namespace {

enum class Purpose
{
    Attach,
    Create
};

IAttachment* connect(const QString& path, const FbConnectParams& params, Purpose purpose, int pageSize)
{
    PrepareEnvironment();
    Status status;
    IUtil* util = master()->getUtilInterface();
    XpbOwner dpb;
    dpb.p = util->getXpbBuilder(status.get(), IXpbBuilder::DPB, nullptr, 0);
    status.check();
    // Each call clears the status of the one before, so every one is checked.
    auto putString = [&](unsigned char tag, const QByteArray& value) {
        dpb.p->insertString(status.get(), tag, value.constData());
        status.check();
    };
    auto putInt = [&](unsigned char tag, int value) {
        dpb.p->insertInt(status.get(), tag, value);
        status.check();
    };
    putString(isc_dpb_user_name, params.user.toUtf8());
    if (!params.password.isEmpty())
        putString(isc_dpb_password, params.password.toUtf8());
    putString(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    // Only the embedded engine: a path is never taken for host:path.
    putString(isc_dpb_config, QByteArrayLiteral("Providers=Engine12"));
    if (params.forcedWrites)
        putInt(isc_dpb_force_write, *params.forcedWrites ? 1 : 0);
    // What gfix -validate -full -no_update asks for.
    if (params.validate)
        putInt(isc_dpb_verify, isc_dpb_pages | isc_dpb_records | isc_dpb_no_update);
    if (purpose == Purpose::Create) {
        putInt(isc_dpb_page_size, pageSize);
        putInt(isc_dpb_sql_dialect, 3);
        putString(isc_dpb_set_db_charset, QByteArrayLiteral("UTF8"));
    }
    const unsigned length = dpb.p->getBufferLength(status.get());
    status.check();
    const unsigned char* buffer = dpb.p->getBuffer(status.get());
    status.check();

    if (purpose == Purpose::Attach)
        ReserveLockFiles(path);
    Released<IProvider> provider(master()->getDispatcher());
    const QByteArray file = nativePath(path);
    IAttachment* attachment = purpose == Purpose::Create
        ? provider->createDatabase(status.get(), file.constData(), length, buffer)
        : provider->attachDatabase(status.get(), file.constData(), length, buffer);
    status.check();
    try {
        BackLockFiles(path);
    } catch (...) {
        detachOrRelease(attachment);
        throw;
    }
    return attachment;
}

} // namespace

void FbDatabase::Create(const QString& path, const FbConnectParams& params, int pageSize)
{
    IAttachment* attachment = connect(path, params, Purpose::Create, pageSize);
    Status status;
    attachment->detach(status.get());
    if (status.failed()) {
        attachment->release();
        status.check();
    }
}

namespace {

AttachObserver& attachObserver()
{
    static AttachObserver observer;
    return observer;
}

} // namespace

void SetAttachObserver(AttachObserver observer)
{
    attachObserver() = std::move(observer);
}

void FbDatabase::Attach(const QString& path, const FbConnectParams& params)
{
    if (d->attachment != nullptr)
        throw Exception(QStringLiteral("Database already open"));
    if (attachObserver())
        attachObserver()(path, params);
    d->attachment = connect(path, params, Purpose::Attach, 0);
}

void FbDatabase::Detach()
{
    if (d->attachment == nullptr)
        return;
    if (d->transaction != nullptr)
        d->endTransaction(false);
    d->dropStatements();
    Status status;
    d->attachment->detach(status.get());
    status.check();
    d->attachment = nullptr;
}

bool FbDatabase::IsConnected() const
{
    return d->attachment != nullptr;
}

int FbDatabase::ValidationErrors() const
{
    static const unsigned char items[]
        = {isc_info_page_errors,  isc_info_record_errors, isc_info_bpage_errors, isc_info_dpage_errors,
           isc_info_ipage_errors, isc_info_ppage_errors,  isc_info_tpage_errors, isc_info_end};
    unsigned char buffer[256] = {};
    Status status;
    d->requireAttachment()->getInfo(status.get(), sizeof items, items, sizeof buffer, buffer);
    status.check();
    int errors = 0;
    // Each answer: its item, a two-byte length, a number of that length.
    for (size_t at = 0; at + 3 <= sizeof buffer && buffer[at] != isc_info_end;) {
        const unsigned char item = buffer[at];
        const auto length = static_cast<size_t>(isc_portable_integer(buffer + at + 1, 2));
        at += 3;
        if (item == isc_info_truncated || item == isc_info_error || length > sizeof buffer - at)
            throw Exception(QStringLiteral("Validation results cannot be read"));
        errors += static_cast<int>(isc_portable_integer(buffer + at, static_cast<short>(length)));
        at += length;
    }
    return errors;
}

bool FbDatabase::InTransaction() const
{
    return d->transaction != nullptr;
}

void FbDatabase::SetTransactionKind(TransactionKind kind)
{
    d->kind = kind;
}

void FbDatabase::Commit()
{
    d->endTransaction(true);
}

void FbDatabase::Rollback()
{
    d->endTransaction(false);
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
    d->closeCursors();
    ExecuteImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

void FbDatabase::ExecuteImmediate(const QString& sql)
{
    ITransaction* transaction = d->requireTransaction();
    Status status;
    const QByteArray text = sql.toUtf8();
    d->attachment->execute(status.get(), transaction, static_cast<unsigned>(text.size()), text.constData(),
                           SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    status.check();
}

// ---- FbQuery

struct FbQuery::Impl : FbQueryImpl
{
};

FbQuery::FbQuery(FbDatabase& database)
    : d(std::make_unique<Impl>())
{
    d->attach(database.d.get());
}

FbQuery::~FbQuery()
{
    d->detach();
}

void FbQuery::Bind(FbDatabase& database)
{
    d->attach(database.d.get());
}

void FbQuery::SetSql(const QString& sql)
{
    d->dropStatement();
    d->sql = sql;
    d->translated = TranslateParams(sql);
    d->params.clear();
    d->paramOf.clear();
    for (const QString& name : std::as_const(d->translated.names)) {
        const auto known = std::find_if(d->params.begin(), d->params.end(),
                                        [&name](const auto& param) { return param.first == name; });
        d->paramOf.push_back(static_cast<size_t>(known - d->params.begin()));
        if (known == d->params.end())
            d->params.emplace_back(name, Value {});
    }
}

const QString& FbQuery::Sql() const
{
    return d->sql;
}

void FbQuery::SetInteger(const QString& name, qint64 value)
{
    Value& param = d->param(name);
    param = Value {};
    param.kind = Kind::Integer;
    param.integer = value;
}

void FbQuery::SetString(const QString& name, const QString& value)
{
    Value& param = d->param(name);
    param = Value {};
    param.kind = Kind::Text;
    param.text = value;
}

void FbQuery::SetDateTime(const QString& name, double value)
{
    Value& param = d->param(name);
    param = Value {};
    param.kind = Kind::DateTime;
    param.number = value;
}

void FbQuery::SetDate(const QString& name, double value)
{
    SetDateTime(name, std::trunc(value));
}

void FbQuery::SetNull(const QString& name)
{
    d->param(name) = Value {};
}

void FbQueryImpl::prepare()
{
    if (db == nullptr)
        throwNotOpen();
    ITransaction* transaction = db->requireTransaction();
    if (statement != nullptr)
        return;
    Status status;
    const QByteArray text = translated.sql.toUtf8();
    IStatement* prepared
        = db->attachment->prepare(status.get(), transaction, static_cast<unsigned>(text.size()), text.constData(),
                                  SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    status.check();
    statement = prepared;
    describeInput(status);

    outputMeta = statement->getOutputMetadata(status.get());
    status.check();
    const unsigned count = outputMeta->getCount(status.get());
    status.check();
    columns.clear();
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        // Each call clears the status of the one before, so every one is checked.
        auto checked = [&](auto value) {
            status.check();
            return value;
        };
        const char* alias = checked(outputMeta->getAlias(status.get(), i));
        const char* field = checked(outputMeta->getField(status.get(), i));
        column.name = QString::fromUtf8(alias != nullptr && alias[0] != '\0' ? alias : field).toUpper();
        column.type = checked(outputMeta->getType(status.get(), i)) & ~1U;
        column.subType = checked(outputMeta->getSubType(status.get(), i));
        column.scale = checked(outputMeta->getScale(status.get(), i));
        column.length = checked(outputMeta->getLength(status.get(), i));
        column.offset = checked(outputMeta->getOffset(status.get(), i));
        column.nullOffset = checked(outputMeta->getNullOffset(status.get(), i));
        columns.push_back(column);
    }
    const unsigned length = outputMeta->getMessageLength(status.get());
    status.check();
    rowBuffer.assign(length, 0);
}

ISC_QUAD FbQueryImpl::writeBlob(const QByteArray& bytes)
{
    Status status;
    ISC_QUAD id {};
    IBlob* blob = db->attachment->createBlob(status.get(), db->transaction, &id, 0, nullptr);
    status.check();
    for (qsizetype at = 0; at < bytes.size() && !status.failed(); at += kSegmentSize) {
        const auto length = static_cast<unsigned>(std::min<qsizetype>(kSegmentSize, bytes.size() - at));
        blob->putSegment(status.get(), length, bytes.constData() + at);
    }
    if (status.failed()) {
        const QString text = status.text();
        Status cancel;
        blob->cancel(cancel.get());
        if (cancel.failed())
            blob->release();
        throw Exception(text);
    }
    blob->close(status.get());
    if (status.failed()) {
        blob->release();
        status.check();
    }
    return id;
}

QString FbQueryImpl::readBlob(const ISC_QUAD& id)
{
    Status status;
    ISC_QUAD blobId = id;
    IBlob* blob = db->attachment->openBlob(status.get(), db->transaction, &blobId, 0, nullptr);
    status.check();
    QByteArray bytes;
    for (;;) {
        // Read straight into the text: a zeroed segment buffer per BLOB cost more than the read.
        const qsizetype before = bytes.size();
        bytes.resize(before + kSegmentSize);
        unsigned got = 0;
        const int result = blob->getSegment(status.get(), kSegmentSize, bytes.data() + before, &got);
        bytes.resize(before + (result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT ? got : 0));
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
    }
    if (status.failed()) {
        const QString text = status.text();
        blob->release();
        throw Exception(text);
    }
    blob->close(status.get());
    if (status.failed())
        blob->release();
    return Utf8ToText(bytes);
}

void FbQueryImpl::describeInput(Status& status)
{
    describedInput.reset(statement->getInputMetadata(status.get()));
    status.check();
    const unsigned count = describedInput->getCount(status.get());
    status.check();
    describedTypes.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        describedTypes[i] = describedInput->getType(status.get(), i) & ~1U;
        status.check();
    }
}

// Builds the message for the parameters in their order: each value is sent in its own type and the
// engine converts it to the parameter's, so a value that does not fit raises instead of being cut.
// Returns nullptr when the statement has no parameters.
unsigned char* FbQueryImpl::buildInput()
{
    const auto count = static_cast<unsigned>(describedTypes.size());
    if (count == 0)
        return nullptr;
    if (count != static_cast<unsigned>(paramOf.size()))
        throw Exception(QStringLiteral("Parameter count mismatch"));

    // What each value needs; the message is built again only when a slot does not serve.
    wanted = inputSlots;
    wanted.resize(count);
    encoded.resize(count);
    bool rebuild = inputMeta.p == nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const Value& value = params[paramOf[i]].second;
        InputSlot& slot = wanted[i];
        const unsigned described = describedTypes[i];
        const InputSlot before = slot;
        switch (value.kind) {
        case Kind::Null:
            continue;
        case Kind::Integer:
        case Kind::Text:
            encoded[i] = value.kind == Kind::Text ? value.text.toUtf8() : QByteArray::number(value.integer);
            if (described == SQL_BLOB) {
                slot = InputSlot {0, 0, true};
            } else if (encoded[i].size() > kMaxVaryingBytes) {
                // Too long for a message field: sent as text BLOB, which the engine converts or refuses.
                slot = InputSlot {SQL_BLOB, 0, true};
            } else if (value.kind == Kind::Integer) {
                slot = InputSlot {SQL_INT64};
            } else {
                // The room only grows, so that texts of varying length share one message.
                const unsigned room = slot.type == SQL_VARYING ? slot.length : 0;
                const auto length = static_cast<unsigned>(std::max<qsizetype>(1, encoded[i].size()));
                slot = InputSlot {SQL_VARYING, std::max(room, length)};
            }
            break;
        case Kind::Float:
        case Kind::DateTime:
            if (described == SQL_BLOB) {
                encoded[i] = dateTimeText(value.number).toUtf8();
                slot = InputSlot {0, 0, true};
            } else {
                slot = InputSlot {SQL_TIMESTAMP};
            }
            break;
        }
        if (slot.type != before.type || slot.length != before.length || slot.blob != before.blob)
            rebuild = true;
    }

    Status status;
    if (rebuild) {
        Released<IMetadataBuilder> builder(describedInput->getBuilder(status.get()));
        status.check();
        // Each call clears the status of the one before, so every one is checked.
        for (unsigned i = 0; i < count; ++i) {
            const InputSlot& slot = wanted[i];
            if (slot.type == 0)
                continue;
            unsigned length = slot.length;
            int subType = 0;
            if (slot.type == SQL_INT64)
                length = sizeof(ISC_INT64);
            else if (slot.type == SQL_TIMESTAMP)
                length = sizeof(ISC_TIMESTAMP);
            else if (slot.type == SQL_BLOB) {
                length = sizeof(ISC_QUAD);
                subType = kTextSubType;
            }
            builder->setType(status.get(), i, slot.type + 1);
            status.check();
            if (slot.type == SQL_VARYING || slot.type == SQL_BLOB) {
                builder->setCharSet(status.get(), i, kUtf8CharSet);
                status.check();
            }
            builder->setSubType(status.get(), i, subType);
            status.check();
            builder->setScale(status.get(), i, 0);
            status.check();
            builder->setLength(status.get(), i, length);
            status.check();
        }
        inputMeta.reset(builder->getMetadata(status.get()));
        status.check();
        const unsigned length = inputMeta->getMessageLength(status.get());
        status.check();
        input.assign(length, 0);
        for (unsigned i = 0; i < count; ++i) {
            wanted[i].offset = inputMeta->getOffset(status.get(), i);
            status.check();
            wanted[i].nullOffset = inputMeta->getNullOffset(status.get(), i);
            status.check();
        }
        inputSlots = std::move(wanted);
    }

    for (unsigned i = 0; i < count; ++i) {
        const InputSlot& slot = inputSlots[i];
        const Value& value = params[paramOf[i]].second;
        ISC_SHORT isNull = value.kind == Kind::Null ? -1 : 0;
        std::memcpy(input.data() + slot.nullOffset, &isNull, sizeof isNull);
        if (value.kind == Kind::Null)
            continue;
        unsigned char* at = input.data() + slot.offset;
        if (slot.blob) {
            const ISC_QUAD id = writeBlob(encoded[i]);
            std::memcpy(at, &id, sizeof id);
        } else if (value.kind == Kind::Integer) {
            const ISC_INT64 number = value.integer;
            std::memcpy(at, &number, sizeof number);
        } else if (value.kind == Kind::Text) {
            const auto size = static_cast<ISC_USHORT>(encoded[i].size());
            std::memcpy(at, &size, sizeof size);
            std::memcpy(at + sizeof size, encoded[i].constData(), size);
        } else {
            const ISC_TIMESTAMP ts = toTimestamp(value.number, false);
            std::memcpy(at, &ts, sizeof ts);
        }
    }
    return input.data();
}

Value FbQueryImpl::readColumn(const Column& column)
{
    Value value;
    ISC_SHORT isNull = 0;
    std::memcpy(&isNull, rowBuffer.data() + column.nullOffset, sizeof isNull);
    if (isNull != 0)
        return value;
    const unsigned char* at = rowBuffer.data() + column.offset;
    auto scaled = [&](qint64 raw) {
        if (column.scale == 0) {
            value.kind = Kind::Integer;
            value.integer = raw;
        } else {
            value.kind = Kind::Float;
            value.number = static_cast<double>(raw) * std::pow(10.0, column.scale);
        }
    };
    switch (column.type) {
    case SQL_VARYING: {
        ISC_USHORT size = 0;
        std::memcpy(&size, at, sizeof size);
        value.kind = Kind::Text;
        value.text = Utf8ToText(QByteArrayView(at + sizeof size, size));
        break;
    }
    case SQL_TEXT: {
        QByteArray bytes(reinterpret_cast<const char*>(at), column.length);
        while (bytes.endsWith(' '))
            bytes.chop(1);
        value.kind = Kind::Text;
        value.text = Utf8ToText(bytes);
        break;
    }
    case SQL_SHORT: {
        ISC_SHORT raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        scaled(raw);
        break;
    }
    case SQL_LONG: {
        ISC_LONG raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        scaled(raw);
        break;
    }
    case SQL_INT64: {
        ISC_INT64 raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        scaled(raw);
        break;
    }
    case SQL_FLOAT: {
        float raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        value.kind = Kind::Float;
        value.number = raw;
        break;
    }
    case SQL_DOUBLE: {
        double raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        value.kind = Kind::Float;
        value.number = raw;
        break;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP raw {};
        std::memcpy(&raw, at, sizeof raw);
        value.kind = Kind::DateTime;
        value.number = fromTimestamp(raw.timestamp_date, raw.timestamp_time);
        break;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        value.kind = Kind::DateTime;
        value.number = fromTimestamp(raw, 0);
        break;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME raw = 0;
        std::memcpy(&raw, at, sizeof raw);
        value.kind = Kind::DateTime;
        value.number = static_cast<double>(raw) / (kMsPerDay * 10.0);
        break;
    }
    case SQL_BOOLEAN:
        value.kind = Kind::Integer;
        value.integer = *at != 0 ? 1 : 0;
        break;
    case SQL_BLOB: {
        ISC_QUAD id {};
        std::memcpy(&id, at, sizeof id);
        value.kind = Kind::Text;
        value.text = readBlob(id);
        break;
    }
    default:
        throw Exception(QStringLiteral("Unsupported column type %1 of '%2'").arg(column.type).arg(column.name));
    }
    return value;
}

void FbQueryImpl::fetch()
{
    Status status;
    const int result = cursor->fetchNext(status.get(), rowBuffer.data());
    status.check();
    row.clear();
    if (result != IStatus::RESULT_OK)
        return;
    row.reserve(columns.size());
    for (const Column& column : columns)
        row.push_back(readColumn(column));
}

const Value& FbQueryImpl::field(const QString& name) const
{
    static const Value null;
    const auto at = [&](size_t i) -> const Value& { return i < row.size() ? row[i] : null; };
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!name.isEmpty() && columns[i].askedAs == name)
            return at(i);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            columns[i].askedAs = name;
            return at(i);
        }
    }
    throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

void FbQuery::ExecSQL()
{
    d->closeCursor();
    d->prepare();
    unsigned char* input = d->buildInput();
    Status status;
    d->statement->execute(status.get(), d->db->transaction, input == nullptr ? nullptr : d->inputMeta.p, input,
                          d->columns.empty() ? nullptr : d->outputMeta,
                          d->columns.empty() ? nullptr : d->rowBuffer.data());
    status.check();
}

void FbQuery::Open()
{
    d->closeCursor();
    d->prepare();
    unsigned char* input = d->buildInput();
    Status status;
    IResultSet* cursor = d->statement->openCursor(status.get(), d->db->transaction,
                                                  input == nullptr ? nullptr : d->inputMeta.p, input, d->outputMeta, 0);
    status.check();
    d->cursor = cursor;
    d->open = true;
    try {
        d->fetch();
    } catch (...) {
        d->closeCursor();
        throw;
    }
}

bool FbQuery::IsOpen() const
{
    return d->open;
}

bool FbQuery::Eof() const
{
    return d->row.empty();
}

void FbQuery::Next()
{
    if (d->cursor == nullptr || d->row.empty())
        return;
    d->fetch();
}

void FbQuery::Close()
{
    d->closeCursor();
}

qint64 FbQuery::FieldAsInteger(const QString& name) const
{
    const Value& value = d->field(name);
    switch (value.kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return value.integer;
    case Kind::Float:
    case Kind::DateTime:
        return static_cast<qint64>(value.number);
    case Kind::Text: {
        bool ok = false;
        const qint64 number = value.text.trimmed().toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(value.text));
        return number;
    }
    }
    return 0;
}

QString FbQuery::FieldAsString(const QString& name) const
{
    const Value& value = d->field(name);
    switch (value.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QString::number(value.integer);
    case Kind::Float:
        return QString::number(value.number, 'g', 15);
    case Kind::DateTime:
        return dateTimeText(value.number);
    case Kind::Text:
        return value.text;
    }
    return {};
}

double FbQuery::FieldAsDateTime(const QString& name) const
{
    const Value& value = d->field(name);
    switch (value.kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return static_cast<double>(value.integer);
    case Kind::Float:
    case Kind::DateTime:
        return value.number;
    case Kind::Text: {
        bool ok = false;
        const double number = value.text.trimmed().toDouble(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(value.text));
        return number;
    }
    }
    return 0;
}

bool FbQuery::FieldIsNull(const QString& name) const
{
    return d->field(name).kind == Kind::Null;
}

} // namespace fb
