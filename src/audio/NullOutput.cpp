/*
 * Plays without a sound card. In real-time mode, start launches a thread that calls the render
 * function once per period, paced to 44100 frames a second by steady_clock. In manual mode,
 * nothing runs until render() is called on the caller's thread. Both paths write stereo frames
 * into m_buffer and add to the shared frame count.
 */
#include "NullOutput.h"

#include <chrono>

#include <pthread.h>

namespace kelvaro::audio {

NullOutput::NullOutput(Mode mode, int periodFrames) : m_mode(mode), m_period(periodFrames)
{
    // Stereo interleaved: two floats per frame.
    m_buffer.resize(size_t(periodFrames) * 2);
}

NullOutput::~NullOutput()
{
    stop();
}

bool NullOutput::start(Render render, QString*)
{
    // Joins any running thread before m_render is replaced, because run() calls m_render on that
    // thread.
    stop();
    m_render = std::move(render);
    if (m_mode == Mode::RealTime) {
        m_running = true;
        m_thread = std::thread(&NullOutput::run, this);
    }
    return true;
}

void NullOutput::stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

const std::vector<float>& NullOutput::render(size_t frames)
{
    // The buffer only grows, so a smaller request keeps the larger size.
    if (m_buffer.size() < frames * 2)
        m_buffer.resize(frames * 2);
    if (m_render)
        m_render(m_buffer.data(), frames);
    m_rendered += frames;
    return m_buffer;
}

void NullOutput::run()
{
    using namespace std::chrono;
    // Named so that tools (top -H, the benchmarks) find the thread the output callback runs on.
    pthread_setname_np(pthread_self(), "kelvaro-output");
    // One period in clock ticks: 1024 frames / 44100 ≈ 23.2 ms.
    const auto period = duration_cast<steady_clock::duration>(duration<double>(double(m_period) / 44100.0));
    auto next = steady_clock::now();
    while (m_running) {
        m_render(m_buffer.data(), size_t(m_period));
        m_rendered += uint64_t(m_period);
        // Deadlines advance from the first instant, not from each wake-up, so a late pass does not
        // push back the ones after it.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

} // namespace kelvaro::audio
