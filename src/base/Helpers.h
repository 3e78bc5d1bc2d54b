#pragma once
// Small text and file helpers shared across the code (durations, tag texts, file names).

#include <QString>

namespace kelvaro {

// True when path names an existing regular file (folders do not count).
bool FileExists(const QString& path);
// The text up to, not including, its first NUL character.
QString CutAtNul(const QString& text);
// "mm:ss" (minutes with at least two digits), seconds rounded down: 75 -> "01:15".
QString MinSec(double seconds);
// "m:ss.t", rounded down to the tenth: 75.4 -> "1:15.4".
QString MinSecTenths(double seconds);
// Drops characters with codes 0..19; a text of blanks only becomes empty.
QString CleanTagText(const QString& text);
// Doubles every apostrophe.
QString SqlQuote(const QString& text);
// The part after the last path separator ("\" or "/"), without its last four characters.
QString BaseName(const QString& path);
// Replaces characters that cannot stand in a file name by "-".
QString SafeFileName(const QString& text);
// The text with every control character (C0, DEL, C1: what a terminal may take for a command, a
// line break inside a field) written as an escape "\xNN". For listings and logs.
QString printableText(const QString& text);
// Whole number of a stored Single: rounds half to even, as every real-to-whole conversion here.
int toWhole(double value);

} // namespace kelvaro
