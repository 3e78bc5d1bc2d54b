#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the thread that made the watcher, so a command
// running an event loop can end the air in order (the signal handler itself only writes a byte).

#include <QObject>

class QSocketNotifier;

namespace kelvaro::cli {

class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminate(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kelvaro::cli
