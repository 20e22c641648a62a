#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// Starts program with exactly these arguments (argv[0] is program itself), never through a shell, in
// workingFolder, detached: it is not our child, is never waited for and inherits no descriptor from 3 up.
// Returns 0 once the program runs, else the errno of the step that failed (chdir, exec, fork).
int StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder);

} // namespace shell
