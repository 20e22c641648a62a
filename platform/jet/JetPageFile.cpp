/*
 * Keeps the pages of one database file open through POSIX calls and serves them from a cache of
 * 4096-byte buffers that are loaded on first use. Read and Modify go through load, and Modify and
 * Allocate add the page to the dirty set. Allocate only raises the page count, so the file grows
 * only when Commit writes. Commit writes every dirty page, new ones before rewritten ones. A
 * failed write cuts the file back to its committed length and drops all dirty pages through
 * Rollback, so later reads fetch them from disk again.
 */
#include "platform/jet/JetPageFile.h"

#include "platform/Exception.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace jet {

namespace {

// Clean pages kept between appends; enough for the pages an export touches again and again.
constexpr size_t kCachedPages = 4096;

// errno is read here, so call this straight after the failing call, before anything else can
// change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// 0, or the errno of the write that failed: a write cut short by a full disk says why only when tried again.
int writeWhole(int fd, const uchar* data, size_t size, off_t at)
{
    // pwrite may write only part of the buffer, so the loop goes on from where it stopped; EINTR
    // is retried, and a write of zero bytes is taken as EIO so the loop cannot spin.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return 0;
}

} // namespace

WriteError::WriteError(QString message, int systemError)
    : Exception(std::move(message))
    , m_systemError(systemError)
{ }

PageFile::PageFile(const QString& path, Mode mode)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes Create fail on an existing file instead of writing over it.
    if (mode == Mode::Create)
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    else
        m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        Fail(QStringLiteral("cannot open the file (") + systemError() + QStringLiteral(")"));
    struct stat st
    {
    };
    // The constructor closes the descriptor itself here, because the throw from Fail means the
    // destructor never runs.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        Fail(QStringLiteral("not a regular file"));
    }
    m_size = st.st_size;
    // A partial trailing page is not counted (10000 bytes gives 2 pages), and the count is capped
    // at 0xFFFFFF, the limit Allocate also keeps; RequireWholePages reports either case.
    m_count = m_committedCount = quint32(std::min<qint64>(m_size / format::kPageSize, 0xFFFFFF));
}

PageFile::~PageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray PageFile::Start() const
{
    QByteArray page(format::kPageSize, '\0');
    // A short file gives a short read that leaves the zeros in place; only a negative return
    // raises.
    const ssize_t got = ::pread(m_fd, page.data(), size_t(page.size()), 0);
    if (got < 0)
        Fail(QStringLiteral("cannot read the file (") + systemError() + QStringLiteral(")"));
    return page;
}

void PageFile::RequireWholePages() const
{
    if (m_size % format::kPageSize != 0 || m_size / format::kPageSize > 0xFFFFFF)
        Fail(QStringLiteral("the file size is not a whole number of 4096-byte pages"));
}

void PageFile::Fail(const QString& reason) const
{
    throw Exception(QStringLiteral("Access database %1: %2").arg(m_path, reason));
}

PageFile::Page& PageFile::load(quint32 page)
{
    // The bound is m_count, not the file size, so pages allocated since the last commit are in
    // range; they are always found in the cache.
    if (page >= m_count)
        Fail(QStringLiteral("page %1 lies outside the file").arg(page));
    auto found = m_cache.find(page);
    if (found != m_cache.end())
        return *found->second;
    auto buffer = std::make_unique<Page>();
    // Only a full page counts as read; a short read raises.
    const ssize_t got = ::pread(m_fd, buffer->data(), buffer->size(), off_t(page) * format::kPageSize);
    if (got != ssize_t(buffer->size()))
        Fail(QStringLiteral("cannot read page %1").arg(page));
    // Each page lives behind its own unique_ptr, so a rehash of the map does not move it and
    // pointers returned earlier stay valid.
    return *m_cache.emplace(page, std::move(buffer)).first->second;
}

const uchar* PageFile::Read(quint32 page)
{
    return load(page).data();
}

uchar* PageFile::Modify(quint32 page)
{
    Page& p = load(page);
    // The page is marked dirty even if the caller never writes to it, and Commit writes it back
    // anyway.
    m_dirty.insert(page);
    return p.data();
}

quint32 PageFile::Allocate()
{
    if (m_count >= 0xFFFFFF)
        Fail(QStringLiteral("the file cannot grow any further"));
    const quint32 page = m_count++;
    auto buffer = std::make_unique<Page>();
    buffer->fill(0);
    m_cache[page] = std::move(buffer);
    m_dirty.insert(page);
    return page;
}

void PageFile::Commit()
{
    // New pages first, in page order: a full disk then fails before any page already in the file
    // has changed, and cutting the file back leaves it as it was.
    std::vector<quint32> order(m_dirty.lower_bound(m_committedCount), m_dirty.end());
    // order holds the new pages (at or above m_committedCount) in ascending order, then the pages
    // already in the file, also ascending.
    order.insert(order.end(), m_dirty.begin(), m_dirty.lower_bound(m_committedCount));
    for (quint32 page : order) {
        const Page& p = *m_cache.at(page);
        if (const int error = writeWhole(m_fd, p.data(), p.size(), off_t(page) * format::kPageSize)) {
            // Truncating to the committed length removes any new pages that were partly written.
            if (::ftruncate(m_fd, off_t(m_committedCount) * format::kPageSize) != 0) {
                // The error that matters is the failed write.
            }
            Rollback();
            throw WriteError(QStringLiteral("Access database %1: cannot write page %2 (%3)")
                                 .arg(m_path)
                                 .arg(page)
                                 .arg(QString::fromLocal8Bit(std::strerror(error))),
                             error);
        }
    }
    m_dirty.clear();
    m_committedCount = m_count;
    // Only clean pages remain at this point; clearing drops them all, which also ends the validity
    // of pointers handed out before.
    if (m_cache.size() > kCachedPages)
        m_cache.clear();
}

void PageFile::Rollback()
{
    // Dropping a dirty page makes the next load read it from disk again; resetting the count puts
    // pages allocated since the last commit out of range.
    for (quint32 page : m_dirty)
        m_cache.erase(page);
    m_dirty.clear();
    m_count = m_committedCount;
}

void PageFile::Close()
{
    if (m_fd < 0)
        return;
    // Close keeps nothing that has not been committed.
    Rollback();
    const int fd = m_fd;
    // m_fd is cleared before close, so a failed close raises without the destructor closing the
    // descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0)
        Fail(QStringLiteral("cannot close the file (") + systemError() + QStringLiteral(")"));
}

} // namespace jet
