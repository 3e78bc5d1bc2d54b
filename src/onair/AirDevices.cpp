/*
 * Resolves the air output, the pre-listen output and kelvaroctl's device argument to an index in
 * the given output list, each wrapped in a DeviceChoice. A configured name is looked up first;
 * otherwise the settings record's number is mapped through playerDevice. cueDevice resolves the
 * same way, then refuses an output that is, or stands for, the air's own.
 */
#include "AirDevices.h"

#include "station/Station.h"
#include "storage/SettingsFiles.h"

namespace kelvaro {

namespace {

DeviceChoice byName(const QString& name, const QStringList& outputs, const QString& what)
{
    // Names must match an entry exactly; when none does, missingName carries the name for the
    // caller.
    const qsizetype at = outputs.indexOf(name);
    if (at >= 0)
        return {int(at), {}, {}};
    return {std::nullopt, QStringLiteral("the %1 output \"%2\" is not there").arg(what, name), name};
}

// The settings record's number: 1 the default output, k the output k - 2; 0 none chosen.
DeviceChoice byNumber(float stored, const QStringList& outputs, const QString& what, bool noneIsDefault)
{
    const std::optional<int> device = playerDevice(stored);
    // When playerDevice gives nothing, the air falls back to the default output (-1) and the
    // pre-listen gets none.
    if (!device)
        return noneIsDefault
                   ? DeviceChoice{-1, {}, {}}
                   : DeviceChoice{std::nullopt, QStringLiteral("no %1 output is chosen").arg(what), {}};
    // Only the upper bound is checked here; e.g. device 4 with 3 outputs is reported as not there.
    if (*device >= outputs.size())
        return {
            std::nullopt, QStringLiteral("the %1 output number %2 is not there").arg(what).arg(*device), {}};
    return {*device, {}, {}};
}

} // namespace

DeviceChoice airDevice(const Station& station, const QStringList& outputs)
{
    const QString name = station.config().air.airDevice;
    if (!name.isEmpty())
        return byName(name, outputs, QStringLiteral("air"));
    return byNumber(station.settings.AirDevice, outputs, QStringLiteral("air"), true);
}

DeviceChoice cueDevice(const Station& station, const QStringList& outputs, int air, int defaultOutput)
{
    const QString name = station.config().air.cueDevice;
    DeviceChoice choice =
        !name.isEmpty() ? byName(name, outputs, QStringLiteral("pre-listen"))
                        : byNumber(station.settings.CueDevice, outputs, QStringLiteral("pre-listen"), false);
    if (!choice.device)
        return choice;
    // The default output and the air's own are the air's: what is pre-listened there is heard.
    const int airOutput = air >= 0 ? air : defaultOutput;
    if (*choice.device < 0 || *choice.device == airOutput)
        return {std::nullopt, QStringLiteral("the pre-listen output is the air's own"), {}};
    return choice;
}

DeviceChoice deviceFromArgument(const QString& argument, const QStringList& outputs)
{
    bool number = false;
    // Text that parses as an integer is taken as a number; anything else is looked up as a name.
    const int n = argument.toInt(&number);
    if (!number)
        return byName(argument, outputs, QStringLiteral("chosen"));
    if (n == -1)
        return {-1, {}, {}};
    // Accepted numbers are -1 (default) and 0…outputs.size() - 1; e.g. with 2 outputs, both 2 and
    // -2 are refused.
    if (n < -1 || n >= outputs.size())
        return {std::nullopt,
                QStringLiteral("there is no output %1 ('kelvaroctl devices' lists them)").arg(n),
                {}};
    return {n, {}, {}};
}

} // namespace kelvaro
