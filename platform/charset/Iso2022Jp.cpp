/*
 * Walks ISO-2022-JP bytes once, tracking the character set chosen by the last recognised escape,
 * and writes each character as EUC-JP bytes. Escapes emit nothing, and controls pass through
 * unchanged in every mode. A two-byte character needs a second byte in 0x21 to 0x7E.
 */
#include "platform/charset/Iso2022Jp.h"

#include <cstring>
#include <optional>

namespace {

enum class Mode
{
    Ascii,
    Katakana,
    Jis0208,
    Jis0212
};

// Written once for each byte that cannot be converted.
constexpr char kInvalid = '\xFF';

bool startsWith(const char* at, const char* end, const char* escape)
{
    const auto length = static_cast<qsizetype>(std::strlen(escape));
    return end - at >= length && std::memcmp(at, escape, length) == 0;
}

bool inJisRange(unsigned char b)
{
    return b >= 0x21 && b <= 0x7E;
}

} // namespace

QByteArray Iso2022JpToEucJp(QByteArrayView bytes)
{
    struct Escape
    {
        const char* bytes;
        int length;
        std::optional<Mode> mode;
    };
    // ESC & @ only announces the 1990 revision; the ESC $ B behind it selects the set.
    static const Escape kEscapes[] = {
        {"\x1B(B", 3, Mode::Ascii},   {"\x1B(J", 3, Mode::Ascii},   {"\x1B(I", 3, Mode::Katakana},
        {"\x1B$@", 3, Mode::Jis0208}, {"\x1B$B", 3, Mode::Jis0208}, {"\x1B$(D", 4, Mode::Jis0212},
        {"\x1B&@", 3, std::nullopt},
    };

    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 4);
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // Input starts in ASCII, so bytes before any escape are copied unchanged.
    Mode mode = Mode::Ascii;
    while (at < end) {
        const auto b = static_cast<unsigned char>(*at);
        if (b == 0x1B) {
            const Escape* found = nullptr;
            for (const Escape& escape : kEscapes) {
                if (startsWith(at, end, escape.bytes)) {
                    found = &escape;
                    break;
                }
            }
            if (found) {
                // ESC & @ has no mode of its own and keeps the current one.
                mode = found->mode.value_or(mode);
                at += found->length;
            } else {
                // An unknown escape gives FF and skips only the ESC; the bytes after it are read
                // in the current mode.
                out.append(kInvalid);
                ++at;
            }
            continue;
        }
        // Controls and the blank mean the same in every set.
        if (b <= 0x20 || b == 0x7F) {
            out.append(static_cast<char>(b));
            ++at;
            continue;
        }
        if (b >= 0x80) {
            out.append(kInvalid);
            ++at;
            continue;
        }
        switch (mode) {
        case Mode::Ascii:
            out.append(static_cast<char>(b));
            ++at;
            break;
        case Mode::Katakana:
            // Half-width katakana 0x21 to 0x5F becomes 8E followed by the byte with its top bit
            // set: 0x31 gives 8E B1.
            if (b <= 0x5F) {
                out.append('\x8E');
                out.append(static_cast<char>(b | 0x80));
            } else {
                out.append(kInvalid);
            }
            ++at;
            break;
        case Mode::Jis0208:
        case Mode::Jis0212:
            // Both bytes get the top bit: 0x30 0x21 gives B0 A1, and JIS X 0212 adds the 8F
            // prefix, giving 8F B0 A1. A missing or out-of-range second byte yields FF for the
            // first byte only, and the second is read again as a new character.
            if (end - at >= 2 && inJisRange(static_cast<unsigned char>(at[1]))) {
                if (mode == Mode::Jis0212)
                    out.append('\x8F');
                out.append(static_cast<char>(b | 0x80));
                out.append(static_cast<char>(static_cast<unsigned char>(at[1]) | 0x80));
                at += 2;
            } else {
                out.append(kInvalid);
                ++at;
            }
            break;
        }
    }
    return out;
}
