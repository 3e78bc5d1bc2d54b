// The web server's parts without a server: its settings, the API tokens, the sessions and the
// throttle of failed logins, the request heads the guard reads, the metadata line, the JSON and
// the metrics, and kelvaroctl token.
#include "TestStation.h"

#include "cli/Commands.h"
#include "remote/AirSnapshot.h"
#include "remote/ApiJson.h"
#include "remote/ApiTokens.h"
#include "remote/HttpConnections.h"
#include "remote/ListenerCount.h"
#include "remote/MetadataPush.h"
#include "remote/RemoteSettings.h"
#include "remote/WebSessions.h"
#include "storage/AuditLog.h"
#include "users/Audit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestRemoteCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives text for HttpSettings::listeningOn and the expected address and port. An
    // empty address means the text must be refused.
    void listeningOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::addColumn<int>("port");
        // A bare port binds to 127.0.0.1.
        QTest::newRow("port") << "9000"
                              << "127.0.0.1" << 9000;
        QTest::newRow("address and port") << "0.0.0.0:80"
                                          << "0.0.0.0" << 80;
        QTest::newRow("ipv6") << "[::1]:8443"
                              << "::1" << 8443;
        // A port must lie between 1 and 65535, so 70000 and 0 are refused. Host names are refused;
        // only literal addresses are accepted.
        QTest::newRow("port too big") << "70000"
                                      << "" << 0;
        QTest::newRow("port zero") << "0"
                                   << "" << 0;
        QTest::newRow("no number") << "http"
                                   << "" << 0;
        QTest::newRow("host name") << "example.org:80"
                                   << "" << 0;
        // An IPv6 address with a port needs brackets, so "::1:80" is refused.
        QTest::newRow("ipv6 without brackets") << "::1:80"
                                               << "" << 0;
    }
    void listeningOn()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        QString error;
        // listeningOn returns a new settings value, or nullopt with a reason written to error.
        const std::optional<HttpSettings> s = HttpSettings().listeningOn(text, &error);
        QCOMPARE(s.has_value(), !address.isEmpty());
        if (s) {
            QCOMPARE(s->address, address);
            QCOMPARE(s->port, port);
        } else {
            // Every refusal must come with a reason.
            QVERIFY(!error.isEmpty());
        }
    }

    void pushTargets()
    {
        PushSettings p;
        QVERIFY(p.setLineTarget(QStringLiteral("udp://rds.local:5000")));
        QCOMPARE(p.lineProtocol, PushSettings::Protocol::Udp);
        QCOMPARE(p.lineHost, QStringLiteral("rds.local"));
        QCOMPARE(p.linePort, 5000);
        QVERIFY(p.setLineTarget(QStringLiteral("tcp://127.0.0.1:7000")));
        QCOMPARE(p.lineProtocol, PushSettings::Protocol::Tcp);
        // Refused: another scheme, no port, a path after the port, a space in the host, and an
        // empty host. QVERIFY2 reports the text that was wrongly accepted.
        for (const char* bad : {"http://x:1", "tcp://x", "tcp://x:1/path", "tcp://a b:1", "udp://:5"})
            QVERIFY2(!p.setLineTarget(QLatin1String(bad)), bad);
        // An https post URL is accepted; the file and javascript schemes are not.
        QVERIFY(p.setPostUrl(QStringLiteral("https://example.org/np")));
        QVERIFY(!p.setPostUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!p.setPostUrl(QStringLiteral("javascript:alert(1)")));
    }

    // The configuration: what it turns on, and values that cannot be used keep their defaults.
    void settingsFromTheConfiguration()
    {
        TestStation t;
        // With no configuration file, the web server stays off.
        QVERIFY(!RemoteSettings::load(t.station()->folder()).http.on);
        // Three values cannot be used: port 99999, a certificate with no key, and an ftp post URL.
        t.writeFile(QStringLiteral("data/kelvaro.conf"),
                    "[http]\non=true\naddress=0.0.0.0\nport=99999\ncertificate=cert.pem\n"
                    "[push]\nline=tcp://127.0.0.1:7000\ntemplate=%artist, %title\npost=ftp://x/\n");
        const RemoteSettings r = RemoteSettings::load(t.station()->folder());
        QVERIFY(r.http.on);
        QCOMPARE(r.http.address, QStringLiteral("0.0.0.0"));
        // The bad port falls back to the default instead of failing the whole load.
        QCOMPARE(r.http.port, HttpSettings::kDefaultPort);
        QVERIFY(!r.http.tls()); // a certificate without its key
        QCOMPARE(r.push.lineTemplate, QStringLiteral("%artist, %title"));
        QVERIFY(r.push.lineOn());
        QVERIFY(!r.push.postOn());
        // Each unusable value adds one problem, three in all.
        QCOMPARE(r.problems.size(), 3);
    }

    void tokensAreKeptHashedAndRevokedAtOnce()
    {
        TestStation t;
        const StationFolder folder(t.root());
        // This object adds and revokes tokens. The second ApiTokens below, on the same folder,
        // checks them, so verification goes through the stored file.
        ApiTokens tokens(folder);
        PermissionFlags flags;
        // The token is granted only Music.
        flags.setValue(int(Permission::Music), 1);
        QString error;
        const std::optional<QString> token =
            tokens.add(QStringLiteral("rds-script"), flags, QDateTime::currentDateTime(), &error);
        QVERIFY2(token, qPrintable(error));
        QVERIFY(token->startsWith(QStringLiteral("kvt_")));
        // A second token with a used name is refused, and so are names containing a path or a tab.
        QVERIFY(!tokens.add(QStringLiteral("rds-script"), flags, QDateTime::currentDateTime()));
        QVERIFY(!tokens.add(QStringLiteral("../x"), flags, QDateTime::currentDateTime()));
        QVERIFY(!tokens.add(QStringLiteral("a\tb"), flags, QDateTime::currentDateTime()));

        QFile file(folder.apiTokensFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // The file holds no plain token, only a sha256$ form, and is not readable by group or
        // others.
        QVERIFY(!stored.contains(token->toLatin1()));
        QVERIFY(stored.contains("sha256$"));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        ApiTokens server(folder); // the web server's own reader
        const std::optional<ApiToken> found = server.verify(*token);
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("rds-script"));
        QVERIFY(found->flags.granted(Permission::Music));
        QVERIFY(!found->flags.granted(Permission::Commercials));
        // An extra character, the bare prefix, and an empty string all fail verification.
        QVERIFY(!server.verify(*token + QLatin1Char('x')));
        QVERIFY(!server.verify(QStringLiteral("kvt_")));
        QVERIFY(!server.verify(QString()));
        QVERIFY(tokens.revoke(QStringLiteral("rds-script")));
        // Once revoked by the other object, the token fails here at once, without recreating
        // server.
        QVERIFY(!server.verify(*token));
        // Revoking an absent name fails and writes a reason to error.
        QVERIFY(!tokens.revoke(QStringLiteral("rds-script"), &error));
    }

    // Rows map flag text to the nine comma-separated values of PermissionFlags::toSetting. An
    // empty setting means the text is refused.
    void tokenFlags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setting"); // empty: refused
        // "music,auto-manual" sets the second and ninth values, so those are the positions of
        // music and auto-manual.
        QTest::newRow("names") << "music,auto-manual"
                               << "0,1,0,0,0,0,0,0,1";
        QTest::newRow("all") << "all"
                             << "1,1,1,1,1,1,1,1,1";
        QTest::newRow("none") << "none"
                              << "0,0,0,0,0,0,0,0,0";
        // Nine raw 0/1 values are taken as they stand.
        QTest::newRow("nine values") << "1,0,0,0,0,0,0,0,1"
                                     << "1,0,0,0,0,0,0,0,1";
        // One unknown name refuses the whole text, and empty text is refused too.
        QTest::newRow("unknown") << "music,root"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void tokenFlags()
    {
        QFETCH(QString, text);
        QFETCH(QString, setting);
        const std::optional<PermissionFlags> f = ApiTokens::parseFlags(text);
        QCOMPARE(f.has_value(), !setting.isEmpty());
        if (f)
            QCOMPARE(f->toSetting(), setting);
    }

    void kelvaroctlToken()
    {
        TestStation t;
        // The tool runs in process against an initialised station, writing to the two captured
        // streams.
        QVERIFY(Station(t.root()).initialise());
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(
            cli::run({QStringLiteral("--station"), t.root(), QStringLiteral("token"), QStringLiteral("add"),
                      QStringLiteral("site"), QStringLiteral("--flags"), QStringLiteral("music")},
                     o, e),
            0);
        o.flush();
        // add prints the new token on its own.
        const QString token = out.trimmed();
        QVERIFY(token.startsWith(QStringLiteral("kvt_")));
        out.clear();
        QCOMPARE(
            cli::run({QStringLiteral("--station"), t.root(), QStringLiteral("token"), QStringLiteral("list")},
                     o, e),
            0);
        o.flush();
        // list prints tab-separated fields starting with the name and flags, never the token
        // itself.
        QVERIFY(out.startsWith(QStringLiteral("site\tmusic\t")));
        QVERIFY(!out.contains(token));
        // An unknown flag gives exit code 2; revoking a name already revoked gives 1.
        QCOMPARE(
            cli::run({QStringLiteral("--station"), t.root(), QStringLiteral("token"), QStringLiteral("add"),
                      QStringLiteral("x"), QStringLiteral("--flags"), QStringLiteral("root")},
                     o, e),
            2);
        QCOMPARE(cli::run({QStringLiteral("--station"), t.root(), QStringLiteral("token"),
                           QStringLiteral("revoke"), QStringLiteral("site")},
                          o, e),
                 0);
        QCOMPARE(cli::run({QStringLiteral("--station"), t.root(), QStringLiteral("token"),
                           QStringLiteral("revoke"), QStringLiteral("site")},
                          o, e),
                 1);
        // Made and revoked, both in the audit trail (the refused ones not).
        QStringList events;
        // Walks the audit trail in order, keeping token.* events with their name argument;
        // returning true continues the walk.
        audit::readInOrder(StationFolder(t.root()), {}, [&](const audit::UserLine& l) {
            if (const auto a = AuditLog::parseAction(l.row.action());
                a && a->event.startsWith(QLatin1String("token.")))
                events.append(a->event + QLatin1Char(' ') + a->value(QStringLiteral("name")));
            return true;
        });
        // Only the successful add and revoke were audited.
        QCOMPARE(events,
                 (QStringList{QStringLiteral("token.add site"), QStringLiteral("token.revoke site")}));
    }

    void sessionsEnd()
    {
        // Times given to create and find are milliseconds on a clock the caller supplies, so the
        // test needs no real waiting.
        WebSessions sessions;
        PermissionFlags flags;
        const QString id = sessions.create(QStringLiteral("ana"), QString(), flags, 1000).id;
        // Ids are at least 40 characters; a changed id finds nothing.
        QVERIFY(id.size() >= 40);
        QVERIFY(sessions.find(id, 2000));
        QVERIFY(!sessions.find(id + QLatin1Char('x'), 2000));
        // Idle too long.
        QVERIFY(!sessions.find(id, 2000 + WebSessions::kIdleMs + 1));
        // Kept alive by requests, but never beyond its age.
        const QString kept = sessions.create(QStringLiteral("ana"), QString(), flags, 0).id;
        // Each find, every half idle period, keeps the session alive until the next step would
        // pass kMaxAgeMs. A find after the maximum age fails even though the session was used
        // recently.
        qint64 t = 0;
        while (t + WebSessions::kIdleMs / 2 < WebSessions::kMaxAgeMs) {
            t += WebSessions::kIdleMs / 2;
            QVERIFY(sessions.find(kept, t));
        }
        QVERIFY(!sessions.find(kept, WebSessions::kMaxAgeMs + 1));
        const QString gone = sessions.create(QStringLiteral("ana"), QString(), flags, 0).id;
        // remove ends a session at once.
        sessions.remove(gone);
        QVERIFY(!sessions.find(gone, 1));
        // Two sessions for the same user get different csrf values.
        QVERIFY(sessions.create(QStringLiteral("a"), QString(), flags, 0).csrf !=
                sessions.create(QStringLiteral("a"), QString(), flags, 0).csrf);
    }

    void failedLoginsAreSlowedPerAddress()
    {
        // waitMs gives how long an address must wait, at time now, before it may try again.
        AddressThrottle t;
        const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
        // The first kFreeFailures failures cost no wait.
        for (int i = 0; i < AddressThrottle::kFreeFailures; ++i) {
            QCOMPARE(t.waitMs(a, 0), 0);
            t.failed(a, 0);
        }
        QCOMPARE(t.waitMs(a, 0), 0);
        t.failed(a, 0);
        // The next failure imposes 1000 ms, and one more at 1000 raises the wait to 2000 ms;
        // another address is unaffected.
        QCOMPARE(t.waitMs(a, 0), 1000);
        QCOMPARE(t.waitMs(b, 0), 0); // another address is not slowed
        t.failed(a, 1000);
        QCOMPARE(t.waitMs(a, 1000), 2000);
        // However many failures follow, the wait stops at kLongestWaitMs.
        for (int i = 0; i < 30; ++i)
            t.failed(a, 2000);
        QCOMPARE(t.waitMs(a, 2000), AddressThrottle::kLongestWaitMs);
        // A success clears the address's failures.
        t.succeeded(a);
        QCOMPARE(t.waitMs(a, 2000), 0);
    }

    void requestHeads_data()
    {
        // Each row is a request head without its closing blank line; valid says whether
        // parseRequestHead must accept it.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        QTest::newRow("get") << QByteArray("GET /api/v1/status HTTP/1.1\r\nHost: x\r\nCookie: a=b") << true;
        QTest::newRow("http 1.0") << QByteArray("GET / HTTP/1.0") << true;
        // Refused: LF without CR, folded continuation lines, absolute-form targets, versions other
        // than 1.0 and 1.1, spaces in the target or a header name, control characters in a value,
        // and bytes that are not HTTP.
        QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: x") << false;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n b") << false;
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1") << false;
        QTest::newRow("http 2") << QByteArray("GET / HTTP/2.0") << false;
        QTest::newRow("space in target") << QByteArray("GET /a b HTTP/1.1") << false;
        QTest::newRow("bad header name") << QByteArray("GET / HTTP/1.1\r\nX Y: z") << false;
        QTest::newRow("control character") << QByteArray("GET / HTTP/1.1\r\nX: a\x01z") << false;
        // The length 5 is given because the bytes contain a zero.
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00", 5) << false;
    }
    void requestHeads()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        const std::optional<RequestHead> h = parseRequestHead(head);
        QCOMPARE(h.has_value(), valid);
        // Only the first row is examined further: headers are found by lower-case name, and
        // HTTP/1.1 keeps the connection alive without a Connection header.
        if (h && h->method == "GET" && h->target == "/api/v1/status") {
            QCOMPARE(h->header("cookie"), QByteArray("a=b"));
            QVERIFY(h->keepAlive());
        }
    }

    // A value cannot break out of its line: an RDS encoder gets one command per item.
    void metadataLine()
    {
        const QHash<QString, QString> fields{{QStringLiteral("artist"), QStringLiteral("Kalima")},
                                             {QStringLiteral("title"), QStringLiteral("Sol\r\nDPS=HACKED")},
                                             {QStringLiteral("length"), QStringLiteral("262")}};
        // %name becomes its field and %% one percent sign. Unknown names stay as written, and CR
        // and LF in a value each become a space, so "Sol\r\nDPS=HACKED" turns into "Sol
        // DPS=HACKED". render ends the result with one CRLF.
        QCOMPARE(
            MetadataPush::render(QStringLiteral("DPS=%artist - %title (%length s) 100%% %unknown"), fields),
            QByteArray("DPS=Kalima - Sol  DPS=HACKED (262 s) 100% %unknown\r\n"));
        // Placeholders may touch with no separator between them.
        QCOMPARE(MetadataPush::render(QStringLiteral("%artist%title"), fields),
                 QByteArray("KalimaSol  DPS=HACKED\r\n"));
    }

    void timesCarryTheirOffset()
    {
        // isoTime writes milliseconds and an explicit offset, +00:00 for UTC; a null QDateTime
        // gives a null value.
        const QDateTime utc(QDate(2026, 3, 6), QTime(10, 0, 0, 250), Qt::UTC);
        QCOMPARE(isoTime(utc).toString(), QStringLiteral("2026-03-06T10:00:00.250+00:00"));
        // 5 * 3600 + 1800 seconds is the +05:30 offset.
        const QDateTime east(QDate(2026, 3, 6), QTime(10, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800);
        QCOMPARE(isoTime(east).toString(), QStringLiteral("2026-03-06T10:00:00.000+05:30"));
        const QDateTime west(QDate(2026, 3, 6), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600);
        QCOMPARE(isoTime(west).toString(), QStringLiteral("2026-03-06T10:00:00.000-03:00"));
        QVERIFY(isoTime(QDateTime()).isNull());
    }

    void nowPlayingAndMetrics()
    {
        AirSnapshot s;
        s.at = QDateTime(QDate(2026, 3, 6), QTime(10, 0), Qt::UTC);
        // With no item, on_air is false and title is null.
        QJsonObject np = nowPlayingJson(s, 0);
        QCOMPARE(np.value(QStringLiteral("on_air")).toBool(), false);
        QVERIFY(np.value(QStringLiteral("title")).isNull());

        s.hasItem = true;
        s.item.kind = QStringLiteral("song");
        s.item.artist = QStringLiteral("Kalima");
        s.item.title = QStringLiteral("Sol");
        s.item.length = 200;
        s.item.started = s.at.addSecs(-50);
        s.item.cover = QStringLiteral("/srv/Imgs/secret.jpg");
        s.item.file = QStringLiteral("/srv/music/sol.mp3");
        s.item.serial = 7;
        s.position = 50;
        s.playing = true;
        // sampledMs marks when position was taken. At 11000, 10 s later, position 50 becomes 60,
        // and remaining is 200 - 60 = 140.
        s.sampledMs = 1000;
        s.queue = {QueueRow{1, 1, QStringLiteral("song"), QStringLiteral("Kalima"), QStringLiteral("Sol"),
                            QStringLiteral("10:00"), 200, true},
                   QueueRow{2, 2, QStringLiteral("jingle"), QStringLiteral("ID"), QString(),
                            QStringLiteral("10:03"), 5, false},
                   QueueRow{3, 3, QStringLiteral("song"), QStringLiteral("Aurora Lane"),
                            QStringLiteral("Night Drive"), QStringLiteral("10:03"), 180, false}};
        np = nowPlayingJson(s, 11000); // 10 s after the sample
        QCOMPARE(np.value(QStringLiteral("position")).toDouble(), 60.0);
        QCOMPARE(np.value(QStringLiteral("remaining")).toDouble(), 140.0);
        // cue_out is start plus length: 10:00 minus 50 s plus 200 s gives 10:02:30.
        QCOMPARE(np.value(QStringLiteral("cue_out")).toString(),
                 QStringLiteral("2026-03-06T10:02:30.000+00:00"));
        // next holds two of the three queue rows.
        QCOMPARE(np.value(QStringLiteral("next")).toArray().size(), 2);
        // The cover is an API address built from serial 7, not the file path.
        QCOMPARE(np.value(QStringLiteral("cover")).toString(), QStringLiteral("/api/v1/public/cover?item=7"));
        // Paths of the station's files never leave it.
        const QByteArray all = QJsonDocument(np).toJson() + QJsonDocument(publicNowPlayingJson(s)).toJson() +
                               QJsonDocument(queueJson(s)).toJson();
        // No output carries the /srv/ paths of the cover or the file.
        QVERIFY(!all.contains("/srv/"));
        const QJsonObject pub = publicNowPlayingJson(s);
        // The public next is the third row's song, not the jingle that follows the current item.
        QCOMPARE(pub.value(QStringLiteral("next")).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Night Drive"));
        // The public form has no id field.
        QVERIFY(!pub.contains(QStringLiteral("id")));

        s.songs = 12;
        s.breaksMissed = 1;
        s.lastItemStartMs = 1000;
        // At 31000 ms, with the last start at 1000, 30 seconds have passed since an item started.
        const QByteArray metrics = metricsText(s, 31000, ServerFigures{});
        QVERIFY(metrics.contains("\nkelvaro_items_aired_total{kind=\"song\"} 12\n"));
        QVERIFY(metrics.contains("\nkelvaro_breaks_missed_total 1\n"));
        QVERIFY(metrics.contains("\nkelvaro_seconds_since_last_item_start 30\n"));
        QVERIFY(metrics.contains("# TYPE kelvaro_dead_air_seconds_total counter\n"));
        // Every line that is not a comment is a name and a value with exactly one space between,
        // so labels must not contain spaces.
        for (const QByteArray& line : metrics.split('\n'))
            QVERIFY2(line.isEmpty() || line.startsWith('#') || line.count(' ') == 1, line.constData());
    }

    void listenersFromIcecast()
    {
        // The status JSON may hold one source as an object or several as an array; the source is
        // matched by the path of its listenurl.
        const QByteArray one =
            R"({"icestats":{"source":{"listenurl":"http://h:8000/kelvaro","listeners":4}}})";
        QCOMPARE(ListenerCount::fromStatus(one, QStringLiteral("/kelvaro")), 4);
        const QByteArray two =
            R"({"icestats":{"source":[{"listenurl":"http://h:8000/other","listeners":9},{"listenurl":"http://h:8000/kelvaro","listeners":2}]}})";
        QCOMPARE(ListenerCount::fromStatus(two, QStringLiteral("/kelvaro")), 2);
        // An unmatched path or text that is not JSON gives -1.
        QCOMPARE(ListenerCount::fromStatus(one, QStringLiteral("/none")), -1);
        QCOMPARE(ListenerCount::fromStatus("not json", QStringLiteral("/kelvaro")), -1);
    }
};

QTEST_GUILESS_MAIN(TestRemoteCore)
#include "tst_remotecore.moc"
