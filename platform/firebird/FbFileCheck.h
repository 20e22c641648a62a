#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace helper {
class Report;
}

namespace fb {

// A damaged database file can crash the embedded engine or hang it for good, taking the process along.
// CheckDatabaseFile runs the engine's full validation of the file in a helper child process, which is
// killed past the time limit (the limit below plus 0.1 s per MiB of the file). True exactly when the
// child reported the file sound in time.
bool CheckDatabaseFile(const QString& path);
// The child's side: the request is the file's path.
void RunDatabaseCheck(const QByteArray& request, helper::Report& report);

constexpr std::chrono::milliseconds kDefaultDatabaseCheckTimeLimit {30000};
// For tests; a non-positive limit returns to the default.
void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit);

} // namespace fb
