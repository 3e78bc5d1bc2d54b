// The metadata push against local receivers: a TCP and a UDP listener and a small HTTP server of
// the test's own, each also down for a while.
#include "RemoteAir.h"

#include "remote/MetadataPush.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

using namespace kelvaro;
using test::RemoteAir;

namespace {

// The kelvaro.remote warnings said while it lives.
class Warnings
{
public:
    Warnings()
    {
        // Clears what an earlier Warnings recorded, so lines() holds only warnings said during
        // this one's life. s_lines is static because the capture-less lambda given to
        // qInstallMessageHandler cannot reach a member.
        s_lines.clear();
        // Keeps the replaced handler so the destructor can restore it. While this one is
        // installed, other messages are dropped rather than passed on.
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Only warnings of the kelvaro.remote category are recorded, compared as bytes.
                if (type == QtWarningMsg && QByteArray(context.category) == "kelvaro.remote")
                    s_lines << text;
            });
    }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Lines that come in over TCP.
class LineListener : public QObject
{
public:
    // Port 0 lets the system pick a free port, read back through port(); a test that must reuse a
    // known port passes it.
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    LineListener()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection per signal and counts each one, so a test can check
            // that the push kept a single connection.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // Data is appended before splitting because a line may arrive over several
                    // reads. Only complete CRLF-terminated lines move to lines; the rest waits in
                    // the buffer.
                    m_buffer += s->readAll();
                    qsizetype end;
                    while ((end = m_buffer.indexOf("\r\n")) >= 0) {
                        lines << QString::fromUtf8(m_buffer.left(end));
                        // Drops the line and its two CRLF bytes; for example, a buffer "A\r\nB"
                        // yields "A" and keeps "B" for the next read.
                        m_buffer.remove(0, end + 2);
                    }
                });
            }
        });
    }
    QStringList lines;
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_buffer;
};

// An HTTP receiver: records the bodies posted to it and answers with status.
class PostReceiver : public QObject
{
public:
    PostReceiver()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Each connection gets its own heap buffer, deleted when its socket is destroyed;
                // the socket itself is deleted after it disconnects.
                auto* buffer = new QByteArray;
                connect(s, &QObject::destroyed, this, [buffer] { delete buffer; });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    *buffer += s->readAll();
                    // Nothing is parsed until the blank line ending the header block has arrived.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // Finds the header case-insensitively in a lower-cased copy. 15 is the length
                    // of "content-length:", so the value runs from there to the next CRLF;
                    // "Content-Length: 16" gives 16. Without the header the body counts as empty.
                    const qsizetype at = buffer->toLower().indexOf("content-length:");
                    const int length =
                        at < 0
                            ? 0
                            : buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toInt();
                    // Waits for the whole body: the header end, the four CRLFCRLF bytes, then
                    // length bytes.
                    if (buffer->size() < end + 4 + length)
                        return;
                    bodies << buffer->mid(end + 4, length);
                    contentTypes << (buffer->toLower().contains("content-type: application/json") ? "json"
                                                                                                  : "other");
                    buffer->clear();
                    // Answers with whatever status holds now, so a test can make later posts fail
                    // by setting an error code. The connection is then closed.
                    s->write("HTTP/1.1 " + QByteArray::number(status) +
                             " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/nowplaying").arg(m_server.serverPort());
    }
    QList<QByteArray> bodies;
    QStringList contentTypes;
    int status = 200;

private:
    QTcpServer m_server;
};

// Fields of one item in the form itemStarted takes; only the title varies.
QHash<QString, QString> item(const QString& title)
{
    return {{QStringLiteral("artist"), QStringLiteral("Kalima")},
            {QStringLiteral("title"), title},
            {QStringLiteral("kind"), QStringLiteral("song")}};
}

// Settings that send each item as a line rendered from lineTemplate to target, with no post URL
// set.
PushSettings lineTo(const QString& target, const QString& lineTemplate = QStringLiteral("%artist - %title"))
{
    PushSettings p;
    p.setLineTarget(target);
    p.lineTemplate = lineTemplate;
    return p;
}

} // namespace

