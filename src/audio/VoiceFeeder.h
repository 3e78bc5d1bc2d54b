#pragma once
// The producer of one voice: brings the voice's file to what the control side last asked for
// (open, close, a new position), answers the open, and keeps the voice's ring filled ahead of
// play. Every file access of the voice happens here with no lock held, so a slow or stalled file
// holds up only its own voice: not the UI thread, not the output, not another voice. Runs on a
// thread of its own, or, in a hand-pumped engine, whenever service() is called.

#include "Voice.h"

#include <memory>
#include <thread>

namespace kelvaro::audio {

class VoiceFeeder
{
public:
    explicit VoiceFeeder(Voice& voice);
    ~VoiceFeeder();
    VoiceFeeder(const VoiceFeeder&) = delete;
    VoiceFeeder& operator=(const VoiceFeeder&) = delete;

    void startThread();
    void stopThread();
    bool hasThread() const { return m_thread.joinable(); }

    // One pass: the latest request, then (with fill) as much decoding as the ring takes. True when
    // the ring waits for the output to drop stale data (look again soon). One caller at a time:
    // the feeder's thread, or the hand-pumping thread when there is none.
    bool service(bool fill = true);
    // A request the voice has not caught up with yet.
    bool behind() const;

private:
    void run();
    void apply(const VoiceRequest& request);
    void publishEpoch(uint32_t serial, int64_t start, float trim);
    bool fill();
    void reachedEnd(uint32_t epoch);

    Voice& m_voice;
    std::unique_ptr<Decoder> m_decoder;
    uint32_t m_served = 0;     // the request serial the voice's rings are at
    uint32_t m_openServed = 0; // the Open or Close the file is at
    std::thread m_thread;
};

} // namespace kelvaro::audio
