/*
 * Ends each kind of Firebird interface the way it must end when its owner lets go: an attachment
 * detaches, a transaction rolls back, a statement is freed, a cursor is closed and a BLOB is
 * cancelled. Plain counted objects are released and disposable ones disposed. No overload throws.
 */
#include "platform/firebird/FbOwned.h"

#include "platform/firebird/FbStatus.h"

namespace fb {

namespace {

// The call ends the interface and releases it when it succeeds; otherwise the reference is released here.
template <typename T, typename Call>
void endOrRelease(T* object, Call call) noexcept
{
    try {
        Status status;
        call(object, status);
    } catch (...) {
        object->release();
    }
}

} // namespace

void LetGo(Firebird::IAttachment* attachment) noexcept
{
    endOrRelease(attachment, [](auto* a, Status& status) { a->detach(&status); });
}

void LetGo(Firebird::ITransaction* transaction) noexcept
{
    endOrRelease(transaction, [](auto* t, Status& status) { t->rollback(&status); });
}

void LetGo(Firebird::IStatement* statement) noexcept
{
    endOrRelease(statement, [](auto* s, Status& status) { s->free(&status); });
}

void LetGo(Firebird::IResultSet* cursor) noexcept
{
    endOrRelease(cursor, [](auto* c, Status& status) { c->close(&status); });
}

void LetGo(Firebird::IBlob* blob) noexcept
{
    endOrRelease(blob, [](auto* b, Status& status) { b->cancel(&status); });
}

// Objects with nothing to end are only released.
void LetGo(Firebird::IReferenceCounted* object) noexcept
{
    object->release();
}

void LetGo(Firebird::IDisposable* object) noexcept
{
    object->dispose();
}

} // namespace fb
