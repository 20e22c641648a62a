#pragma once

namespace fb {

// The read end of a pipe that gets a byte for each SIGINT or SIGTERM, before the first attach and after
// it, when the client library has taken the signals over. The library's own shutdown is refused, so the
// connections stay usable until the program ends them itself. -1 when the pipe or the callback could
// not be set up.
int TerminationSignalPipe();

} // namespace fb
