#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The build's program folder (db/, blog/, template/), or $KESTRIX_TEST_PROGRAM_DIR when set: an
// unprivileged rerun works on a copy that it can reach.
QString programDir();
// ../shared/fixtures beside the clone; empty when it is absent.
QString fixturesDir();
// A fixture's path, or empty (tests then GTEST_SKIP with a message).
QString fixturePath(const QString& relative);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// "E3 81 82" or "e38182" -> bytes; blanks are ignored.
QByteArray fromHex(const char* hex);

} // namespace testsupport
