// The web server against its real clients: Qt's HTTP and WebSocket clients and raw sockets on a
// free port of 127.0.0.1, over a station on air in simulated time.
#include "RemoteAir.h"

#include "remote/ApiTokens.h"
#include "remote/PushHub.h"
#include "remote/WebApi.h"
#include "remote/WebServer.h"
#include "storage/ActivityLog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace kelvaro;
using test::RemoteAir;

namespace {

// The outcome of one HTTP exchange as Client::run collects it, kept as plain data so a test can
// compare status, headers and body after the reply object is gone.
struct Answer
{
    // Read from the reply's status attribute; it stays 0 when no status came, for example when the
    // connection failed or the ten-second wait in run ran out.
    int status = 0;
    QByteArray body;
    // Names are lowered in run, so a lookup such as "set-cookie" matches whatever case the server
    // wrote; a name that comes twice keeps the value inserted last.
    QHash<QByteArray, QByteArray> headers; // lower-case names

    // A body that is not JSON, or is a JSON array, gives an empty object, so later value() lookups
    // read as undefined instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Qt's HTTP client with a cookie jar: a browser as far as the server can tell.
class Client
{
public:
    // Sends no body and no CSRF token; only post adds one.
    Answer get(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        return run(url, "GET", QByteArray(), headers);
    }
    Answer post(const QString& url, const QByteArray& body = QByteArray(),
                const QList<QPair<QByteArray, QByteArray>>& headers = {}, bool withCsrf = true)
    {
        // The caller's headers are copied because they come in const and may gain two more entries
        // here.
        QList<QPair<QByteArray, QByteArray>> h = headers;
        // A Content-Type the caller gives wins. JSON is assumed only when there is a body and none
        // was given, which lets commandsOverHttp send a form-encoded body and expect 415.
        const bool typed =
            std::any_of(h.cbegin(), h.cend(), [](const auto& p) { return p.first == "Content-Type"; });
        if (!body.isEmpty() && !typed)
            h.emplaceBack("Content-Type", "application/json");
        // Each POST carries the token saved by login unless withCsrf is false; before any
        // successful login csrf is empty and nothing is added.
        if (withCsrf && !csrf.isEmpty())
            h.emplaceBack("X-CSRF-Token", csrf);
        return run(url, "POST", body, h);
    }
    // Posts user and password as compact JSON. The session cookie lands in nam's jar; only on 200
    // is the reply's "csrf" kept for later POSTs, so a failed login leaves any earlier token in
    // place.
    Answer login(const QString& base, const QString& user, const QString& password)
    {
        const Answer a = post(
            base + QStringLiteral("/api/v1/login"),
            QJsonDocument(QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}})
                .toJson(QJsonDocument::Compact));
        if (a.status == 200)
            csrf = a.json().value(QStringLiteral("csrf")).toString().toLatin1();
        return a;
    }
    // Every verb goes through the one manager, so cookies from earlier replies travel with it; the
    // call blocks on a QSignalSpy until the reply finishes or ten seconds pass.
    Answer run(const QString& url, const QByteArray& verb, const QByteArray& body,
               const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        QNetworkRequest request{QUrl(url)};
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
        // Certificate errors are ignored for each reply, which is what lets the tls test talk to
        // its self-signed certificate.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waiting on a reply that has already finished would only run out the full ten seconds, so
        // the wait is skipped then.
        if (!reply->isFinished())
            done.wait(10000);
        Answer a;
        // An absent status attribute converts to 0, which the tests read as no answer.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            a.headers.insert(name.toLower(), value);
        // deleteLater instead of delete: the reply goes once control is back in the event loop,
        // after the header and body have been copied out.
        reply->deleteLater();
        return a;
    }
    // Gives this client's cookies for base in name=value form, for replaying the session by hand
    // from another client or a WebSocket request, neither of which shares this jar.
    QByteArray cookieHeader(const QString& base) const
    {
        QByteArray out;
        for (const QNetworkCookie& c : nam.cookieJar()->cookiesForUrl(QUrl(base)))
            out += c.toRawForm(QNetworkCookie::NameAndValueOnly);
        return out;
    }

    // One manager per Client: its cookie jar makes each Client a separate browser, which is why
    // replay and foreign in loginsAndSessions start with no session.
    QNetworkAccessManager nam;
    // CSRF token from the last successful login; empty until then.
    QByteArray csrf;
};

// What a raw request gets: the status of the answer (0: none before the server closed or the
// time ran out) and the whole of what came.
struct RawAnswer
{
    int status = 0;
    QByteArray bytes;
    // Set when the socket left the connected state within the wait, that is, the server closed
    // first.
    bool closed = false;
};

