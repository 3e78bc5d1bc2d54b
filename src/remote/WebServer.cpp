/*
 * The web server: each HTTP request Qt parses is turned into an ApiRequest for WebApi, and its
 * ApiResponse is written back with the headers every answer carries. WebSocket upgrades pass only
 * once WebApi and the PushHub accept them. Each accepted socket goes to the hub with a first
 * "hello" message. airChanged stores every snapshot in WebApi and broadcasts typed JSON messages
 * by kind of change. For a new song, the album is read from its ID3v1 tag on WebApi's pool and
 * comes back to this thread for WebApi, the hub and the metadata push. Upgrades wait in
 * m_upgrades, keyed by peer address and port, from checkUpgrade until takeWebSockets takes them.
 */
#include "WebServer.h"

#include "AirSnapshot.h"
#include "ApiJson.h"
#include "ListenerCount.h"
#include "MetadataPush.h"
#include "PushHub.h"
#include "WebApi.h"

#include "base/Cp1252.h"
#include "base/Logging.h"
#include "station/Station.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

// The pages and their files, in the program's resources.
static void initWebResources()
{
    // Called from outside the namespace, because Q_INIT_RESOURCE cannot be used inside one; the
    // constructor runs it so the pages can be read before any request comes.
    Q_INIT_RESOURCE(web);
}

