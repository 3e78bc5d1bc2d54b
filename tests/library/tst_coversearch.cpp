// The cover search against a service the test plays on 127.0.0.1 with canned replies.

#include "TestStation.h"

#include "library/CoverSearch.h"
#include "storage/StationConfig.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace kelvaro;

namespace {

const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');

// Answers each request with the reply its path asks for (the first that a key of replies starts);
// records what it was asked.
class FakeService : public QObject
{
public:
    // Keys are tried in QHash order, which is arbitrary, so no key should be a prefix of another
    // here or the reply chosen would not be fixed. An empty value leaves the matching request
    // unanswered with its socket open, which is how the silence tests get a service that never
    // replies.
    QHash<QByteArray, QByteArray> replies; // path prefix -> whole reply ("" : never answer)
    // The request target, the second space-separated field of the request line (for example
    // "/img/2.jpg"), in arrival order; tests check first(), last() and mid(1) of it.
    QList<QByteArray> requests;
    // Kept so a test can look at header lines such as User-Agent on every request, not only the
    // target.
    QList<QByteArray> heads; // each request's whole head
    QTcpServer server;

    FakeService()
    {
        // Port 0 is implied, so the system picks a free loopback port; host() reads it back
        // through serverPort().
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // Each readyRead is taken as one whole request head. The small GET requests
                    // sent here arrive in one read, and a second read would be recorded as a
                    // second request.
                    const QByteArray head = s->readAll();
                    // value(1) gives an empty target when the line has no space, which then
                    // matches only an empty key.
                    const QByteArray target = head.split(' ').value(1);
                    requests.append(target);
                    heads.append(head);
                    for (auto it = replies.cbegin(); it != replies.cend(); ++it)
                        if (target.startsWith(it.key())) {
                            if (!it.value().isEmpty()) {
                                s->write(it.value());
                                s->disconnectFromHost();
                            }
                            // Returning without a write for an empty reply is what keeps the
                            // connection silent until the client gives up.
                            return;
                        }
                    // Any target without a key gets an empty 404. The MusicBrainz test relies on
                    // this for the front-500 of a group that has no picture.
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
    }
    // No trailing slash, so the paths given to url() and the "HOST/..." placeholders start with
    // their own "/".
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QString url(const char* path) const { return host() + QLatin1String(path); }
};

// announced overrides the Content-Length header. The "cut short" row announces the full list but
// sends 40 bytes, and Connection: close then ends the stream early.
QByteArray reply(const QByteArray& status, const QByteArray& type, const QByteArray& body, int announced = -1)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The reply with "HOST" in its body replaced by host, its announced length kept true.
QByteArray withHost(const QByteArray& whole, const QString& host)
{
    // The index just past the blank line that ends the head, so the body is everything after it.
    const qsizetype split = whole.indexOf("\r\n\r\n") + 4;
    const QByteArray head = whole.left(split);
    QByteArray body = whole.mid(split);
    // The old header is matched by the body's real size. In a reply whose announced length
    // differs, as in "cut short", nothing is replaced; that body holds no "HOST" either, so the
    // reply passes unchanged.
    const QByteArray oldLength = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    body.replace("HOST", host.toUtf8());
    QByteArray newHead = head;
    // Replacing "HOST" with a longer address grows the body, so the length must be rewritten.
    // Otherwise the client would stop reading partway through the XML.
    newHead.replace(oldLength, "Content-Length: " + QByteArray::number(body.size()) + "\r\n");
    return newHead + body;
}

// An item with an empty URL gets no MediumImage element. This builds the rows about items without
// a picture.
QByteArray items(const QList<QPair<QByteArray, QByteArray>>& titleAndUrl)
{
    QByteArray x = "<?xml version='1.0'?><ItemSearchResponse><Items>";
    for (const auto& [title, url] : titleAndUrl) {
        x += "<Item><ItemAttributes><Title>" + title + "</Title></ItemAttributes>";
        if (!url.isEmpty())
            x += "<MediumImage><URL>" + url + "</URL></MediumImage>";
        x += "</Item>";
    }
    return x + "</Items></ItemSearchResponse>";
}

// The item-search service at host.
CoverService itemSearch(const QString& host, int timeoutMs = 5000)
{
    // The fields in order are kind, search host, image host (unused here), subscription id and
    // timeout in milliseconds. "SUB" shows up as SubscriptionId=SUB in the first request, and the
    // silence test shortens the timeout to 300.
    return CoverService{CoverService::Kind::ItemSearch, host, {}, QStringLiteral("SUB"), timeoutMs};
}

// MusicBrainz and the Cover Art Archive, both played by one local server.
CoverService musicBrainz(const QString& host)
{
    // The image host sits under "/caa" on the same server, so Cover Art Archive requests can be
    // told apart by prefix.
    return CoverService{CoverService::Kind::MusicBrainz, host, host + QStringLiteral("/caa"), {}, 5000};
}

// The id of "Nights". Only its front-500 has a reply; any other group's picture gets the fake's
// 404.
const QByteArray kGroupB = "bbbbbbbb-0000-4000-8000-000000000002";

QByteArray releaseGroups()
{
    // Four groups, one of whose ids is a path rather than an id. The list test expects three
    // albums with "Live" third, so that entry is dropped and the order of the rest is kept.
    return R"({"count":4,"release-groups":[
        {"id":"aaaaaaaa-0000-4000-8000-000000000001","title":"Back"},
        {"id":"bbbbbbbb-0000-4000-8000-000000000002","title":"Nights"},
        {"id":"../../etc/passwd","title":"Evil"},
        {"id":"cccccccc-0000-4000-8000-000000000003","title":"Live"}]})";
}

} // namespace

class TestCoverSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void searches_data()
    {
        QTest::addColumn<QByteArray>("xmlReply");
        QTest::addColumn<QByteArray>("imageReply");
        QTest::addColumn<QString>("album");
        // state and listed are compared with search.state() and albums().size() after the single
        // finished signal.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("listed");
        using S = CoverSearch::State;
        const QByteArray imgOk = reply("200 OK", "image/jpeg", kJpeg);
        // The host is filled in by the test: "HOST" in the replies stands for it.
        const QByteArray list =
            items({{"A", "HOST/img/1.jpg"}, {"B", "HOST/img/2.jpg"}, {"C", "HOST/img/3.jpg"}});
        // Album "b" matches title "B" ignoring case, so only the second picture is fetched and
        // saved, while all three items still count as listed.
        QTest::newRow("match") << reply("200 OK", "text/xml; charset=UTF-8", list) << imgOk << "b"
                               << int(S::Saved) << 3;
        // No title is "d", so nothing is fetched and every item with a picture is offered.
        QTest::newRow("no match: listed")
            << reply("200 OK", "text/xml", list) << imgOk << "d" << int(S::AlbumsFound) << 3;
        // An empty album never matches; this row also shows application/xml with a charset is
        // accepted.
        QTest::newRow("empty album: listed") << reply("200 OK", "application/xml;charset=utf-8", list)
                                             << imgOk << "" << int(S::AlbumsFound) << 3;
        // "B" has no picture, so it is left out of the list (1 listed) and cannot match, although
        // its title fits the album.
        QTest::newRow("item without image")
            << reply("200 OK", "text/xml", items({{"B", ""}, {"C", "HOST/img/3.jpg"}})) << imgOk << "b"
            << int(S::AlbumsFound) << 1;
        QTest::newRow("none with image")
            << reply("200 OK", "text/xml", items({{"B", ""}})) << imgOk << "b" << int(S::NoAlbum) << 0;
        QTest::newRow("404") << reply("404 Not Found", "text/html", "no") << imgOk << "b" << int(S::NotFound)
                             << 0;
        QTest::newRow("500") << reply("500 Oops", "text/html", "no") << imgOk << "b" << int(S::ServiceError)
                             << 0;
        // A valid list under a non-XML content type is refused before parsing, and nothing is
        // listed.
        QTest::newRow("other type") << reply("200 OK", "text/html", list) << imgOk << "b"
                                    << int(S::ServiceError) << 0;
        QTest::newRow("broken XML") << reply("200 OK", "text/xml", "<ItemSearchResponse><Items>") << imgOk
                                    << "b" << int(S::BadReply) << 0;
        QTest::newRow("cut short") << reply("200 OK", "text/xml", list.left(40), list.size()) << imgOk << "b"
                                   << int(S::BadReply) << 0;
        QTest::newRow("file:// image") << reply("200 OK", "text/xml", items({{"B", "file:///etc/passwd"}}))
                                       << imgOk << "b" << int(S::BadImage) << 1;
        // The content type says JPEG but the bytes do not begin like kJpeg, so the body itself is
        // checked.
        QTest::newRow("image not a JPEG")
            << reply("200 OK", "text/xml", list) << reply("200 OK", "image/jpeg", "GIF89a....") << "b"
            << int(S::BadImage) << 3;
        // A non-JPEG content type on the picture counts as a service error, not a bad image, with
        // the list kept.
        QTest::newRow("image of another type")
            << reply("200 OK", "text/xml", list) << reply("200 OK", "image/png", kJpeg) << "b"
            << int(S::ServiceError) << 3;
    }
    void searches()
    {
        QFETCH(QByteArray, xmlReply);
        QFETCH(QByteArray, imageReply);
        QFETCH(QString, album);
        QFETCH(int, state);
        QFETCH(int, listed);
        FakeService service;
        // The port is known only once the fake listens, so the placeholders are filled in here.
        // Image replies need no substitution.
        service.replies.insert("/onca/xml", withHost(xmlReply, service.host()));
        service.replies.insert("/img/", imageReply);
        QTemporaryDir dir;
        // The Covers folder does not exist yet; the Saved row finds the file there, so saving
        // creates the folder.
        const QString target = dir.filePath(QStringLiteral("Covers/AC-DC-b.jpg"));
        CoverSearch search(itemSearch(service.host()));
        QSignalSpy finished(&search, &CoverSearch::finished);
        search.search(QStringLiteral("AC/DC & Co"), album, target);
        // 8000 ms is longer than the 5000 ms service timeout, so a hang shows as a failed wait
        // rather than a wrong state.
        QVERIFY(finished.wait(8000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(int(search.state()), state);
        QCOMPARE(search.albums().size(), listed);
        QVERIFY(!search.busy());
        // A file appears only in the Saved row; every failure or list leaves the target absent.
        QCOMPARE(QFileInfo::exists(target), state == int(CoverSearch::State::Saved));
        if (state == int(CoverSearch::State::Saved)) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), kJpeg);
            QCOMPARE(service.requests.last(), QByteArray("/img/2.jpg"));
        }
        // The artist's "/", spaces and "&" are percent-encoded, parameters come in this fixed
        // order, and AssociateTag is sent empty.
        QCOMPARE(service.requests.first(),
                 QByteArray("/onca/xml?Service=AWSECommerceService&Version=2005-03-23&Operation=ItemSearch"
                            "&SubscriptionId=SUB&AssociateTag=&SearchIndex=Music&Artist=AC%2FDC%20%26%20Co"
                            "&ResponseGroup=Medium"));
    }

    // The keyless service: the artist as a quoted phrase of the query, MusicBrainz's release groups
    // (only real ids go into addresses), the album of that title fetched from the Cover Art
    // Archive through its redirect; without a match the list with the small fronts; a group
    // without a front is "not found". Every request says who asks.
    void musicBrainzAndCoverArtArchive()
    {
        FakeService service;
        service.replies.insert("/ws/2/release-group/",
                               reply("200 OK", "application/json; charset=utf-8", releaseGroups()));
        // A 307 to another path on the same server checks that the search follows the redirect to
        // the picture.
        service.replies.insert(
            "/caa/release-group/" + kGroupB + "/front-500",
            "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + service.url("/archive/nights.jpg").toUtf8() +
                "\r\nContent-Length: 0\r\n\r\n");
        service.replies.insert("/archive/", reply("200 OK", "image/jpeg", kJpeg));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Covers/AC-DC-Nights.jpg"));
        CoverSearch search(musicBrainz(service.host()));
        QSignalSpy finished(&search, &CoverSearch::finished);
        // The embedded quotes are escaped with a backslash inside the quoted artist phrase, giving
        // %5C%22 in the query below.
        search.search(QStringLiteral("AC/DC \"live\" & Co"), QStringLiteral("nights"), target);
        QVERIFY(finished.wait(8000));
        QCOMPARE(search.state(), CoverSearch::State::Saved);
        QCOMPARE(service.requests.first(),
                 QByteArray("/ws/2/release-group/"
                            "?query=artist%3A%22AC%2FDC%20%5C%22live%5C%22%20%26%20Co%22&fmt=json&limit=25"));
        // Exactly two requests after the search: the matched group's front and the redirect
        // target. The group with the path id is never requested.
        QCOMPARE(service.requests.mid(1),
                 (QList<QByteArray>{"/caa/release-group/" + kGroupB + "/front-500", "/archive/nights.jpg"}));
        for (const QByteArray& head : std::as_const(service.heads))
            QVERIFY(head.contains("User-Agent: " + QByteArray(CoverSearch::kUserAgent)));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kJpeg);

        // "Unknown" matches no title, so this search ends in the list.
        CoverSearch list(musicBrainz(service.host()));
        QSignalSpy listed(&list, &CoverSearch::finished);
        list.search(QStringLiteral("AC/DC"), QStringLiteral("Unknown"), target);
        QVERIFY(listed.wait(8000));
        QCOMPARE(list.state(), CoverSearch::State::AlbumsFound);
        QCOMPARE(list.albums().size(), 3);
        QCOMPARE(list.albums()[2].title, QStringLiteral("Live"));
        // Thumbnails are the 250-pixel fronts under the image host, built from the id without any
        // request.
        QCOMPARE(list.albums()[0].thumbnailUrl,
                 service.url("/caa/release-group/aaaaaaaa-0000-4000-8000-000000000001/front-250"));
        // pick is 1-based: 1 is "Back", whose front has no reply, so the 404 ends in NotFound and
        // no file. The same spy waits for this second finished.
        QVERIFY(list.pick(1, dir.filePath(QStringLiteral("Covers/AC-DC-Back.jpg"))));
        QVERIFY(listed.wait(8000));
        QCOMPARE(list.state(), CoverSearch::State::NotFound);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Covers/AC-DC-Back.jpg"))));
    }

    // No service set up: the old one without its subscription id, or no host.
    void serviceFromConfiguration()
    {
        StationConfig config;
        // A default config gives the keyless MusicBrainz service, which needs no setup.
        CoverService s = CoverService::fromConfig(config);
        QCOMPARE(s.kind, CoverService::Kind::MusicBrainz);
        QCOMPARE(s.searchHost, QStringLiteral("https://musicbrainz.org"));
        QCOMPARE(s.imageHost, QStringLiteral("https://coverartarchive.org"));
        QVERIFY(s.configured());
        config.coverProvider = QStringLiteral("itemsearch");
        s = CoverService::fromConfig(config);
        QCOMPARE(s.kind, CoverService::Kind::ItemSearch);
        // Choosing the item-search service alone is not enough; it counts as configured only once
        // both a host and a subscription id are set.
        QVERIFY(!s.configured()); // no host, no subscription id built in
        config.coverSearchHost = QStringLiteral("http://127.0.0.1:8765");
        config.coverSearchSubscriptionId = QStringLiteral("SUB");
        QVERIFY(CoverService::fromConfig(config).configured());
    }

    // Picking from the list: only 1 … count; the chosen album's own picture.
    void pickFromList()
    {
        FakeService service;
        const QByteArray list = items({{"A", (service.host() + "/img/1.jpg").toUtf8()},
                                       {"B", (service.host() + "/img/2.jpg").toUtf8()}});
        service.replies.insert("/onca/xml", reply("200 OK", "text/xml", list));
        service.replies.insert("/img/", reply("200 OK", "image/jpeg", kJpeg));
        QTemporaryDir dir;
        CoverSearch search(itemSearch(service.host()));
        QSignalSpy finished(&search, &CoverSearch::finished);
        // An empty album, so the search stops at the list and pick has something to choose from.
        search.search(QStringLiteral("X"), {}, dir.filePath(QStringLiteral("x.jpg")));
        QVERIFY(finished.wait(8000));
        QCOMPARE(search.state(), CoverSearch::State::AlbumsFound);
        // 0 and one past the count are refused without starting a request; only 1 and 2 are valid
        // here.
        QVERIFY(!search.pick(0, dir.filePath(QStringLiteral("x.jpg"))));
        QVERIFY(!search.pick(3, dir.filePath(QStringLiteral("x.jpg"))));
        QVERIFY(search.pick(1, dir.filePath(QStringLiteral("x.jpg"))));
        QVERIFY(finished.wait(8000));
        QCOMPARE(search.state(), CoverSearch::State::Saved);
        // Picking 1 fetches the first item's own picture.
        QCOMPARE(service.requests.last(), QByteArray("/img/1.jpg"));
    }

    // A service that never answers ends in "cannot reach", never a spinner left running; one
    // nobody listens on, too.
    void silenceAndNoService()
    {
        FakeService service;
        // The XML request is answered with nothing, and 300 ms later the search must give up by
        // itself.
        service.replies.insert("/onca/xml", QByteArray());
        CoverSearch search(itemSearch(service.host(), 300));
        QSignalSpy finished(&search, &CoverSearch::finished);
        // The target is never written, since the search ends before any picture.
        search.search(QStringLiteral("X"), QStringLiteral("b"), QStringLiteral("/nonexistent/x.jpg"));
        QVERIFY(finished.wait(8000));
        QCOMPARE(search.state(), CoverSearch::State::CannotReach);

        // The port is read before close. Afterwards nothing listens there, so the connection is
        // refused rather than left hanging.
        const quint16 port = service.server.serverPort();
        service.server.close();
        CoverSearch nowhere(itemSearch(QStringLiteral("http://127.0.0.1:%1").arg(port), 3000));
        QSignalSpy ended(&nowhere, &CoverSearch::finished);
        nowhere.search(QStringLiteral("X"), {}, {});
        QVERIFY(ended.wait(8000));
        QCOMPARE(nowhere.state(), CoverSearch::State::CannotReach);
    }

    // The sheet closed in the middle of a request: the search goes with it, nothing reported after.
    void destroyedMidRequest()
    {
        FakeService service;
        service.replies.insert("/onca/xml", QByteArray());
        auto* search = new CoverSearch(itemSearch(service.host()));
        int reports = 0;
        connect(search, &CoverSearch::finished, this, [&reports] { ++reports; });
        search->search(QStringLiteral("X"), {}, {});
        // Waits until the request has reached the fake, so the delete really happens mid-request.
        QTRY_COMPARE(service.requests.size(), 1);
        delete search;
        // Gives the event loop time to deliver any late signal from the dropped request.
        QTest::qWait(100);
        QCOMPARE(reports, 0);
    }

    // A picture is saved whole or not at all: an old cover stays when the folder cannot be written.
    void oldCoverKept()
    {
        FakeService service;
        service.replies.insert("/onca/xml", reply("200 OK", "text/xml",
                                                  items({{"B", (service.host() + "/img/1.jpg").toUtf8()}})));
        service.replies.insert("/img/", reply("200 OK", "image/jpeg", kJpeg));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("old.jpg"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old picture");
        old.close();
        // Without write permission no file can be created in the folder, so a new picture cannot
        // be put in place there.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        CoverSearch search(itemSearch(service.host()));
        QSignalSpy finished(&search, &CoverSearch::finished);
        {
            kelvaro::test::WithoutFileOverride asUser;
            search.search(QStringLiteral("X"), QStringLiteral("B"), target);
            // The wait is inside the guard's scope, so the whole search, saving included, runs
            // under it.
            QVERIFY(finished.wait(8000));
        }
        // Write permission comes back before the checks, so the temporary directory can still
        // delete its contents when the test ends.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(search.state(), CoverSearch::State::NotSaved);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old file is unchanged, with no partial picture written over it.
        QCOMPARE(old.readAll(), QByteArray("old picture"));
    }
};

// Runs the tests under a QCoreApplication; the networking and signal spies need an event loop but
// no GUI.
QTEST_GUILESS_MAIN(TestCoverSearch)
#include "tst_coversearch.moc"
