#pragma once

#include <QByteArray>

namespace jet {

class PageFile;

// Memo and OLE values: the 12-byte field that a row holds, with the value after it (inline) or
// pointing into long-value pages, as one row or as a chain of rows over several pages.
class LongValueWriter
{
public:
    // The column's usage maps take the long-value pages; 0 when the table keeps none.
    LongValueWriter(PageFile& file, quint32 usedMap, quint32 freeMap);

    static constexpr int kFieldSize = 12;
    static QByteArray Inline(const QByteArray& value);
    QByteArray Store(const QByteArray& value);

    // The page that takes the next value; kept so that a failed append can put it back.
    quint32 CurrentPage() const { return m_page; }
    void SetCurrentPage(quint32 page) { m_page = page; }

private:
    quint32 put(const QByteArray& row);

    PageFile& m_file;
    quint32 m_usedMap;
    quint32 m_freeMap;
    quint32 m_page = 0;
};

} // namespace jet
