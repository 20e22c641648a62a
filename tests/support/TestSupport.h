#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>

namespace testsupport {

// The build's program folder (db/, blog/, template/), or $KESTRIX_TEST_PROGRAM_DIR when set: an
// unprivileged rerun works on a copy that it can reach.
QString programDir();
// The build's tools that generate the shipped databases.
QString toolsDir();
// Root reads and writes every file whatever its mode, so a case about a file or folder that may not be
// read or written skips as root, and one about another user's file runs only as root. Every test
// program that asks this carries the label "unprivileged" (tests/CMakeLists.txt), and
// scripts/test-unprivileged.sh runs those again as the user nobody.
bool runsAsRoot();
// ../shared/fixtures beside the clone; empty when it is absent.
QString fixturesDir();
// A fixture's path, or empty (tests then GTEST_SKIP with a message).
QString fixturePath(const QString& relative);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// The files that the database engine keeps in lockFolder for the database file at path: it names them
// after the file's device and inode numbers.
QStringList engineFilesOf(const QString& lockFolder, const QString& path);
// "E3 81 82" or "e38182" -> bytes; blanks are ignored.
QByteArray fromHex(const char* hex);

// The ids of the processes whose parent is this one.
QStringList ownChildren();
// Where the descriptors of the process pid point.
QStringList descriptorTargets(const QString& pid);
// path opened for reading without close-on-exec, as the database engine's lock is, at a number of 100 or
// more, away from those a child is given; -1 when it cannot be opened.
int openInheritable(const QString& path);

// A file size limit of this process while the object lives, a stand-in for a full disk: a write past bytes
// fails. SIGXFSZ is ignored meanwhile, so that the write fails instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// Makes a FIFO at path; raises when it cannot.
void makeFifo(const QString& path);
struct FifoCall
{
    bool waited = false; // call waited on the FIFO and had to be released
    std::optional<QString> error; // the message of the Exception that call raised
};
// Runs call on a thread of its own. When it has not returned after a few seconds (waiting on the FIFO at
// fifoPath, which nothing writes), the FIFO's writing end is opened and closed until it returns.
FifoCall callReleasingFifo(const QString& fifoPath, const std::function<void()>& call);

} // namespace testsupport
