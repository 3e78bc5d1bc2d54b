#pragma once
// Output to a sound card through PortAudio: 44.1 kHz stereo float, one stream per device. The
// stream's callback only runs the engine's render function.

#include "AudioOutput.h"

typedef void PaStream;

namespace kelvaro::audio {

class PortAudioOutput final : public AudioOutput
{
public:
    // paDevice: PortAudio's device index.
    PortAudioOutput(int paDevice, QString name, int periodFrames = 512);
    ~PortAudioOutput() override;

    bool start(Render render, QString* error = nullptr) override;
    void stop() override;
    int periodFrames() const override { return m_period; }
    QString name() const override { return m_name; }

private:
    int m_device;
    QString m_name;
    int m_period;
    Render m_render;
    PaStream* m_stream = nullptr;
};

} // namespace kelvaro::audio