namespace kelvaro {

namespace {

// Gives the method text that WebApi compares against, such as "HEAD"; any method not listed here
// becomes "OTHER".
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The address text, a bar and the port. It ties the upgrade check to the finished handshake,
// because both see the same peer.
QString peerKey(const QHostAddress& address, quint16 port)
{
    return address.toString() + QLatin1Char('|') + QString::number(port);
}

// The object is taken by value, so the caller's object is left unchanged; a "type" key it already
// has is overwritten.
QByteArray typed(const char* type, QJsonObject o)
{
    o.insert(QStringLiteral("type"), QLatin1String(type));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The album of an MP3's ID3v1 tag; empty when it has none.
QString id3v1Album(const QString& path)
{
    if (!path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        return QString();
    const QFileInfo info(path);
    // An ID3v1 tag takes the last 128 bytes of the file, so a smaller file cannot hold one.
    if (!info.isFile() || info.size() < 128)
        return QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info.size() - 128))
        return QString();
    const QByteArray tag = f.read(128);
    if (tag.size() != 128 || !tag.startsWith("TAG"))
        return QString();
    // After "TAG" (3 bytes), the title (30) and the artist (30), the album's 30 bytes start at 3 +
    // 30 + 30 = 63; they are cut at the first NUL, decoded as Windows-1252 and trimmed of padding
    // spaces.
    QByteArray album = tag.mid(63, 30);
    const qsizetype nul = album.indexOf('\0');
    if (nul >= 0)
        album.truncate(nul);
    return cp1252::decode(album).trimmed();
}

QString minutesSeconds(double seconds)
{
    if (seconds < 0)
        return QString();
    // Rounds to whole seconds, and minutes do not wrap into hours: 185.6 gives 186, so "3:06", and
    // 3725 gives "62:05"; a negative length gives an empty text.
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

WebServer::WebServer(Station& station, const PushSettings& push, const HttpLimits& limits, QObject* parent)
    : QAbstractHttpServer(parent), m_station(station), m_limits(limits),
      m_api(std::make_unique<WebApi>(station)), m_hub(std::make_unique<PushHub>()),
      m_push(std::make_unique<MetadataPush>(push)),
      m_listeners(std::make_unique<ListenerCount>(station.config().stream))
{
    initWebResources();
    // Handshakes that Qt completes arrive in takeWebSockets, which matches them against
    // m_upgrades.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::takeWebSockets);
}

WebServer::~WebServer()
{
    m_hub.reset(); // its sockets before the server they came from
}

// Returns false with the reason in *error when error is given. The server is created here and
// deleted on each failure path, and it is kept and bound only after listen succeeds.
bool WebServer::start(const HttpSettings& settings, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!settings.on)
        return true; // the metadata push alone
    auto* tcp = new GuardedTcpServer(m_limits, this);
    tcp->setHttpServer(this);
    tcp->setUpgradeCheck(
        [this](const RequestHead& head, QTcpSocket* socket) { return checkUpgrade(head, socket); });
    if (settings.tls()) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(settings.certificateFile, QSsl::Pem);
        QFile keyFile(settings.keyFile);
        if (chain.isEmpty()) {
            delete tcp;
            return fail(
                QStringLiteral("the TLS certificate %1 cannot be read").arg(settings.certificateFile));
        }
        if (!keyFile.open(QIODevice::ReadOnly)) {
            delete tcp;
            return fail(QStringLiteral("the TLS key %1 cannot be read").arg(settings.keyFile));
        }
        // At most 1 MiB is read. The key is tried as PEM RSA first, then as EC.
        const QByteArray pem = keyFile.read(1024 * 1024);
        QSslKey key(pem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Ec);
        if (key.isNull()) {
            delete tcp;
            return fail(QStringLiteral("the TLS key %1 is no PEM RSA or EC key").arg(settings.keyFile));
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        // Clients are not asked for certificates, and only TLS 1.2 or later is offered.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tcp->setTls(tls);
    }
    if (!tcp->listen(QHostAddress(settings.address), quint16(settings.port))) {
        const QString why = tcp->errorString();
        delete tcp;
        return fail(QStringLiteral("the web server cannot listen on %1 port %2: %3")
                        .arg(settings.address)
                        .arg(settings.port)
                        .arg(why));
    }
    m_tcp = tcp;
    bind(tcp);
    return true;
}

quint16 WebServer::port() const
{
    // 0 while nothing listens: the server is off or start failed.
    return m_tcp ? m_tcp->serverPort() : 0;
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // An upgrade the guard let through (checkUpgrade): Qt's server hands it to the WebSocket
    // handshake when it is "handled" without an answer.
    if (request.value(QByteArrayLiteral("upgrade")).toLower().contains("websocket"))
        return m_upgrades.contains(peerKey(socket->peerAddress(), socket->peerPort()));
    ConnectionGuard* guard = GuardedTcpServer::guardOf(socket);
    if (guard)
        guard->requestTaken(true);
    // Header names are lower-cased, as WebApi's header lookup expects; the connection counts as
    // secure when its socket is a QSslSocket.
    ApiRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path(QUrl::FullyDecoded);
    r.query = request.query();
    for (const auto& [name, value] : request.headers())
        r.headers.append({name.toLower(), value});
    r.body = request.body();
    r.peer = request.remoteAddress();
    r.secure = qobject_cast<QSslSocket*>(socket) != nullptr;
    const bool head = r.method == "HEAD";
    // The reply may come later, after a command on the UI thread or a login on the pool. Then the
    // socket may be gone or closed, and the answer is dropped.
    QPointer<QTcpSocket> target(socket);
    m_api->handle(r, [target, head](const ApiResponse& a) {
        if (!target || target->state() != QAbstractSocket::ConnectedState)
            return;
        ConnectionGuard* guard = GuardedTcpServer::guardOf(target);
        const bool keepAlive = guard ? guard->keepAlive() : false;
        HttpHeaders headers = a.headers;
        // ApiResponse defaults to application/json, so Content-Type is sent unless a response
        // clears it and has no body.
        if (!a.body.isEmpty() || !a.contentType.isEmpty())
            headers.prepend(qMakePair(QByteArray("Content-Type"), a.contentType));
        // no-store is added only when the response sets no Cache-Control of its own; the name is
        // compared in any case.
        bool cache = false;
        for (const auto& [name, value] : headers)
            cache = cache || name.toLower() == "cache-control";
        if (!cache)
            headers.emplaceBack("Cache-Control", "no-store");
        headers.emplaceBack("X-Content-Type-Options", "nosniff");
        headers.emplaceBack("Referrer-Policy", "same-origin");
        target->write(httpResponse(a.status, headers, a.body, keepAlive, head));
        if (guard)
            guard->answered();
    });
    // Returns true even before the answer is written: the answer is written from the reply
    // callback.
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // A socket without a guard gets no answer here.
    if (ConnectionGuard* guard = GuardedTcpServer::guardOf(socket))
        guard->refuse(400);
}

// Run by the guard on the raw request head. A value is the bytes written as a refusal, and nullopt
// lets the handshake go on. The path and query are decoded as in handleRequest.
std::optional<QByteArray> WebServer::checkUpgrade(const RequestHead& head, QTcpSocket* socket)
{
    ApiRequest r;
    r.method = head.method;
    const QUrl url = QUrl::fromEncoded(head.target);
    r.path = url.path(QUrl::FullyDecoded);
    r.query = QUrlQuery(url);
    r.headers = head.headers;
    r.peer = socket->peerAddress();
    r.secure = qobject_cast<QSslSocket*>(socket) != nullptr;
    const WebApi::Upgrade upgrade = m_api->checkUpgrade(r);
    // WebApi's refusal goes out as JSON with keep-alive off.
    if (upgrade.refusal)
        return httpResponse(upgrade.refusal->status, {{"Content-Type", "application/json"}},
                            upgrade.refusal->body, false);
    // When the hub is full, the upgrade gets a 503 asking the client to retry after 30 seconds.
    if (m_hub->full())
        return httpResponse(503, {{"Content-Type", "application/json"}, {"Retry-After", "30"}},
                            "{\"error\":\"too many clients\"}", false);
    // Several upgrades may wait at once; each is taken once its handshake is done.
    if (m_upgrades.size() > 4 * PushHub::kMaxClients)
        m_upgrades.clear();
    // An empty caller means the public view.
    m_upgrades.insert(peerKey(socket->peerAddress(), socket->peerPort()), upgrade.caller);
    return std::nullopt;
}

QByteArray WebServer::hello(bool loggedIn) const
{
    // A public client gets only the public now-playing. A logged-in client also gets the album,
    // the queue, the status with the listener count, and the schedule.
    const AirSnapshot& s = m_api->snapshot();
    if (!loggedIn)
        return typed("hello", QJsonObject{{QStringLiteral("nowplaying"), publicNowPlayingJson(s)}});
    const qint64 now = steadyMs();
    return typed("hello",
                 QJsonObject{{QStringLiteral("nowplaying"), nowPlayingJson(s, now, m_api->album())},
                             {QStringLiteral("queue"), queueJson(s)},
                             {QStringLiteral("status"), statusJson(s, now, m_listeners->listeners())},
                             {QStringLiteral("schedule"), scheduleJson(s)}});
}

void WebServer::takeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            break;
        const QString key = peerKey(socket->peerAddress(), socket->peerPort());
        // A handshake that checkUpgrade never let through is closed; release hands the socket to
        // deleteLater, which then owns it.
        if (!m_upgrades.contains(key)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket.release()->deleteLater();
            continue;
        }
        // take removes the entry, so each checked upgrade admits one socket.
        const std::optional<RemoteCaller> caller = m_upgrades.take(key);
        const QByteArray first = hello(caller.has_value());
        m_hub->add(std::move(socket), caller, first);
    }
    m_api->figures().webSocketClients = m_hub->count();
}