class TestMetadataPush : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesOverTcp()
    {
        LineListener rds;
        QVERIFY(rds.listen());
        MetadataPush push(lineTo(QStringLiteral("tcp://127.0.0.1:%1").arg(rds.port()),
                                 QStringLiteral("DPS=%artist - %title")));
        // The second argument is the item's JSON; the line tests pass an empty object.
        push.itemStarted(item(QStringLiteral("Sol")), "{}");
        QTRY_COMPARE(rds.lines.size(), 1);
        push.itemStarted(item(QStringLiteral("Luna")), "{}");
        QTRY_COMPARE(rds.lines.size(), 2);
        QCOMPARE(rds.lines,
                 (QStringList{QStringLiteral("DPS=Kalima - Sol"), QStringLiteral("DPS=Kalima - Luna")}));
        // Both lines came over one connection, so the push keeps its TCP connection between items.
        QCOMPARE(rds.connections, 1); // one connection kept
    }

    // A receiver that is down: the air is not held up, the outage is said once, and the latest
    // item reaches it when it is back.
    void aReceiverDownAndBack()
    {
        Warnings warnings;
        quint16 port = 0;
        {
            // Listening on port 0 and closing at the end of the block leaves a port number with no
            // listener, so connections are refused until the LineListener below binds it.
            QTcpServer probe; // a port nobody listens on
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        MetadataPush push(lineTo(QStringLiteral("tcp://127.0.0.1:%1").arg(port)));
        QElapsedTimer t;
        t.start();
        // Three items 100 ms apart while nothing listens. The elapsed check after the loop shows
        // that itemStarted does not wait on the failing connection.
        for (const char* title : {"One", "Two", "Three"}) {
            push.itemStarted(item(QLatin1String(title)), "{}");
            RemoteAir::settle(100);
        }
        QVERIFY(t.elapsed() < 2000);
        QTRY_VERIFY(push.lineDown());
        // Three failed items produce a single warning, not one per item.
        QCOMPARE(warnings.lines().size(), 1);
        QVERIFY(warnings.lines().first().contains(QStringLiteral("failed")));
        LineListener rds;
        QVERIFY(rds.listen(port));
        // The wait is longer than the default QTRY timeout, allowing time for the push to reach
        // the receiver again.
        QTRY_VERIFY_WITH_TIMEOUT(!rds.lines.isEmpty(), 8000);
        // Only the latest item arrives after the outage; One and Two are not replayed.
        QCOMPARE(rds.lines, QStringList{QStringLiteral("Kalima - Three")});
        QTRY_VERIFY(!push.lineDown());
        QCOMPARE(warnings.lines().size(), 2);
        QVERIFY(warnings.lines().last().contains(QStringLiteral("works again")));
    }

    void datagrams()
    {
        QUdpSocket rds;
        QVERIFY(rds.bind(QHostAddress::LocalHost, 0));
        MetadataPush push(lineTo(QStringLiteral("udp://127.0.0.1:%1").arg(rds.localPort()),
                                 QStringLiteral("%title|%artist")));
        push.itemStarted(item(QStringLiteral("Sol\nDPS=X")), "{}");
        QTRY_VERIFY(rds.hasPendingDatagrams());
        // pendingDatagramSize sizes the buffer so the whole datagram is read in one call.
        QByteArray datagram(int(rds.pendingDatagramSize()), '\0');
        rds.readDatagram(datagram.data(), datagram.size());
        // The newline inside the title becomes a space, so the datagram holds exactly one
        // CRLF-terminated line in the %title|%artist order.
        QCOMPARE(datagram, QByteArray("Sol DPS=X|Kalima\r\n"));
    }

    void postingTheJson()
    {
        Warnings warnings;
        PostReceiver site;
        PushSettings p;
        QVERIFY(p.setPostUrl(site.url()));
        MetadataPush push(p);
        // For the post, the JSON argument is the body, sent unchanged with a JSON content type.
        push.itemStarted(item(QStringLiteral("Sol")), R"({"title":"Sol"})");
        QTRY_COMPARE(site.bodies.size(), 1);
        QCOMPARE(site.bodies.first(), QByteArray(R"({"title":"Sol"})"));
        QCOMPARE(site.contentTypes.first(), QStringLiteral("json"));
        // From here on the receiver answers 503, which makes postDown() true.
        site.status = 503;
        push.itemStarted(item(QStringLiteral("Luna")), R"({"title":"Luna"})");
        QTRY_VERIFY(push.postDown());
        // Mar starts while the post is down. After status returns to 200 it is the last body
        // received, so the newest item goes out on recovery.
        push.itemStarted(item(QStringLiteral("Mar")), R"({"title":"Mar"})");
        site.status = 200;
        QTRY_VERIFY_WITH_TIMEOUT(!push.postDown(), 8000);
        QCOMPARE(site.bodies.last(), QByteArray(R"({"title":"Mar"})"));
        // One warning for going down and one for coming back, though two items failed.
        QCOMPARE(warnings.lines().size(), 2); // down once, back once
    }

    // On air: every item that starts goes out, with its length and what comes next.
    void fromTheAir()
    {
        LineListener rds;
        QVERIFY(rds.listen());
        RemoteAir air;
        QVERIFY(air.serve({}, lineTo(QStringLiteral("tcp://127.0.0.1:%1").arg(rds.port()),
                                     QStringLiteral("%kind|%artist|%title|%length|%next"))));
        // Lets the test air run forward until at least two items have started.
        air.advance(9000);
        QTRY_VERIFY_WITH_TIMEOUT(rds.lines.size() >= 2, 5000);
        const QStringList first = rds.lines.first().split(QLatin1Char('|'));
        QCOMPARE(first.at(0), QStringLiteral("song"));
        QVERIFY(first.at(1).startsWith(QStringLiteral("Artist ")));
        // The first item's length field renders as 10.
        QCOMPARE(first.at(3), QStringLiteral("10"));
        QVERIFY(first.at(4).contains(QStringLiteral(" - Title ")));
        // Fields 1 to 2 of the second line, artist|title, must equal the first line's %next,
        // "artist - title"; replacing " - " with "|" makes the two comparable.
        QCOMPARE(rds.lines.at(1).section(QLatin1Char('|'), 1, 2),
                 QString(first.at(4)).replace(QStringLiteral(" - "), QStringLiteral("|")));
    }
};

QTEST_GUILESS_MAIN(TestMetadataPush)
#include "tst_metadatapush.moc"
