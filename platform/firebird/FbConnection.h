#pragma once

#include "platform/firebird/FbOwned.h"

#include <set>

namespace fb {

struct FbStatement;

// What an FbDatabase holds: the attachment, its one transaction, and the queries bound to it, whose
// statements and results end before the transaction and the attachment do. Built in FbDatabase.cpp.
struct FbConnection
{
    Owned<Firebird::IAttachment> attachment;
    Owned<Firebird::ITransaction> transaction;
    std::set<FbStatement*> queries;

    FbConnection() = default;
    ~FbConnection(); // rolls back and detaches, never throwing
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    Firebird::IAttachment* RequireAttachment() const;
    // Starts the transaction at the first statement.
    Firebird::ITransaction* RequireTransaction();
    void CloseCursors() noexcept;
    void DropStatements() noexcept;
    void EndTransaction(bool commit);
};

[[noreturn]] void ThrowNotOpen();

} // namespace fb
