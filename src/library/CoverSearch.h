#pragma once
// The album-cover search of the property sheet: asks the cover service for an artist's albums,
// takes the album whose title equals the album text or offers the list to pick from, then fetches
// the chosen image (http or https, at most kMaxImageBytes, a JPEG by its first bytes) and saves it
// whole (QSaveFile: an old cover stays when saving fails). Two services: MusicBrainz's release
// groups with their fronts from the Cover Art Archive (no key), or an item-search XML service
// (host + "/onca/xml", with a subscription id), each item's title paired with its own medium
// image. Every search ends in finished(), with a state that says why; nothing is left running.
// Destroying it aborts its requests. UI thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kelvaro {

struct StationConfig;

struct FoundAlbum
{
    QString artist;
    QString title;
    QString imageUrl;
    QString thumbnailUrl; // the list's small picture
};

// Which service the search asks, and where it is (kelvaro.conf's cover/… and hosts/… keys).
struct CoverService
{
    enum class Kind
    {
        MusicBrainz, // release groups from MusicBrainz, fronts from the Cover Art Archive
        ItemSearch,  // an item-search XML service with a subscription id
    };
    Kind kind = Kind::MusicBrainz;
    QString searchHost;     // MusicBrainz's web service, or the item-search service
    QString imageHost;      // the Cover Art Archive (MusicBrainz only)
    QString subscriptionId; // item search only
    int timeoutMs = 15000;

    static CoverService fromConfig(const StationConfig& config);
    // Whether there is a service to ask: a host (and for item search a subscription id).
    bool configured() const;
};

class CoverSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
    static constexpr qint64 kMaxReplyBytes = 5 * 1024 * 1024;

    enum class State
    {
        Idle,
        Looking,      // the item search is under way
        Downloading,  // the image is coming (progress)
        AlbumsFound,  // albums() listed, one may be picked
        Saved,        // the cover is in savedPath()
        NotFound,     // the service answered 404
        NoAlbum,      // the reply lists no item with an image
        CannotReach,  // no answer: network error or timeout
        ServiceError, // another status, or a reply of another type
        BadReply,     // the XML could not be read
        BadImage,     // the image address is not http(s), too big, or no JPEG
        NotSaved,     // the image could not be written (detail)
    };
    Q_ENUM(State)

    // The identification MusicBrainz asks every client to send.
    static constexpr const char* kUserAgent = "Kelvaro/1.0 (radio station automation)";

    explicit CoverSearch(CoverService service, QObject* parent = nullptr);
    ~CoverSearch() override;

    const CoverService& service() const { return m_service; }
    // The address of the search for an artist's albums.
    QUrl searchUrl(const QString& artist) const;
    // Searches the artist's albums; with album not empty the album of that title (letter case
    // aside) is fetched at once. target: where the cover of that artist and album is saved.
    void search(const QString& artist, const QString& album, const QString& target);
    // Fetches album n (1 … albums().size()) of the list into target; false for any other n.
    bool pick(int n, const QString& target);
    // Fetches a small picture (a list's thumbnail): thumbnail(url, bytes) follows, empty on failure.
    void fetchThumbnail(const QUrl& url);
    void abort();

    State state() const { return m_state; }
    bool busy() const { return m_state == State::Looking || m_state == State::Downloading; }
    const QList<FoundAlbum>& albums() const { return m_albums; }
    QString savedPath() const { return m_saved; }
    QString detail() const { return m_detail; }

    // Reads an item-search reply: the items that have an image, in reply order; nothing when the
    // XML cannot be read.
    static std::optional<QList<FoundAlbum>> parseReply(const QByteArray& xml, const QString& artist);
    // Reads a MusicBrainz release-group search: each group with the addresses of its front at
    // imageHost, in reply order; nothing when the JSON cannot be read.
    static std::optional<QList<FoundAlbum>> parseMusicBrainz(const QByteArray& json, const QString& artist,
                                                             const QString& imageHost);
    // Whether a reply's content type is one of these media types (parameters such as charset aside).
    static bool hasMediaType(const QByteArray& contentType, const QList<QByteArray>& types);

Q_SIGNALS:
    void stateChanged(kelvaro::CoverSearch::State state);
    void progress(qint64 received, qint64 total);
    // The search has ended (found, listed, or failed): the indicator stops.
    void finished();
    void thumbnail(const QUrl& url, const QByteArray& bytes);

private:
    void setState(State s, const QString& detail = {});
    void end(State s, const QString& detail = {});
    void fetchImage(const QString& url, const QString& target);
    // A complete HTTP 200 reply; otherwise ends with the state that says why (cutShort: the
    // reply broke off).
    bool whole(QNetworkReply* reply, State cutShort);
    void onSearchReply(QNetworkReply* reply);
    void onImageReply(QNetworkReply* reply);
    QNetworkReply* get(const QUrl& url);

    CoverService m_service;
    QNetworkAccessManager* m_net;
    QPointer<QNetworkReply> m_reply;
    QList<QPointer<QNetworkReply>> m_thumbs;
    State m_state = State::Idle;
    QList<FoundAlbum> m_albums;
    QString m_artist, m_album, m_target, m_saved, m_detail;
};

} // namespace kelvaro
