#pragma once
// The station's web server: Qt's HTTP server over guarded connections (GuardedTcpServer), the
// API (WebApi), the WebSocket pushes (PushHub), the metadata push (MetadataPush) and the count of
// the stream's listeners (ListenerCount). It lives on a thread of its own (RemoteServer makes it
// there); the air reaches it as AirSnapshots and levels from the AirBridge, and it asks the UI
// thread for commands through WebApi's signal. The web server's thread.

#include "HttpConnections.h"
#include "RemoteSettings.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>

namespace kelvaro {

class ListenerCount;
class MetadataPush;
class PushHub;
class Station;
class WebApi;
struct AirSnapshot;
struct RemoteCaller;

class WebServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    WebServer(Station& station, const PushSettings& push, const HttpLimits& limits = {},
              QObject* parent = nullptr);
    ~WebServer() override;

    // Listens on the settings' address and port (TLS with their certificate and key) when they
    // are on; false (error set) when it cannot: the port is taken, the address is not this
    // machine's, the certificate or key cannot be read.
    bool start(const HttpSettings& settings, QString* error);
    quint16 port() const;

    WebApi& api() { return *m_api; }
    PushHub& hub() { return *m_hub; }
    MetadataPush& push() { return *m_push; }

public Q_SLOTS:
    void airChanged(const kelvaro::AirSnapshot& snapshot, int changes);
    void airLevels(double left, double right);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::optional<QByteArray> checkUpgrade(const RequestHead& head, QTcpSocket* socket);
    void takeWebSockets();
    QByteArray hello(bool loggedIn) const;
    void albumRead(quint64 item, const QString& album);
    void pushItem();

    Station& m_station;
    HttpLimits m_limits;
    GuardedTcpServer* m_tcp = nullptr;
    std::unique_ptr<WebApi> m_api;
    std::unique_ptr<PushHub> m_hub;
    std::unique_ptr<MetadataPush> m_push;
    std::unique_ptr<ListenerCount> m_listeners;
    // Upgrades let through to the handshake, by the client's address and port: who it is.
    QHash<QString, std::optional<RemoteCaller>> m_upgrades;
    quint64 m_item = 0;            // the item on air last seen
    quint64 m_pushedItem = 0;      // the last the metadata went out for
    QByteArray m_publicNowPlaying; // the public view last pushed
    QString m_runningBlock;
};

} // namespace kelvaro
