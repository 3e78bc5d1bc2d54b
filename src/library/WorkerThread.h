#pragma once
// One thread of work that its owner can ask to stop: started with a function, told to cancel
// (the work looks at cancelled() between its steps), and always joined before the owner goes,
// so no work outlives what it reports to.

#include <atomic>
#include <functional>
#include <thread>

namespace kelvaro {

class WorkerThread
{
public:
    WorkerThread() = default;
    ~WorkerThread() { stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs work on a new thread, after the previous work (if any) has been stopped.
    void start(std::function<void()> work)
    {
        stop();
        m_cancel.store(false);
        m_thread = std::thread(std::move(work));
    }
    void cancel() { m_cancel.store(true); }
    bool cancelled() const { return m_cancel.load(); }
    // Cancels and waits for the work to end.
    void stop()
    {
        cancel();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
};

} // namespace kelvaro
