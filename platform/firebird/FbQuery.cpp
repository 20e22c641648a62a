/*
 * Runs SQL through the engine's prepared statements for FbQuery. SetSql turns :NAME parameters
 * into ? marks and gives each distinct name one value slot, which the setters fill. ExecSQL and
 * Open call PrepareRun, which prepares the statement once, builds an input message that fits the
 * values set, and fills it. Open reads the first row at once, and Next reads each further row into
 * row; row is empty at the end, so Eof needs no flag of its own. Field finds a column by name for
 * the FieldAs readers, and an FbStatement stays in its connection's set of queries while it is
 * attached.
 */
#include "platform/Exception.h"
#include "platform/firebird/FbBlob.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbStatement.h"
#include "platform/firebird/FbStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace fb {

namespace {

// Set on every VARYING and BLOB field that is built, matching the bytes that toUtf8 produces.
constexpr unsigned kUtf8CharSet = 4;
constexpr int kTextSubType = 1;
// Longest text sent in a VARYING field; longer text goes as a BLOB, which keeps the length within
// the two-byte ISC_USHORT prefix that fillInput writes.
constexpr qsizetype kMaxVaryingBytes = 32765;

// Whether an upper-case name is the ASCII name, written in any case.
bool sameAsciiName(const QString& upper, const QString& name)
{
    if (upper.size() != name.size())
        return false;
    // Only a-z in name is folded, one char for one, so "id" matches upper "ID"; upper is compared
    // as it stands.
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (upper[i].unicode() != c)
            return false;
    }
    return true;
}

template <typename T>
void writeAt(unsigned char* at, const T& value)
{
    // memcpy writes the value at any offset without relying on the address being aligned for T.
    std::memcpy(at, &value, sizeof value);
}

} // namespace

// ---- FbStatement

FbStatement::~FbStatement()
{
    // Detaching drops the statement and leaves the connection's set of queries, so the connection
    // keeps no pointer to a destroyed statement.
    Attach(nullptr);
}

void FbStatement::Attach(FbConnection* database)
{
    // The prepared statement and its cursor belong to the old attachment, so they are dropped
    // before the query moves; both connections' sets are kept in step.
    DropStatement();
    if (db != nullptr)
        db->queries.erase(this);
    db = database;
    if (db != nullptr)
        db->queries.insert(this);
}

void FbStatement::CloseCursor() noexcept
{
    cursor.reset();
    // Clearing row makes Eof true and makes Field return NULL until the next fetch.
    row.clear();
    open = false;
}

void FbStatement::DropStatement() noexcept
{
    CloseCursor();
    outputMeta.reset();
    inputMeta.reset();
    describedInput.reset();
    describedTypes.clear();
    inputSlots.clear();
    statement.reset();
    // With no columns, ExecSQL sees no output until prepare describes it again.
    columns.clear();
}

Value& FbStatement::Param(const QString& name)
{
    // Names of parameters are ASCII: an ASCII name is compared without making its upper-case copy.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // A non-ASCII name is upper-cased once. Stored names are already upper case from
    // TranslateParams, so "id" and "ID" reach the same entry.
    const QString key = ascii ? QString() : name.toUpper();
    for (auto& param : params) {
        if (ascii ? sameAsciiName(param.first, name) : param.first == key)
            return param.second;
    }
    // Raised for a name the current SQL text does not use.
    throw Exception(QStringLiteral("Parameter '%1' not found").arg(name));
}

