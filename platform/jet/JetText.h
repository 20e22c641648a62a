#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Jet 4 text: UTF-16LE, or the compressed form (0xFF 0xFE, then one byte per character while the
// high bytes are zero, a zero byte switching between one and two bytes per character).
namespace jet::text {

// The compressed form when allowed and shorter, else UTF-16LE. Readers take a value that starts
// with 0xFF 0xFE as compressed, so text that starts with U+FEFF goes in the compressed form too;
// nullopt when it cannot (compression not allowed, or a character whose low byte is zero).
std::optional<QByteArray> Encode(const QString& value, bool compress);
QString Decode(const QByteArray& bytes);

} // namespace jet::text
