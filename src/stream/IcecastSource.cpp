/*
 * Wraps one libshout source connection to an Icecast mount, plus the separate HTTP requests the
 * mount needs. open resolves the host once into m_address, then configures and opens a
 * non-blocking shout_t and registers its socket with the stall probe. send pushes encoded bytes
 * and judges the line's health, while setTitle and mountServed open their own TCP sockets to the
 * same address. Every failure in open or send ends in close, which frees the handle, so later
 * sends fail with "not connected" until a new open.
 */
#include "IcecastSource.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QUrl>

#include <shout/shout.h>

#include <mutex>
#include <thread>

namespace kelvaro::audio {

namespace {

void initialiseShout()
{
    // shout_init runs once per process however many sources are made, even from several threads.
    static std::once_flag once;
    std::call_once(once, [] { shout_init(); });
}

// libshout's code as the operator would read it.
QString shoutReason(int code, shout_t* shout)
{
    switch (code) {
    case SHOUTERR_NOLOGIN:
        return QStringLiteral("the server refused the source login (wrong user or password)");
    case SHOUTERR_NOCONNECT:
        return QStringLiteral("the server cannot be reached");
    case SHOUTERR_SOCKET:
        return QStringLiteral("the connection was lost");
    default:
        return QStringLiteral("libshout: ") + QString::fromUtf8(shout_get_error(shout));
    }
}

} // namespace

IcecastSource::IcecastSource(IcecastTarget target, std::chrono::milliseconds stallLimit)
    : m_target(std::move(target)), m_probe(stallLimit)
{
    initialiseShout();
}

IcecastSource::~IcecastSource()
{
    close();
}

bool IcecastSource::open(std::chrono::milliseconds timeout, const std::function<bool()>& idle, QString* error)
{
    // Opening again drops any previous connection first.
    close();
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    QHostAddress literal;
    // A literal IP address is used as given; a name is resolved once and its first address kept,
    // so the later title and mount requests reach the same server.
    if (literal.setAddress(m_target.host)) {
        m_address = literal.toString();
    } else {
        const QHostInfo info = QHostInfo::fromName(m_target.host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return fail(QStringLiteral("the host name %1 does not resolve").arg(m_target.host));
        m_address = info.addresses().constFirst().toString();
    }

    m_shout = shout_new();
    if (!m_shout)
        return fail(QStringLiteral("libshout cannot make a connection"));
    const QByteArray host = m_address.toUtf8(), mount = m_target.mount.toUtf8(),
                     user = m_target.user.toUtf8(), password = m_target.password.toUtf8(),
                     bitrate = QByteArray::number(m_target.bitrate);
    // The chain stops at the first setter libshout refuses, and the message then carries
    // libshout's error for it.
    if (shout_set_host(m_shout, host.constData()) != SHOUTERR_SUCCESS ||
        shout_set_port(m_shout, (unsigned short)m_target.port) != SHOUTERR_SUCCESS ||
        shout_set_mount(m_shout, mount.constData()) != SHOUTERR_SUCCESS ||
        shout_set_user(m_shout, user.constData()) != SHOUTERR_SUCCESS ||
        shout_set_password(m_shout, password.constData()) != SHOUTERR_SUCCESS ||
        shout_set_agent(m_shout, "Kelvaro") != SHOUTERR_SUCCESS ||
        shout_set_protocol(m_shout, SHOUT_PROTOCOL_HTTP) != SHOUTERR_SUCCESS ||
        shout_set_content_format(m_shout, SHOUT_FORMAT_MP3, SHOUT_USAGE_AUDIO, nullptr) != SHOUTERR_SUCCESS ||
        shout_set_audio_info(m_shout, SHOUT_AI_BITRATE, bitrate.constData()) != SHOUTERR_SUCCESS ||
        shout_set_audio_info(m_shout, SHOUT_AI_SAMPLERATE, "44100") != SHOUTERR_SUCCESS ||
        shout_set_audio_info(m_shout, SHOUT_AI_CHANNELS, "2") != SHOUTERR_SUCCESS ||
        shout_set_nonblocking(m_shout, SHOUT_BLOCKING_NONE) != SHOUTERR_SUCCESS)
        return fail(QStringLiteral("libshout refused the settings: ") +
                    QString::fromUtf8(shout_get_error(m_shout)));

    // libshout keeps its socket to itself: the probe finds it as the connection to the server
    // that was not there before.
    const QHostAddress server(m_address);
    const std::vector<SocketId> before = connectionsTo(server, quint16(m_target.port));
    QElapsedTimer waited;
    waited.start();
    int state = shout_open(m_shout);
    // The handle is non-blocking, so shout_open may answer BUSY or RETRY; the state is polled
    // every 10 ms until it settles, the timeout passes or idle returns false.
    while (state == SHOUTERR_BUSY || state == SHOUTERR_RETRY) {
        if (waited.elapsed() >= timeout.count())
            return fail(QStringLiteral("the server accepted no source within %1 s (it does not answer)")
                            .arg(double(timeout.count()) / 1000.0));
        if (idle && !idle())
            return fail(QStringLiteral("stopped while connecting"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = shout_get_connected(m_shout);
    }
    // If the mount already serves listeners, the refused login is reported as a mount in use
    // rather than as a credential problem.
    if (state == SHOUTERR_NOLOGIN && mountServed(std::chrono::milliseconds(1000)))
        return fail(QStringLiteral("the mount %1 is in use by another source").arg(m_target.mount));
    if (state == SHOUTERR_SOCKET) // a connection refused shows as a socket error before the login
        return fail(shoutReason(SHOUTERR_NOCONNECT, m_shout));
    // Both SUCCESS and CONNECTED count as open.
    if (state != SHOUTERR_SUCCESS && state != SHOUTERR_CONNECTED)
        return fail(shoutReason(state, m_shout));
    m_probe.watchNew(server, quint16(m_target.port), before);
    return true;
}

bool IcecastSource::mountServed(std::chrono::milliseconds timeout) const
{
    // libshout says "login failed" for both; a listener is served only by a mount with a source.
    QTcpSocket socket;
    socket.connectToHost(m_address, quint16(m_target.port));
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    // The mount is percent-encoded with "/" left intact, so "/live" stays a path.
    socket.write("GET " + QUrl::toPercentEncoding(m_target.mount, "/") +
                 " HTTP/1.0\r\nUser-Agent: Kelvaro\r\n\r\n");
    if (!socket.waitForBytesWritten(int(timeout.count())))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(int(timeout.count())))
            return false;
    const QList<QByteArray> status = socket.readLine().trimmed().split(' ');
    // Only the second word of the status line is checked, so "HTTP/1.0 200 OK" passes, while any
    // other code or a server that sends no line fails.
    return status.size() >= 2 && status[1] == "200";
}

bool IcecastSource::send(const unsigned char* data, size_t n, size_t backlogBytes, QString* error)
{
    if (!m_shout) {
        if (error)
            *error = QStringLiteral("not connected");
        return false;
    }
    // AirStream also calls this with no data to check the line while no air is waiting.
    const int result = shout_send(m_shout, data, n);
    QString why;
    // BUSY and RETRY are not treated as errors; the connection still fails on a libshout queue
    // longer than backlogBytes, or when the probe reports a stall.
    if (result != SHOUTERR_SUCCESS && result != SHOUTERR_BUSY && result != SHOUTERR_RETRY)
        why = shoutReason(result, m_shout);
    else if (shout_queuelen(m_shout) > ssize_t(backlogBytes))
        why = QStringLiteral("the server stopped taking the stream");
    else if (m_probe.stalled())
        why = QStringLiteral("the server read none of the stream for %1 s (it stalled)")
                  .arg(double(m_probe.limit().count()) / 1000.0);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    // Any failure closes the connection, so the caller must open again before the next send.
    close();
    return false;
}

void IcecastSource::close()
{
    // The probe is cleared even when no shout handle exists.
    m_probe.forget();
    if (!m_shout)
        return;
    shout_close(m_shout);
    shout_free(m_shout);
    m_shout = nullptr;
}

bool IcecastSource::setTitle(const QString& artist, const QString& title, std::chrono::milliseconds timeout,
                             QString* error) const
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Example: artist "A" and title "B" give "A - B"; if either is empty, the other is used alone.
    const QString song = artist.isEmpty()  ? title
                         : title.isEmpty() ? artist
                                           : artist + QStringLiteral(" - ") + title;
    const QByteArray query = "mount=" + QUrl::toPercentEncoding(m_target.mount) +
                             "&mode=updinfo&charset=UTF-8" + "&song=" + QUrl::toPercentEncoding(song) +
                             "&artist=" + QUrl::toPercentEncoding(artist) +
                             "&title=" + QUrl::toPercentEncoding(title);
    // HTTP Basic credentials: base64 of user:password.
    const QByteArray credentials = (m_target.user + QLatin1Char(':') + m_target.password).toUtf8().toBase64();
    // The Host header names the configured host and port, while the socket below connects to the
    // resolved address, or to the host when open has not resolved one.
    const QByteArray request = "GET /admin/metadata?" + query +
                               " HTTP/1.0\r\nHost: " + m_target.host.toUtf8() + ':' +
                               QByteArray::number(m_target.port) +
                               "\r\nUser-Agent: Kelvaro\r\nAuthorization: Basic " + credentials + "\r\n\r\n";

    QElapsedTimer waited;
    waited.start();
    // This is the time left of the whole timeout, kept at 1 ms or more, since a spent budget would
    // otherwise give zero or less and Qt's wait calls treat -1 as no limit.
    const auto left = [&] { return int(std::max<qint64>(1, timeout.count() - waited.elapsed())); };
    QTcpSocket socket;
    socket.connectToHost(m_address.isEmpty() ? m_target.host : m_address, quint16(m_target.port));
    if (!socket.waitForConnected(left()))
        return fail(QStringLiteral("the title could not be sent: ") + socket.errorString());
    socket.write(request);
    // Looped because one waitForBytesWritten may write only part of the request.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left()))
            return fail(QStringLiteral("the title could not be sent: ") + socket.errorString());
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(left()))
            return fail(QStringLiteral("the server did not answer the title"));
    const QByteArray status = socket.readLine().trimmed();
    const QList<QByteArray> parts = status.split(' ');
    // Only the first 200 bytes of the status line go into the error.
    if (parts.size() < 2 || parts[1] != "200")
        return fail(QStringLiteral("the server refused the title: ") + QString::fromUtf8(status.left(200)));
    return true;
}

} // namespace kelvaro::audio
