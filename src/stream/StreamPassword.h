#pragma once
// The Icecast source password: from the file the station's configuration names (a regular file
// that only its owner may read, the first line), else from the environment. Never from
// kelvaro.conf, and never written anywhere by the program.

#include <QString>

#include <optional>

namespace kelvaro {

class StationFolder;
struct StreamConfig;

// The password; empty (why in error, naming the file) when there is none to use: the file is
// missing, not a regular file, readable by its group or by everyone, empty or too long, or no
// file is named and the environment has none.
std::optional<QString> readStreamPassword(const StationFolder& station, const StreamConfig& config,
                                          QString* error = nullptr);

} // namespace kelvaro
