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

constexpr char Signature[] = "Standard Jet DB";
constexpr int SignatureOffset = 4;
constexpr int VersionOffset = 0x14;
constexpr int MaskedOffset = 0x18;
constexpr int MaskedLength = 128;
constexpr uchar MaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr int CodePageOffset = 0x3C;
constexpr int KeyOffset = 0x3E;
constexpr int PasswordOffset = 0x42;
constexpr int PasswordLength = 40;
constexpr int SortOrderOffset = 0x6E;
constexpr int CreatedOffset = 0x72;
constexpr quint8 VersionJet3 = 0;
constexpr quint8 VersionJet4 = 1;

} // namespace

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
    page[0] = PageHeader;
    page[1] = 0x01;
    std::memcpy(page + SignatureOffset, Signature, sizeof Signature);
    page[VersionOffset] = VersionJet4;

    // The masked part as the engine itself lays it out for a new file.
    uchar* m = page + MaskedOffset;
    for (int i = 0; i < 6; ++i)
        m[4 * i] = uchar(i);
    m[1] = 0x01;
    m[5] = 0x01;
    put16(page + CodePageOffset, 1252);
    put32(page + KeyOffset, 0); // no encryption
    // An empty password is stored as the mask taken from the creation date.
    const quint32 dateMask = quint32(qint32(std::floor(createdDays)));
    for (int i = 0; i < PasswordLength; i += 4)
        put32(page + PasswordOffset + i, dateMask);
    put32(page + 0x6A, 0x11A6);
    put32(page + SortOrderOffset, 0x0409); // "General" sort order
    putDouble(page + CreatedOffset, createdDays);
    Rc4(MaskKey, sizeof MaskKey, m, MaskedLength);

    put32(page + 0x98, 0x0654);
    std::memcpy(page + 0x9C, "4.0", 3);
}

void Check(const uchar* page, const PageFile& file)
{
    if (page[0] != PageHeader || std::memcmp(page + SignatureOffset, Signature, sizeof Signature) != 0)
        file.Fail(QStringLiteral("not a Jet database (no Jet signature on its first page)"));
    if (page[VersionOffset] == VersionJet3)
        file.Fail(QStringLiteral("a Jet 3 (Access 97) database, which this program cannot write"));
    if (page[VersionOffset] != VersionJet4)
        file.Fail(
            QStringLiteral("a database of a later engine version (%1) than Jet 4, which this program cannot write")
                .arg(page[VersionOffset]));
    uchar masked[MaskedLength];
    std::memcpy(masked, page + MaskedOffset, MaskedLength);
    Rc4(MaskKey, sizeof MaskKey, masked, MaskedLength);
    if (get32(masked + (KeyOffset - MaskedOffset)) != 0)
        file.Fail(QStringLiteral("an encrypted database, which this program cannot write"));
}

} // namespace jet::header
