#pragma once
// The output without a sound card. Real-time mode renders one period at a time on its own thread,
// paced by the clock, for a station running headless. Manual mode renders only when told to
// (render()), on the caller's thread, so tests are deterministic and hours of audio take seconds.

#include "AudioOutput.h"

#include <atomic>
#include <thread>
#include <vector>

namespace kelvaro::audio {

class NullOutput final : public AudioOutput
{
public:
    enum class Mode
    {
        RealTime,
        Manual
    };
    explicit NullOutput(Mode mode, int periodFrames = 1024);
    ~NullOutput() override;

    bool start(Render render, QString* error = nullptr) override;
    void stop() override;
    int periodFrames() const override { return m_period; }
    QString name() const override { return QStringLiteral("null output"); }
    bool isNull() const override { return true; }
    Mode mode() const { return m_mode; }

    // Manual mode: renders frames now; the result stays readable until the next call.
    const std::vector<float>& render(size_t frames);
    const std::vector<float>& lastBlock() const { return m_buffer; }
    uint64_t framesRendered() const { return m_rendered.load(); }

private:
    void run();

    Mode m_mode;
    int m_period;
    Render m_render;
    std::vector<float> m_buffer;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_rendered{0};
};

} // namespace kelvaro::audio
