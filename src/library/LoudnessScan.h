#pragma once
// Measuring the loudness of a library that is there already: every audio of the library (of one
// server, or of all), those with figures passed over unless forced, on a worker thread of its own
// with a connection of its own. Figures are committed as they come, at least every two seconds,
// so a scan that was stopped goes on where it stopped the next time. A file that cannot be measured (missing,
// damaged) is reported and passed over; a figure that cannot be stored ends the scan. Lives on the
// thread that starts it and reports there; destroying it stops the thread first.

#include "LibraryModel.h"
#include "WorkerThread.h"

#include "audio/loudness/Loudness.h"
#include "library/LoudnessStore.h"
#include "storage/GenreType.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace kelvaro {

struct LoudnessRow;

struct LoudnessScanItem
{
    QString server, id, path;
};

struct LoudnessScanSummary
{
    int measured = 0;
    int alreadyMeasured = 0; // passed over: they have figures
    int failed = 0;          // files that could not be measured
    bool cancelled = false;
    QString error; // why the scan ended before its end (figures not read or not stored); empty if not
};

class LoudnessScan : public QObject
{
    Q_OBJECT
public:
    LoudnessScan(const StationFolder& station, const StationConfig& config, QObject* parent = nullptr);
    ~LoudnessScan() override;

    // Every audio of the library, or of the server with that code (any letter case), in library order.
    static QList<LoudnessScanItem> itemsOf(const clsBiblio& library, const QString& server = QString());

    // Measures items; force measures those with figures too. A scan still going is stopped first.
    void start(const QList<LoudnessScanItem>& items, bool force);
    // Stops within the file being measured now (its figure is not stored; those before are);
    // finished follows.
    void cancel() { m_worker.cancel(); }
    bool running() const { return m_running; }

Q_SIGNALS:
    // done of total items dealt with (measured, passed over or failed): before each file's
    // measured or failed.
    void progress(int done, int total);
    void measured(const kelvaro::LoudnessScanItem& item, const kelvaro::audio::LoudnessFigures& figures);
    void failed(const kelvaro::LoudnessScanItem& item, const QString& why);
    void finished(const kelvaro::LoudnessScanSummary& summary);

private:
    StationFolder m_station;
    StationConfig m_config;
    WorkerThread m_worker;
    bool m_running = false;
    int m_run = 0; // reports of an earlier run are dropped
};

// The figures as a Loudness row of the audio, measured at that moment.
LoudnessRow loudnessRowOf(const QString& server, const QString& id, const audio::LoudnessFigures& figures,
                          const QDateTime& measured);

} // namespace kelvaro
