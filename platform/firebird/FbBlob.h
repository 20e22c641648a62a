#pragma once

#include <QByteArray>
#include <QString>

#include <firebird/Interface.h>

// Text BLOBs, moved in segments.
namespace fb {

// A new BLOB holding the bytes, in the transaction; its id goes into the statement's message.
ISC_QUAD WriteTextBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const QByteArray& bytes);
// The UTF-8 text of the BLOB.
QString ReadTextBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id);

} // namespace fb
