#pragma once

#include "platform/shell/HeldFile.h"

#include <memory>

namespace fb {

// A private working copy of a database: a new empty file (mode 0600) in the private temporary folder, held
// by this process for as long as the object lives. Raises "一時ファイルの作成に失敗しました。".
std::unique_ptr<shell::HeldFile> MakeWorkingCopy();
// At start: deletes the working copies whose program is gone, with the engine's files for them, and the
// temporary files of atomic copies into the private folder that were cut short. Never throws.
void ReclaimDeadWorkingCopies() noexcept;

} // namespace fb
