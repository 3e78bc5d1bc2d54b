/*
 * Stands between accepted TCP or TLS sockets and Qt's HTTP server, enforcing limits on connections
 * and requests before that server parses anything. GuardedTcpServer counts live sockets, finishes
 * the TLS handshake under a deadline, and attaches a ConnectionGuard as the socket's child before
 * queuing it as a pending connection. The guard peeks at incoming bytes without taking them,
 * parses each request head itself, counts body bytes, and runs request, idle and close timers.
 * refuse answers with an error and closes. requestTaken and answered are the calls through which
 * the guard learns that a request was handed on and answered, which settles keep-alive and the
 * idle wait.
 */
#include "HttpConnections.h"

#include <QMetaMethod>
#include <QSslSocket>
#include <QTcpSocket>

namespace kelvaro {

namespace {

// A socket that can say whether anyone still reads it: Qt's HTTP server lets go of a socket
// whose request it cannot parse by cutting its connections.
template <class Base> class WatchedSocket : public Base
{
public:
    using Base::Base;
    // True while any slot is connected to readyRead on this socket.
    bool readBySomeone() const
    {
        return this->isSignalConnected(QMetaMethod::fromSignal(&QIODevice::readyRead));
    }
};

// The characters HTTP allows in a token: letters, digits and the listed symbols.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// An empty string is not a token, so an empty method or header name fails.
bool isToken(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

// The body is built from the reason phrase in lower case: 404 gives {"error":"not found"}.
QByteArray errorBody(int status)
{
    return "{\"error\":\"" + httpReason(status).toLower() + "\"}";
}

const HttpHeaders kErrorHeaders = {{"Content-Type", "application/json"}};

} // namespace

// Names are stored in lower case by parseRequestHead, so callers pass lower-case names. The first
// match wins, and a missing header reads the same as an empty one.
QByteArray RequestHead::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return QByteArray();
}

// Under HTTP/1.0 the connection stays open only when the client asks for keep-alive; under 1.1 it
// stays open unless the client says close. Both are substring checks on the lower-cased header.
bool RequestHead::keepAlive() const
{
    const QByteArray connection = header("connection").toLower();
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

bool RequestHead::upgradeToWebSocket() const
{
    return header("upgrade").toLower().contains("websocket");
}

// Expects the head without its final CRLF CRLF, so every line but the last must end in CR. A bare
// LF fails. Control bytes other than tab fail, while bytes of 0x80 and up read as negative chars
// and pass. The request line needs exactly three parts split by single spaces, a token method, a
// target starting with "/", and HTTP/1.0 or 1.1. Header names are lower-cased; repeated headers
// are all kept.
std::optional<RequestHead> parseRequestHead(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    RequestHead head;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return std::nullopt; // bare LF
        if (line.endsWith('\r'))
            line.chop(1);
        for (const char c : line)
            if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f)
                return std::nullopt;
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
                (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
                return std::nullopt;
            head.method = parts[0];
            head.target = parts[1];
            head.version = parts[2];
            continue;
        }
        if (line.startsWith(' ') || line.startsWith('\t'))
            return std::nullopt; // folded lines are obsolete, and a way to smuggle
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return std::nullopt;
        head.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    return head;
}

// Codes missing from the table get "Unknown" as their reason.
QByteArray httpReason(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// The status line is always HTTP/1.1. Content-Length is the body's size even when headOnly drops
// the body, so a HEAD answer carries the length the GET would. A Connection header is always sent.
QByteArray httpResponse(int status, const HttpHeaders& headers, const QByteArray& body, bool keepAlive,
                        bool headOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly)
        out += body;
    return out;
}

// The pending queue is capped at the same number as the live connections.
GuardedTcpServer::GuardedTcpServer(const HttpLimits& limits, QObject* parent)
    : QTcpServer(parent), m_limits(limits)
{
    setMaxPendingConnections(m_limits.maxConnections);
}

// Only connections accepted after this call use TLS.
void GuardedTcpServer::setTls(const QSslConfiguration& configuration)
{
    m_tls = true;
    m_tlsConfiguration = configuration;
}

// The guard is found as a direct child of its socket, so it lives exactly as long as the socket
// does.
ConnectionGuard* GuardedTcpServer::guardOf(QTcpSocket* socket)
{
    return socket ? socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// count adds to m_live and subtracts when the socket is destroyed, so sockets still in their
// handshake or closing count against the limit. A TLS socket over the limit is cut without an
// answer, since nothing could be written before the handshake; a plain one gets a 503. A TLS
// socket reaches admit only once it is encrypted; a handshake timeout, an SSL error, or an error
// before encryption drops it.
void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    const auto count = [this](QTcpSocket* socket) {
        ++m_live;
        connect(socket, &QObject::destroyed, this, [this] { --m_live; });
    };
    if (m_tls) {
        auto* socket = new WatchedSocket<QSslSocket>(this);
        // A socket that cannot take the descriptor is deleted before it is counted.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        count(socket);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (m_live > m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setSslConfiguration(m_tlsConfiguration);
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        // The timer is parented to the socket, so it never fires after the socket is gone.
        QTimer::singleShot(m_limits.tlsHandshakeTimeoutMs, socket, [socket, drop] {
            if (!socket->isEncrypted())
                drop();
        });
        connect(socket, &QSslSocket::sslErrors, socket, drop);
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, drop] {
            if (!socket->isEncrypted())
                drop();
        });
        connect(socket, &QSslSocket::encrypted, this,
                [this, socket] { admit(socket, [socket] { return socket->readBySomeone(); }); });
        socket->startServerEncryption();
        return;
    }
    auto* socket = new WatchedSocket<QTcpSocket>(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    count(socket);
    if (m_live > m_limits.maxConnections) {
        // The refused socket gets a guard so the 503 is written and the close is timed, but it is
        // never added as pending, so the HTTP server never sees it.
        auto* guard = new ConnectionGuard(socket, *this, [] { return false; });
        guard->refuse(503);
        return;
    }
    admit(socket, [socket] { return socket->readBySomeone(); });
}

