#pragma once
// How many listen to the stream, as the station's Icecast server says in its public status page
// (/status-json.xsl), asked every kEveryMs while the station streams; -1 while not known (no
// stream, no answer, no such mount). The web server's thread.

#include "storage/StationConfig.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;

namespace kelvaro {

class ListenerCount : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEveryMs = 15000;
    static constexpr int kTimeoutMs = 3000;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    explicit ListenerCount(const StreamConfig& stream, QObject* parent = nullptr);
    ~ListenerCount() override;

    int listeners() const { return m_listeners; }
    // The listeners of mount in a status page; -1 when it does not say.
    static int fromStatus(const QByteArray& json, const QString& mount);

private:
    void ask();

    StreamConfig m_stream;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QTimer m_timer;
    int m_listeners = -1;
    bool m_asking = false;
};

} // namespace kelvaro
