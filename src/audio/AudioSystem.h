#pragma once
// The station's sound outputs: lists the output devices and hands out one shared engine per
// device (-1 = the default output), started by the first user and stopped when the last lets go.
// Without any sound card the engines run on the null output in real time, and that is said once,
// as a warning in kelvaro.audio with PortAudio's reason.
// Tests build it in manual mode: every engine then runs on a hand-pumped null output.

#include "AudioEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace kelvaro::audio {

struct OutputDevice
{
    int index; // 0-based among the outputs; -1 the default
    QString name;
};

class AudioSystem
{
public:
    enum class Kind
    {
        Auto,
        NullRealTime,
        NullManual
    };
    explicit AudioSystem(Kind kind = Kind::Auto);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Kind kind() const { return m_kind; }
    QList<OutputDevice> outputDevices() const;
    // The position among outputDevices() of the system's default output; -1 when not known.
    int defaultOutputIndex() const;
    // The names of outputDevices(), in their order.
    QStringList outputNames() const;
    // The engine of an output; an unknown device number gives the default output's engine.
    std::shared_ptr<AudioEngine> engine(int device);
    // On the null kinds, how many outputs the system offers ("Null output 1", …), each with an
    // engine of its own, so that a second output (the cue) can be told from the first. None by
    // default: everything plays on the default output then.
    void setNullOutputs(int count) { m_nullOutputs = qMax(0, count); }
    // True once an engine had to fall back to the null output.
    bool fellBackToNull() const { return m_warned; }

private:
    std::unique_ptr<AudioOutput> makeOutput(int device);

    Kind m_kind;
    bool m_portAudio = false;
    bool m_warned = false;
    int m_nullOutputs = 0;
    QString m_noOutputReason; // why the last output could not be opened
    std::map<int, std::weak_ptr<AudioEngine>> m_engines;
};

} // namespace kelvaro::audio
