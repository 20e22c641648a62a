#pragma once

#include <QString>

#include <array>
#include <memory>
#include <set>
#include <unordered_map>

namespace jet {

// The pages of one database file behind a cache. Changes stay in the cache until Commit writes
// them; Rollback forgets them, so a failed change leaves the file as it was.
class PageFile
{
public:
    enum class Mode
    {
        Create,
        Open
    };
    PageFile(const QString& path, Mode mode);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const QString& Path() const { return m_path; }
    // The first page as far as the file holds it, padded with zeros: a header can be checked
    // before the page size is known to be right.
    QByteArray Start() const;
    // Raises unless the file is a whole number of pages.
    void RequireWholePages() const;
    quint32 PageCount() const { return m_count; }

    // Pointers stay valid until the next Commit or Rollback.
    const uchar* Read(quint32 page);
    uchar* Modify(quint32 page);
    // A new zeroed page at the end of the file.
    quint32 Allocate();

    void Commit();
    void Rollback();
    void Close();

    // Raises the error for this file.
    [[noreturn]] void Fail(const QString& reason) const;

private:
    using Page = std::array<uchar, 4096>;
    Page& load(quint32 page);

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    quint32 m_count = 0;
    quint32 m_committedCount = 0;
    std::unordered_map<quint32, std::unique_ptr<Page>> m_cache;
    std::set<quint32> m_dirty;
};

} // namespace jet
