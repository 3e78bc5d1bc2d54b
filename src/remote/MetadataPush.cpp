/*
 * Sends each started item to up to two receivers: a line rendered from a template over a kept TCP
 * connection or over UDP, and a JSON POST. Each side holds only the newest value (m_line, m_json)
 * and sends it once its channel is free, so a slow receiver skips items in between instead of
 * queueing them. Socket signals drive the line: connected calls sendLine, an emptied write buffer
 * marks success, and errorOccurred marks failure. Failures add to m_failures, are logged once on
 * going down and once on recovery, and are retried after a wait that doubles from kFirstRetryMs to
 * kLongestRetryMs and resets on success.
 */
#include "MetadataPush.h"

#include "base/Logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>

namespace kelvaro {

namespace {

// Each non-printable character becomes a space and the length stays the same: "A\r\nB" becomes "A
// B".
QString oneLine(const QString& value)
{
    QString out = value;
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char(' ');
    return out;
}

} // namespace

MetadataPush::MetadataPush(const PushSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    m_lineRetry.setSingleShot(true);
    connect(&m_lineRetry, &QTimer::timeout, this, &MetadataPush::sendLine);
    m_postRetry.setSingleShot(true);
    connect(&m_postRetry, &QTimer::timeout, this, &MetadataPush::post);
    if (m_settings.lineOn()) {
        if (m_settings.lineProtocol == PushSettings::Protocol::Udp)
            m_socket = new QUdpSocket(this);
        else
            m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &MetadataPush::sendLine);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // A TCP receiver that closes after each line is no outage.
            if (e == QAbstractSocket::RemoteHostClosedError && m_line.isEmpty())
                return;
            // Flagging a refusal keeps the next UDP datagram from counting as recovery in
            // sendLine.
            m_udpRefused = true;
            lineFailed(m_socket->errorString());
        });
        connect(m_socket, &QAbstractSocket::bytesWritten, this, [this] {
            // A line counts as delivered only once the buffer is empty and no newer line waits.
            if (m_socket->bytesToWrite() == 0 && m_line.isEmpty())
                lineSent();
        });
        if (m_socket->socketType() == QAbstractSocket::TcpSocket)
            static_cast<QTcpSocket*>(m_socket)->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    if (m_settings.postOn())
        m_network = std::make_unique<QNetworkAccessManager>();
}

MetadataPush::~MetadataPush()
{
    if (m_reply)
        m_reply->abort();
}

// With artist=A and title=B, "%artist - %title 100%%" gives "A - B 100%\r\n". A name is the
// longest run of ASCII letters, so "%titlex" looks up "titlex". With no such field, only the '%'
// is copied and the letters follow as plain text.
QByteArray MetadataPush::render(const QString& lineTemplate, const QHash<QString, QString>& fields)
{
    QString out;
    for (qsizetype i = 0; i < lineTemplate.size(); ++i) {
        const QChar c = lineTemplate[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < lineTemplate.size() && lineTemplate[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < lineTemplate.size() && lineTemplate[j].isLetter() && lineTemplate[j].unicode() < 128)
            ++j;
        const QString name = lineTemplate.mid(i + 1, j - i - 1);
        if (fields.contains(name)) {
            out += oneLine(fields.value(name));
            i = j - 1;
        } else {
            out += c;
        }
    }
    // Blanking the whole output also removes control characters from the template itself, so the
    // CR LF added here is the only line break.
    return (oneLine(out) + QStringLiteral("\r\n")).toUtf8();
}

void MetadataPush::itemStarted(const QHash<QString, QString>& fields, const QByteArray& nowPlayingJson)
{
    if (m_socket) {
        // Overwrites any line not yet sent, so only the newest item waits.
        m_line = render(m_settings.lineTemplate, fields);
        if (!m_lineRetry.isActive()) // while down, the retry takes the latest
            sendLine();
    }
    if (m_network) {
        m_json = nowPlayingJson;
        m_postPending = true;
        // A post in flight or a scheduled retry takes m_json later, because postFinished and the
        // retry both post while m_postPending is set.
        if (!m_reply && !m_postRetry.isActive())
            post();
    }
}

void MetadataPush::sendLine()
{
    if (!m_socket || m_line.isEmpty())
        return;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        // The connected signal calls sendLine again.
        m_socket->connectToHost(m_settings.lineHost, quint16(m_settings.linePort));
        return; // sent once connected
    case QAbstractSocket::ConnectedState:
        break;
    default:
        return; // looking up or connecting: sent once connected
    }
    // More than 64 KiB still buffered means the receiver is not reading. Aborting drops that
    // buffer, and lineFailed schedules a retry on a new connection with m_line kept.
    if (m_socket->bytesToWrite() > kMaxUnsentBytes) {
        // The receiver takes nothing: start again with a fresh connection.
        m_socket->abort();
        lineFailed(QStringLiteral("it does not read what it is sent"));
        return;
    }
    // m_line is emptied before the write so the bytesWritten handler can see it empty; after a
    // short write it is put back for the retry.
    const QByteArray line = std::exchange(m_line, QByteArray());
    if (m_socket->write(line) != line.size()) {
        m_line = line;
        lineFailed(m_socket->errorString());
        return;
    }
    if (m_socket->socketType() == QAbstractSocket::UdpSocket) {
        // A datagram is never answered: a receiver is back once one went out with no refusal
        // after the one before.
        if (!m_udpRefused)
            lineSent();
        // Cleared so the next datagram is judged on its own errors.
        m_udpRefused = false;
    }
}

