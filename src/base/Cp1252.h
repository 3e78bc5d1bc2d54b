#pragma once
// Windows-1252, the single-byte code page of every text the station keeps on disk.
// Every byte value decodes to one character and encodes back to the same byte, so fixed-width
// and length-prefixed texts round-trip exactly (the five unassigned bytes map to U+0081 etc.).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kelvaro::cp1252 {

QString decode(QByteArrayView bytes);
// Decodes into out, which has room for bytes.size() characters.
void decodeInto(QByteArrayView bytes, QChar* out);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
// True when every character of text has a byte in the code page.
bool representable(QStringView text);

} // namespace kelvaro::cp1252
