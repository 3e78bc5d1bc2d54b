/*
 * Drives one cover lookup at a time through a single tracked reply, m_reply. search() sends the
 * artist query, and onSearchReply() checks status and media type, then parses the reply as
 * MusicBrainz JSON or item-search XML into m_albums. It then either fetches the album whose title
 * matches m_album, or ends with AlbumsFound so that pick() can fetch one later. fetchImage() and
 * onImageReply() download the picture, check it and save it to the target. The search and image
 * callbacks first compare their reply with m_reply, so replies of a dropped request do nothing.
 * Thumbnails run beside this in m_thumbs and report only through thumbnail().
 */
#include "CoverSearch.h"

#include "base/PathResolver.h"
#include "storage/StationConfig.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>

#include <pugixml.hpp>

namespace kelvaro {

namespace {
QString withoutTrailingSlashes(QString host)
{
    host = host.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

// A text inside a quoted phrase of a MusicBrainz (Lucene) query.
QString quotedPhrase(const QString& text)
{
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for a quote would be doubled too. Example: AC"DC becomes "AC\"DC".
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
} // namespace

// Only "itemsearch" (trimmed, any letter case) chooses item search; any other value, empty
// included, gives MusicBrainz. The seconds become milliseconds: 20 gives 20000. The image host and
// subscription id are copied whatever the kind.
CoverService CoverService::fromConfig(const StationConfig& config)
{
    CoverService s;
    s.kind = config.coverProvider.trimmed().compare(QLatin1String("itemsearch"), Qt::CaseInsensitive) == 0
                 ? Kind::ItemSearch
                 : Kind::MusicBrainz;
    s.searchHost = s.kind == Kind::MusicBrainz ? config.musicBrainzHost : config.coverSearchHost;
    s.imageHost = config.coverArtHost;
    s.subscriptionId = config.coverSearchSubscriptionId;
    s.timeoutMs = config.coverSearchTimeoutSeconds * 1000;
    return s;
}

// A host or id of only whitespace counts as missing, so the caller can tell an unusable service
// before any request.
bool CoverService::configured() const
{
    if (searchHost.trimmed().isEmpty())
        return false;
    return kind == Kind::MusicBrainz ? !imageHost.trimmed().isEmpty() : !subscriptionId.trimmed().isEmpty();
}

// The manager is a child of this object and goes with it.
CoverSearch::CoverSearch(CoverService service, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_net(new QNetworkAccessManager(this))
{
}

// abort() disconnects and aborts every outstanding reply, so none of their handlers run on an
// object being destroyed.
CoverSearch::~CoverSearch()
{
    abort();
}

QUrl CoverSearch::searchUrl(const QString& artist) const
{
    const QString base = withoutTrailingSlashes(m_service.searchHost);
    // Every value fully percent-encoded, so "&", "/" or "=" in an artist stay in the artist.
    const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    if (m_service.kind == CoverService::Kind::MusicBrainz) {
        // Example: the artist Foo "Bar" becomes artist:"Foo \"Bar\"", percent-encoded as one
        // value; at most 25 release groups come back.
        const QString query = QStringLiteral("query=%1&fmt=json&limit=25")
                                  .arg(enc(QStringLiteral("artist:") + quotedPhrase(artist.trimmed())));
        return QUrl(base + QStringLiteral("/ws/2/release-group/?") + query, QUrl::StrictMode);
    }
    // Unlike the MusicBrainz branch, the artist goes in untrimmed.
    const QString query = QStringLiteral("Service=AWSECommerceService&Version=2005-03-23&Operation=ItemSearch"
                                         "&SubscriptionId=%1&AssociateTag=&SearchIndex=Music&Artist=%2"
                                         "&ResponseGroup=Medium")
                              .arg(enc(m_service.subscriptionId), enc(artist));
    return QUrl(base + QStringLiteral("/onca/xml?") + query, QUrl::StrictMode);
}

QNetworkReply* CoverSearch::get(const QUrl& url)
{
    // The transfer timeout aborts the reply when no data moves for timeoutMs. The redirect policy
    // follows redirects except those to a less safe scheme, such as https to http.
    QNetworkRequest request(url);
    request.setTransferTimeout(m_service.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The Cover Art Archive hands a front on to where the archive keeps it, in a few steps.
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    return m_net->get(request);
}

// State and detail are stored before the signal, so slots that read state() or detail() see the
// new values.
void CoverSearch::setState(State s, const QString& detail)
{
    m_state = s;
    m_detail = detail;
    Q_EMIT stateChanged(s);
}

// The reply is disconnected before it is aborted, so its finished signal cannot re-enter
// onSearchReply or onImageReply. It is deleted later because end() may run inside that reply's own
// signal. Running thumbnails are left alone, and finished() always follows the state change.
void CoverSearch::end(State s, const QString& detail)
{
    if (m_reply) {
        QNetworkReply* r = m_reply;
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    setState(s, detail);
    Q_EMIT finished();
}

// Like end() for the main reply, but it also stops every thumbnail; QPointer skips replies already
// deleted. Only a busy state falls back to Idle, with no signal, so a finished result such as
// Saved or AlbumsFound stays readable.
void CoverSearch::abort()
{
    if (m_reply) {
        QNetworkReply* r = m_reply;
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    for (const QPointer<QNetworkReply>& t : std::as_const(m_thumbs))
        if (t) {
            t->disconnect(this);
            t->abort();
            t->deleteLater();
        }
    m_thumbs.clear();
    if (busy())
        m_state = State::Idle;
}

// Drops parameters and case: "Application/JSON; charset=utf-8" gives "application/json". The
// listed types must be lowercase to match.
bool CoverSearch::hasMediaType(const QByteArray& contentType, const QList<QByteArray>& types)
{
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return types.contains(type);
}

// XML that does not load, or an XPath error, gives nullopt. Valid XML without usable items gives
// an empty list, which the caller reports as NoAlbum. The item's one image address serves as both
// picture and thumbnail.
std::optional<QList<FoundAlbum>> CoverSearch::parseReply(const QByteArray& xml, const QString& artist)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return std::nullopt;
    QList<FoundAlbum> out;
    try {
        const pugi::xpath_node_set items = doc.select_nodes("/ItemSearchResponse/Items/Item");
        for (const pugi::xpath_node& item : items) {
            const QString url =
                QString::fromUtf8(item.node().select_node("MediumImage/URL").node().child_value()).trimmed();
            if (url.isEmpty())
                continue; // an item without a picture is no cover
            const QString title =
                QString::fromUtf8(item.node().select_node("ItemAttributes/Title").node().child_value())
                    .trimmed();
            out.append({artist, title, url, url});
        }
    } catch (const pugi::xpath_exception&) {
        return std::nullopt;
    }
    return out;
}

// Gives nullopt when the text is not a JSON object or has no release-groups array. Groups with a
// bad id or an empty title are skipped.
std::optional<QList<FoundAlbum>> CoverSearch::parseMusicBrainz(const QByteArray& json, const QString& artist,
                                                               const QString& imageHost)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue groups = doc.object().value(QLatin1String("release-groups"));
    if (!groups.isArray())
        return std::nullopt;
    // An id goes into an address: only a MusicBrainz id (a UUID) is taken.
    static const QRegularExpression mbid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString base = withoutTrailingSlashes(imageHost) + QStringLiteral("/release-group/");
    QList<FoundAlbum> out;
    for (const QJsonValue& g : groups.toArray()) {
        const QString id = g.toObject().value(QLatin1String("id")).toString();
        const QString title = g.toObject().value(QLatin1String("title")).toString().trimmed();
        // The pattern takes only lowercase hex digits, so an id in upper case is skipped too.
        if (!mbid.match(id).hasMatch() || title.isEmpty())
            continue;
        out.append({artist, title, base + id + QStringLiteral("/front-500"),
                    base + id + QStringLiteral("/front-250")});
    }
    return out;
}

// Drops any earlier search, image or thumbnail, and clears the album list and saved path before
// entering Looking, so a failed search leaves albums() empty.
void CoverSearch::search(const QString& artist, const QString& album, const QString& target)
{
    abort();
    m_albums.clear();
    m_artist = artist;
    m_album = album;
    m_target = target;
    m_saved.clear();
    setState(State::Looking);
    QNetworkReply* reply = get(searchUrl(artist));
    m_reply = reply;
    // Stops once more than kMaxReplyBytes have arrived. The check on m_reply keeps a late progress
    // signal of a replaced reply from ending the current request.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes && reply == m_reply)
            end(State::ServiceError, QStringLiteral("reply too large"));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onSearchReply(reply); });
}

// The checks run in order: no HTTP status at all (no answer) is CannotReach, then 404 is NotFound,
// any other non-200 is ServiceError (503 gives "HTTP 503"), and a 200 whose transfer failed is
// cutShort. Every false has already called end().
bool CoverSearch::whole(QNetworkReply* reply, State cutShort)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        end(State::CannotReach, reply->errorString());
    else if (status.toInt() == 404)
        end(State::NotFound);
    else if (status.toInt() != 200)
        end(State::ServiceError, QStringLiteral("HTTP %1").arg(status.toInt()));
    else if (reply->error() != QNetworkReply::NoError)
        end(cutShort, reply->errorString());
    else
        return true;
    return false;
}

void CoverSearch::onSearchReply(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    if (!whole(reply, State::BadReply))
        return;
    const bool musicBrainz = m_service.kind == CoverService::Kind::MusicBrainz;
    if (!hasMediaType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                      musicBrainz ? QList<QByteArray>{"application/json"}
                                  : QList<QByteArray>{"text/xml", "application/xml"})) {
        end(State::ServiceError, reply->header(QNetworkRequest::ContentTypeHeader).toString());
        return;
    }
    // Reads at most one byte over the limit.
    const QByteArray body = reply->read(kMaxReplyBytes + 1);
    const auto albums =
        musicBrainz ? parseMusicBrainz(body, m_artist, m_service.imageHost) : parseReply(body, m_artist);
    if (!albums) {
        end(State::BadReply);
        return;
    }
    if (albums->isEmpty()) {
        end(State::NoAlbum);
        return;
    }
    m_albums = *albums;
    // The first album in reply order whose title equals m_album, case aside, is fetched at once
    // and the state stays busy. With no album text or no match, the list is offered through
    // AlbumsFound.
    if (!m_album.isEmpty())
        for (const FoundAlbum& a : std::as_const(m_albums))
            if (a.title.compare(m_album, Qt::CaseInsensitive) == 0) {
                fetchImage(a.imageUrl, m_target);
                return;
            }
    end(State::AlbumsFound);
}

// n counts from 1, so 1 fetches m_albums[0]. It is refused while busy, so a pick never replaces a
// running request.
bool CoverSearch::pick(int n, const QString& target)
{
    if (n < 1 || n > m_albums.size() || busy())
        return false;
    fetchImage(m_albums[n - 1].imageUrl, target);
    return true;
}

void CoverSearch::fetchImage(const QString& address, const QString& target)
{
    // The search reply has already finished when this runs from onSearchReply, but dropping it
    // keeps only one tracked reply.
    if (m_reply) {
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    m_target = target;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address that does not parse, or is not http or https, ends as BadImage with the address
    // as detail, and no request is made.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        end(State::BadImage, address);
        return;
    }
    setState(State::Downloading);
    QNetworkReply* reply = get(url);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply)
            return;
        // total comes from the announced length, so an oversized image is stopped before its body
        // arrives.
        if (received > kMaxImageBytes || total > kMaxImageBytes) {
            end(State::BadImage, QStringLiteral("larger than %1 bytes").arg(kMaxImageBytes));
            return;
        }
        Q_EMIT progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onImageReply(reply); });
}

