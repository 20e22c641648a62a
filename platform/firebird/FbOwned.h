#pragma once

#include <firebird/Interface.h>

#include <utility>

namespace fb {

// How an owner lets go of an interface it still holds, never throwing: what is unfinished is undone (a
// transaction rolled back, a result closed, a BLOB cancelled, which after reading is its close); when the
// engine refuses even that, the reference is released.
void LetGo(Firebird::IAttachment* attachment) noexcept;
void LetGo(Firebird::ITransaction* transaction) noexcept;
void LetGo(Firebird::IStatement* statement) noexcept;
void LetGo(Firebird::IResultSet* cursor) noexcept;
void LetGo(Firebird::IBlob* blob) noexcept;
void LetGo(Firebird::IReferenceCounted* object) noexcept;
void LetGo(Firebird::IDisposable* object) noexcept;

// The one owner of every interface of the engine.
template <typename T>
class Owned
{
public:
    Owned() = default;
    explicit Owned(T* p) noexcept
        : m_p(p)
    { }
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr))
    { }
    Owned& operator=(Owned&& other) noexcept
    {
        reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void reset(T* p = nullptr) noexcept
    {
        if (m_p != nullptr)
            LetGo(m_p);
        m_p = p;
    }

    // Ends the interface with a call that releases it when it succeeds (commit, rollback, detach, free,
    // close). A call that fails raises, and the interface stays owned.
    template <typename Call>
    void End(Call&& call)
    {
        std::forward<Call>(call)(m_p);
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

} // namespace fb