// Writes the request bytes exactly as given, with no client-side parsing, and reads in 50 ms steps
// for up to waitMs. With untilClosed it reads until the server closes; otherwise it stops at the
// first blank line ending a head. A connect that fails within 3 s gives status 0 and no bytes.
RawAnswer raw(quint16 port, const QByteArray& request, int waitMs = 5000, bool untilClosed = true)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    RawAnswer a;
    if (!s.waitForConnected(3000))
        return a;
    s.write(request);
    QElapsedTimer t;
    t.start();
    // The loop ends early on a close or, when not waiting for one, on a complete head; otherwise
    // it runs until waitMs.
    while (t.elapsed() < waitMs) {
        s.waitForReadyRead(50);
        a.bytes += s.readAll();
        if (s.state() != QAbstractSocket::ConnectedState) {
            a.closed = true;
            break;
        }
        // Stopping at the first "\r\n\r\n" keeps only the head plus whatever body came in the same
        // reads.
        if (!untilClosed && a.bytes.contains("\r\n\r\n"))
            break;
    }
    // One more read picks up bytes that arrived together with the close.
    a.bytes += s.readAll();
    // Only a first line of "HTTP/1.1 " and three digits is parsed: for "HTTP/1.1 404 Not Found",
    // mid(9, 3) gives "404". Silence or anything else keeps 0.
    if (a.bytes.startsWith("HTTP/1.1 "))
        a.status = a.bytes.mid(9, 3).toInt();
    return a;
}

QByteArray json(const QJsonObject& o)
{
    // Compact JSON bytes for request bodies.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The row uid of the queue's row at position i (from 1).
double rowAt(const QJsonObject& queue, int i)
{
    // Positions count from 1: rowAt(q, 3) reads rows[2].row. JSON numbers come back as double, and
    // a missing index or field gives 0.
    return queue.value(QStringLiteral("rows"))
        .toArray()
        .at(i - 1)
        .toObject()
        .value(QStringLiteral("row"))
        .toDouble();
}

} // namespace

