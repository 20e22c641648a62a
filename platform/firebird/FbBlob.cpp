/*
 * Writes and reads text BLOBs through the Firebird OO API in segments of at most 32768 bytes, and
 * decodes read bytes as UTF-8 with a leading mark kept.
 */
#include "platform/firebird/FbBlob.h"

#include "platform/charset/Utf8Text.h"
#include "platform/firebird/FbOwned.h"
#include "platform/firebird/FbStatus.h"

#include <algorithm>

using namespace Firebird;

namespace fb {

namespace {

constexpr unsigned kSegmentSize = 32768;

} // namespace

ISC_QUAD WriteTextBlob(IAttachment* attachment, ITransaction* transaction, const QByteArray& bytes)
{
    Status status;
    ISC_QUAD id {};
    // Cancelled by its owner when a segment fails.
    Owned<IBlob> blob(attachment->createBlob(&status, transaction, &id, 0, nullptr));
    // 70000 bytes go out as segments of 32768, 32768 and 4464 bytes; empty input writes no segment
    // and leaves an empty BLOB.
    for (qsizetype at = 0; at < bytes.size(); at += kSegmentSize) {
        const auto length = static_cast<unsigned>(std::min<qsizetype>(kSegmentSize, bytes.size() - at));
        blob->putSegment(&status, length, bytes.constData() + at);
    }
    blob.End([&status](IBlob* written) { written->close(&status); });
    return id;
}

QString ReadTextBlob(IAttachment* attachment, ITransaction* transaction, ISC_QUAD id)
{
    Status status;
    Owned<IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    QByteArray bytes;
    for (;;) {
        // Read straight into the text: a zeroed segment buffer per BLOB cost more than the read.
        const qsizetype before = bytes.size();
        bytes.resize(before + kSegmentSize);
        unsigned got = 0;
        const int result = blob->getSegment(&status, kSegmentSize, bytes.data() + before, &got);
        // RESULT_SEGMENT means only part of a segment fit, so reading goes on; any other result
        // ends the loop and trims the unused tail.
        const bool more = result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT;
        bytes.resize(before + (more ? got : 0));
        if (!more)
            break;
    }
    return Utf8ToText(bytes);
}

} // namespace fb