void FbStatement::prepare()
{
    if (db == nullptr)
        ThrowNotOpen();
    // A transaction is required on every run, even when the statement is already prepared;
    // preparing happens only once per text.
    ITransaction* transaction = db->RequireTransaction();
    if (statement)
        return;
    Status status;
    const QByteArray text = translated.sql.toUtf8();
    // Uses dialect 3 and prefetches the metadata in the same call. A failed prepare raises before
    // statement is set, so the next run tries again.
    statement.reset(db->attachment->prepare(&status, transaction, static_cast<unsigned>(text.size()), text.constData(),
                                            SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
    describeInput(status);
    describeOutput(status);
}

void FbStatement::describeInput(Status& status)
{
    // The engine's own description is kept apart from the built message: the builder starts from
    // it, and its types decide when a value goes as a BLOB.
    describedInput.reset(statement->getInputMetadata(&status));
    const unsigned count = describedInput->getCount(&status);
    describedTypes.resize(count);
    for (unsigned i = 0; i < count; ++i)
        describedTypes[i] = describedInput->getType(&status, i) & ~1U;
}

void FbStatement::describeOutput(Status& status)
{
    outputMeta.reset(statement->getOutputMetadata(&status));
    const unsigned count = outputMeta->getCount(&status);
    columns.clear();
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        const char* alias = outputMeta->getAlias(&status, i);
        const char* field = outputMeta->getField(&status, i);
        // An empty alias falls back to the field name; the name is upper-cased for lookups by
        // Field.
        column.name = QString::fromUtf8(alias != nullptr && alias[0] != '\0' ? alias : field).toUpper();
        column.type = outputMeta->getType(&status, i) & ~1U;
        column.subType = outputMeta->getSubType(&status, i);
        column.scale = outputMeta->getScale(&status, i);
        column.length = outputMeta->getLength(&status, i);
        column.offset = outputMeta->getOffset(&status, i);
        column.nullOffset = outputMeta->getNullOffset(&status, i);
        columns.push_back(column);
    }
    // Sized once per preparation; each fetch overwrites it.
    rowBuffer.assign(outputMeta->getMessageLength(&status), 0);
}

unsigned char* FbStatement::PrepareRun()
{
    // Any open result is closed before the statement runs again.
    CloseCursor();
    prepare();
    const auto count = static_cast<unsigned>(describedTypes.size());
    // With no parameters, the callers pass null for both the input metadata and the message.
    if (count == 0)
        return nullptr;
    // The engine's count and the count of translated ? marks can differ, for example when the text
    // holds a literal ? of its own.
    if (count != static_cast<unsigned>(paramOf.size()))
        throw Exception(QStringLiteral("Parameter count mismatch"));
    // The message is rebuilt only when a slot changed; otherwise the built message and its offsets
    // are reused and only refilled.
    if (chooseSlots()) {
        Status status;
        buildInputMessage(status);
    }
    return fillInput();
}

// Each value is sent in its own type and the engine converts it to the parameter's, so a value that does not
// fit raises instead of being cut. Fills wanted and encoded; true when the message must be built again
// because a slot of the one before does not serve.
bool FbStatement::chooseSlots()
{
    const size_t count = describedTypes.size();
    // Starts from the slots last built, so a NULL keeps its old slot and a VARYING's room carries
    // over.
    wanted = inputSlots;
    wanted.resize(count);
    encoded.resize(count);
    // With no message built yet, a build is forced.
    bool rebuild = !inputMeta;
    for (size_t i = 0; i < count; ++i) {
        const Value& value = params[paramOf[i]].second;
        InputSlot& slot = wanted[i];
        const unsigned described = describedTypes[i];
        const InputSlot before = slot;
        switch (value.kind) {
        case Kind::Null:
            // A NULL keeps the slot as it was and never forces a rebuild.
            continue;
        case Kind::Integer:
        case Kind::Text:
            // Integers are encoded as decimal text too, for the BLOB path.
            encoded[i] = value.kind == Kind::Text ? value.text.toUtf8() : QByteArray::number(value.integer);
            if (described == SQL_BLOB) {
                // The parameter is already a BLOB: its own description is kept (type 0), and the
                // text is written into a BLOB.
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
                // For example, the texts "abc" then "abcdef" give room 3, then room 6 with a
                // rebuild; "ab" after that keeps room 6 and reuses the message. An empty text
                // still gets room 1.
                slot = InputSlot {SQL_VARYING, std::max(room, length)};
            }
            break;
        case Kind::Float:
        case Kind::DateTime:
            // Floats and date-times go as TIMESTAMP; only for a BLOB parameter are they sent as
            // their text.
            if (described == SQL_BLOB) {
                encoded[i] = DateTimeText(value.number).toUtf8();
                slot = InputSlot {0, 0, true};
            } else {
                slot = InputSlot {SQL_TIMESTAMP};
            }
            break;
        }
        if (slot.type != before.type || slot.length != before.length || slot.blob != before.blob)
            rebuild = true;
    }
    return rebuild;
}

// The message for the slots wanted, in the parameters' order.
void FbStatement::buildInputMessage(Status& status)
{
    // The builder starts from the engine's description, so a field left at type 0 keeps it.
    Owned<IMetadataBuilder> builder(describedInput->getBuilder(&status));
    const auto count = static_cast<unsigned>(wanted.size());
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
            // The message field holds only the BLOB id (an ISC_QUAD); sub-type text makes the
            // engine read the content as characters.
            length = sizeof(ISC_QUAD);
            subType = kTextSubType;
        }
        // Adding one sets the null flag, so every field carries an indicator and any parameter can
        // be NULL.
        builder->setType(&status, i, slot.type + 1);
        if (slot.type == SQL_VARYING || slot.type == SQL_BLOB)
            builder->setCharSet(&status, i, kUtf8CharSet);
        // Sub-type and scale are set explicitly, so none of the described ones carries over to the
        // type that is sent, for example a NUMERIC scale applied to an INT64.
        builder->setSubType(&status, i, subType);
        builder->setScale(&status, i, 0);
        builder->setLength(&status, i, length);
    }
    Owned<IMessageMetadata> built(builder->getMetadata(&status));
    for (unsigned i = 0; i < count; ++i) {
        // Offsets are known only once the metadata is built.
        wanted[i].offset = built->getOffset(&status, i);
        wanted[i].nullOffset = built->getNullOffset(&status, i);
    }
    // Zero-filled; fillInput writes every field's indicator on each run.
    input.assign(built->getMessageLength(&status), 0);
    inputMeta = std::move(built);
    // The new slots replace the old ones only after every engine call has succeeded; wanted is
    // left moved-from and is copied again on the next run.
    inputSlots = std::move(wanted);
}