// The guard is made before the socket is queued, so its readyRead slot is connected ahead of the
// HTTP server's.
void GuardedTcpServer::admit(QTcpSocket* socket, const std::function<bool()>& listened)
{
    new ConnectionGuard(socket, *this, listened);
    addPendingConnection(socket);
}

// Owned by the socket. A request that is not complete in time gets a 408, an idle connection is
// closed, and a close that takes too long is cut. The idle timer starts at once, so a client that
// sends nothing is closed after idleTimeoutMs.
ConnectionGuard::ConnectionGuard(QTcpSocket* socket, GuardedTcpServer& server, std::function<bool()> listened)
    : QObject(socket), m_socket(socket), m_server(server), m_listened(std::move(listened))
{
    // Connected before Qt's HTTP server: the guard sees every byte before it is parsed.
    connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] { refuse(408); });
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &ConnectionGuard::close);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        m_socket->abort();
        m_socket->deleteLater();
    });
    m_idleTimer.start(m_server.limits().idleTimeoutMs);
}

// Bytes are only peeked at, so the HTTP server still reads all of them. Nothing is done while a
// WebSocket upgrade or a close is under way.
void ConnectionGuard::onReadyRead()
{
    if (m_state == State::Upgrading || m_state == State::Closing)
        return;
    const qint64 n = m_socket->bytesAvailable();
    if (n <= 0)
        return;
    const HttpLimits& limits = m_server.limits();
    m_idleTimer.stop();
    // The request timer starts with the first bytes of a request and is not restarted by later
    // ones, so the whole request must arrive within requestTimeoutMs.
    if (!m_requestTimer.isActive())
        m_requestTimer.start(limits.requestTimeoutMs);
    // Queued so that it runs after the HTTP server's own slot has dealt with these bytes.
    QMetaObject::invokeMethod(this, &ConnectionGuard::checkParser, Qt::QueuedConnection);
    // The new bytes, request after request: heads are looked at (at most maxHeaderBytes of each),
    // bodies only counted.
    qint64 offset = 0;
    QByteArray window;
    while (offset < n && (m_state == State::Head || m_state == State::Body)) {
        if (m_state == State::Body) {
            // A sized body is counted only up to its declared length, and the rest belongs to the
            // next request: Content-Length 10 with 25 bytes arriving takes 10 here and reads the
            // other 15 as the next head. A chunked body counts everything against its larger cap.
            const qint64 take = m_chunked ? n - offset : qMin(n - offset, m_bodyLimit - m_bodySeen);
            m_bodySeen += take;
            offset += take;
            // A sized body is clamped by take, so only a chunked body can pass its cap here.
            if (m_bodySeen > m_bodyLimit) {
                refuse(413);
                return;
            }
            if (!m_chunked && m_bodySeen >= m_bodyLimit)
                m_state = State::Head; // what follows is the next request
            continue;
        }
        // room is what the head may still grow by: maxHeaderBytes plus 4 for the terminating CRLF
        // CRLF. The window is peeked again only when it is too short.
        const qint64 room = qint64(limits.maxHeaderBytes) + 4 - m_head.size();
        if (window.size() < qMin(n, offset + room))
            window = m_socket->peek(qMin(n, offset + qMax<qint64>(room, 0)));
        const QByteArray fresh = window.mid(offset, qMax<qint64>(room, 0));
        const qsizetype before = m_head.size();
        m_head += fresh;
        // The search starts three bytes before the old end, so a terminator split across two reads
        // is still found.
        const qsizetype end = m_head.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
        if (end < 0) {
            // An incomplete head waits for more bytes, unless it has reached the limit, which gets
            // a 431.
            if (m_head.size() >= limits.maxHeaderBytes)
                refuse(431);
            return;
        }
        // The offset moves to the first byte after the terminator: with 10 head bytes seen before
        // and the terminator at 12, the offset grows by 2 + 4 = 6.
        offset += end + 4 - before;
        m_head.truncate(end);
        m_bodySeen = 0;
        headComplete();
        // A request with no body goes straight back to waiting for the next head.
        if (m_state == State::Body && !m_chunked && m_bodyLimit == 0)
            m_state = State::Head;
        if (m_state == State::Head)
            m_head.clear();
    }
}

