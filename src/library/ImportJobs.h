#pragma once
// The importer's two pieces of work off the UI thread. ImportReader reads the chosen files on a
// worker per core (ImportPipeline), a fresh reader per file, and hands them back in order in
// chunks with the progress; cancelled, it hands back what it has read. ImportSaver writes a batch
// in one transaction on a connection of its own, for an editor who may change audios only, writes
// the import to the audit trail (on the UI thread), and makes its audios ready for the UI thread
// to put into the live library. LibraryReloader loads
// the whole library on a connection of its own, for the UI thread to put in place of the old one.
// The objects live on the UI thread and report there; destroying one stops its thread first.

#include "ImportBatch.h"
#include "ImportFiles.h"
#include "LibraryEditor.h"
#include "NewAudios.h"
#include "WorkerThread.h"

#include "base/Failures.h"
#include "storage/SettingsFiles.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QObject>

#include <memory>

namespace kelvaro {

class ImportReader : public QObject
{
    Q_OBJECT
public:
    explicit ImportReader(QObject* parent = nullptr);
    ~ImportReader() override;

    // Reads names in folder; a run still going is cancelled first. options.cancelled is the
    // reader's own.
    void start(const QString& folder, const QStringList& names, const ImportReadOptions& options);
    void cancel() { m_worker.cancel(); }
    bool running() const { return m_running; }

Q_SIGNALS:
    void read(const QList<kelvaro::ImportedFile>& files);
    void progress(int done, int total);
    void finished(bool cancelled);

private:
    WorkerThread m_worker;
    bool m_running = false;
    int m_run = 0; // reports of an earlier run are dropped
};

class ImportSaver : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool saved = false;
        bool notAllowed = false;              // the editor may not change audios: nothing was written
        std::optional<OpenFailure> notOpened; // the database could not be opened
        ImportSaveFailure failure;            // a statement failed; nothing was written
        QList<ImportRow> rows;                // as saved, with their final ids
        NewAudios audios;                     // saved: the rows' audios, for the live library
        std::optional<QString> auditError;    // saved, but the audit line could not be written
    };

    ImportSaver(const StationFolder& station, const StationConfig& config, QObject* parent = nullptr);
    ~ImportSaver() override;

    // Saves rows for editor; done() follows on this object's thread.
    void start(const QList<ImportRow>& rows, const LibraryEditor& editor, AudioIdSource ids = {});
    bool running() const { return m_running; }
    const Result& result() const { return m_result; }
    Result takeResult() { return std::move(m_result); }

Q_SIGNALS:
    void done();

private:
    StationFolder m_station;
    StationConfig m_config;
    WorkerThread m_worker;
    bool m_running = false;
    Result m_result;
};

class LibraryReloader : public QObject
{
    Q_OBJECT
public:
    LibraryReloader(const StationFolder& station, const StationConfig& config, QObject* parent = nullptr);
    ~LibraryReloader() override;

    // Loads the library of servers; done() follows on this object's thread.
    void start(const ServerTable& servers);
    bool running() const { return m_running; }
    // The library loaded (nullptr when the database could not be opened; notOpened says why).
    std::unique_ptr<clsBiblio> takeLibrary() { return std::move(m_library); }
    const std::optional<OpenFailure>& notOpened() const { return m_notOpened; }

Q_SIGNALS:
    void done();

private:
    StationFolder m_station;
    StationConfig m_config;
    WorkerThread m_worker;
    bool m_running = false;
    std::unique_ptr<clsBiblio> m_library;
    std::optional<OpenFailure> m_notOpened;
};

// Drops a library on a thread of its own, so that freeing a large one never holds up the UI thread.
void releaseInBackground(std::unique_ptr<clsBiblio> library);

} // namespace kelvaro
