/*
 * Holds the engine's master interface and a status wrapper; through checkException, which the
 * interfaces call after every call, a failed call becomes an Exception with the engine's formatted
 * message.
 */
#include "platform/firebird/FbStatus.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

namespace fb {

namespace {

QString formatted(Firebird::IStatus* status)
{
    char buffer[4096];
    const unsigned length = Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    // The text is cut at the shorter of the returned length and the first NUL within the 4096-byte
    // buffer.
    return QString::fromUtf8(buffer, static_cast<qsizetype>(std::min<size_t>(length, std::strlen(buffer)))).trimmed();
}

} // namespace

Firebird::IMaster* Master()
{
    // Fetched once on first use and then shared.
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Status::Status()
    : BaseStatusWrapper(Master()->getStatus())
{ }

Status::~Status()
{
    status->dispose();
}

bool Status::Holds(ISC_STATUS code) const
{
    for (const ISC_STATUS* item = getErrors(); *item != isc_arg_end;) {
        const ISC_STATUS type = *item++;
        if (type == isc_arg_gds && *item == code)
            return true;
        // An isc_arg_cstring entry carries a length and a pointer, every other type one value, so
        // the walk steps over each correctly.
        item += type == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

void Status::checkException(Status* status)
{
    // Raises only when the status was used and holds errors; warnings alone pass.
    if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS) != 0)
        throw Exception(formatted(status));
}

} // namespace fb
