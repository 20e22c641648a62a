#include "platform/jet/JetText.h"

namespace jet::text {

namespace {

bool compressible(const QString& value)
{
    for (QChar c : value) {
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return false;
    }
    return !value.isEmpty();
}

} // namespace

QByteArray Encode(const QString& value, bool compress)
{
    QByteArray bytes;
    if (compress && compressible(value)) {
        bytes.reserve(value.size() + 2);
        bytes.append(char(0xFF)).append(char(0xFE));
        for (QChar c : value)
            bytes.append(char(c.unicode()));
        return bytes;
    }
    bytes.resize(value.size() * 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        bytes[2 * i] = char(c & 0xFF);
        bytes[2 * i + 1] = char(c >> 8);
    }
    return bytes;
}

QString Decode(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString value;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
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
                break;
            }
        }
        return value;
    }
    value.reserve(n / 2);
    for (qsizetype i = 0; i + 1 < n; i += 2)
        value.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
    return value;
}

} // namespace jet::text
