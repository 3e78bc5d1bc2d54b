#pragma once
// The rate every voice is mixed at; sources at other rates are resampled to it.

namespace kelvaro::audio {

constexpr int kEngineRate = 44100;

} // namespace kelvaro::audio
