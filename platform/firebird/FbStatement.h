#pragma once

#include "platform/firebird/FbOwned.h"
#include "platform/firebird/FbSqlParams.h"
#include "platform/firebird/FbValues.h"

#include <vector>

namespace fb {

struct FbConnection;
class Status;

// How one parameter is sent. A NULL travels in any type.
struct InputSlot
{
    unsigned type = 0; // without the null bit; 0 keeps the parameter's own description
    unsigned length = 0; // the room of a VARYING
    bool blob = false; // sent as a BLOB written before the statement runs
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// What an FbQuery holds: its text and parameters, the prepared statement with its input and output
// messages, and the open result with its current row. Built in FbQuery.cpp.
struct FbStatement
{
    FbConnection* db = nullptr;
    TranslatedSql translated;
    std::vector<std::pair<QString, Value>> params; // by upper-case name
    std::vector<size_t> paramOf; // for each ?, its entry in params
    Owned<Firebird::IStatement> statement;
    // The input message: built for the kinds and sizes of the values sent, and kept while the next values
    // have the same kinds and fit.
    Owned<Firebird::IMessageMetadata> describedInput;
    std::vector<unsigned> describedTypes;
    std::vector<InputSlot> inputSlots;
    std::vector<InputSlot> wanted; // what the values of one run need, kept for its storage
    Owned<Firebird::IMessageMetadata> inputMeta;
    std::vector<unsigned char> input;
    std::vector<QByteArray> encoded;
    Owned<Firebird::IMessageMetadata> outputMeta;
    Owned<Firebird::IResultSet> cursor;
    std::vector<Column> columns;
    std::vector<unsigned char> rowBuffer;
    std::vector<Value> row; // the current row, empty at the end
    bool open = false;

    FbStatement() = default;
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    void Attach(FbConnection* database);
    void CloseCursor() noexcept;
    void DropStatement() noexcept;

    Value& Param(const QString& name);
    // Prepares the statement once and builds the input message for the values set; nullptr when the
    // statement has no parameters.
    unsigned char* PrepareRun();
    void Fetch();
    const Value& Field(const QString& name) const;

private:
    void prepare();
    void describeInput(Status& status);
    void describeOutput(Status& status);
    bool chooseSlots();
    void buildInputMessage(Status& status);
    unsigned char* fillInput();
    Value readColumn(const Column& column);
};

} // namespace fb
