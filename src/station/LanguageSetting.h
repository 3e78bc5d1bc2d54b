#pragma once
// The language choice kept for the desktop user: value "Lang" in the "Brindell" settings of the
// user scope (~/.config/Brindell.conf), stored as the decimal text "1000" or "2000".

#include <QString>
#include <QVariant>

#include <optional>

namespace kelvaro {

// Stores value, as text, under name. False when it could not be written.
bool RegWriteText(const QString& name, const QVariant& value);
// The value under name as text: a text up to its first NUL, a number as its decimal text; a
// missing value or one of another kind gives the empty text.
QString RegReadText(const QString& name);

// The language base a stored "Lang" text stands for; nothing for an empty text or one that
// names no language we have texts for (the language is then asked for again).
std::optional<int> languageFromStoredText(const QString& text);

} // namespace kelvaro
