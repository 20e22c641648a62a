#pragma once

#include <QString>

#include <firebird/Interface.h>

// The one way this layer checks the engine's calls: each call takes a Status, and a call that fails raises
// Exception with the engine's formatted text at once, so the calls read as straight-line code.
namespace fb {

Firebird::IMaster* Master();

class Status final : public Firebird::BaseStatusWrapper<Status>
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // True when the error of the last call holds the engine's code.
    bool Holds(ISC_STATUS code) const;

    // Called by the interfaces after every call.
    static void checkException(Status* status);
};

} // namespace fb
