#pragma once
// The drag format of list rows that carry a row tag ("server^genre^Id", more fields allowed), in
// UTF-8: the audio browser offers it and the music window takes it.

#include "library/AudioRef.h"

#include <QLatin1String>

namespace kelvaro::ui {

inline constexpr QLatin1String kRowTagMime{kAudioRowMimeType};

} // namespace kelvaro::ui
