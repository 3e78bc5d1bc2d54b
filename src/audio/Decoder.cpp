/*
 * Opens a sound file and serves it as interleaved stereo float frames at the engine rate, by one
 * of three paths in read(). A stereo file at the engine rate is copied straight through; any other
 * file at that rate is spread to stereo chunk by chunk; a file at another rate is spread and then
 * resampled by libsoxr. readFile is the one place that calls the read hook, advances m_sourceFrame
 * and, on an empty read, sets the length to where the file really ended. seek drops buffered
 * input, the end and flush flags and the resampler's state, so the next read starts clean.
 */
#include "Decoder.h"

#include "SourceFile.h"

#include <soxr.h>

#include <algorithm>

namespace kelvaro::audio {

namespace {
// Frames per file read: m_raw and m_in are sized for one chunk, so readSource never asks for more
// than this.
constexpr size_t kChunk = 4096;
}

std::unique_ptr<Decoder> Decoder::open(const QString& path, QString* error, ReadHook hook)
{
    // The hook is a shared pointer to a function, so both the pointer and the function it holds
    // must be set before it is called.
    if (hook && *hook)
        (*hook)(path, FileAccess::Open);
    QString why;
    std::unique_ptr<SourceFile> file = SourceFile::open(path, &why);
    if (!file) {
        if (error)
            *error = why;
        return nullptr;
    }
    const SourceFormat& f = file->format();
    std::unique_ptr<Decoder> d(new Decoder);
    d->m_file = std::move(file);
    d->m_path = path;
    d->m_hook = std::move(hook);
    d->m_info.sampleRate = f.rate;
    d->m_info.channels = f.channels;
    d->m_info.eightBit = f.eightBit;
    d->m_info.frames = f.frames;
    // One chunk in the file's own channel count, and one as stereo: 4096 frames of 6 channels take
    // 24576 floats in m_raw and 8192 in m_in.
    d->m_raw.resize(kChunk * size_t(f.channels));
    d->m_in.resize(kChunk * 2);
    // A resampler exists only when the rates differ; it is set up for 2 interleaved float channels
    // because readSource always hands it stereo.
    if (f.rate != kEngineRate) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        d->m_resampler = soxr_create(double(f.rate), double(kEngineRate), 2, &e, &io, &q, nullptr);
        if (e) {
            // On failure d goes out of scope here, which releases the decoder and the file it
            // holds.
            if (error)
                *error = QString::fromLatin1(e);
            return nullptr;
        }
    }
    return d;
}

Decoder::~Decoder()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

bool Decoder::seek(int64_t sourceFrame)
{
    // seek(-5) lands on 0; a frame past the end lands on the length, marks the source done and
    // returns true without touching the file.
    sourceFrame = std::clamp<int64_t>(sourceFrame, 0, m_info.frames);
    // Input buffered from the old position, and the resampler's tail from it, must not reach the
    // output after the jump.
    m_inUsed = m_inFill = 0;
    m_sourceDone = sourceFrame >= m_info.frames;
    m_flushed = false;
    m_sourceFrame = sourceFrame;
    if (m_resampler)
        soxr_clear(m_resampler);
    if (m_sourceDone)
        return true;
    return m_file->seek(sourceFrame);
}

size_t Decoder::readSource(size_t frames)
{
    // Capped at one chunk because m_raw and m_in hold no more.
    frames = std::min(frames, kChunk);
    const size_t got = readFile(m_raw.data(), frames);
    if (got == 0)
        return 0;
    const int ch = m_info.channels;
    // Channel 0 becomes left and channel 1 right; a mono sample goes to both sides, and any
    // channels after the second are dropped.
    for (size_t i = 0; i < got; ++i) {
        const float l = m_raw[size_t(i * ch)];
        const float r = ch == 1 ? l : m_raw[size_t(i * ch + 1)];
        m_in[size_t(i) * 2] = l;
        m_in[size_t(i) * 2 + 1] = r;
    }
    return got;
}

size_t Decoder::readFile(float* out, size_t frames)
{
    if (m_hook && *m_hook)
        (*m_hook)(m_path, FileAccess::Read);
    const size_t got = m_file->read(out, frames);
    m_sourceFrame += int64_t(got);
    // Only a read that asked for frames and got none counts as the end.
    if (got == 0 && frames > 0)
        m_info.frames = m_sourceFrame; // the file ends here, whatever its header said
    return got;
}

size_t Decoder::read(float* out, size_t maxFrames)
{
    if (!m_resampler && m_info.channels == 2) { // already in the engine's shape: straight through
        if (m_sourceDone)
            return 0;
        const size_t got = readFile(out, maxFrames);
        if (got == 0)
            m_sourceDone = true;
        return got;
    }
    // The rate matches but the channel count does not: each chunk passes through m_in to be
    // spread, until out is full or the file ends.
    if (!m_resampler) {
        size_t done = 0;
        while (done < maxFrames && !m_sourceDone) {
            const size_t got = readSource(maxFrames - done);
            if (got == 0) {
                m_sourceDone = true;
                break;
            }
            std::copy_n(m_in.data(), got * 2, out + done * 2);
            done += got;
        }
        return done;
    }
    // Resampling: m_in[m_inUsed, m_inFill) is input soxr has not yet taken, and it is kept across
    // calls. Only when all of it is used is the next chunk read.
    size_t done = 0;
    while (done < maxFrames) {
        if (m_inUsed == m_inFill && !m_sourceDone) {
            m_inFill = readSource(kChunk);
            m_inUsed = 0;
            if (m_inFill == 0)
                m_sourceDone = true;
        }
        size_t consumed = 0;
        size_t produced = 0;
        if (m_inUsed < m_inFill) {
            // soxr may take fewer frames than offered and may fill less than the room given, so
            // both counts are carried forward.
            soxr_process(m_resampler, m_in.data() + m_inUsed * 2, m_inFill - m_inUsed, &consumed,
                         out + done * 2, maxFrames - done, &produced);
            m_inUsed += consumed;
        } else if (!m_flushed) {
            // With no input left, a null input asks soxr for its buffered tail; once that gives
            // nothing, the stream is flushed.
            soxr_process(m_resampler, nullptr, 0, nullptr, out + done * 2, maxFrames - done, &produced);
            if (produced == 0)
                m_flushed = true;
        } else {
            break;
        }
        done += produced;
        // Stops when nothing moved after the end and the flush, so the loop cannot spin.
        if (produced == 0 && consumed == 0 && m_sourceDone && m_flushed)
            break;
    }
    return done;
}

} // namespace kelvaro::audio
