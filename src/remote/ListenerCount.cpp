/*
 * Keeps a listener count for the configured stream by fetching the Icecast status JSON over plain
 * HTTP, once straight after construction and then on a repeating timer. ask() keeps at most one
 * request out at a time through m_asking, and that request's finished handler stores the parsed
 * count or -1, so listeners() returns the last answer. fromStatus does all the parsing without the
 * network and can be called on its own.
 */
#include "ListenerCount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace kelvaro {

ListenerCount::ListenerCount(const StreamConfig& stream, QObject* parent) : QObject(parent), m_stream(stream)
{
    // With streaming off there is no network manager and no timer, so ask() returns at once and
    // the count stays -1.
    if (!m_stream.on)
        return;
    m_network = std::make_unique<QNetworkAccessManager>();
    m_timer.setInterval(kEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &ListenerCount::ask);
    m_timer.start();
    // The zero-delay shot gives a first count without waiting the full kEveryMs (15 s).
    QTimer::singleShot(0, this, &ListenerCount::ask);
}

ListenerCount::~ListenerCount() = default;

int ListenerCount::fromStatus(const QByteArray& json, const QString& mount)
{
    const QJsonValue source = QJsonDocument::fromJson(json)
                                  .object()
                                  .value(QStringLiteral("icestats"))
                                  .toObject()
                                  .value(QStringLiteral("source"));
    // The source entry may be one object or an array; both are made into one list so the loop
    // handles either.
    QJsonArray sources;
    if (source.isArray())
        sources = source.toArray();
    else if (source.isObject())
        sources.append(source);
    for (const QJsonValue& v : std::as_const(sources)) {
        const QJsonObject o = v.toObject();
        const QUrl url(o.value(QStringLiteral("listenurl")).toString());
        if (url.path() != mount)
            continue;
        const QJsonValue n = o.value(QStringLiteral("listeners"));
        // A missing, non-numeric or negative count skips this entry and the search goes on to
        // later ones.
        if (n.isDouble() && n.toDouble() >= 0)
            return n.toInt();
    }
    return -1;
}

void ListenerCount::ask()
{
    // A slow server therefore never has requests stacked up on it.
    if (m_asking || !m_network)
        return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_stream.host);
    url.setPort(m_stream.port);
    url.setPath(QStringLiteral("/status-json.xsl"));
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_asking = true;
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Aborting ends the reply with an error, so an oversized answer leaves the count at -1.
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater, not delete, so the reply can still be read below.
        reply->deleteLater();
        m_asking = false;
        m_listeners = reply->error() == QNetworkReply::NoError
                          ? fromStatus(reply->read(kMaxAnswerBytes), m_stream.mount)
                          : -1;
    });
}

} // namespace kelvaro
