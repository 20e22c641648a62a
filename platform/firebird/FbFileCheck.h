#pragma once

#include "platform/firebird/FbSchema.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <vector>

namespace helper {
class Report;
}

namespace fb {

// A damaged database file can crash the embedded engine or hang it for good, taking the process along.
// CheckDatabaseFile runs the engine's full validation of the file in a helper child process, which is
// killed past the time limit (the limit below plus 0.1 s per MiB of the file), and then looks at what the
// file holds: it must hold the tables and no code of its own (see HoldsCode). True exactly when the child
// reported the file sound in time; false when it refused the file, crashed or hung on it. A check that could
// not judge the file raises why: the child could not start, our own folders for the engine are unsafe
// ("一時ファイルの作成に失敗しました。") or the disk is full.
bool CheckDatabaseFile(const QString& path, const std::vector<TableShape>& tables);
// The child's side: the request holds the file's path and the tables.
void RunDatabaseCheck(const QByteArray& request, helper::Report& report);

constexpr std::chrono::milliseconds kDefaultDatabaseCheckTimeLimit {30000};
// For tests; a non-positive limit returns to the default.
void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit);

} // namespace fb
