#include "platform/firebird/FbWorkingCopy.h"

#include "platform/Exception.h"
#include "platform/firebird/FbLockFiles.h"
#include "platform/shell/AtomicCopy.h"
#include "platform/shell/PrivateTemp.h"

namespace fb {

namespace {

// Export copies and the engine's own files share the folder; only these names are working copies.
const QString kWorkingCopyPrefix = QStringLiteral("work-");

} // namespace

std::unique_ptr<shell::HeldFile> MakeWorkingCopy()
{
    std::unique_ptr<shell::HeldFile> copy = shell::HeldFile::Make(shell::PrivateTempFolder(), kWorkingCopyPrefix);
    if (!copy)
        throw Exception(QStringLiteral("一時ファイルの作成に失敗しました。"));
    return copy;
}

void ReclaimDeadWorkingCopies() noexcept
{
    try {
        const QString folder = shell::PrivateTempFolder();
        shell::RemoveUnheldFiles(folder, kWorkingCopyPrefix, RemoveLockFiles);
        shell::RemoveInterruptedCopies(folder);
    } catch (...) { }
}

} // namespace fb
