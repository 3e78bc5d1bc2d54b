#pragma once
// Reads the files of an import side by side on worker threads (one per core) and hands them back
// in the order they were named. Workers read ahead at most a window of files beyond the one the
// consumer waits for, so memory stays bounded however many files there are. cancel() stops
// handing out files and tells the reads under way to stop (through the cancelled function they
// get). The consumer calls next() on one thread of its own choosing; destroying the pipeline
// cancels it and joins its workers.

#include "ImportFiles.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelvaro {

class ImportPipeline
{
public:
    // Reads one file; cancelled says when to stop within it.
    using Reader = std::function<ImportedFile(const QString& name, const std::function<bool()>& cancelled)>;

    // threads 0: one per core.
    ImportPipeline(const QStringList& names, Reader read, int threads = 0, int window = 64);
    ~ImportPipeline();
    ImportPipeline(const ImportPipeline&) = delete;
    ImportPipeline& operator=(const ImportPipeline&) = delete;

    enum class Wait
    {
        Ready,   // a file is given
        End,     // every file was given, or the pipeline was cancelled
        TimedOut // nothing within the wait: ask again
    };
    // The next file in order, waiting up to timeout for it.
    Wait next(ImportedFile* file, std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    int total() const { return int(m_names.size()); }
    int threads() const { return int(m_workers.size()); }

private:
    void work();

    const QStringList m_names; // read by every worker: never detached
    Reader m_read;
    int m_window;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a slot was filled, or cancelled
    std::condition_variable m_room;  // the consumer took one: the window moved
    std::vector<std::optional<ImportedFile>> m_slots;
    int m_handedOut = 0; // files given to workers
    int m_taken = 0;     // files given to the consumer
    std::atomic<bool> m_cancelled{false};
    std::vector<std::thread> m_workers;
};

} // namespace kelvaro
