/*
 * Keeps the connected WebSocket clients, each with a socket and three flags (logged in, wants
 * levels, drop pending), and pushes text to them. add takes over a socket and refuses it when the
 * list is full. Otherwise it caps incoming sizes, wires the socket's signals back to the hub and
 * sends the hello before anything else. received turns a logged-in client's levels flag on or off
 * and reports each change as a +1 or -1 delta, and drop reverses that delta when a subscribed
 * client leaves. Every write goes through send, which drops a client whose unsent backlog has
 * grown too large, so broadcast and levels both get that guard.
 */
#include "PushHub.h"

#include "base/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kelvaro {

PushHub::PushHub(QObject* parent) : QObject(parent) {}

PushHub::~PushHub()
{
    // The hub's connections are cut before abort, so the disconnected signal cannot reach drop and
    // erase from m_clients while this loop walks it.
    for (Client& c : m_clients) {
        c.socket->disconnect(this);
        c.socket->abort();
        delete c.socket;
    }
}

void PushHub::add(std::unique_ptr<QWebSocket> owned, const std::optional<RemoteCaller>& caller,
                  const QByteArray& hello)
{
    // From here the hub owns the socket as its Qt parent, including on the refusal path, where the
    // socket is closed and deleted later.
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    if (full()) {
        socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("too many clients"));
        socket->deleteLater();
        return;
    }
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    // The read buffer is four times the message cap: 16384 bytes with kMaxIncomingBytes at 4096.
    socket->setReadBufferSize(kMaxIncomingBytes * 4);
    // Any caller makes the client logged in, and no caller means the public view; levels and
    // dropping both start false.
    m_clients.push_back(Client{socket, caller.has_value(), false, false});
    // The lambdas capture the raw socket pointer; drop and received find the client's entry by
    // comparing that pointer.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& message) { received(socket, message); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    // back() is the entry just pushed, so the hello passes the same backlog check as every later
    // message.
    send(m_clients.back(), QString::fromUtf8(hello));
}

void PushHub::received(QWebSocket* socket, const QString& message)
{
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonValue want = doc.object().value(QStringLiteral("levels"));
    if (!want.isBool())
        return;
    for (Client& c : m_clients) {
        // Only logged-in clients may subscribe, and a repeat of the current value changes nothing.
        // So sending true twice emits +1 once, and the sum of deltas stays equal to the number of
        // subscribed clients.
        if (c.socket != socket || !c.loggedIn || c.levels == want.toBool())
            continue;
        c.levels = want.toBool();
        Q_EMIT levelListenersChanged(c.levels ? 1 : -1);
    }
}

void PushHub::drop(QWebSocket* socket)
{
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->socket != socket)
            continue;
        // A subscribed client that leaves takes its +1 back, so the listener count the signal
        // tracks does not drift.
        if (it->levels)
            Q_EMIT levelListenersChanged(-1);
        m_clients.erase(it);
        break;
    }
    // Once its signals are cut, the socket cannot call back into the hub before the event loop
    // deletes it.
    socket->disconnect(this);
    socket->deleteLater();
}

void PushHub::send(Client& c, const QString& text)
{
    // The check runs before every write: more than 512 KiB still unsent stops sending to this
    // client.
    if (c.socket->bytesToWrite() > kMaxBacklogBytes) {
        // It reads nothing: cut it off rather than keep its backlog.
        qCDebug(lcRemote) << "a WebSocket client that does not read was dropped:" << c.socket->peerAddress();
        // A drop is already queued for this client, so later sends are simply skipped.
        if (c.dropping)
            return;
        c.dropping = true;
        // The drop is queued rather than done here, because drop erases from m_clients while
        // broadcast or levels may be iterating it. The QPointer turns null if the socket is
        // deleted before the queued call runs.
        QPointer<QWebSocket> socket = c.socket;
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                // The pointer is checked again after abort, before the client is removed.
                if (socket)
                    socket->abort();
                if (socket)
                    drop(socket);
            },
            Qt::QueuedConnection);
        return;
    }
    c.socket->sendTextMessage(text);
}

void PushHub::broadcast(const QByteArray& bytes, bool toPublic, bool toLoggedIn)
{
    // The text is converted once and then shared by every client.
    const QString text = QString::fromUtf8(bytes);
    // A public client gets the text only with toPublic, and a logged-in one only with toLoggedIn.
    for (Client& c : m_clients)
        if ((c.loggedIn && toLoggedIn) || (!c.loggedIn && toPublic))
            send(c, text);
}

void PushHub::levels(double left, double right)
{
    QString text;
    for (Client& c : m_clients) {
        if (!c.levels)
            continue;
        // The JSON is built only when at least one client listens, and built once. Each level gets
        // three decimals, so 0.5 becomes 0.500.
        if (text.isEmpty())
            text = QStringLiteral("{\"type\":\"levels\",\"left\":%1,\"right\":%2}")
                       .arg(QString::number(left, 'f', 3), QString::number(right, 'f', 3));
        send(c, text);
    }
}

} // namespace kelvaro
