#pragma once

#include <QString>

#include <chrono>

namespace fb {

// A damaged database file can crash the embedded engine or hang it for good, taking the process along.
// CheckDatabaseFile attaches to the file and reads every table whole in a child process (this program run
// again, which does nothing else) that dies with its caller and is killed past the time limit (the limit
// below plus 0.1 s per MiB of the file). True exactly when the child reported the file sound in time.
bool CheckDatabaseFile(const QString& path);

constexpr std::chrono::milliseconds DefaultDatabaseCheckTimeLimit {30000};
// For tests; a non-positive limit returns to the default.
void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit);

} // namespace fb
