#pragma once
// The drag format of list rows that carry a row tag ("server^genre^Id", more fields allowed): the
// lists of other windows (the audio browser) offer it with the row's text as plain text, and the
// music window takes it.

#include <QLatin1String>

namespace kelvaro::ui {

inline constexpr QLatin1String kRowTagMime{"application/x-kelvaro-rowtag"};

} // namespace kelvaro::ui
