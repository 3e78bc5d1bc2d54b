/*
 * Workers each claim the next unclaimed index under the mutex, read that file outside the lock,
 * and park the result in the slot of that index. next() hands slots back strictly in index order,
 * so a slow early file holds back later ones that are already read. The window ties the two sides
 * together: m_room wakes the workers each time the consumer takes a file.
 */
#include "ImportPipeline.h"

#include <QThread>

#include <algorithm>

namespace kelvaro {

ImportPipeline::ImportPipeline(const QStringList& names, Reader read, int threads, int window)
    : m_names(names), m_read(std::move(read)), m_window(std::max(1, window)), m_slots(size_t(names.size()))
{
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount());
    // There are never more workers than names, but always at least one; with an empty list that
    // one finds nothing to claim and returns at once. For example, 3 names on 8 cores give 3
    // workers.
    threads = std::min<int>(threads, std::max<qsizetype>(1, names.size()));
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
}

ImportPipeline::~ImportPipeline()
{
    cancel();
    for (std::thread& t : m_workers)
        t.join();
}

void ImportPipeline::cancel()
{
    {
        // The flag is set while holding the mutex so that a thread between testing its wait
        // predicate and sleeping cannot miss the notify that follows.
        const std::lock_guard lock(m_mutex);
        m_cancelled.store(true);
    }
    m_ready.notify_all();
    m_room.notify_all();
}

void ImportPipeline::work()
{
    const std::function<bool()> cancelled = [this] { return m_cancelled.load(); };
    for (;;) {
        int index = 0;
        {
            std::unique_lock lock(m_mutex);
            // A worker may claim only while fewer than window files are claimed but not yet taken.
            // With window 64 and nothing taken, indexes 0 to 63 go out, and the worker after that
            // sleeps until next() takes index 0.
            m_room.wait(lock, [this] {
                return m_cancelled.load() || m_handedOut >= int(m_names.size()) ||
                       m_handedOut < m_taken + m_window;
            });
            if (m_cancelled.load() || m_handedOut >= int(m_names.size()))
                return;
            index = m_handedOut++;
        }
        // at(): a shared list must not detach under several threads at once.
        ImportedFile file = m_read(m_names.at(index), cancelled);
        {
            const std::lock_guard lock(m_mutex);
            m_slots[size_t(index)] = std::move(file);
        }
        m_ready.notify_all();
    }
}

ImportPipeline::Wait ImportPipeline::next(ImportedFile* file, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] {
        return m_cancelled.load() || m_taken >= int(m_names.size()) || m_slots[size_t(m_taken)].has_value();
    };
    if (timeout == std::chrono::milliseconds::max())
        m_ready.wait(lock, ready);
    else if (!m_ready.wait_for(lock, timeout, ready))
        return Wait::TimedOut;
    // Once cancelled, End is given even when the next slot is already filled, so files read but
    // not taken are dropped.
    if (m_cancelled.load() || m_taken >= int(m_names.size()))
        return Wait::End;
    *file = std::move(*m_slots[size_t(m_taken)]);
    m_slots[size_t(m_taken)].reset();
    ++m_taken;
    lock.unlock();
    m_room.notify_all();
    return Wait::Ready;
}

} // namespace kelvaro
