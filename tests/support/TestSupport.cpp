/*
 * Process-level test helpers for Linux. They locate the program and fixture folders, read and
 * write whole files and raise on failure, inspect child processes and their descriptors through
 * /proc, and set up FIFOs and file-size limits. callReleasingFifo and FileSizeLimit hold state.
 * The first runs a call on its own thread and keeps opening a FIFO until the call returns. The
 * second swaps the process's file-size limit and SIGXFSZ handler and restores both when it is
 * destroyed.
 */
#include "tests/support/TestSupport.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace testsupport {

QString programDir()
{
    const QString overridden = qEnvironmentVariable("KESTRIX_TEST_PROGRAM_DIR");
    return overridden.isEmpty() ? QStringLiteral(KESTRIX_PROGRAM_DIR) : overridden;
}

QString toolsDir()
{
    return QStringLiteral(KESTRIX_TOOLS_DIR);
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

QString fixturesDir()
{
    const QFileInfo info(QStringLiteral(KESTRIX_FIXTURES_DIR));
    // canonicalFilePath resolves symbolic links; a missing folder gives an empty string, which
    // fixturePath passes on.
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QString fixturePath(const QString& relative)
{
    const QString dir = fixturesDir();
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + relative;
    return QFileInfo::exists(path) ? path : QString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList ownChildren()
{
    QStringList children;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing bracket.
        const QByteArray line = stat.readAll();
        // "123 (a b) S 45 ..." leaves "S 45 ..." after ") ", so fields[1] is the parent pid 45.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            children.append(pid);
    }
    return children;
}

QStringList descriptorTargets(const QString& pid)
{
    QStringList targets;
    const QString folder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
    // System is needed to list links whose targets, such as sockets and pipes, are not existing
    // files.
    for (const QString& fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        targets.append(QFileInfo(folder + u'/' + fd).symLinkTarget());
    return targets;
}

int openInheritable(const QString& path)
{
    // Opened without O_CLOEXEC, so the descriptor survives an exec.
    const int opened = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (opened < 0)
        return -1;
    // F_DUPFD returns the lowest free descriptor at or above 100, or -1, which is passed on.
    const int moved = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    return moved;
}

QStringList engineFilesOf(const QString& lockFolder, const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The raw bytes of st_dev, then st_ino, in host order, as hex; with 8-byte fields this is 32
    // digits.
    const QByteArray id = QByteArray(reinterpret_cast<const char*>(&st.st_dev), sizeof st.st_dev).toHex()
        + QByteArray(reinterpret_cast<const char*>(&st.st_ino), sizeof st.st_ino).toHex();
    return QDir(lockFolder).entryList({u"*_"_s + QString::fromLatin1(id)}, QDir::Files | QDir::Hidden);
}

QByteArray fromHex(const char* hex)
{
    QByteArray compact(hex);
    // "0a 1b\n2c" becomes "0a1b2c", three bytes.
    compact.replace(' ', QByteArray()).replace('\n', QByteArray());
    return QByteArray::fromHex(compact);
}

void makeFifo(const QString& path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.toStdString());
}

FifoCall callReleasingFifo(const QString& fifoPath, const std::function<void()>& call)
{
    FifoCall result;
    // call and result are captured by reference; every return below comes after done is ready, so
    // the references outlive the thread.
    std::future<void> done = std::async(std::launch::async, [&call, &result] {
        try {
            call();
        } catch (const Exception& e) {
            result.error = e.Message();
        }
    });
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        // get rethrows any exception other than Exception.
        done.get();
        return result;
    }
    result.waited = true;
    const QByteArray path = QFile::encodeName(fifoPath);
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Succeeds only while a reader waits; the reader then reads the end of the file.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    done.get();
    return result;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
    : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
{
    if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
        throw std::runtime_error("getrlimit");
    rlimit small = m_old;
    // Only the soft limit changes; the hard limit stays as it was.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        throw std::runtime_error("setrlimit");
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace testsupport