void WebServer::airChanged(const AirSnapshot& s, int changes)
{
    // Stored first, so that hello, albumRead and pushItem read this snapshot.
    m_api->setSnapshot(s);
    m_api->figures().webSocketClients = m_hub->count();
    m_api->figures().pushFailures = m_push->failures();
    m_api->figures().listeners = m_listeners->listeners();
    m_api->figures().sessions = m_api->sessions().count();
    const qint64 now = steadyMs();
    // An item counts as new when its serial differs from the last one seen here.
    const bool newItem = s.hasItem && s.item.serial != m_item;
    if (s.hasItem)
        m_item = s.item.serial;
    if (changes & AirChange::Item)
        m_hub->broadcast(typed("nowplaying", nowPlayingJson(s, now, m_api->album())), false);
    {
        // A new item (also the one on air when the server started) goes out to the receivers.
        if (newItem) {
            // The album is read from the file's tag off this thread (a file may lie on a share).
            const quint64 item = s.item.serial;
            // Only a song's file is read. Any other item gets an empty album at once, and pushItem
            // still runs for it.
            const QString file = s.item.kind == QLatin1String("song") ? s.item.file : QString();
            if (file.isEmpty()) {
                albumRead(item, QString());
            } else {
                // The job captures this. Its result is queued back so that albumRead runs on this
                // object's thread, not on the pool.
                m_api->pool().start([this, item, file] {
                    const QString album = id3v1Album(file);
                    QMetaObject::invokeMethod(
                        this, [this, item, album] { albumRead(item, album); }, Qt::QueuedConnection);
                });
            }
        }
    }
    if (changes & (AirChange::Item | AirChange::Queue)) {
        const QByteArray view = typed("nowplaying", publicNowPlayingJson(s));
        // Sent only when the bytes differ from the last public view, so queue changes that leave
        // the public view alone are not sent again.
        if (view != m_publicNowPlaying) {
            m_publicNowPlaying = view;
            m_hub->broadcast(view, true, false);
        }
    }
    if (changes & AirChange::Queue)
        m_hub->broadcast(typed("queue", queueJson(s)), false);
    if (changes & AirChange::Break) {
        // The block is remembered because, when a break ends, the snapshot's runningBlock is
        // empty; the "ended" message then names the block that just ended.
        const bool running = !s.runningBlock.isEmpty();
        if (running)
            m_runningBlock = s.runningBlock;
        m_hub->broadcast(
            typed("break", QJsonObject{{QStringLiteral("state"),
                                        running ? QStringLiteral("started") : QStringLiteral("ended")},
                                       {QStringLiteral("block"), m_runningBlock}}),
            false);
    }
    // The status is sent when the mode changes, and when a break starts or ends.
    if (changes & (AirChange::Mode | AirChange::Break))
        m_hub->broadcast(typed("status", statusJson(s, now, m_listeners->listeners())), false);
    if (changes & AirChange::Schedule)
        m_hub->broadcast(typed("schedule", scheduleJson(s)), false);
}

