#pragma once
// The logging categories of the station's code, one per subsystem, declared together in the
// lowest folder so that every folder can use its own. Warnings show by default; a run can tune
// them with QT_LOGGING_RULES, e.g. "kelvaro.*.debug=true" or "kelvaro.users.warning=false".

#include <QLoggingCategory>

namespace kelvaro {

Q_DECLARE_LOGGING_CATEGORY(lcStorage)     // kelvaro.storage: record files, database, activity log
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)     // kelvaro.library: library model and loader, MP3 files
Q_DECLARE_LOGGING_CATEGORY(lcStation)     // kelvaro.station: the shared state, texts
Q_DECLARE_LOGGING_CATEGORY(lcControls)    // kelvaro.controls: small controls, shared window helpers
Q_DECLARE_LOGGING_CATEGORY(lcUsers)       // kelvaro.users: login, permissions
Q_DECLARE_LOGGING_CATEGORY(lcProgramming) // kelvaro.programming: programme files and editors
Q_DECLARE_LOGGING_CATEGORY(lcOnAir)       // kelvaro.onair: on-air runtime, spoken time
Q_DECLARE_LOGGING_CATEGORY(lcAudio)       // kelvaro.audio: the audio engine
Q_DECLARE_LOGGING_CATEGORY(lcApp)         // kelvaro.app: start-up, main window, layouts
Q_DECLARE_LOGGING_CATEGORY(lcOptions)     // kelvaro.options: the options dialog, servers, settings
Q_DECLARE_LOGGING_CATEGORY(lcWeather)     // kelvaro.weather: the weather monitor (never its key)
Q_DECLARE_LOGGING_CATEGORY(lcCli)         // kelvaro.cli: kelvaroctl
Q_DECLARE_LOGGING_CATEGORY(lcRemote)      // kelvaro.remote: the web server, API, metadata push

} // namespace kelvaro