// Checks run in order: an unparsable head gets 400, a target over 8192 bytes 414, Content-Length
// together with Transfer-Encoding 400, a length that is not plain digits 400, a length over
// maxBodyBytes 413. A Transfer-Encoding other than exactly "chunked" gets 501, which includes a
// list such as "gzip, chunked". A WebSocket upgrade may be refused with the bytes the check
// returns; otherwise the guard stops guarding.
void ConnectionGuard::headComplete()
{
    const std::optional<RequestHead> head = parseRequestHead(m_head);
    if (!head) {
        refuse(400);
        return;
    }
    if (head->target.size() > 8192) {
        refuse(414);
        return;
    }
    m_keepAlive = head->keepAlive();
    const QByteArray length = head->header("content-length");
    const QByteArray encoding = head->header("transfer-encoding").toLower();
    if (!length.isEmpty() && !encoding.isEmpty()) {
        refuse(400); // both: a way to smuggle a second request past a proxy
        return;
    }
    m_bodyLimit = 0;
    m_chunked = false;
    if (!length.isEmpty()) {
        // At most 18 digits keep the value below 2^63, so toLongLong cannot overflow; an empty
        // value never gets here.
        bool ok = length.size() <= 18;
        for (const char c : length)
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            refuse(400);
            return;
        }
        m_bodyLimit = length.toLongLong();
        if (m_bodyLimit > m_server.limits().maxBodyBytes) {
            refuse(413);
            return;
        }
    } else if (!encoding.isEmpty()) {
        if (encoding != "chunked") {
            refuse(501);
            return;
        }
        // A chunked body has no declared length, so it may carry maxBodyBytes plus 8192 bytes for
        // the chunk-size lines and trailers.
        m_bodyLimit = m_server.limits().maxBodyBytes + 8192; // the chunks' own lines
        m_chunked = true;
    }
    if (head->upgradeToWebSocket()) {
        if (const auto check = m_server.upgradeCheck()) {
            if (const std::optional<QByteArray> refusal = check(*head, m_socket)) {
                refuseWith(*refusal);
                return;
            }
        }
        // The WebSocket handshake keeps its own time from here.
        m_state = State::Upgrading;
        m_requestTimer.stop();
        m_idleTimer.stop();
        return;
    }
    m_state = State::Body;
}

