#pragma once
// The pictures with words drawn on them (talk button, column headers, main-window buttons),
// drawn by the program in the language asked for. Needs a QGuiApplication.

#include <QPixmap>

namespace kelvaro {

// Picture n (10..19) for language base 1000 or 2000; a null pixmap for other numbers.
QPixmap GetPicture(int languageBase, int n);

} // namespace kelvaro
