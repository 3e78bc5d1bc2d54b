#pragma once
// The web server's connections, guarded before Qt's HTTP server parses them: a request's head
// (request line and headers) may hold at most maxHeaderBytes (431 beyond), its body at most
// maxBodyBytes (413), and the whole request must arrive within requestTimeoutMs of its first
// byte (408: slow clients cannot hold connections open a byte at a time); a connection without
// a request for idleTimeoutMs is closed, and beyond maxConnections a new one gets 503. A head
// that is no HTTP/1.x request gets 400, also when Qt's parser refuses what follows. WebSocket
// upgrades are shown to a check (path, login, origin) before the handshake and refused with its
// status. TLS, when configured, is negotiated first (within tlsHandshakeTimeoutMs). The web
// server's thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace kelvaro {

struct HttpLimits
{
    int maxHeaderBytes = 16 * 1024;
    qint64 maxBodyBytes = 64 * 1024;
    int requestTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    int maxConnections = 2000;
    int tlsHandshakeTimeoutMs = 10000;
    int closeTimeoutMs = 5000; // a refused client that will not take its answer is cut off
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A request's head as it came: method, target (path and query, still encoded), version, and the
// headers with lower-case names.
struct RequestHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version; // "HTTP/1.1"
    HttpHeaders headers;

    QByteArray header(const QByteArray& lowerName) const;
    // Whether the connection stays open after the answer (HTTP/1.1 unless "Connection: close";
    // HTTP/1.0 only with "Connection: keep-alive").
    bool keepAlive() const;
    bool upgradeToWebSocket() const;
};

// The head from its bytes (up to and without the blank line); nothing when it is no HTTP/1.x
// request head.
std::optional<RequestHead> parseRequestHead(const QByteArray& bytes);

// A whole answer: status line, headers, Content-Length, Connection, the body (left out for HEAD).
QByteArray httpResponse(int status, const HttpHeaders& headers, const QByteArray& body, bool keepAlive,
                        bool headOnly = false);
QByteArray httpReason(int status);

class ConnectionGuard;

class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // What an upgrade to a WebSocket gets: nothing (it goes on to the handshake), or an answer.
    using UpgradeCheck =
        std::function<std::optional<QByteArray>(const RequestHead& head, QTcpSocket* socket)>;

    explicit GuardedTcpServer(const HttpLimits& limits, QObject* parent = nullptr);

    // TLS from now on (before listen()).
    void setTls(const QSslConfiguration& configuration);
    bool tls() const { return m_tls; }
    // The object Qt's HTTP server receives the sockets' data with (its readyRead handler is cut
    // from a refused socket).
    void setHttpServer(QObject* httpServer) { m_httpServer = httpServer; }
    void setUpgradeCheck(UpgradeCheck check) { m_upgradeCheck = std::move(check); }
    QObject* httpServer() const { return m_httpServer; }
    const UpgradeCheck& upgradeCheck() const { return m_upgradeCheck; }
    const HttpLimits& limits() const { return m_limits; }
    int liveConnections() const { return m_live; }

    // The guard of a socket this server accepted; nullptr for any other.
    static ConnectionGuard* guardOf(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void admit(QTcpSocket* socket, const std::function<bool()>& listened);

    HttpLimits m_limits;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    QObject* m_httpServer = nullptr;
    UpgradeCheck m_upgradeCheck;
    int m_live = 0;
};

// Watches one connection (a child of its socket).
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket* socket, GuardedTcpServer& server, std::function<bool()> listened);

    // Qt's HTTP server took a whole request: the next bytes begin another.
    void requestTaken(bool keepAlive);
    bool keepAlive() const { return m_keepAlive; }
    // The answer went out: the connection waits for the next request, or closes.
    void answered();
    // Answers with status and closes the connection; Qt's HTTP server hears nothing more of it.
    void refuse(int status, const QByteArray& body = QByteArray(), const HttpHeaders& headers = {});
    // Answers with these bytes and closes.
    void refuseWith(const QByteArray& response);

private:
    enum class State
    {
        Head,      // reading a request's head
        Body,      // its body
        Upgrading, // handed to the WebSocket handshake
        Closing
    };
    void onReadyRead();
    void checkParser();
    void headComplete();
    void close();

    QTcpSocket* m_socket;
    GuardedTcpServer& m_server;
    std::function<bool()> m_listened;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodySeen = 0;
    qint64 m_bodyLimit = 0;
    bool m_chunked = false;
    bool m_keepAlive = true;
    bool m_waiting = false; // a request taken, its answer not yet sent
    QTimer m_requestTimer;
    QTimer m_idleTimer;
    QTimer m_closeTimer;
};

} // namespace kelvaro
