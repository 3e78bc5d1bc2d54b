#pragma once
// What a change of the station's options and servers writes to the audit trail: each settings
// field whose value changed, with before and after, and each server added, changed or removed,
// and a new main server. Found by comparing what was stored before with what is stored after, so
// the options dialog and kelvaroctl write the same lines.

#include "storage/AuditLog.h"
#include "storage/SettingsFiles.h"
#include "users/Permissions.h"

#include <optional>

namespace kelvaro {

class StationFolder;

namespace optionsaudit {

// The lines for the settings fields that differ; the first write error, if any.
std::optional<QString> settingsChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                       const Settings& before, const Settings& after);
// The lines for the servers that differ (found by code) and for the main server.
std::optional<QString> serversChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                      const ServerTable& before, const ServerTable& after,
                                      const QString& mainBefore, const QString& mainAfter);
// One line for a value the options dialog stores elsewhere (the language, the weather city).
std::optional<QString> valueChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                    const QString& key, const QString& before, const QString& after);

} // namespace optionsaudit
} // namespace kelvaro
