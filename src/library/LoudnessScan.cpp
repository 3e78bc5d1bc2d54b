/*
 * Runs a loudness scan of library files on a worker thread and hands its reports back to the
 * object's thread. start stops any earlier job, raises the run number and gives the worker a copy
 * of the items. The worker opens its own LibraryDb and reads which audios already have measured
 * figures. It then analyses each remaining file and stores the figures through LoudnessStore in
 * timed transactions. Each report is queued to the object's thread and runs only if its run is
 * still the latest, so m_running and the signals follow the newest start alone.
 */
#include "LoudnessScan.h"

#include "AudioPaths.h"

#include "audio/loudness/AudioAnalysis.h"
#include "library/LoudnessStore.h"
#include "storage/LibraryDb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>

namespace kelvaro {

namespace {
// The longest a batch of figures stays uncommitted: the first figure stored at or after this many
// milliseconds commits the batch along with it.
constexpr qint64 kBatchMs = 2000;

QString keyOf(const QString& server, const QString& id)
{
    // Letter case and surrounding blanks do not count, so " abc " with "x1" gives "ABC^X1", the
    // same key as "ABC" with "X1".
    return server.trimmed().toUpper() + QLatin1Char('^') + id.trimmed().toUpper();
}
} // namespace

LoudnessRow loudnessRowOf(const QString& server, const QString& id, const audio::LoudnessFigures& f,
                          const QDateTime& measured)
{
    LoudnessRow r;
    r.server = server;
    r.id = id;
    // A figure that is not finite, such as the -inf of silence, leaves the optional empty, so it
    // is later stored as Null.
    if (std::isfinite(f.integratedLufs))
        r.integratedLufs = f.integratedLufs;
    if (std::isfinite(f.truePeakDbtp))
        r.truePeakDbtp = f.truePeakDbtp;
    r.seconds = f.seconds;
    r.measured = measured.toString(Qt::ISODate);
    return r;
}

LoudnessScan::LoudnessScan(const StationFolder& station, const StationConfig& config, QObject* parent)
    : QObject(parent), m_station(station), m_config(config)
{
}

LoudnessScan::~LoudnessScan()
{
    // The running job uses this object, so it is stopped before any member is destroyed.
    m_worker.stop();
}

QList<LoudnessScanItem> LoudnessScan::itemsOf(const clsBiblio& library, const QString& server)
{
    QList<LoudnessScanItem> items;
    forEachAudioFile(
        library, server,
        [&items](const clsSrv& s, const clsGenre&, GenreType, const clsAudio& a, const QString& path) {
            items.append({s.SrvName, a.Id, path});
        });
    return items;
}

void LoudnessScan::start(const QList<LoudnessScanItem>& items, bool force)
{
    // Only one job runs at a time; the earlier one is stopped before the run number changes.
    m_worker.stop();
    m_running = true;
    // Each job captures its own run number, and each report compares it with m_run as it stands
    // when the report arrives.
    const int run = ++m_run;
    m_worker.start([this, run, items, force] {
        // Reports go to the object's thread in order; those of an earlier run are dropped there.
        const auto post = [this, run](auto report) {
            QMetaObject::invokeMethod(
                this,
                [this, run, report] {
                    if (run == m_run)
                        report();
                },
                Qt::QueuedConnection);
        };
        LoudnessScanSummary summary;
        const int total = int(items.size());
        int done = 0;
        {
            // The connection lives in this inner block, so it is destroyed on the worker before
            // finished is posted.
            LibraryDb db(m_station, m_config);
            QSet<QString> known;
            QString error;
            // With force the read is skipped and known stays empty, so every item is measured. A
            // failed open or read ends the scan with nothing measured.
            if (!db.open(&error) || (!force && !LoudnessStore(db).readLoudness(
                                                   [&known](const LoudnessRow& r) {
                                                       // Figures that stand in from a ReplayGain tag are
                                                       // measured all the same.
                                                       if (!r.fromReplayGain && !r.measured.isEmpty())
                                                           known.insert(keyOf(r.server, r.id));
                                                   },
                                                   &error))) {
                summary.error = error;
            } else {
                // Figures go in batches, each committed within a couple of seconds of its first
                // figure: a scan stopped (or killed) loses at most that, and a disk that syncs
                // slowly is not asked to sync after every file.
                QElapsedTimer batch;
                int inBatch = 0;
                const auto commit = [&] {
                    // Invalidating the timer before committing means a failed commit leaves no
                    // batch open. Its figures then come off the measured count.
                    if (!batch.isValid())
                        return true;
                    batch.invalidate();
                    if (db.commit(&error)) {
                        inBatch = 0;
                        return true;
                    }
                    summary.measured -= inBatch; // not stored after all
                    return false;
                };
                for (const LoudnessScanItem& item : items) {
                    if (m_worker.cancelled()) {
                        summary.cancelled = true;
                        break;
                    }
                    ++done;
                    // A skipped item counts in done but posts no progress of its own; the next
                    // posted progress includes it.
                    if (known.contains(keyOf(item.server, item.id))) {
                        ++summary.alreadyMeasured;
                        continue;
                    }
                    QString why;
                    audio::AnalysisOptions options;
                    options.silenceDb = m_config.cueSilenceDb;
                    const std::optional<audio::AudioAnalysis> analysis = audio::analyseAudio(
                        item.path, options, &why, [this] { return m_worker.cancelled(); });
                    const std::optional<audio::LoudnessFigures> figures =
                        analysis ? std::optional(analysis->loudness) : std::nullopt;
                    // An analysis cut short by cancel counts neither as failed nor as done, so
                    // done is taken back and no progress is posted for that file.
                    if (!figures && m_worker.cancelled()) {
                        summary.cancelled = true;
                        --done;
                        break;
                    }
                    post([this, done, total] { Q_EMIT progress(done, total); });
                    if (!figures) {
                        ++summary.failed;
                        post([this, item, why] { Q_EMIT failed(item, why); });
                        continue;
                    }
                    // A transaction opens only when a batch stores its first figure, so a run of
                    // skips or failures opens none.
                    if (!batch.isValid()) {
                        if (!db.beginTransaction(&error)) {
                            summary.error = error;
                            break;
                        }
                        batch.start();
                    }
                    // The same pass finds where the music starts and ends.
                    LoudnessRow row =
                        loudnessRowOf(item.server, item.id, *figures, QDateTime::currentDateTime());
                    row.cueIn = analysis->cueIn;
                    row.cueOut = analysis->cueOut;
                    // A failed store rolls back the whole open batch, so the figures stored
                    // earlier in it come off the count too.
                    if (!LoudnessStore(db).storeLoudness(row, &error)) {
                        db.rollback();
                        batch.invalidate();
                        summary.measured -= inBatch;
                        summary.error = error;
                        break;
                    }
                    ++summary.measured;
                    ++inBatch;
                    post([this, item, f = *figures] { Q_EMIT measured(item, f); });
                    // Example: with figures stored at 0, 1500 and 2100 ms into a batch, the check
                    // after the third commits all three.
                    if (batch.elapsed() >= kBatchMs && !commit()) {
                        summary.error = error;
                        break;
                    }
                }
                // The last batch is committed on cancel too, which keeps the figures stored before
                // the cancel. After an error the batch is left alone.
                if (summary.error.isEmpty() && !commit())
                    summary.error = error;
            }
        }
        // m_running is cleared here, behind the run check, so the end of a stopped run cannot mark
        // a newer run as not running.
        post([this, summary] {
            m_running = false;
            Q_EMIT finished(summary);
        });
    });
}

} // namespace kelvaro
