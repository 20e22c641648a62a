#pragma once

#include <QString>

// How one load or call of a script ended. The engine itself gives the first three; the last two come
// from the child process that ran it.
struct ScriptOutcome
{
    enum class Kind
    {
        Value,
        Error,
        TimedOut,
        OutOfMemory,
        Crashed,
    };
    Kind What = Kind::Value;
    // The value's text (empty for undefined and null), or the error's description.
    QString Text;
    int Line = 0;
    int Column = 0;
};
