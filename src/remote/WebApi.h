#pragma once
// The web server's answers: the pages and static files from the program's resources, the JSON
// API under /api/v1 (now playing, the coming rows, the as-run log, the commercial schedule, the
// status, library search, logins, the commands), the widget's public now-playing and cover, and
// /metrics. Who asks is a user logged in on a page (session cookie: HttpOnly, SameSite=Strict,
// Secure under TLS; every POST carries the session's X-CSRF-Token and no foreign Origin) or a
// script with an API token (Authorization: Bearer); failed logins are slowed per address
// (AddressThrottle). Commands and searches are carried out on the UI thread (commandRequested /
// commandAnswered, AirCommands); logins and file reads that may wait on a disk run on a small
// pool of the web server's own. The web server's thread.

#include "AirCommands.h"
#include "AirSnapshot.h"
#include "ApiJson.h"
#include "ApiTokens.h"
#include "HttpConnections.h"
#include "WebSessions.h"

#include "storage/StationFolder.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QThreadPool>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace kelvaro {

class Station;

struct ApiRequest
{
    QByteArray method;
    QString path; // decoded
    QUrlQuery query;
    HttpHeaders headers; // lower-case names
    QByteArray body;
    QHostAddress peer;
    bool secure = false;

    QByteArray header(const QByteArray& lowerName) const;
    // The address as one text, an IPv4 address mapped into IPv6 as IPv4.
    QString address() const;
};

struct ApiResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HttpHeaders headers;

    static ApiResponse json(const QJsonObject& body, int status = 200);
    static ApiResponse error(int status, const QString& why);
};

class WebApi : public QObject
{
    Q_OBJECT
public:
    using Reply = std::function<void(const ApiResponse&)>;
    static constexpr int kMaxAsRunDays = 31;
    static constexpr int kMaxLoginsWaiting = 16;
    static constexpr qint64 kMaxCoverBytes = 5 * 1024 * 1024;

    // station: for the logins (LoginService) and the station's folder; read only.
    explicit WebApi(Station& station, QObject* parent = nullptr);
    ~WebApi() override;

    void handle(const ApiRequest& request, Reply reply);

    // A WebSocket upgrade: whether it may go on, and as whom (nothing: the public view).
    struct Upgrade
    {
        std::optional<ApiResponse> refusal;
        std::optional<RemoteCaller> caller;
    };
    Upgrade checkUpgrade(const ApiRequest& head);

    void setSnapshot(const AirSnapshot& snapshot) { m_snapshot = snapshot; }
    const AirSnapshot& snapshot() const { return m_snapshot; }
    // The album of the item on air, from its file's tag (empty: none or not read yet).
    void setAlbum(quint64 item, const QString& album);
    QString album() const;
    ServerFigures& figures() { return m_figures; }
    WebSessions& sessions() { return m_sessions; }
    QThreadPool& pool() { return m_pool; }
    // Time now for the sessions and the throttle (steadyMs() unless a test sets it).
    void setClock(std::function<qint64()> clock) { m_now = std::move(clock); }

Q_SIGNALS:
    // To the UI thread; answered through commandAnswered.
    void commandRequested(quint64 id, const QString& name, const QJsonObject& args,
                          const kelvaro::RemoteCaller& caller);

public Q_SLOTS:
    void commandAnswered(quint64 id, const kelvaro::CommandResult& result);

private:
    struct Caller
    {
        enum class Kind
        {
            None,
            Session,
            Token,
            Refused // credentials given that are not (or no longer) valid
        };
        Kind kind = Kind::None;
        RemoteCaller remote;
        const WebSession* session = nullptr;
    };
    Caller callerOf(const ApiRequest& request);
    // Whether a POST of a logged-in page comes from the station's own pages.
    bool sameOrigin(const ApiRequest& request) const;

    ApiResponse page(const QString& resource, bool widget) const;
    ApiResponse staticFile(const QString& name) const;
    ApiResponse cover(const ApiRequest& request) const;
    ApiResponse asRun(const ApiRequest& request) const;
    ApiResponse sessionJson(const Caller& caller) const;
    void login(const ApiRequest& request, const Reply& reply);
    void loginDone(quint64 id, int result, const QString& userId, const QString& cargo,
                   const QString& setting, const QString& error, const QString& address, bool secure);
    void command(const QString& name, const QJsonObject& args, const Caller& caller, const Reply& reply);

    Station& m_station;
    StationFolder m_folder;
    ApiTokens m_tokens;
    WebSessions m_sessions;
    AddressThrottle m_throttle;
    AirSnapshot m_snapshot;
    quint64 m_albumItem = 0;
    QString m_album;
    ServerFigures m_figures;
    QThreadPool m_pool;
    std::function<qint64()> m_now;
    quint64 m_nextId = 1;
    QHash<quint64, Reply> m_waiting;
    int m_loginsWaiting = 0;
};

} // namespace kelvaro
