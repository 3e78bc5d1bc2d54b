/*
 * Runs the importer's slow work off the UI thread: reading files, saving rows and loading the
 * library. Each class stops its worker before starting again and does the work on it, opening its
 * own database connection where needed. It posts the outcome back with a queued call to its own
 * thread, where the fields are set, m_running is cleared and done or finished is emitted.
 * ImportReader also numbers its runs, so chunks posted by a replaced run are dropped.
 */
#include "ImportJobs.h"

#include "ImportAudit.h"

#include "ImportPipeline.h"
#include "LibraryLoader.h"

#include "storage/LibraryDb.h"

#include <QElapsedTimer>
#include <QThreadPool>

namespace kelvaro {

namespace {
// A chunk goes to the UI thread after this many files or this long, whichever comes first.
constexpr int kChunkFiles = 256;
// Sending by time as well as by count keeps progress moving while files are read slowly.
constexpr qint64 kChunkMs = 40;
} // namespace

ImportReader::ImportReader(QObject* parent) : QObject(parent) {}

ImportReader::~ImportReader()
{
    // The worker's job captures this, so it is stopped before the object goes.
    m_worker.stop();
}

void ImportReader::start(const QString& folder, const QStringList& names, const ImportReadOptions& options)
{
    m_worker.stop();
    m_running = true;
    // Each start numbers its run; queued calls carry the number and are ignored once a newer run
    // has begun.
    const int run = ++m_run;
    m_worker.start([this, run, folder, names, options] {
        const int total = int(names.size());
        QList<ImportedFile> chunk;
        QElapsedTimer sinceSent;
        sinceSent.start();
        int done = 0;
        const auto send = [&](bool last) {
            QMetaObject::invokeMethod(
                this,
                [this, run, chunk, done, total, last, cancelled = m_worker.cancelled()] {
                    if (run != m_run)
                        return;
                    // An empty chunk, sent when a wait timed out, only reports progress.
                    if (!chunk.isEmpty())
                        Q_EMIT read(chunk);
                    Q_EMIT progress(done, total);
                    if (last) {
                        m_running = false;
                        Q_EMIT finished(cancelled);
                    }
                },
                Qt::QueuedConnection);
            chunk.clear();
            sinceSent.restart();
        };
        // A fresh reader for every file, a worker per core.
        ImportPipeline pipeline(names,
                                [&folder, &options](const QString& name, const std::function<bool()>& stop) {
                                    // Each file gets its own copy of the options, with the
                                    // pipeline's stop function as its cancellation check.
                                    ImportReadOptions own = options;
                                    own.cancelled = stop;
                                    return readImportFile(folder, name, own);
                                });
        for (;;) {
            // Cancellation is passed on at each turn, and the loop runs until the pipeline reports
            // its end.
            if (m_worker.cancelled())
                pipeline.cancel();
            ImportedFile file;
            const ImportPipeline::Wait w = pipeline.next(&file, std::chrono::milliseconds(kChunkMs));
            if (w == ImportPipeline::Wait::End)
                break;
            if (w == ImportPipeline::Wait::Ready) {
                chunk.append(std::move(file));
                ++done;
            }
            if (chunk.size() >= kChunkFiles || sinceSent.elapsed() >= kChunkMs)
                send(false);
        }
        // The final send always happens, so finished is emitted after a cancel too.
        send(true);
    });
}

ImportSaver::ImportSaver(const StationFolder& station, const StationConfig& config, QObject* parent)
    : QObject(parent), m_station(station), m_config(config)
{
}

ImportSaver::~ImportSaver()
{
    m_worker.stop();
}

void ImportSaver::start(const QList<ImportRow>& rows, const LibraryEditor& editor, AudioIdSource ids)
{
    m_worker.stop();
    m_running = true;
    m_result = {};
    if (!editor.mayChangeAudios) {
        // The start is refused at once, yet done is still queued, so it arrives after start
        // returns, as it does after a real save.
        m_result.notAllowed = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = false;
                Q_EMIT done();
            },
            Qt::QueuedConnection);
        return;
    }
    m_worker.start([this, rows, ids, trail = editor.trail] {
        // The result is held in a shared_ptr so the queued call can carry it.
        auto result = std::make_shared<Result>();
        result->rows = rows;
        {
            // A connection of this thread's own, closed before the result goes back.
            LibraryDb db(m_station, m_config);
            OpenFailure failure;
            if (!db.open(failure)) {
                result->notOpened = failure;
            } else if (saveImportRows(db, result->rows, ids, &result->failure)) {
                result->saved = true;
                result->audios = NewAudios(result->rows, m_station.coverFolder());
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, result, trail] {
                m_result = std::move(*result);
                // The audit runs on the object's thread, and only after a successful save.
                if (m_result.saved)
                    m_result.auditError = auditImport(trail, m_result.rows);
                m_running = false;
                Q_EMIT done();
            },
            Qt::QueuedConnection);
    });
}

LibraryReloader::LibraryReloader(const StationFolder& station, const StationConfig& config, QObject* parent)
    : QObject(parent), m_station(station), m_config(config)
{
}

LibraryReloader::~LibraryReloader()
{
    m_worker.stop();
}

void LibraryReloader::start(const ServerTable& servers)
{
    m_worker.stop();
    m_running = true;
    m_library.reset();
    m_notOpened.reset();
    m_worker.start([this, servers] {
        // The loaded library is held in a shared_ptr so the queued call can take it over.
        auto library = std::make_shared<std::unique_ptr<clsBiblio>>();
        std::optional<OpenFailure> notOpened;
        {
            // A connection of this thread's own, closed before the library goes back.
            LibraryDb db(m_station, m_config);
            OpenFailure failure;
            if (db.open(failure))
                *library = LibraryLoader(m_station, db).LoadAll(servers);
            else
                notOpened = failure;
        }
        QMetaObject::invokeMethod(
            this,
            [this, library, notOpened] {
                m_library = std::move(*library);
                m_notOpened = notOpened;
                m_running = false;
                Q_EMIT done();
            },
            Qt::QueuedConnection);
    });
}

void releaseInBackground(std::unique_ptr<clsBiblio> library)
{
    if (!library)
        return;
    auto held = std::make_shared<std::unique_ptr<clsBiblio>>(std::move(library));
    // The library is destroyed on a pool thread, so freeing it does not hold up the caller; a null
    // library is simply ignored.
    QThreadPool::globalInstance()->start([held] { held->reset(); });
}

} // namespace kelvaro
