/*
 * Builds the station's sound outputs. Only the Auto kind starts PortAudio. Device numbers are
 * positions among the PortAudio devices that have output channels, and outputIndexes maps them
 * back to PortAudio's indexes. engine keeps one weak pointer per device number, so an engine lives
 * only while someone holds it. makeOutput opens a PortAudio device once to test it and falls back
 * to a real-time null output when that fails or PortAudio is absent.
 */
#include "AudioSystem.h"

#include "NullOutput.h"
#include "PortAudioOutput.h"

#include "base/Logging.h"

#include <portaudio.h>

#include <fcntl.h>
#include <unistd.h>

namespace kelvaro::audio {
namespace {
// ALSA and JACK print pages of probing noise when PortAudio looks for devices on a machine
// without them; it says nothing the station needs, so standard error is muted meanwhile.
class QuietStandardError
{
public:
    QuietStandardError() : m_saved(dup(STDERR_FILENO))
    {
        // If /dev/null cannot be opened, standard error is left as it is.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStandardError()
    {
        if (m_saved >= 0) {
            // Puts the saved standard error back and closes the copy.
            dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }

private:
    int m_saved;
};

// PortAudio device indexes of the devices that have outputs, in PortAudio's order.
QList<int> outputIndexes()
{
    QList<int> out;
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i)
        if (const PaDeviceInfo* d = Pa_GetDeviceInfo(i); d && d->maxOutputChannels > 0)
            out.append(i);
    return out;
}
} // namespace

AudioSystem::AudioSystem(Kind kind) : m_kind(kind)
{
    // Null kinds never touch PortAudio, so m_portAudio stays false for them; if startup fails, the
    // reason is kept for the warning.
    if (kind == Kind::Auto) {
        QuietStandardError quiet;
        const PaError e = Pa_Initialize();
        m_portAudio = e == paNoError;
        if (!m_portAudio)
            m_noOutputReason = QString::fromLocal8Bit(Pa_GetErrorText(e));
    }
}

AudioSystem::~AudioSystem()
{
    m_engines.clear();
    if (m_portAudio)
        Pa_Terminate();
}

QList<OutputDevice> AudioSystem::outputDevices() const
{
    QList<OutputDevice> list;
    if (!m_portAudio) {
        // Auto without PortAudio lists nothing; the null kinds list m_nullOutputs outputs,
        // numbered from 0.
        if (m_kind != Kind::Auto)
            for (int i = 0; i < m_nullOutputs; ++i)
                list.append({i, QStringLiteral("Null output %1").arg(i + 1)});
        return list;
    }
    const QList<int> indexes = outputIndexes();
    for (int i = 0; i < indexes.size(); ++i)
        list.append({i, QString::fromLocal8Bit(Pa_GetDeviceInfo(indexes[i])->name)});
    return list;
}

int AudioSystem::defaultOutputIndex() const
{
    if (!m_portAudio)
        return -1;
    // indexOf gives -1 when the default device has no entry, such as paNoDevice.
    return int(outputIndexes().indexOf(Pa_GetDefaultOutputDevice()));
}

QStringList AudioSystem::outputNames() const
{
    QStringList names;
    for (const OutputDevice& d : outputDevices())
        names.append(d.name);
    return names;
}

std::unique_ptr<AudioOutput> AudioSystem::makeOutput(int device)
{
    // Manual mode ignores device and always hands out a hand-pumped null output.
    if (m_kind == Kind::NullManual)
        return std::make_unique<NullOutput>(NullOutput::Mode::Manual);
    if (m_kind == Kind::Auto && m_portAudio) {
        const QList<int> indexes = outputIndexes();
        // An out-of-range device, -1 included, falls back to PortAudio's default.
        const int pa = device >= 0 && device < indexes.size() ? indexes[device] : Pa_GetDefaultOutputDevice();
        // Set in advance so an unusable device is reported as such; a failed start writes its own
        // reason here.
        m_noOutputReason = QStringLiteral("no output device");
        if (pa != paNoDevice && pa >= 0) {
            auto out =
                std::make_unique<PortAudioOutput>(pa, QString::fromLocal8Bit(Pa_GetDeviceInfo(pa)->name));
            // Opened here only to see that it works; the engine starts it again.
            QuietStandardError quiet;
            // The test render fills n stereo frames, that is n*2 floats, with silence.
            if (out->start([](float* b, size_t n) { std::fill_n(b, n * 2, 0.0f); }, &m_noOutputReason)) {
                out->stop();
                return out;
            }
        }
    }
    if (m_kind == Kind::Auto) {
        // Warns once for the whole system, however many engines fall back.
        if (!m_warned)
            qCWarning(lcAudio).noquote()
                << "no sound output could be opened (" + m_noOutputReason + "); playing to the null output";
        m_warned = true;
    }
    return std::make_unique<NullOutput>(NullOutput::Mode::RealTime);
}

std::shared_ptr<AudioEngine> AudioSystem::engine(int device)
{
    const QList<OutputDevice> devices = outputDevices();
    // For example, a null kind with no null outputs lists no devices, so every device number maps
    // to -1.
    if (device < -1 || device >= devices.size())
        device = -1;
    // lock() gives null once the last holder has let go, so a new engine is built.
    if (auto existing = m_engines[device].lock())
        return existing;
    // Only the manual kind runs its feeders without threads.
    auto e = std::make_shared<AudioEngine>(makeOutput(device), m_kind != Kind::NullManual);
    m_engines[device] = e;
    return e;
}

} // namespace kelvaro::audio
