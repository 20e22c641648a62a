/*
 * Stores long values and returns the field a row keeps for them: 32 bits of length and flags, then
 * a row pointer. A value can be inline (the bytes follow the field), a single row on a data page
 * owned by "LVAL", or a chain of such rows. In a chain, each row starts with the pointer to the
 * next row and the last pointer is 0. Rows share the current page while they fit. Each new page
 * comes from the usage map and is added to the used and free maps when they are set.
 */
#include "platform/jet/JetLongValue.h"

#include "platform/jet/JetDataPage.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"
#include "platform/jet/JetUsageMap.h"

#include <QString>

namespace jet {

using namespace format;

namespace {

constexpr quint32 kInlineFlag = 0x80000000;
constexpr quint32 kSingleRowFlag = 0x40000000;
// The largest length that leaves the two flag bits clear.
constexpr qsizetype kMaxLength = 0x3FFFFFFF;
// A chained row starts with the pointer to the next one.
constexpr int kChainChunk = kMaxRowSize - 4;

QByteArray field(quint32 lengthAndFlags, quint32 pointer)
{
    QByteArray bytes(LongValueWriter::kFieldSize, '\0');
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    Put32(p, lengthAndFlags);
    Put32(p + 4, pointer);
    return bytes;
}

} // namespace

LongValueWriter::LongValueWriter(PageFile& file, quint32 usedMap, quint32 freeMap)
    : m_file(file)
    , m_usedMap(usedMap)
    , m_freeMap(freeMap)
{ }

QByteArray LongValueWriter::Inline(const QByteArray& value)
{
    return field(quint32(value.size()) | kInlineFlag, 0) + value;
}

quint32 LongValueWriter::put(const QByteArray& row)
{
    // With no current page yet, room is 0 and a page is always allocated.
    const int room = m_page ? datapage::Room(m_file.Read(m_page)) : 0;
    if (room >= row.size())
        return RowPointer(m_page, datapage::Insert(m_file.Modify(m_page), row));
    const quint32 page = usagemap::AllocatePage(m_file);
    datapage::Init(m_file.Modify(page), kLvalOwner);
    const auto allocate = [this] { return usagemap::AllocatePage(m_file); };
    if (m_usedMap)
        usagemap::Add(m_file, m_usedMap, page, allocate);
    if (m_freeMap)
        usagemap::Add(m_file, m_freeMap, page, allocate);
    const int number = datapage::Insert(m_file.Modify(page), row);
    // Small values share the page with the most room left; a page-sized piece keeps its own.
    if (datapage::Room(m_file.Read(page)) > room)
        m_page = page;
    return RowPointer(page, number);
}

QByteArray LongValueWriter::Store(const QByteArray& value)
{
    if (value.size() > kMaxLength)
        m_file.Fail(QStringLiteral("a long value of %1 bytes is larger than a field can hold").arg(value.size()));
    if (value.size() <= kMaxRowSize)
        return field(quint32(value.size()) | kSingleRowFlag, put(value));
    // Chained: the last piece first, so that each row knows the next.
    quint32 next = 0;
    // Rounds up: 10000 bytes with 4076-byte chunks make 3 pieces of 4076, 4076 and 1848 bytes.
    const qsizetype pieces = (value.size() + kChainChunk - 1) / kChainChunk;
    for (qsizetype i = pieces - 1; i >= 0; --i) {
        QByteArray row(4, '\0');
        // The last piece gets pointer 0, which ends the chain.
        Put32(reinterpret_cast<uchar*>(row.data()), next);
        row.append(value.mid(i * kChainChunk, kChainChunk));
        next = put(row);
    }
    // No flag marks a chain; the pointer leads to the first piece.
    return field(quint32(value.size()), next);
}

} // namespace jet
