/*
 * Converts between QString and Jet 4 text bytes. Encode uses the compressed form only when it is
 * allowed and every character fits one nonzero byte, and writes UTF-16LE otherwise. Text that
 * starts with U+FEFF gets a marker and a switch to two bytes per character first, because Decode
 * treats any leading 0xFF 0xFE as compressed. Decode toggles between one and two bytes per
 * character at every zero byte.
 */
#include "platform/jet/JetText.h"

namespace jet::text {

namespace {

constexpr char16_t kMarker = 0xFEFF;

bool compressible(const QString& value)
{
    for (QChar c : value) {
        // A zero byte would read as a switch to two bytes, so U+0000 rules compression out too.
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return false;
    }
    // One byte per character only saves room from the third character on.
    return value.size() > 2;
}

void appendUtf16(QByteArray& bytes, char16_t c)
{
    bytes.append(char(c & 0xFF));
    bytes.append(char(c >> 8));
}

} // namespace

std::optional<QByteArray> Encode(const QString& value, bool compress)
{
    QByteArray bytes;
    if (compress && compressible(value)) {
        bytes.reserve(value.size() + 2);
        bytes.append(char(0xFF)).append(char(0xFE));
        for (QChar c : value)
            bytes.append(char(c.unicode()));
        return bytes;
    }
    bytes.reserve(value.size() * 2 + 3);
    // Plain UTF-16LE of U+FEFF begins with 0xFF 0xFE and would read as compressed, so without
    // compression there is no way to write such text.
    if (value.startsWith(QChar(kMarker))) {
        if (!compress)
            return std::nullopt;
        // The marker, a switch to two bytes per character, then the text, in which a zero low
        // byte would read as a switch.
        bytes.append(char(0xFF)).append(char(0xFE)).append('\0');
        for (QChar c : value) {
            // After the switch, any character with a zero low byte would switch the reader back to
            // single bytes.
            if ((c.unicode() & 0xFF) == 0)
                return std::nullopt;
        }
    }
    for (QChar c : value)
        appendUtf16(bytes, c.unicode());
    return bytes;
}

QString Decode(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString value;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Compressed text starts in one-byte mode.
        bool single = true;
        for (qsizetype i = 2; i < n;) {
            if (p[i] == 0) {
                single = !single;
                ++i;
            } else if (single) {
                value.append(QChar(char16_t(p[i++])));
            } else if (i + 1 < n) {
                value.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
                i += 2;
            } else {
                // An odd trailing byte in two-byte mode is dropped.
                break;
            }
        }
        return value;
    }
    value.reserve(n / 2);
    // An odd final byte is dropped here as well.
    for (qsizetype i = 0; i + 1 < n; i += 2)
        value.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
    return value;
}

} // namespace jet::text
