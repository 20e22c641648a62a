#pragma once

#include <QString>

namespace fb {

// Before the first attach: a UTF-8 character type (paths and messages pass as UTF-8) and a private lock
// folder, since the engine's default one in /tmp belongs to whoever used it first. Raises on failure.
void PrepareEnvironment();
// The lock folder that the engine of this process uses (prepares the environment first).
QString LockFolder();

} // namespace fb
