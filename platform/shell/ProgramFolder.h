#pragma once

#include <QString>

namespace shell {

// The folder of the running program (from /proc/self/exe), without a trailing '/'; db/, blog/ and
// template/ lie beside it. Tests point it elsewhere with SetProgramFolder.
QString ProgramFolder();
// An empty path returns to the program's own folder.
void SetProgramFolder(const QString& folder);

} // namespace shell
