#pragma once

#include <QByteArrayView>
#include <QString>

// Text from UTF-8 bytes with a leading U+FEFF kept: QString::fromUtf8 drops it, though it is part of the text.
QString Utf8ToText(QByteArrayView bytes);
