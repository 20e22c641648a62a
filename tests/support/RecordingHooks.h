#pragma once

#include "engine/Tdownloadrun.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Hooks of a download run that write its log into log; with recordPauses its pauses too, as
// "pause <ms>" lines, instead of sleeping.
inline TDownloadHooks RecordingHooks(QStringList& log, bool recordPauses, std::function<bool()> cancel)
{
    TDownloadHooks hooks;
    hooks.AddLog = [&log](const QString& line) { log << line; };
    hooks.IsCancelled = std::move(cancel);
    if (recordPauses)
        hooks.Pause = [&log](int milliseconds) { log << QStringLiteral("pause %1").arg(milliseconds); };
    return hooks;
}

} // namespace testsupport