void MetadataPush::lineSent()
{
    m_lineRetryMs = kFirstRetryMs;
    if (m_lineDown) {
        m_lineDown = false;
        qCWarning(lcRemote).noquote()
            << "metadata push to"
            << m_settings.lineHost + QLatin1Char(':') + QString::number(m_settings.linePort) << "works again";
    }
}

void MetadataPush::lineFailed(const QString& why)
{
    ++m_failures;
    if (!m_lineDown) {
        m_lineDown = true;
        qCWarning(lcRemote).noquote()
            << "metadata push to"
            << m_settings.lineHost + QLatin1Char(':') + QString::number(m_settings.linePort)
            << "failed:" << why << "(tried again quietly)";
    }
    // Aborting returns the socket to UnconnectedState, so the next sendLine connects afresh.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (m_line.isEmpty())
        return; // nothing waits to go: the next item tries again
    if (!m_lineRetry.isActive()) {
        // A retry already scheduled keeps its time. The waits run 2000, 4000, 8000 ms and so on,
        // up to 60000 ms.
        m_lineRetry.start(m_lineRetryMs);
        m_lineRetryMs = qMin(m_lineRetryMs * 2, kLongestRetryMs);
    }
}

void MetadataPush::post()
{
    if (!m_network || !m_postPending || m_reply)
        return;
    // Cleared here so an item that starts during the request sets it again and is posted when this
    // one finishes.
    m_postPending = false;
    QNetworkRequest request{QUrl(m_settings.postUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kPostTimeoutMs);
    // A redirect is not followed; its 3xx status lies outside 200–299 and counts as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->post(request, m_json);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { postFinished(reply); });
}

void MetadataPush::postFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_reply = nullptr;
    // With no HTTP answer the attribute is empty and toInt gives 0, which is not ok.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (ok) {
        m_postRetryMs = kFirstRetryMs;
        if (m_postDown) {
            m_postDown = false;
            qCWarning(lcRemote).noquote() << "metadata post to" << m_settings.postUrl << "works again";
        }
        // A newer item arrived during the request and goes out now.
        if (m_postPending)
            post();
        return;
    }
    ++m_failures;
    if (!m_postDown) {
        m_postDown = true;
        qCWarning(lcRemote).noquote()
            << "metadata post to" << m_settings.postUrl << "failed:"
            << (reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                         : QStringLiteral("HTTP %1").arg(status))
            << "(tried again quietly)";
    }
    m_postPending = true; // the latest goes again
    // While this timer runs, itemStarted only stores the newest JSON, and the retry posts that.
    m_postRetry.start(m_postRetryMs);
    m_postRetryMs = qMin(m_postRetryMs * 2, kLongestRetryMs);
}

} // namespace kelvaro
