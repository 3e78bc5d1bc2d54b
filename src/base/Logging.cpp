/*
 * Defines the categories declared in Logging.h, each named "kelvaro." plus its subsystem, which
 * are the names QT_LOGGING_RULES patterns match.
 */
#include "Logging.h"

namespace kelvaro {

Q_LOGGING_CATEGORY(lcStorage, "kelvaro.storage")
Q_LOGGING_CATEGORY(lcLibrary, "kelvaro.library")
Q_LOGGING_CATEGORY(lcStation, "kelvaro.station")
Q_LOGGING_CATEGORY(lcControls, "kelvaro.controls")
Q_LOGGING_CATEGORY(lcUsers, "kelvaro.users")
Q_LOGGING_CATEGORY(lcProgramming, "kelvaro.programming")
Q_LOGGING_CATEGORY(lcOnAir, "kelvaro.onair")
Q_LOGGING_CATEGORY(lcAudio, "kelvaro.audio")
Q_LOGGING_CATEGORY(lcApp, "kelvaro.app")
Q_LOGGING_CATEGORY(lcOptions, "kelvaro.options")
Q_LOGGING_CATEGORY(lcWeather, "kelvaro.weather")
Q_LOGGING_CATEGORY(lcCli, "kelvaro.cli")
Q_LOGGING_CATEGORY(lcRemote, "kelvaro.remote")

} // namespace kelvaro