// Runs after the HTTP server has seen the bytes. A connected socket that nobody reads any more
// while a request is still being guarded gets a 400.
void ConnectionGuard::checkParser()
{
    // Qt's parser refused what came (it cuts the socket's connections and leaves it open).
    if ((m_state == State::Head || m_state == State::Body) &&
        m_socket->state() == QAbstractSocket::ConnectedState && !m_listened())
        refuse(400);
}

// If the next request's head has already started arriving, its state and request timer are kept;
// otherwise the guard waits for a fresh head. Keep-alive is ANDed with the caller's flag, so once
// false it stays false for the connection.
void ConnectionGuard::requestTaken(bool keepAlive)
{
    m_idleTimer.stop();
    if (m_state == State::Body || m_head.isEmpty()) {
        // Nothing of a next request seen yet.
        m_requestTimer.stop();
        m_state = State::Head;
        m_head.clear();
    }
    m_bodySeen = 0;
    m_bodyLimit = 0;
    m_chunked = false;
    m_keepAlive = m_keepAlive && keepAlive;
    m_waiting = true;
}

// Without keep-alive the connection closes once the answer is written. The idle timer starts only
// when no next request is under way.
void ConnectionGuard::answered()
{
    m_waiting = false;
    if (m_state == State::Closing)
        return;
    if (!m_keepAlive) {
        close();
        return;
    }
    if (m_head.isEmpty() && !m_requestTimer.isActive())
        m_idleTimer.start(m_server.limits().idleTimeoutMs);
}

// Error answers default to a JSON body and Content-Type, and always say Connection: close.
void ConnectionGuard::refuse(int status, const QByteArray& body, const HttpHeaders& headers)
{
    refuseWith(httpResponse(status, headers.isEmpty() ? kErrorHeaders : headers,
                            body.isEmpty() ? errorBody(status) : body, false));
}

// Only the first refusal is sent; later calls find the state Closing. Both the HTTP server's and
// the guard's readyRead slots are disconnected, and anything still arriving is skipped. A read
// transaction the HTTP server left open is committed first, so skip really drops the bytes.
void ConnectionGuard::refuseWith(const QByteArray& response)
{
    if (m_state == State::Closing)
        return;
    if (m_server.httpServer())
        disconnect(m_socket, &QIODevice::readyRead, m_server.httpServer(), nullptr);
    disconnect(m_socket, &QIODevice::readyRead, this, nullptr);
    // What the client still sends is thrown away, never kept.
    connect(m_socket, &QIODevice::readyRead, this, [this] {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->skip(m_socket->bytesAvailable());
    });
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    // Admitted sockets already have this connection from the guard's constructor; UniqueConnection
    // keeps it from being added twice.
    connect(m_socket, &QAbstractSocket::disconnected, m_socket, &QObject::deleteLater, Qt::UniqueConnection);
    m_socket->write(response);
    close();
}

// disconnectFromHost waits for pending writes, such as a refusal, to go out; the close timer
// aborts the socket if that takes longer than closeTimeoutMs.
void ConnectionGuard::close()
{
    m_state = State::Closing;
    m_requestTimer.stop();
    m_idleTimer.stop();
    if (!m_closeTimer.isActive())
        m_closeTimer.start(m_server.limits().closeTimeoutMs);
    m_socket->disconnectFromHost();
}

} // namespace kelvaro