void WebServer::albumRead(quint64 item, const QString& album)
{
    const AirSnapshot& s = m_api->snapshot();
    // Drops a read that finishes after the next item has come on air.
    if (!s.hasItem || s.item.serial != item)
        return; // another item is on air already
    m_api->setAlbum(item, album);
    // The album goes out to the hub only when it is not empty; pushItem follows so the push
    // carries the album.
    if (!album.isEmpty())
        m_hub->broadcast(typed("nowplaying", nowPlayingJson(s, steadyMs(), album)), false);
    pushItem();
}

void WebServer::pushItem()
{
    const AirSnapshot& s = m_api->snapshot();
    // Pushes once per item serial, and only while the metadata push is on.
    if (!m_push->on() || !s.hasItem || s.item.serial == m_pushedItem)
        return;
    m_pushedItem = s.item.serial;
    // The next song after the row on air (from the top when none is on air).
    QString next;
    const auto onAir =
        std::find_if(s.queue.cbegin(), s.queue.cend(), [](const QueueRow& r) { return r.onAir; });
    // The search starts at the first row when no row is on air. With [ad on air, jingle, song
    // "A"/"B"], next is "A - B"; a song with an empty title gives its artist alone.
    for (auto it = onAir == s.queue.cend() ? s.queue.cbegin() : onAir + 1; it != s.queue.cend(); ++it) {
        if (it->kind == QLatin1String("song")) {
            next = it->title.isEmpty() ? it->artist : it->artist + QStringLiteral(" - ") + it->title;
            break;
        }
    }
    // The length is sent as whole seconds and the duration via minutesSeconds; both are empty when
    // the length is negative.
    const QHash<QString, QString> fields{
        {QStringLiteral("artist"), s.item.artist},
        {QStringLiteral("title"), s.item.title},
        {QStringLiteral("album"), m_api->album()},
        {QStringLiteral("kind"), s.item.kind},
        {QStringLiteral("length"),
         s.item.length >= 0 ? QString::number(std::lround(s.item.length)) : QString()},
        {QStringLiteral("duration"), minutesSeconds(s.item.length)},
        {QStringLiteral("started"), s.item.started.toString(QStringLiteral("HH:mm:ss"))},
        {QStringLiteral("next"), next}};
    m_push->itemStarted(
        fields, QJsonDocument(nowPlayingJson(s, steadyMs(), m_api->album())).toJson(QJsonDocument::Compact));
}

void WebServer::airLevels(double left, double right)
{
    // Passed straight to the hub for its connected clients.
    m_hub->levels(left, right);
}

} // namespace kelvaro
