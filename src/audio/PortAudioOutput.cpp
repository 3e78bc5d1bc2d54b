/*
 * Plays the engine's render function through a PortAudio output stream. start opens a two-channel
 * float stream on the chosen device at kEngineRate, m_period frames per buffer, and the local
 * callback passes each buffer to the stored Render. The stream holds the address of m_render, so
 * that member must not change while a stream is open; this is why start stops any open stream
 * first.
 */
#include "PortAudioOutput.h"

#include "Decoder.h"

#include <portaudio.h>

namespace kelvaro::audio {
namespace {
// user is the address of PortAudioOutput::m_render; output receives frames stereo float frames.
int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user)
{
    (*static_cast<AudioOutput::Render*>(user))(static_cast<float*>(output), size_t(frames));
    // paContinue keeps the stream running until stop.
    return paContinue;
}
} // namespace

PortAudioOutput::PortAudioOutput(int paDevice, QString name, int periodFrames)
    : m_device(paDevice), m_name(std::move(name)), m_period(periodFrames)
{
}

PortAudioOutput::~PortAudioOutput()
{
    stop();
}

bool PortAudioOutput::start(Render render, QString* error)
{
    // Closes the old stream, which points at m_render, before m_render is reassigned.
    stop();
    m_render = std::move(render);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(m_device);
    if (!info) {
        if (error)
            *error = QStringLiteral("no such output device");
        return false;
    }
    PaStreamParameters p{};
    p.device = m_device;
    p.channelCount = 2;
    p.sampleFormat = paFloat32;
    // The device's own low-latency figure, in seconds.
    p.suggestedLatency = info->defaultLowOutputLatency;
    // Buffers of m_period frames: 512 at 44100 Hz is about 11.6 ms per callback.
    PaError e = Pa_OpenStream(&m_stream, nullptr, &p, kEngineRate, unsigned(m_period), paNoFlag, &callback,
                              &m_render);
    if (e == paNoError)
        e = Pa_StartStream(m_stream);
    if (e != paNoError) {
        if (error)
            *error = QString::fromLocal8Bit(Pa_GetErrorText(e));
        // When opening succeeded but starting failed, the opened stream is closed so nothing stays
        // open.
        if (m_stream)
            Pa_CloseStream(m_stream);
        m_stream = nullptr;
        return false;
    }
    return true;
}

void PortAudioOutput::stop()
{
    // Repeated calls, and calls from the destructor after a failed start, do nothing.
    if (!m_stream)
        return;
    Pa_StopStream(m_stream);
    Pa_CloseStream(m_stream);
    m_stream = nullptr;
}

} // namespace kelvaro::audio
