#pragma once

namespace shell {

// Marks every descriptor from 3 up close-on-exec; call before starting a child process, or the child
// inherits the database engine's exclusive lock and every later attach fails.
void MarkDescriptorsCloseOnExec() noexcept;

} // namespace shell
