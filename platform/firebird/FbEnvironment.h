#pragma once

namespace fb {

// Before the first attach: a UTF-8 character type (paths and messages pass as UTF-8) and a private lock
// folder, since the engine's default one in /tmp belongs to whoever used it first. Raises on failure.
void PrepareEnvironment();

} // namespace fb
