/*
 * Answers the HTTP requests of the station's web face. handle routes by path: pages, static files
 * and metrics for everyone; a few public API reads open to any origin; login and logout; then
 * reads and commands that need a caller. A caller is known by a Bearer token or a session cookie,
 * and a session caller must also pass origin and CSRF-token checks on POSTs. Reads answer from the
 * held snapshot. Library searches and commands leave as commandRequested with an id and come back
 * through commandAnswered, while logins are checked on a two-thread pool and come back through
 * loginDone. In both cases the Reply waits in m_waiting under its id until then.
 */
#include "WebApi.h"

#include "base/Logging.h"
#include "onair/AsRunFile.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "users/LoginService.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace kelvaro {

namespace {

const QByteArray kCookie = "kelvaro_session";
const QByteArray kJson = "application/json";

// The commands of the API: path under /api/v1/ and the command AirCommands knows.
const QHash<QString, QString>& commandPaths()
{
    // The queue commands have short names on the AirCommands side; the others keep their path as
    // their name. handle uses both the keys and the values.
    static const QHash<QString, QString> paths = {
        {QStringLiteral("next"), QStringLiteral("next")},
        {QStringLiteral("fade"), QStringLiteral("fade")},
        {QStringLiteral("stop"), QStringLiteral("stop")},
        {QStringLiteral("play"), QStringLiteral("play")},
        {QStringLiteral("mode"), QStringLiteral("mode")},
        {QStringLiteral("queue/move"), QStringLiteral("move")},
        {QStringLiteral("queue/remove"), QStringLiteral("remove")},
        {QStringLiteral("queue/insert"), QStringLiteral("insert")},
        {QStringLiteral("break"), QStringLiteral("break")},
        {QStringLiteral("quickplay"), QStringLiteral("quickplay")},
        {QStringLiteral("message"), QStringLiteral("message")},
    };
    return paths;
}

const QStringList& readPaths()
{
    // These GET routes need a caller; "library" is answered by a search command, not from the
    // snapshot.
    static const QStringList paths = {QStringLiteral("nowplaying"), QStringLiteral("queue"),
                                      QStringLiteral("status"),     QStringLiteral("schedule"),
                                      QStringLiteral("asrun"),      QStringLiteral("library"),
                                      QStringLiteral("session")};
    return paths;
}

// Each permission appears as a boolean under a fixed JSON name, whether it is granted or not.
QJsonObject permissionsJson(const PermissionFlags& f)
{
    return QJsonObject{{QStringLiteral("commercials"), f.granted(Permission::Commercials)},
                       {QStringLiteral("music"), f.granted(Permission::Music)},
                       {QStringLiteral("auto_manual"), f.granted(Permission::AutoManual)},
                       {QStringLiteral("users"), f.granted(Permission::ManageUsers)},
                       {QStringLiteral("options"), f.granted(Permission::GeneralOptions)},
                       {QStringLiteral("music_schedules"), f.granted(Permission::MusicSchedules)},
                       {QStringLiteral("commercial_schedules"), f.granted(Permission::CommercialSchedules)},
                       {QStringLiteral("genres"), f.granted(Permission::Genres)},
                       {QStringLiteral("importer"), f.granted(Permission::Importer)}};
}

// Differences are ORed over every byte instead of returning at the first one, so for equal lengths
// the work does not depend on where the values differ. Unequal lengths return false at once.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The first trimmed part that starts with "name=" wins: "a=1; kelvaro_session=abc" gives "abc"; no
// such part gives an empty value.
QByteArray cookieValue(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& part : header.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(name + '='))
            return p.mid(name.size() + 1);
    }
    return QByteArray();
}

QByteArray sessionCookie(const QString& id, bool secure)
{
    // Max-Age is the session lifetime in whole seconds, and Secure is added only when the request
    // came over TLS.
    return kCookie + '=' + id.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
           QByteArray::number(WebSessions::kMaxAgeMs / 1000) + (secure ? "; Secure" : "");
}

QByteArray clearedCookie(bool secure)
{
    // An empty value with Max-Age=0, under the same path and flags, makes the browser delete the
    // cookie.
    return kCookie + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" + (secure ? "; Secure" : "");
}

