#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Rewrites ISO-2022-JP as EUC-JP, character for character: JIS X 0208 and JIS X 0212 keep their
// positions, half-width katakana (ESC ( I) becomes 8E xx, and JIS X 0201 Roman (ESC ( J) stays
// ASCII as code page 932 reads it. Bytes that ISO-2022-JP does not allow become FF, which no
// EUC-JP decoder accepts.
QByteArray Iso2022JpToEucJp(QByteArrayView bytes);
