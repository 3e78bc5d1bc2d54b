#pragma once
// The WebSocket clients of /api/v1/ws and what is pushed to them: on connecting, the whole state
// (a logged-in page or a token) or the public now-playing (anyone else); then every change as it
// happens: the item on air, the coming rows, the modes and players, a break starting or ending,
// the schedule; and the levels ten times a second to those who ask ({"levels": true}). A client
// that does not read what it is sent is dropped before its backlog passes kMaxBacklogBytes, so
// none can make the server hold the air's state without end. The web server's thread.

#include "AirCommands.h"
#include "AirSnapshot.h"

#include <QObject>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvaro {

class PushHub : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBacklogBytes = 512 * 1024;
    static constexpr int kMaxClients = 1000;
    static constexpr qint64 kMaxIncomingBytes = 4096;

    explicit PushHub(QObject* parent = nullptr);
    ~PushHub() override;

    // A client that has completed its handshake; caller: who it is (nothing: the public view).
    // hello: the state it gets first.
    void add(std::unique_ptr<QWebSocket> socket, const std::optional<RemoteCaller>& caller,
             const QByteArray& hello);
    int count() const { return int(m_clients.size()); }
    bool full() const { return count() >= kMaxClients; }

    // Sends text to every client (logged in, or public ones too).
    void broadcast(const QByteArray& text, bool toPublic, bool toLoggedIn = true);
    void levels(double left, double right);

Q_SIGNALS:
    // How many now listen for levels changed by delta.
    void levelListenersChanged(int delta);

private:
    struct Client
    {
        QWebSocket* socket = nullptr;
        bool loggedIn = false;
        bool levels = false;
        bool dropping = false;
    };
    void send(Client& c, const QString& text);
    void drop(QWebSocket* socket);
    void received(QWebSocket* socket, const QString& message);

    std::vector<Client> m_clients;
};

} // namespace kelvaro
