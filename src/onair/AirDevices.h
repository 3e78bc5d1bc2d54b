#pragma once
// Which sound outputs the air and the pre-listen use. The options dialog keeps each output by its
// name (kelvaro.conf, AirConfig) beside the number the settings record holds (the position in the
// dialog's list + 1, "Default output" first), which changes when a card comes or goes; the name
// wins, the number stands in when there is no name. A named output that is not there is said,
// never quietly replaced by another. The pre-listen never shares the air's output: without an
// output of its own there is no pre-listen. UI thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

class Station;

struct DeviceChoice
{
    // The output to use (-1: the default one); nothing when there is none to use.
    std::optional<int> device;
    // Why there is none, or why the one chosen is not the one asked for (empty when all is well).
    QString problem;
    // The name of the output chosen that is not there (empty when it is).
    QString missingName;
};

// outputs: the names of the outputs, in the order the audio system numbers them (from 0).
// The air: the named output, else the numbered one, else the default (-1).
DeviceChoice airDevice(const Station& station, const QStringList& outputs);
// The pre-listen: the named output, else the numbered one; none when none is chosen, when it is
// not there, or when it is the air's own output (air; for -1, the default output, defaultOutput,
// -1 when not known).
DeviceChoice cueDevice(const Station& station, const QStringList& outputs, int air, int defaultOutput);

// kelvaroctl's --device: a number from 'kelvaroctl devices' (-1 the default), or an output's name.
DeviceChoice deviceFromArgument(const QString& argument, const QStringList& outputs);

} // namespace kelvaro
