/*
 * Writes and checks page 0, the database header. The 128 bytes from offset 0x18 are masked with
 * RC4 under a fixed key. Write fills those fields in plain form, then masks the whole range in
 * place. Fields written after the masking, from 0x98 on, lie past the masked range and stay plain.
 * Check unmasks a copy so it can read the encryption key field, which sits inside the range.
 */
#include "platform/jet/JetHeader.h"

#include "platform/jet/JetFormat.h"
#include "platform/jet/JetPageFile.h"

#include <QString>

#include <cmath>
#include <cstring>
#include <utility>

namespace jet::header {

namespace {

using namespace format;

constexpr char kSignature[] = "Standard Jet DB";
constexpr int kSignatureOffset = 4;
constexpr int kVersionOffset = 0x14;
constexpr int kMaskedOffset = 0x18;
constexpr int kMaskedLength = 128;
constexpr uchar kMaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr int kCodePageOffset = 0x3C;
constexpr int kKeyOffset = 0x3E;
constexpr int kPasswordOffset = 0x42;
constexpr int kPasswordLength = 40;
constexpr int kSortOrderOffset = 0x6E;
constexpr int kCreatedOffset = 0x72;
constexpr quint8 kVersionJet3 = 0;
constexpr quint8 kVersionJet4 = 1;

} // namespace

// Standard RC4: the key schedule fills and permutes s, then each data byte is XORed with the next
// keystream byte, so one call masks and a second unmasks.
void Rc4(const uchar* key, int keyLength, uchar* data, int length)
{
    uchar s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

void Write(uchar* page, double createdDays)
{
    page[0] = kPageHeader;
    page[1] = 0x01;
    std::memcpy(page + kSignatureOffset, kSignature, sizeof kSignature);
    page[kVersionOffset] = kVersionJet4;

    // The masked part as the engine itself lays it out for a new file.
    uchar* m = page + kMaskedOffset;
    // Sets every fourth byte from 0 to 5 at the start of the masked area.
    for (int i = 0; i < 6; ++i)
        m[4 * i] = uchar(i);
    m[1] = 0x01;
    m[5] = 0x01;
    // The code page 1252 and the fields after it fall inside the masked range, so they are stored
    // masked.
    Put16(page + kCodePageOffset, 1252);
    Put32(page + kKeyOffset, 0); // no encryption
    // An empty password is stored as the mask taken from the creation date.
    const quint32 dateMask = quint32(qint32(std::floor(createdDays)));
    for (int i = 0; i < kPasswordLength; i += 4)
        Put32(page + kPasswordOffset + i, dateMask);
    Put32(page + 0x6A, 0x11A6);
    Put32(page + kSortOrderOffset, 0x0409); // "General" sort order
    PutDouble(page + kCreatedOffset, createdDays);
    // Masking comes last, after every field inside the range has its plain value.
    Rc4(kMaskKey, sizeof kMaskKey, m, kMaskedLength);

    // These offsets lie past the masked range and are written unmasked.
    Put32(page + 0x98, 0x0654);
    std::memcpy(page + 0x9C, "4.0", 3);
}

void Check(const uchar* page, const PageFile& file)
{
    if (page[0] != kPageHeader || std::memcmp(page + kSignatureOffset, kSignature, sizeof kSignature) != 0)
        file.Fail(QStringLiteral("not a Jet database (no Jet signature on its first page)"));
    // Version byte 0 gets its own message; any other value than 1 is reported as a later engine.
    if (page[kVersionOffset] == kVersionJet3)
        file.Fail(QStringLiteral("a Jet 3 (Access 97) database, which this program cannot write"));
    if (page[kVersionOffset] != kVersionJet4)
        file.Fail(
            QStringLiteral("a database of a later engine version (%1) than Jet 4, which this program cannot write")
                .arg(page[kVersionOffset]));
    uchar masked[kMaskedLength];
    std::memcpy(masked, page + kMaskedOffset, kMaskedLength);
    Rc4(kMaskKey, sizeof kMaskKey, masked, kMaskedLength);
    // The key field's offset is taken relative to the masked copy: 0x3E − 0x18 = 0x26.
    if (Get32(masked + (kKeyOffset - kMaskedOffset)) != 0)
        file.Fail(QStringLiteral("an encrypted database, which this program cannot write"));
}

} // namespace jet::header