void CoverSearch::onImageReply(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    if (!whole(reply, State::BadImage))
        return;
    // Only image/jpeg is accepted; any other type is reported as ServiceError with the type as
    // detail.
    if (!hasMediaType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), {"image/jpeg"})) {
        end(State::ServiceError, reply->header(QNetworkRequest::ContentTypeHeader).toString());
        return;
    }
    const QByteArray body = reply->read(kMaxImageBytes + 1);
    // The body must fit the limit and begin with the JPEG start bytes, whatever the header said.
    if (body.size() > kMaxImageBytes || !body.startsWith("\xFF\xD8\xFF")) {
        end(State::BadImage, QStringLiteral("not a JPEG picture"));
        return;
    }
    if (!makePath(QFileInfo(m_target).absolutePath())) {
        end(State::NotSaved, QFileInfo(m_target).absolutePath());
        return;
    }
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier cover in place.
    QSaveFile file(m_target);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        end(State::NotSaved, m_target + QStringLiteral(": ") + file.errorString());
        return;
    }
    // The saved path is set only after a successful commit.
    m_saved = m_target;
    end(State::Saved);
}

// Independent of m_reply and the state: several can run beside a search. An address that is not
// http or https reports empty bytes at once, before this call returns.
void CoverSearch::fetchThumbnail(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Q_EMIT thumbnail(url, {});
        return;
    }
    QNetworkReply* reply = get(url);
    m_thumbs.append(reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxImageBytes || total > kMaxImageBytes)
            reply->abort();
    });
    // Any error or a status other than 200 gives empty bytes; the body read is capped at
    // kMaxImageBytes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        m_thumbs.removeAll(reply);
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        const QByteArray body = ok ? reply->read(kMaxImageBytes) : QByteArray();
        reply->deleteLater();
        Q_EMIT thumbnail(url, body);
    });
}

} // namespace kelvaro