// Each slot builds its own RemoteAir, so no test sees another's sessions, tokens, failed-login
// counts or log lines.
class TestWebServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Turns off the on-air warning category so the simulated station's warnings do not fill the
    // test output.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.warning=false")); }

    // Checks that pages carry their framing and content-type headers and that the static route
    // serves nothing but its own files.
    void pagesAndTheirFiles()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        Client c;
        Answer a = c.get(air.url(QStringLiteral("/")));
        QCOMPARE(a.status, 200);
        QVERIFY(a.headers.value("content-type").startsWith("text/html"));
        QVERIFY(a.body.contains("/static/app.js"));
        // The policy and X-Frame-Options together keep the main page out of any frame, unlike
        // /widget below.
        QVERIFY(a.headers.value("content-security-policy").contains("default-src 'self'"));
        QVERIFY(a.headers.value("content-security-policy").contains("frame-ancestors 'none'"));
        QCOMPARE(a.headers.value("x-frame-options"), QByteArray("DENY"));
        a = c.get(air.url(QStringLiteral("/widget")));
        QCOMPARE(a.status, 200);
        QVERIFY(!a.headers.contains("x-frame-options")); // made to be embedded
        a = c.get(air.url(QStringLiteral("/static/app.js")));
        QCOMPARE(a.status, 200);
        QVERIFY(a.headers.value("content-type").startsWith("text/javascript"));
        QCOMPARE(a.headers.value("x-content-type-options"), QByteArray("nosniff"));
        a = c.get(air.url(QStringLiteral("/api/v1/config")));
        QCOMPARE(a.json().value(QStringLiteral("language")).toString(), QStringLiteral("en"));

        // Nothing but the pages' own files, whatever the path says.
        for (const char* path :
             {"/static/../index.html", "/static/%2e%2e/index.html", "/static/..%2findex.html",
              "/static/.hidden", "/static//etc/passwd", "/static/app.js%00.png", "/static/%2fetc%2fpasswd",
              "/static/sub/x.js", "/static/texts.tsv", "/../../etc/passwd", "/etc/passwd"}) {
            // Sent raw so each path reaches the server byte for byte as written, encoded dots and
            // slashes included. Each must give 404 or 400, and "root:" would be the start of a
            // passwd file's contents.
            const RawAnswer r = raw(air.web->port(), QByteArray("GET ") + path +
                                                         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            QVERIFY2(r.status == 404 || r.status == 400, path);
            QVERIFY2(!r.bytes.contains("root:"), path);
        }
        // HEAD answers with a head only: the bytes end at the blank line, yet a Content-Length is
        // still announced.
        const RawAnswer head =
            raw(air.web->port(), "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(head.status, 200);
        QVERIFY(head.bytes.endsWith("\r\n\r\n"));
        QVERIFY(head.bytes.contains("Content-Length: "));
    }

    // A login by the station's users: the cookie's flags, the forgery checks on every POST, and a
    // session that ends at logout for good.
    void loginsAndSessions()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        // The server root URL, used both to log in and to look up the jar's cookies.
        const QString base = air.url(QString());
        Client c;
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/status"))).status, 401);
        QCOMPARE(c.login(base, QStringLiteral("dj"), QStringLiteral("wrong")).status, 401);
        const Answer in = c.login(base, QStringLiteral("dj"), RemoteAir::kPassword);
        QCOMPARE(in.status, 200);
        // The login reply is expected to set one cookie, the session, with its flags.
        const QByteArray cookie = in.headers.value("set-cookie");
        QVERIFY(cookie.startsWith("kelvaro_session="));
        QVERIFY(cookie.contains("HttpOnly"));
        QVERIFY(cookie.contains("SameSite=Strict"));
        // Browsers do not send a Secure cookie back over plain http, so the flag is left off here;
        // tls checks the opposite.
        QVERIFY(!cookie.contains("Secure")); // plain HTTP
        // dj may change music but not commercials; the 403 on /api/v1/break in commandsOverHttp
        // follows from the same flags.
        QVERIFY(in.json()
                    .value(QStringLiteral("permissions"))
                    .toObject()
                    .value(QStringLiteral("music"))
                    .toBool());
        QVERIFY(!in.json()
                     .value(QStringLiteral("permissions"))
                     .toObject()
                     .value(QStringLiteral("commercials"))
                     .toBool());
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/status"))).status, 200);
        QCOMPARE(
            c.get(air.url(QStringLiteral("/api/v1/session"))).json().value(QStringLiteral("user")).toString(),
            QStringLiteral("dj"));

        // POSTs: the session's token, from the station's own page.
        const QString next = air.url(QStringLiteral("/api/v1/next"));
        // withCsrf false keeps the real token off: no token and a wrong token are both refused.
        QCOMPARE(c.post(next, QByteArray(), {}, false).status, 403);
        QCOMPARE(c.post(next, QByteArray(), {{"X-CSRF-Token", "forged"}}, false).status, 403);
        // With the real token attached, an Origin of another site or Sec-Fetch-Site cross-site
        // still gets 403, so the token alone is not enough.
        QCOMPARE(c.post(next, QByteArray(), {{"Origin", "http://evil.example"}}).status, 403);
        QCOMPARE(c.post(next, QByteArray(), {{"Sec-Fetch-Site", "cross-site"}}).status, 403);
        // An Origin naming the very host and port the server listens on is accepted.
        const QByteArray host = "127.0.0.1:" + QByteArray::number(air.web->port());
        const Answer next1 = c.post(next, QByteArray(), {{"Origin", "http://" + host}});
        QCOMPARE(next1.status, 200);

        // Logged in with the web, written down with the address.
        const QStringList lines =
            ActivityLog(StationFolder(air.t.root())).readLines(QStringLiteral("dj"), air.clock.today());
        QVERIFY(lines.filter(QStringLiteral("web login from 127.0.0.1")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("next from 127.0.0.1")).size() == 1);

        // Logged out: the same cookie, replayed, opens nothing.
        const QByteArray old = c.cookieHeader(base);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/logout"))).status, 200);
        Client replay;
        // The replay is refused, so logout ended the session on the server and not only in this
        // client's jar.
        QCOMPARE(replay.get(air.url(QStringLiteral("/api/v1/status")), {{"Cookie", old}}).status, 401);
        // A well-formed but made-up session value is refused too.
        QCOMPARE(replay
                     .get(air.url(QStringLiteral("/api/v1/status")),
                          {{"Cookie", "kelvaro_session=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}})
                     .status,
                 401);
        // A login from another site's page is refused.
        Client foreign;
        // A fresh client with the right password but a foreign Origin gets 403 before any session
        // exists.
        QCOMPARE(foreign
                     .post(air.url(QStringLiteral("/api/v1/login")),
                           json({{QStringLiteral("user"), QStringLiteral("dj")},
                                 {QStringLiteral("password"), RemoteAir::kPassword}}),
                           {{"Origin", "http://evil.example"}})
                     .status,
                 403);
    }

    // The loop runs kFreeFailures + 1 times, from 0 through kFreeFailures inclusive, and each
    // wrong password still gets 401. The next try is refused with 429 and a Retry-After of at
    // least one second even though its password is right.
    void failedLoginsAreSlowed()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        const QString base = air.url(QString());
        Client c;
        for (int i = 0; i <= AddressThrottle::kFreeFailures; ++i)
            QCOMPARE(c.login(base, QStringLiteral("dj"), QStringLiteral("nope")).status, 401);
        const Answer slowed = c.login(base, QStringLiteral("dj"), RemoteAir::kPassword);
        QCOMPARE(slowed.status, 429);
        QVERIFY(slowed.headers.value("retry-after").toInt() >= 1);
    }

    // Scripts: a token carries its own flags; one without the music flag gets 403 and the
    // refusal is written down; a revoked token stops at once.
    void apiTokens()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        // Opened on the same station folder the server uses; tokens added through it are accepted
        // by the running server without a restart.
        ApiTokens tokens(StationFolder(air.t.root()));
        // music has only the Music flag set; none has no flags at all.
        PermissionFlags music, none;
        music.setValue(int(Permission::Music), 1);
        // add is dereferenced on the assumption that it succeeds; what it gives is the text sent
        // after "Bearer ".
        const QString rds = *tokens.add(QStringLiteral("rds"), music, air.clock.now());
        const QString viewer = *tokens.add(QStringLiteral("viewer"), none, air.clock.now());
        Client c;
        const auto bearer = [](const QString& t) {
            return QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + t.toLatin1()}};
        };
        // A token with no flags may still read now playing, but /api/v1/next needs the music flag.
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/nowplaying")), bearer(viewer)).status, 200);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/next")), QByteArray(), bearer(viewer)).status, 403);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/next")), QByteArray(), bearer(rds)).status, 200);
        // Token actions are written to the log of user ana, not under the token's name, and a
        // refusal is written down as well as a success.
        const QStringList lines =
            ActivityLog(StationFolder(air.t.root())).readLines(QStringLiteral("ana"), air.clock.today());
        QCOMPARE(
            lines.filter(QStringLiteral("token viewer: next refused (no permission) from 127.0.0.1")).size(),
            1);
        QCOMPARE(lines.filter(QStringLiteral("token rds: next from 127.0.0.1")).size(), 1);
        // After revoke, the very next request with the same token gets 401.
        QVERIFY(tokens.revoke(QStringLiteral("rds")));
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/next")), QByteArray(), bearer(rds)).status, 401);
        // Basic authentication is not accepted, and neither is a bearer value that was never
        // issued.
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/status")), {{"Authorization", "Basic dXNlcjpwdw=="}})
                     .status,
                 401);
        QCOMPARE(
            c.get(air.url(QStringLiteral("/api/v1/status")), bearer(QStringLiteral("kvt_forged"))).status,
            401);
    }

    void readingTheAir()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        Client c;
        // guest logs in with the shared test password; everything below in this slot only reads.
        QCOMPARE(c.login(air.url(QString()), QStringLiteral("guest"), RemoteAir::kPassword).status, 200);
        air.advance(25000); // two songs and an ID aired
        QJsonObject np = c.get(air.url(QStringLiteral("/api/v1/nowplaying"))).json();
        QVERIFY(np.value(QStringLiteral("on_air")).toBool());
        // The start time carries an explicit offset, either +00:00 or any ±hh:mm at its end.
        QVERIFY(np.value(QStringLiteral("started")).toString().endsWith(QStringLiteral("+00:00")) ||
                np.value(QStringLiteral("started"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
        QVERIFY(np.contains(QStringLiteral("remaining")));
        QVERIFY(np.value(QStringLiteral("next")).toArray().size() >= 1);
        const QJsonObject queue = c.get(air.url(QStringLiteral("/api/v1/queue"))).json();
        QVERIFY(queue.value(QStringLiteral("rows")).toArray().size() >= 3);
        const QJsonObject status = c.get(air.url(QStringLiteral("/api/v1/status"))).json();
        QVERIFY(status.value(QStringLiteral("on_air")).toBool());
        QCOMPARE(status.value(QStringLiteral("music")).toObject().value(QStringLiteral("mode")).toString(),
                 QStringLiteral("automatic"));
        QVERIFY(c.get(air.url(QStringLiteral("/api/v1/schedule"))).status == 200);

        // Today's as-run: what has left the air, with offsets.
        const QJsonArray items =
            c.get(air.url(QStringLiteral("/api/v1/asrun"))).json().value(QStringLiteral("items")).toArray();
        // At least two items have left the air; the first one is a song and its end time is an ISO
        // date-time with a 'T'.
        QVERIFY(items.size() >= 2);
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("song"));
        QVERIFY(items.at(0).toObject().value(QStringLiteral("end")).toString().contains(QLatin1Char('T')));
        const QString day = air.clock.today().toString(Qt::ISODate);
        // Asking for today's date by name gives as many items as asking with no date.
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/asrun?date=") + day))
                     .json()
                     .value(QStringLiteral("items"))
                     .toArray()
                     .size(),
                 items.size());
        // An impossible day is refused, as are a span of about two months and a span whose end
        // comes before its start.
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/asrun?date=2026-02-30"))).status, 400);
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/asrun?from=2026-01-01&to=2026-03-02"))).status, 400);
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/asrun?from=2026-03-02&to=2026-03-01"))).status, 400);
        // %2B encodes '+', since a bare '+' in a query reads as a space. A five-second window
        // holds exactly one aired item.
        QCOMPARE(c.get(air.url(QStringLiteral(
                           "/api/v1/asrun?from=2026-03-02T10:00:00%2B00:00&to=2026-03-02T10:00:05%2B00:00")))
                     .json()
                     .value(QStringLiteral("items"))
                     .toArray()
                     .size(),
                 1);

        // The library.
        const QJsonArray found = c.get(air.url(QStringLiteral("/api/v1/library?q=artist%203")))
                                     .json()
                                     .value(QStringLiteral("results"))
                                     .toArray();
        // %20 is a space: "artist 3" matches one entry, titled "Title 3". A search with no q, or
        // with a limit of 5000, is refused.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Title 3"));
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/library"))).status, 400);
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/library?q=a&limit=5000"))).status, 400);

        // The public view: no paths, no ids.
        const Answer pub = Client().get(air.url(QStringLiteral("/api/v1/public/nowplaying")));
        QCOMPARE(pub.status, 200);
        QCOMPARE(pub.headers.value("access-control-allow-origin"), QByteArray("*"));
        QVERIFY(!pub.body.contains(air.t.root().toUtf8()));

        // The metrics, for anyone.
        const Answer metrics = Client().get(air.url(QStringLiteral("/metrics")));
        QCOMPARE(metrics.status, 200);
        QVERIFY(metrics.headers.value("content-type").startsWith("text/plain; version=0.0.4"));
        QVERIFY(metrics.body.contains("kelvaro_items_aired_total{kind=\"song\"} "));
        QVERIFY(metrics.body.contains("kelvaro_library_audios{kind=\"music\"} 8\n"));
        QVERIFY(metrics.body.contains("kelvaro_on_air 1\n"));
    }

    // The commands over HTTP, and what a request that comes too late or names nothing gets.
    void commandsOverHttp()
    {
        // dj may move, remove and play rows but has no commercials permission.
        RemoteAir air;
        QVERIFY(air.serve());
        Client c;
        QCOMPARE(c.login(air.url(QString()), QStringLiteral("dj"), RemoteAir::kPassword).status, 200);
        const QString move = air.url(QStringLiteral("/api/v1/queue/move"));
        const QString remove = air.url(QStringLiteral("/api/v1/queue/remove"));
        QJsonObject queue = c.get(air.url(QStringLiteral("/api/v1/queue"))).json();
        // Uids of rows 3 and 4 are taken before any change, so later checks can follow those rows
        // wherever they move.
        const double third = rowAt(queue, 3), fourth = rowAt(queue, 4);
        // Rows move by hand in manual operation only, as in the window.
        QCOMPARE(
            c.post(move, json({{QStringLiteral("row"), fourth}, {QStringLiteral("before"), third}})).status,
            409);
        // Switching to manual operation is what makes the same move succeed next.
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/mode")),
                        json({{QStringLiteral("mode"), QStringLiteral("manual")}}))
                     .status,
                 200);
        QCOMPARE(
            c.post(move, json({{QStringLiteral("row"), fourth}, {QStringLiteral("before"), third}})).status,
            200);
        // settle gives the command time to reach the station before the queue is read again.
        air.settle();
        queue = c.get(air.url(QStringLiteral("/api/v1/queue"))).json();
        // Moving the fourth row before the third swaps them.
        QCOMPARE(rowAt(queue, 3), fourth);
        QCOMPARE(rowAt(queue, 4), third);
        // Row 1 is the row on air, which may not be removed.
        const double onAir = rowAt(queue, 1);
        QCOMPARE(c.post(remove, json({{QStringLiteral("row"), onAir}})).status, 409); // on air
        QCOMPARE(c.post(remove, json({{QStringLiteral("row"), third}})).status, 200);
        // 410 for a row that existed and is gone, against 404 for a uid that never existed.
        QCOMPARE(c.post(remove, json({{QStringLiteral("row"), third}})).status, 410); // gone already
        QCOMPARE(c.post(remove, json({{QStringLiteral("row"), 999999}})).status, 404);
        // A wrong type, cut-off JSON and an array instead of an object each get 400; a
        // form-encoded body gets 415.
        QCOMPARE(c.post(remove, json({{QStringLiteral("row"), QStringLiteral("x")}})).status, 400);
        QCOMPARE(c.post(remove, "{\"row\": ").status, 400);
        QCOMPARE(c.post(remove, "[1,2]").status, 400);
        QCOMPARE(c.post(remove, "row=1", {{"Content-Type", "application/x-www-form-urlencoded"}}).status,
                 415);
        // A GET on a POST-only route gets 405, while a POST to a route that does not exist gets
        // 404.
        QCOMPARE(c.get(remove).status, 405);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/nothing"))).status, 404);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/break"))).status, 403); // dj has no commercials
        // Play a row by hand, then back to automatic.
        QCOMPARE(
            c.post(air.url(QStringLiteral("/api/v1/play")), json({{QStringLiteral("row"), fourth}})).status,
            200);
        air.settle();
        // The title now playing matches Tema of the on-air row in the session's own music list, so
        // the play command took effect.
        QCOMPARE(c.get(air.url(QStringLiteral("/api/v1/nowplaying")))
                     .json()
                     .value(QStringLiteral("title"))
                     .toString(),
                 air.session->music().list().row(air.session->music().onAirRow()).Tema);
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/mode")),
                        json({{QStringLiteral("mode"), QStringLiteral("automatic")}}))
                     .status,
                 200);
        QVERIFY(!air.session->music().ManualMode());
        // Sending a message leaves the station on air.
        QCOMPARE(c.post(air.url(QStringLiteral("/api/v1/message")),
                        json({{QStringLiteral("text"), QStringLiteral("call me")}}))
                     .status,
                 200);
        QVERIFY(air.session->isOnAir());
    }

    // Hostile clients: each gets a clear status, and the air goes on untouched.
    void badInputOnTheWire()
    {
        // Timeouts are shortened, 600 ms per request and 1500 ms idle, so their answers show
        // within the test's waits.
        RemoteAir air;
        HttpLimits limits;
        limits.requestTimeoutMs = 600;
        limits.idleTimeoutMs = 1500;
        QVERIFY(air.serve(limits));
        const quint16 port = air.web->port();
        // Noted now so the end of the slot can show that new items still went on air after all the
        // bad input.
        const quint64 item = air.bridge->itemSerial();

        // A 40000-byte header line is answered 431.
        QCOMPARE(raw(port, "GET / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'a') + "\r\n\r\n").status, 431);
        // A Content-Length of 10000000 is refused with 413 from the head alone; only "{" of the
        // body is ever sent.
        QCOMPARE(raw(port, "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                           "Content-Length: 10000000\r\n\r\n{")
                     .status,
                 413);
        // 100 chunks of hex 1000, that is 4096 bytes each, 409600 bytes in all, exceed the body
        // limit and get 413.
        QByteArray chunks = "POST /api/v1/next HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 100; ++i)
            chunks += "1000\r\n" + QByteArray(4096, 'x') + "\r\n";
        QCOMPARE(raw(port, chunks).status, 413);
        // A head with both Content-Length and chunked encoding is refused.
        QCOMPARE(
            raw(port,
                "POST /api/v1/next HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nab")
                .status,
            400);
        // A line that is no request, a folded header line starting with a space, non-text bytes
        // and a negative length each get 400.
        QCOMPARE(raw(port, "GARBAGE\r\n\r\n").status, 400);
        QCOMPARE(raw(port, "GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n").status, 400);
        QCOMPARE(raw(port, QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15)).status,
                 400);
        QCOMPARE(raw(port, "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n").status, 400);
        // Slow-loris: the head never ends, a byte at a time.
        {
            // The head's text is sent one byte about every 100 ms, then 'a' bytes once it runs
            // out, so the head never ends. The 408 must come in under 2500 ms, so the 600 ms
            // request deadline is not reset by each new byte.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s.waitForConnected(3000));
            QByteArray got;
            QElapsedTimer t;
            t.start();
            const QByteArray head = "GET / HTTP/1.1\r\nX-Slow: ";
            for (int i = 0; t.elapsed() < 3000 && s.state() == QAbstractSocket::ConnectedState; ++i) {
                s.write(head.mid(i, 1).isEmpty() ? QByteArray("a") : head.mid(i, 1));
                s.waitForReadyRead(100);
                got += s.readAll();
            }
            QVERIFY2(got.startsWith("HTTP/1.1 408"), got.constData());
            QVERIFY(t.elapsed() < 2500);
        }
        // A body announced and never sent.
        QCOMPARE(raw(port, "POST /api/v1/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
                           "50\r\n\r\n{")
                     .status,
                 408);
        // An idle connection is let go.
        {
            // A connection that never sends anything is closed by the server within four seconds.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s.waitForConnected(3000));
            QVERIFY(s.waitForDisconnected(4000));
        }
        // Keep-alive still serves one request after another on a connection.
        {
            // Three requests on one socket; each read stops at the '}' closing the JSON body,
            // after 3 s, or when 100 ms pass with no data.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s.waitForConnected(3000));
            for (int i = 0; i < 3; ++i) {
                s.write("GET /api/v1/config HTTP/1.1\r\nHost: x\r\n\r\n");
                QByteArray got;
                QElapsedTimer t;
                t.start();
                while (!got.endsWith("}") && t.elapsed() < 3000 && s.waitForReadyRead(100))
                    got += s.readAll();
                got += s.readAll();
                QVERIFY2(got.startsWith("HTTP/1.1 200"), got.constData());
            }
        }

        // After all the bad input the station is still on air, and 12 simulated seconds later a
        // new item has aired.
        QVERIFY(air.session->isOnAir());
        air.advance(12000);
        QVERIFY(air.bridge->itemSerial() > item); // the air went on
        QCOMPARE(Client().get(air.url(QStringLiteral("/api/v1/config"))).status, 200);
    }

    void webSocketPushes()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        Client c;
        QCOMPARE(c.login(air.url(QString()), QStringLiteral("dj"), RemoteAir::kPassword).status, 200);
        // The WebSocket URL is the HTTP one with the scheme changed.
        const QString wsUrl =
            air.url(QStringLiteral("/api/v1/ws")).replace(QStringLiteral("http:"), QStringLiteral("ws:"));
        QNetworkRequest request{QUrl(wsUrl)};
        // QWebSocket has no access to the Client's cookie jar, so the session cookie is copied
        // into the upgrade request by hand.
        request.setRawHeader("Cookie", c.cookieHeader(air.url(QString())));
        QWebSocket ws;
        QList<QJsonObject> got;
        connect(&ws, &QWebSocket::textMessageReceived, this,
                [&got](const QString& m) { got.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
        ws.open(request);
        // The first message is a hello holding now playing and the queue.
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 5000);
        QCOMPARE(got.first().value(QStringLiteral("type")).toString(), QStringLiteral("hello"));
        const QString firstTitle = got.first()
                                       .value(QStringLiteral("nowplaying"))
                                       .toObject()
                                       .value(QStringLiteral("title"))
                                       .toString();
        QVERIFY(got.first().contains(QStringLiteral("queue")));
        // Asks for level pushes; got is cleared so only pushes after this point are counted.
        ws.sendTextMessage(QStringLiteral("{\"levels\":true}"));
        got.clear();
        // Nine simulated seconds start the next song, which must come as a nowplaying push with a
        // new title, along with a queue push.
        air.advance(9000); // the next song starts
        const auto ofType = [&got](const QString& type) {
            QList<QJsonObject> out;
            for (const QJsonObject& o : std::as_const(got))
                if (o.value(QStringLiteral("type")).toString() == type)
                    out << o;
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!ofType(QStringLiteral("nowplaying")).isEmpty(), 3000);
        QVERIFY(ofType(QStringLiteral("nowplaying")).last().value(QStringLiteral("title")).toString() !=
                firstTitle);
        QVERIFY(!ofType(QStringLiteral("queue")).isEmpty());
        // Levels come ten times a second to those who asked (the bridge's timer runs in real time).
        got.clear();
        // got is cleared again so that only level messages arriving within the next three seconds
        // are counted.
        QTRY_VERIFY_WITH_TIMEOUT(ofType(QStringLiteral("levels")).size() >= 3, 3000);

        // The public view: now playing only, whatever it asks.
        QWebSocket pub;
        QList<QJsonObject> seen;
        connect(&pub, &QWebSocket::textMessageReceived, this,
                [&seen](const QString& m) { seen.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
        // No cookie: this is the public view, whose hello holds no queue.
        pub.open(QUrl(wsUrl));
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 5000);
        QVERIFY(!seen.first().contains(QStringLiteral("queue")));
        // A levels request and text that is not JSON are both sent; afterwards only hello and
        // nowplaying messages may have come.
        pub.sendTextMessage(QStringLiteral("{\"levels\":true}"));
        pub.sendTextMessage(QStringLiteral("not json"));
        air.advance(10000);
        // Gives pushes time to arrive before every message is checked.
        RemoteAir::settle(400);
        for (const QJsonObject& o : std::as_const(seen))
            QVERIFY(o.value(QStringLiteral("type")).toString() == QLatin1String("hello") ||
                    o.value(QStringLiteral("type")).toString() == QLatin1String("nowplaying"));

        // A page of another site cannot ride on the login; a forged cookie gets nothing.
        for (const QByteArray& bad : {QByteArray("Origin"), QByteArray("Cookie")}) {
            QNetworkRequest r{QUrl(wsUrl)};
            if (bad == "Origin") {
                r.setRawHeader("Cookie", c.cookieHeader(air.url(QString())));
                r.setRawHeader("Origin", "http://evil.example");
            } else {
                r.setRawHeader("Cookie", "kelvaro_session=forged");
            }
            QWebSocket refused;
            QSignalSpy errors(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
            QSignalSpy connected(&refused, &QWebSocket::connected);
            refused.open(r);
            QTRY_VERIFY_WITH_TIMEOUT(
                !errors.isEmpty() || refused.state() == QAbstractSocket::UnconnectedState, 5000);
            QVERIFY(connected.isEmpty());
        }
    }

    // A WebSocket client that never reads is dropped before its backlog grows without end.
    void aClientThatNeverReads()
    {
        RemoteAir air;
        QVERIFY(air.serve());
        QTcpSocket s;
        // A 1024-byte read buffer, never emptied, stops reading once it is full, so the server's
        // sends back up in the socket buffers.
        s.setReadBufferSize(1024);
        s.connectToHost(QHostAddress::LocalHost, air.web->port());
        QVERIFY(s.waitForConnected(3000));
        // A raw socket performs the upgrade by hand so that reading can be stopped entirely
        // afterwards.
        s.write("GET /api/v1/ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY(s.waitForReadyRead(3000));
        // peek leaves the bytes unread, keeping the buffer full.
        QVERIFY(s.peek(12) == "HTTP/1.1 101");
        int clients = 0;
        // The hub's count is read on the server's thread; the comma expression makes the call and
        // then tests clients.
        QTRY_VERIFY_WITH_TIMEOUT(
            (air.web->onServerThread([&](WebServer& w) { clients = w.hub().count(); }), clients == 1), 3000);
        // Far more than the socket buffers hold, and nothing read.
        const QByteArray big = "{\"type\":\"x\",\"pad\":\"" + QByteArray(1024 * 1024, 'p') + "\"}";
        // Up to 40 broadcasts, about 40 MB, ending early once the hub has let the client go.
        for (int i = 0; i < 40 && clients > 0; ++i) {
            air.web->onServerThread([&](WebServer& w) {
                w.hub().broadcast(big, true);
                clients = w.hub().count();
            });
            RemoteAir::settle(30);
        }
        // Within five seconds the hub holds no client, and the station is still on air.
        QTRY_VERIFY_WITH_TIMEOUT(
            (air.web->onServerThread([&](WebServer& w) { clients = w.hub().count(); }), clients == 0), 5000);
        QVERIFY(air.session->isOnAir());
    }

    // A port that is taken is said clearly; the air goes on.
    void portInUse()
    {
        // Listening on port 0 takes a free port, which squatter holds so that starting on it must
        // fail.
        RemoteAir air;
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        RemoteServer web(*air.s->station, *air.bridge, *air.commands);
        HttpSettings http;
        http.on = true;
        http.port = squatter.serverPort();
        QString error;
        QVERIFY(!web.start(http, PushSettings{}, &error));
        // The error text names the port that was taken, and the server is left not running.
        QVERIFY2(error.contains(QString::number(squatter.serverPort())), qPrintable(error));
        QVERIFY(!web.running());
        QVERIFY(air.session->isOnAir());
        http.address = QStringLiteral("192.0.2.1"); // not this machine's
        http.port = 0;
        QVERIFY(!web.start(http, PushSettings{}, &error));
    }

    void tls()
    {
        // Skipped when this Qt build has no TLS, or when the openssl command cannot make a
        // certificate.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS in this Qt");
        RemoteAir air;
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem")),
                      key = dir.filePath(QStringLiteral("key.pem"));
        // A self-signed certificate and an unencrypted key are made in a temporary folder; Client
        // ignores the certificate errors.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl could not make a certificate");
        RemoteServer web(*air.s->station, *air.bridge, *air.commands);
        HttpSettings http;
        http.on = true;
        http.port = 0;
        http.certificateFile = cert;
        http.keyFile = key;
        QString error;
        QVERIFY2(web.start(http, PushSettings{}, &error), qPrintable(error));
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(web.port());
        Client c;
        const Answer in = c.login(base, QStringLiteral("dj"), RemoteAir::kPassword);
        QCOMPARE(in.status, 200);
        // Over TLS the session cookie does carry the Secure flag.
        QVERIFY(in.headers.value("set-cookie").contains("; Secure"));
        QCOMPARE(c.get(base + QStringLiteral("/api/v1/status")).status, 200);
        // Plain HTTP on the TLS port gets nothing.
        QCOMPARE(raw(web.port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 2000).status, 0);
        // A key file that does not exist makes start fail, and the error names that file.
        http.keyFile = dir.filePath(QStringLiteral("missing.pem"));
        RemoteServer broken(*air.s->station, *air.bridge, *air.commands);
        QVERIFY(!broken.start(http, PushSettings{}, &error));
        QVERIFY(error.contains(QStringLiteral("missing.pem")));
    }
};

// Runs the slots without a GUI application; the moc include is needed because TestWebServer is
// declared with Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"
