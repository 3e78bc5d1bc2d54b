/*
 * Collects every audio file of the library first, then lets threads pull indexes from one shared
 * atomic counter. Each thread fills in only the findings it claimed, so the findings need no lock.
 * The summary is built only after every thread has been joined.
 */
#include "LengthCheck.h"

#include "AudioPaths.h"

#include "audio/AudioLength.h"
#include "base/PathResolver.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace kelvaro {

qint32 storedSeconds(double seconds)
{
    // NaN, infinities, zero and negative lengths are all stored as 0, and lengths beyond the int
    // range are clamped. For example, 2.5 stores as 2 and 3.5 as 4.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qint32(std::min(std::nearbyint(seconds), 2147483647.0)); // default rounding: halves to even
}

LengthCheckSummary checkLengths(const clsBiblio& library, const QString& server, int threads,
                                const std::function<bool()>& cancelled)
{
    std::vector<LengthFinding> items;
    forEachAudioFile(
        library, server,
        [&items](const clsSrv& s, const clsGenre& g, GenreType type, const clsAudio& a, const QString& path) {
            items.push_back({s.SrvName, g.GenName, a.Id, path, type, a.Seconds, -1, {}});
        });
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // next++ gives each index to exactly one thread, and a thread stops once the counter
        // passes the end.
        for (size_t i = next++; i < items.size(); i = next++) {
            if (cancelled && cancelled())
                return;
            LengthFinding& f = items[i];
            QString why;
            const QString path = resolveCaseInsensitive(f.file);
            if (const auto length = audio::probeAudioLength(path, &why))
                f.actual = length->seconds();
            else
                f.problem = why;
        }
    };
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount());
    // The calling thread is one of the workers, so only threads - 1 extra threads are started
    // below.
    threads = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, items.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    LengthCheckSummary summary;
    for (LengthFinding& f : items) {
        if (f.actual < 0 && f.problem.isEmpty())
            continue; // not reached: cancelled
        // checked counts measured and unmeasured files alike. A file 1.0 s off its stored length
        // is within tolerance, and one 1.1 s off is counted as wrong.
        ++summary.checked;
        if (f.actual < 0)
            summary.unmeasured.append(f);
        else if (std::fabs(f.actual - f.stored) > LengthCheckSummary::kTolerance)
            summary.wrong.append(f);
    }
    return summary;
}

} // namespace kelvaro