unsigned char* FbStatement::fillInput()
{
    for (size_t i = 0; i < inputSlots.size(); ++i) {
        const InputSlot& slot = inputSlots[i];
        const Value& value = params[paramOf[i]].second;
        // The indicator is -1 for NULL and 0 otherwise, and it is written for every slot.
        writeAt<ISC_SHORT>(input.data() + slot.nullOffset, value.kind == Kind::Null ? -1 : 0);
        if (value.kind == Kind::Null)
            continue;
        unsigned char* at = input.data() + slot.offset;
        if (slot.blob) {
            // The BLOB is written in the current transaction before the statement runs, and only
            // its id goes into the message; this happens on every run.
            writeAt(at, WriteTextBlob(db->attachment.get(), db->transaction.get(), encoded[i]));
        } else if (value.kind == Kind::Integer) {
            writeAt<ISC_INT64>(at, value.integer);
        } else if (value.kind == Kind::Text) {
            // VARYING layout: a two-byte length, then the bytes. The size fits, because longer
            // text went as a BLOB and the room was sized to at least this size.
            const auto size = static_cast<ISC_USHORT>(encoded[i].size());
            writeAt(at, size);
            std::memcpy(at + sizeof size, encoded[i].constData(), size);
        } else {
            // Both Float and DateTime values reach this branch.
            writeAt(at, ToTimestamp(value.number, false));
        }
    }
    return input.data();
}

Value FbStatement::readColumn(const Column& column)
{
    // Non-BLOB columns and NULL BLOBs are decoded from the row buffer; a BLOB with a value is read
    // whole as text in the current transaction.
    if (column.type != SQL_BLOB || IsNullIn(column, rowBuffer.data()))
        return ReadValue(column, rowBuffer.data());
    Value value;
    value.kind = Kind::Text;
    value.text = ReadTextBlob(db->attachment.get(), db->transaction.get(), ReadBlobId(column, rowBuffer.data()));
    return value;
}

void FbStatement::Fetch()
{
    Status status;
    const int result = cursor->fetchNext(&status, rowBuffer.data());
    row.clear();
    // Any result other than RESULT_OK, such as no more rows, leaves row empty, which is what Eof
    // reports.
    if (result != IStatus::RESULT_OK)
        return;
    row.reserve(columns.size());
    for (const Column& column : columns)
        row.push_back(readColumn(column));
}