QByteArray mimeOf(const QString& name)
{
    // The type is chosen by suffix in any case; an unknown suffix gives an empty type, which
    // callers treat as "not served".
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("html"))
        return "text/html; charset=utf-8";
    if (ext == QLatin1String("js"))
        return "text/javascript; charset=utf-8";
    if (ext == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (ext == QLatin1String("svg"))
        return "image/svg+xml";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("gif"))
        return "image/gif";
    if (ext == QLatin1String("webp"))
        return "image/webp";
    if (ext == QLatin1String("ico"))
        return "image/x-icon";
    return QByteArray();
}

// A date, or a date and time with or without its offset.
std::optional<QDateTime> parseWhen(const QString& text, bool end)
{
    // Exactly ten characters of YYYY-MM-DD mean a whole day: its first millisecond for a start,
    // 23:59:59.999 for an end. Otherwise an ISO date-time is tried with milliseconds, then
    // without.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && text.size() == 10)
        return end ? QDateTime(date, QTime(23, 59, 59, 999)) : QDateTime(date, QTime(0, 0));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

QByteArray ApiRequest::header(const QByteArray& lowerName) const
{
    // Names are compared exactly, so callers pass them in lowercase. The first match wins, and a
    // missing header gives an empty value.
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return QByteArray();
}

QString ApiRequest::address() const
{
    // An IPv4 peer seen through an IPv4-mapped IPv6 address is shown in plain IPv4 form, so
    // throttling and logs see one form per client.
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    return peer.toString();
}

ApiResponse ApiResponse::json(const QJsonObject& body, int status)
{
    ApiResponse r;
    r.status = status;
    // The body is compact JSON; contentType keeps its default.
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

ApiResponse ApiResponse::error(int status, const QString& why)
{
    return json(QJsonObject{{QStringLiteral("error"), why}}, status);
}

WebApi::WebApi(Station& station, QObject* parent)
    : QObject(parent), m_station(station), m_folder(station.folder()), m_tokens(station.folder()),
      m_now([] { return steadyMs(); })
{
    // The types are registered so they can travel in queued signals across threads.
    qRegisterMetaType<kelvaro::RemoteCaller>();
    qRegisterMetaType<kelvaro::CommandResult>();
    // At most two logins are checked at the same time; more wait in the pool's queue.
    m_pool.setMaxThreadCount(2);
}

WebApi::~WebApi()
{
    // clear drops queued login tasks; waitForDone waits for the running ones before the object
    // goes.
    m_pool.clear();
    m_pool.waitForDone();
}

void WebApi::setAlbum(quint64 item, const QString& album)
{
    m_albumItem = item;
    m_album = album;
}

QString WebApi::album() const
{
    // The album is given only while the snapshot's item is the one it was set for; after the item
    // changes, the result is empty.
    return m_snapshot.hasItem && m_snapshot.item.serial == m_albumItem ? m_album : QString();
}

WebApi::Caller WebApi::callerOf(const ApiRequest& r)
{
    Caller c;
    const QByteArray authorization = r.header("authorization");
    // An Authorization header decides alone. Anything that is not a valid Bearer token is Refused,
    // even when a valid cookie is also sent.
    if (!authorization.isEmpty()) {
        c.kind = Caller::Kind::Refused;
        if (!authorization.startsWith("Bearer "))
            return c;
        // The token is the text after "Bearer ", seven characters, trimmed.
        const std::optional<ApiToken> token =
            m_tokens.verify(QString::fromLatin1(authorization.mid(7).trimmed()));
        if (!token)
            return c;
        c.kind = Caller::Kind::Token;
        c.remote = RemoteCaller{token->name, true, token->flags, r.address()};
        return c;
    }
    const QByteArray id = cookieValue(r.header("cookie"), kCookie);
    // No session cookie at all means no caller (None), not a refusal.
    if (id.isEmpty())
        return c;
    // A cookie whose session is not found at the current time is Refused.
    const WebSession* s = m_sessions.find(QString::fromLatin1(id), m_now());
    if (!s) {
        c.kind = Caller::Kind::Refused;
        return c;
    }
    c.kind = Caller::Kind::Session;
    c.session = s;
    c.remote = RemoteCaller{s->userId, false, s->flags, r.address()};
    return c;
}

bool WebApi::sameOrigin(const ApiRequest& r) const
{
    // A browser's "cross-site" label refuses the request before Origin is looked at.
    if (r.header("sec-fetch-site") == "cross-site")
        return false;
    const QByteArray origin = r.header("origin");
    if (origin.isEmpty())
        return true; // not sent by every browser for same-origin requests; the CSRF token holds
    const QByteArray host = r.header("host");
    return !host.isEmpty() && (origin == "http://" + host || origin == "https://" + host);
}

ApiResponse WebApi::page(const QString& resource, bool widget) const
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return ApiResponse::error(404, QStringLiteral("not found"));
    ApiResponse r;
    r.contentType = "text/html; charset=utf-8";
    r.body = f.readAll();
    r.headers.emplaceBack("Cache-Control", "no-cache");
    // Everything loads only from the station itself; the widget may be framed by any page, and the
    // main page by none, with X-Frame-Options as well.
    r.headers.append(
        {"Content-Security-Policy",
         QByteArray("default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors ") +
             (widget ? "*" : "'none'")});
    if (!widget)
        r.headers.emplaceBack("X-Frame-Options", "DENY");
    return r;
}

ApiResponse WebApi::staticFile(const QString& name) const
{
    // A name of 1 to 64 characters, with no slash and no leading dot, a known type and no "..";
    // every refusal gives the same 404. Files come only from the :/web/static/ resources.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$"));
    const QByteArray mime = mimeOf(name);
    if (!safe.match(name).hasMatch() || name.contains(QStringLiteral("..")) || mime.isEmpty())
        return ApiResponse::error(404, QStringLiteral("not found"));
    QFile f(QStringLiteral(":/web/static/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return ApiResponse::error(404, QStringLiteral("not found"));
    ApiResponse r;
    r.contentType = mime;
    r.body = f.readAll();
    r.headers.emplaceBack("Cache-Control", "no-cache");
    return r;
}

ApiResponse WebApi::cover(const ApiRequest& request) const
{
    const AirSnapshot& s = m_snapshot;
    bool ok = false;
    // Only the cover of the item now on air is served, and only when the item number matches its
    // serial, so an old number gives 404.
    const quint64 item = request.query.queryItemValue(QStringLiteral("item")).toULongLong(&ok);
    if (!ok || !s.hasItem || s.item.serial != item || s.item.cover.isEmpty())
        return ApiResponse::error(404, QStringLiteral("no cover"));
    const QFileInfo info(s.item.cover);
    const QByteArray mime = mimeOf(info.fileName());
    // The size is checked here and the read is capped again below at kMaxCoverBytes. The cover may
    // be cached for an hour and read from any origin.
    if (!info.isFile() || info.size() > kMaxCoverBytes || !mime.startsWith("image/"))
        return ApiResponse::error(404, QStringLiteral("no cover"));
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return ApiResponse::error(404, QStringLiteral("no cover"));
    ApiResponse r;
    r.contentType = mime;
    r.body = f.read(kMaxCoverBytes);
    r.headers.emplaceBack("Cache-Control", "public, max-age=3600");
    r.headers.emplaceBack("Access-Control-Allow-Origin", "*");
    return r;
}

ApiResponse WebApi::asRun(const ApiRequest& request) const
{
    const QUrlQuery& q = request.query;
    // By default the range is today by the snapshot's clock, or by the system date when the
    // snapshot has no time.
    const QDate today = m_snapshot.at.isValid() ? m_snapshot.at.date() : QDate::currentDate();
    QDateTime from(today, QTime(0, 0));
    QDateTime to(today, QTime(23, 59, 59, 999));
    const QString date = q.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    const QString fromText = q.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
    const QString toText = q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
    if (!date.isEmpty()) {
        // date excludes from and to, and it must be exactly ten characters of YYYY-MM-DD.
        if (!fromText.isEmpty() || !toText.isEmpty())
            return ApiResponse::error(400, QStringLiteral("give date, or from and to"));
        const QDate d = QDate::fromString(date, Qt::ISODate);
        if (!d.isValid() || date.size() != 10)
            return ApiResponse::error(400, QStringLiteral("date must be YYYY-MM-DD"));
        from = QDateTime(d, QTime(0, 0));
        to = QDateTime(d, QTime(23, 59, 59, 999));
    } else if (!fromText.isEmpty() || !toText.isEmpty()) {
        // from and to are both required once either is given: a missing one parses as empty and
        // fails.
        const std::optional<QDateTime> f = parseWhen(fromText, false);
        const std::optional<QDateTime> t = parseWhen(toText, true);
        if (!f || !t)
            return ApiResponse::error(400, QStringLiteral("from and to must be dates or ISO date-times"));
        from = *f;
        to = *t;
        if (to < from)
            return ApiResponse::error(400, QStringLiteral("to comes before from"));
    }
    // Day files from the day before from up to the day of to are read. A single date spans two
    // files, so daysTo is 1, and the extra day counts toward kMaxAsRunDays.
    const QDate first = from.toLocalTime().date().addDays(-1); // a day's file may hold items of its night
    const QDate last = to.toLocalTime().date();
    if (first.daysTo(last) > kMaxAsRunDays)
        return ApiResponse::error(400, QStringLiteral("at most %1 days at once").arg(kMaxAsRunDays));
    QJsonArray items;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        // A missing or unreadable day file is skipped; items are kept when their start lies
        // between from and to, both included.
        const std::optional<AsRunFile::Day> day = AsRunFile::read(m_folder.asRunFile(d));
        if (!day)
            continue;
        for (const AsRunItem& item : day->items)
            if (item.start >= from && item.start <= to)
                items.append(asRunJson(item));
    }
    return ApiResponse::json(QJsonObject{{QStringLiteral("from"), isoTime(from)},
                                         {QStringLiteral("to"), isoTime(to)},
                                         {QStringLiteral("items"), items}});
}

ApiResponse WebApi::sessionJson(const Caller& c) const
{
    // cargo and csrf go only to session callers; a token caller has no session and gets neither.
    QJsonObject o{{QStringLiteral("user"), c.remote.who},
                  {QStringLiteral("via"),
                   c.kind == Caller::Kind::Token ? QStringLiteral("token") : QStringLiteral("login")},
                  {QStringLiteral("permissions"), permissionsJson(c.remote.flags)}};
    if (c.session) {
        o.insert(QStringLiteral("cargo"), c.session->cargo);
        o.insert(QStringLiteral("csrf"), c.session->csrf);
    }
    return ApiResponse::json(o);
}

WebApi::Upgrade WebApi::checkUpgrade(const ApiRequest& r)
{
    Upgrade u;
    // Only /api/v1/ws can be upgraded; any other path is refused with 404.
    if (r.path != QLatin1String("/api/v1/ws")) {
        u.refusal = ApiResponse::error(404, QStringLiteral("not found"));
        return u;
    }
    // The widget asks for the public view whoever looks at it.
    if (r.query.queryItemValue(QStringLiteral("view")) == QLatin1String("public"))
        return u;
    // A refused login or token gets 401, a session must come from the station's own origin, a
    // token needs no origin check, and no caller leaves caller unset, which means the public view.
    const Caller c = callerOf(r);
    if (c.kind == Caller::Kind::Refused) {
        u.refusal = ApiResponse::error(401, QStringLiteral("log in again"));
        return u;
    }
    if (c.kind == Caller::Kind::Session && !sameOrigin(r)) {
        u.refusal = ApiResponse::error(403, QStringLiteral("not from the station's own pages"));
        return u;
    }
    if (c.kind != Caller::Kind::None)
        u.caller = c.remote;
    return u;
}

void WebApi::handle(const ApiRequest& r, Reply reply)
{
    // Every request counts for the metrics, including refused ones.
    ++m_figures.requests;
    // HEAD is routed like GET.
    const bool get = r.method == "GET" || r.method == "HEAD";
    const bool post = r.method == "POST";
    const QString& path = r.path;
    const auto methodNotAllowed = [&](const QByteArray& allow) {
        ApiResponse a = ApiResponse::error(405, QStringLiteral("method not allowed"));
        a.headers.emplaceBack("Allow", allow);
        reply(a);
    };

    // The pages, their files and the metrics: for everyone.
    if (path == QLatin1String("/") || path == QLatin1String("/index.html") ||
        path == QLatin1String("/widget") || path.startsWith(QLatin1String("/static/")) ||
        path == QLatin1String("/metrics")) {
        if (!get)
            return methodNotAllowed("GET, HEAD");
        if (path == QLatin1String("/metrics")) {
            ApiResponse a;
            a.contentType = "text/plain; version=0.0.4; charset=utf-8";
            a.body = metricsText(m_snapshot, steadyMs(), m_figures);
            return reply(a);
        }
        if (path.startsWith(QLatin1String("/static/")))
            return reply(staticFile(path.mid(8)));
        const bool widget = path == QLatin1String("/widget");
        return reply(
            page(widget ? QStringLiteral(":/web/widget.html") : QStringLiteral(":/web/index.html"), widget));
    }
    if (!path.startsWith(QLatin1String("/api/v1/")))
        return reply(ApiResponse::error(404, QStringLiteral("not found")));
    // api is the path after the eight characters of "/api/v1/".
    const QString api = path.mid(8);

    // Public: the widget's, and the station's language.
    if (api == QLatin1String("config") || api.startsWith(QLatin1String("public/"))) {
        if (!get)
            return methodNotAllowed("GET, HEAD");
        ApiResponse a;
        // languageBase 2000 gives "en"; any other value gives "es".
        if (api == QLatin1String("config"))
            a = ApiResponse::json(
                QJsonObject{{QStringLiteral("language"),
                             m_snapshot.languageBase == 2000 ? QStringLiteral("en") : QStringLiteral("es")},
                            {QStringLiteral("tls"), r.secure}});
        else if (api == QLatin1String("public/nowplaying"))
            a = ApiResponse::json(publicNowPlayingJson(m_snapshot));
        else if (api == QLatin1String("public/cover"))
            a = cover(r);
        else
            return reply(ApiResponse::error(404, QStringLiteral("not found")));
        // Only these public answers, and the cover, may be read from any origin, so the widget
        // works on other sites.
        a.headers.emplaceBack("Access-Control-Allow-Origin", "*");
        return reply(a);
    }
    if (api == QLatin1String("login")) {
        if (!post)
            return methodNotAllowed("POST");
        return login(r, reply);
    }

    // The caller is worked out only after the public routes and login, so those never answer a
    // refusal.
    Caller caller = callerOf(r);
    if (api == QLatin1String("logout")) {
        if (!post)
            return methodNotAllowed("POST");
        // Only a session needs the origin and CSRF checks. A token caller, or none, just gets ok
        // and a cleared cookie, and no session is removed.
        if (caller.kind == Caller::Kind::Session) {
            if (!sameOrigin(r) || !sameBytes(r.header("x-csrf-token"), caller.session->csrf.toLatin1()))
                return reply(ApiResponse::error(
                    403, QStringLiteral("the request did not come from the station's page")));
            m_sessions.remove(caller.session->id);
        }
        ApiResponse a = ApiResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        a.headers.emplaceBack("Set-Cookie", clearedCookie(r.secure));
        return reply(a);
    }
    // An unknown path gets 404 before any method or login check, so it never answers 401.
    const bool isRead = readPaths().contains(api);
    const bool isCommand = commandPaths().contains(api);
    if (!isRead && !isCommand)
        return reply(ApiResponse::error(404, QStringLiteral("not found")));
    if ((isRead && !get) || (isCommand && !post))
        return methodNotAllowed(isRead ? "GET, HEAD" : "POST");
    if (caller.kind == Caller::Kind::Refused || caller.kind == Caller::Kind::None) {
        ApiResponse a =
            ApiResponse::error(401, caller.kind == Caller::Kind::Refused
                                        ? QStringLiteral("the login or token is not valid (any more)")
                                        : QStringLiteral("log in first"));
        // A stale cookie is cleared only when the caller was refused and a cookie was sent; a
        // refused token without a cookie gets no Set-Cookie.
        if (caller.kind == Caller::Kind::Refused && !r.header("cookie").isEmpty())
            a.headers.emplaceBack("Set-Cookie", clearedCookie(r.secure));
        return reply(a);
    }

    if (isRead) {
        // Times in the read answers are derived from this steady-clock reading.
        const qint64 now = steadyMs();
        if (api == QLatin1String("session"))
            return reply(sessionJson(caller));
        if (api == QLatin1String("nowplaying"))
            return reply(ApiResponse::json(nowPlayingJson(m_snapshot, now, album())));
        if (api == QLatin1String("queue"))
            return reply(ApiResponse::json(queueJson(m_snapshot)));
        if (api == QLatin1String("status"))
            return reply(ApiResponse::json(statusJson(m_snapshot, now, m_figures.listeners)));
        if (api == QLatin1String("schedule"))
            return reply(ApiResponse::json(scheduleJson(m_snapshot)));
        if (api == QLatin1String("asrun"))
            return reply(asRun(r));
        // library
        const QString text = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        const QString limitText = r.query.queryItemValue(QStringLiteral("limit"));
        bool ok = true;
        // limit defaults to 50; text such as "abc" sets ok false and gives 400.
        const int limit = limitText.isEmpty() ? 50 : limitText.toInt(&ok);
        if (text.isEmpty() || text.size() > 200 || !ok || limit < 1 || limit > AirCommands::kMaxSearch)
            return reply(ApiResponse::error(
                400, QStringLiteral("q: 1 to 200 characters; limit: 1 to %1").arg(AirCommands::kMaxSearch)));
        // A search goes through AirCommands like a command, but as a GET it needs no CSRF token.
        return command(QStringLiteral("search"),
                       QJsonObject{{QStringLiteral("q"), text}, {QStringLiteral("limit"), limit}}, caller,
                       reply);
    }

    // A command: a page's POST must be its own.
    if (caller.kind == Caller::Kind::Session &&
        (!sameOrigin(r) || !sameBytes(r.header("x-csrf-token"), caller.session->csrf.toLatin1())))
        return reply(
            ApiResponse::error(403, QStringLiteral("the request did not come from the station's page")));
    // A token caller reaches this point without origin or CSRF checks.
    QJsonObject args;
    // An empty or whitespace-only body means no arguments and needs no content type.
    if (!r.body.trimmed().isEmpty()) {
        if (!r.header("content-type").toLower().startsWith(kJson))
            return reply(ApiResponse::error(415, QStringLiteral("send application/json")));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return reply(ApiResponse::error(400, QStringLiteral("the body is no JSON object")));
        args = doc.object();
    }
    // The path is mapped to the command name AirCommands knows, for example queue/move to move.
    command(commandPaths().value(api), args, caller, reply);
}

void WebApi::command(const QString& name, const QJsonObject& args, const Caller& caller, const Reply& reply)
{
    // Commands and logins share one id counter, so their ids never meet in m_waiting.
    const quint64 id = m_nextId++;
    m_waiting.insert(id, reply);
    Q_EMIT commandRequested(id, name, args, caller.remote);
}

void WebApi::commandAnswered(quint64 id, const CommandResult& result)
{
    // take removes the entry; an unknown or already answered id gives an empty function, and
    // nothing is sent.
    const Reply reply = m_waiting.take(id);
    if (reply)
        reply(ApiResponse::json(result.body, result.status));
}

void WebApi::login(const ApiRequest& r, const Reply& reply)
{
    // Login has no session yet and so no CSRF token, which leaves the origin check as its only
    // guard of that kind.
    if (!sameOrigin(r))
        return reply(ApiResponse::error(403, QStringLiteral("not from the station's own pages")));
    if (!r.header("content-type").toLower().startsWith(kJson))
        return reply(ApiResponse::error(415, QStringLiteral("send application/json")));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return reply(ApiResponse::error(400, QStringLiteral("the body is no JSON object")));
    const QString user = doc.object().value(QStringLiteral("user")).toString();
    const QString password = doc.object().value(QStringLiteral("password")).toString();
    // The user must not be blank and may have at most 64 characters, the password at most 256.
    if (user.trimmed().isEmpty() || user.size() > 64 || password.size() > 256)
        return reply(ApiResponse::error(400, QStringLiteral("give user and password")));
    const QString address = r.address();
    // Failed logins are throttled per address. The wait is rounded up to whole seconds for
    // Retry-After: 1500 ms gives 2.
    const qint64 wait = m_throttle.waitMs(address, m_now());
    if (wait > 0) {
        ApiResponse a = ApiResponse::error(429, QStringLiteral("too many failed logins; try again later"));
        a.headers.emplaceBack("Retry-After", QByteArray::number((wait + 999) / 1000));
        return reply(a);
    }
    // The count goes up before the task starts and down in loginDone, capping logins that are
    // queued or running.
    if (m_loginsWaiting >= kMaxLoginsWaiting)
        return reply(ApiResponse::error(503, QStringLiteral("too many logins at once; try again")));
    ++m_loginsWaiting;
    const quint64 id = m_nextId++;
    m_waiting.insert(id, reply);
    const bool secure = r.secure;
    Station* station = &m_station;
    // The task runs on a pool thread and captures everything it needs by value, with the station
    // by pointer. A successful login is written to the activity log from that thread, in Spanish
    // when LanguageBase is 1000 and in English otherwise.
    m_pool.start([this, station, id, user, password, address, secure] {
        LoginService service(*station);
        QString why;
        const LoginService::Result result = service.Login(user, password, &why);
        const CurrentUser& u = service.currentUser();
        if (result == LoginService::Result::LoggedIn) {
            const QDateTime now = station->clock().now();
            const QString id8 = u.trimmedId();
            ActivityLog(station->folder())
                .WriteLog(id8, now.date(),
                          logtext::line(id8, QStringLiteral("Remoto"), logtext::hourMinute(now.time()),
                                        (station->LanguageBase == 1000 ? QStringLiteral("web login desde ")
                                                                       : QStringLiteral("web login from ")) +
                                            address));
        }
        // The result is queued back to this object's thread, so m_waiting, the sessions and the
        // throttle are only touched there. The user's fields are copied out of the service before
        // the task ends.
        QMetaObject::invokeMethod(
            this,
            [this, id, result, userId = u.trimmedId(), cargo = u.trimmedCargo(),
             setting = u.Setting.trimmed(), why, address,
             secure] { loginDone(id, int(result), userId, cargo, setting, why, address, secure); },
            Qt::QueuedConnection);
    });
}

void WebApi::loginDone(quint64 id, int result, const QString& userId, const QString& cargo,
                       const QString& setting, const QString& error, const QString& address, bool secure)
{
    // The count goes down before the reply is looked up, so it drops even when no reply is
    // waiting.
    --m_loginsWaiting;
    const Reply reply = m_waiting.take(id);
    if (!reply)
        return;
    switch (LoginService::Result(result)) {
    case LoginService::Result::LoggedIn: {
        // Success clears the address's failures, opens a session and sets its cookie, and returns
        // the CSRF token the page must send back with its POSTs.
        m_throttle.succeeded(address);
        const WebSession& s =
            m_sessions.create(userId, cargo, PermissionFlags::fromSetting(setting), m_now());
        ApiResponse a =
            ApiResponse::json(QJsonObject{{QStringLiteral("user"), userId},
                                          {QStringLiteral("cargo"), cargo},
                                          {QStringLiteral("via"), QStringLiteral("login")},
                                          {QStringLiteral("permissions"), permissionsJson(s.flags)},
                                          {QStringLiteral("csrf"), s.csrf}});
        a.headers.emplaceBack("Set-Cookie", sessionCookie(s.id, secure));
        return reply(a);
    }
    case LoginService::Result::WrongCredentials:
        // Only wrong credentials count toward the address's throttle; a failed check or a
        // throttled result does not.
        m_throttle.failed(address, m_now());
        return reply(ApiResponse::error(401, QStringLiteral("wrong user or password")));
    case LoginService::Result::Failed:
        qCWarning(lcRemote).noquote() << "a web login could not be checked:" << error;
        return reply(ApiResponse::error(503, QStringLiteral("the login cannot be checked now")));
    case LoginService::Result::Throttled:
        return reply(ApiResponse::error(429, QStringLiteral("too many failed logins: wait and try again")));
    case LoginService::Result::NewPasswordNeeded:
    case LoginService::Result::PasswordChanged:
        // The built-in password opens nothing: its user sets a password of his own in the program first.
        return reply(ApiResponse::error(
            403, QStringLiteral("this user must set a new password in the program first")));
    }
    // A result outside the cases above falls through to 503.
    reply(ApiResponse::error(503, QStringLiteral("the login cannot be checked now")));
}

} // namespace kelvaro
