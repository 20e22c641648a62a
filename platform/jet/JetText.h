#pragma once

#include <QByteArray>
#include <QString>

// Jet 4 text: UTF-16LE, or the compressed form (0xFF 0xFE, then one byte per character while the
// high bytes are zero, a zero byte switching between one and two bytes per character).
namespace jet::text {

// The compressed form when allowed and every character fits one byte, else UTF-16LE.
QByteArray Encode(const QString& value, bool compress);
QString Decode(const QByteArray& bytes);

} // namespace jet::text