const Value& FbStatement::Field(const QString& name) const
{
    // Returned for a column past the end of row, so Field reads NULL at Eof instead of failing.
    static const Value null;
    const auto at = [&](size_t i) -> const Value& { return i < row.size() ? row[i] : null; };
    // The first pass matches the spelling used last time for a column exactly, which avoids the
    // case-insensitive compare on every row.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!name.isEmpty() && columns[i].askedAs == name)
            return at(i);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            // Remembers this spelling, so the first loop finds it on the next call.
            columns[i].askedAs = name;
            return at(i);
        }
    }
    // Raised for a name that is not among the statement's columns.
    throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

// ---- FbQuery

FbQuery::FbQuery(FbDatabase& database)
    : d(std::make_unique<FbStatement>())
{
    d->Attach(database.d.get());
}

FbQuery::~FbQuery() = default;

void FbQuery::Bind(FbDatabase& database)
{
    d->Attach(database.d.get());
}

void FbQuery::SetSql(const QString& sql)
{
    // New text drops the prepared statement and its messages, so the next run prepares afresh.
    d->DropStatement();
    d->translated = TranslateParams(sql);
    d->params.clear();
    d->paramOf.clear();
    // Repeated names share one value: ":X or :X" gives paramOf [0, 0] and one entry in params, so
    // one setter feeds both ? marks.
    for (const QString& name : std::as_const(d->translated.names)) {
        const auto known = std::find_if(d->params.begin(), d->params.end(),
                                        [&name](const auto& param) { return param.first == name; });
        d->paramOf.push_back(static_cast<size_t>(known - d->params.begin()));
        if (known == d->params.end())
            d->params.emplace_back(name, Value {});
    }
}

void FbQuery::SetInteger(const QString& name, qint64 value)
{
    Value& param = d->Param(name);
    // Reset first, so no field left from an earlier kind remains.
    param = Value {};
    param.kind = Kind::Integer;
    param.integer = value;
}

void FbQuery::SetString(const QString& name, const QString& value)
{
    Value& param = d->Param(name);
    param = Value {};
    param.kind = Kind::Text;
    param.text = value;
}

void FbQuery::SetDateTime(const QString& name, double value)
{
    Value& param = d->Param(name);
    param = Value {};
    param.kind = Kind::DateTime;
    param.number = value;
}

void FbQuery::SetDate(const QString& name, double value)
{
    // Drops the fractional part: 45000.75 becomes 45000.
    SetDateTime(name, std::trunc(value));
}

void FbQuery::SetNull(const QString& name)
{
    d->Param(name) = Value {};
}

void FbQuery::ExecSQL()
{
    unsigned char* input = d->PrepareRun();
    // A statement with output columns gets the row buffer to write into; row itself is not filled
    // here.
    const bool rows = !d->columns.empty();
    Status status;
    // Runs in the connection's current transaction; input metadata is passed only together with a
    // message.
    d->statement->execute(&status, d->db->transaction.get(), input == nullptr ? nullptr : d->inputMeta.get(), input,
                          rows ? d->outputMeta.get() : nullptr, rows ? d->rowBuffer.data() : nullptr);
}

void FbQuery::Open()
{
    unsigned char* input = d->PrepareRun();
    Status status;
    d->cursor.reset(d->statement->openCursor(&status, d->db->transaction.get(),
                                             input == nullptr ? nullptr : d->inputMeta.get(), input,
                                             d->outputMeta.get(), 0));
    d->open = true;
    try {
        d->Fetch();
    } catch (...) {
        // A failing first fetch closes the result, so IsOpen is false and no half-read result
        // remains.
        d->CloseCursor();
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
    // At the end, or with no result, Next does nothing instead of fetching past it.
    if (!d->cursor || d->row.empty())
        return;
    d->Fetch();
}

void FbQuery::Close()
{
    d->CloseCursor();
}

qint64 FbQuery::FieldAsInteger(const QString& name) const
{
    return ValueAsInteger(d->Field(name));
}

QString FbQuery::FieldAsString(const QString& name) const
{
    return ValueAsString(d->Field(name));
}

double FbQuery::FieldAsDateTime(const QString& name) const
{
    return ValueAsDateTime(d->Field(name));
}

bool FbQuery::FieldIsNull(const QString& name) const
{
    return d->Field(name).kind == Kind::Null;
}

} // namespace fb
