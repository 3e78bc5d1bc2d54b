// The stalled-server probe: its decision on runs of looks, and a real TCP connection on 127.0.0.1
// whose reader stops reading, noticed long before the socket buffers could fill.
#include "stream/StallProbe.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace kelvaro::audio;
using namespace std::chrono_literals;

namespace {

// A socket of the test's own, closed with it.
struct Fd
{
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void close()
    {
        ::close(fd);
        fd = -1;
    }
    int fd;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestStallProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Looks "ms:window:acked:queued" at a limit of one second; whether the last one says stalled.
    void clock_data()
    {
        QTest::addColumn<QString>("looks");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("a reader keeps the window at its largest")
            << "0:65536:100:0 500:65536:4200:400 1000:65536:8300:0 1500:65536:12400:418 2000:65536:16500:0"
            << false;
        QTest::newRow("the window shrinks while data is acked, for the limit")
            << "0:65536:100:0 250:64512:4200:0 500:63488:8300:400 1000:62464:12400:0" << true;
        QTest::newRow("just under the limit")
            << "0:65536:100:0 250:64512:4200:0 500:63488:8300:400 999:62464:12400:0" << false;
        QTest::newRow("grows first, then falls (a receive buffer filling)")
            << "0:65536:0:0 250:74752:4000:0 500:72704:8000:0 750:71680:12000:400 1250:70656:16000:0" << true;
        QTest::newRow("closed: nothing acked, bytes waiting")
            << "0:65536:0:0 250:0:65536:4000 1000:0:65536:20000" << true;
        QTest::newRow("idle, however long")
            << "0:65536:100:0 250:64512:4200:0 5000:64512:4200:0 60000:64512:4200:0" << false;
        QTest::newRow("back at its largest: counted afresh")
            << "0:65536:0:0 500:64512:4000:0 900:65536:8000:0 1800:64512:12000:0" << false;
        QTest::newRow("a reader's window settled lower: its new largest")
            << "0:65536:0:0 100:61440:4000:0 300:61440:8000:0 600:61440:12000:0 850:61440:16000:0 "
               "1200:61440:20000:0"
            << false;
    }
    void clock()
    {
        QFETCH(QString, looks);
        QFETCH(bool, stalled);
        StallClock clock(1000ms);
        bool said = false;
        for (const QString& look : looks.split(QLatin1Char(' '))) {
            const QStringList v = look.split(QLatin1Char(':'));
            said = clock.stalled(StallClock::Clock::time_point(std::chrono::milliseconds(v[0].toLongLong())),
                                 v[1].toULongLong(), v[2].toULongLong(), v[3].toULongLong());
        }
        QCOMPARE(said, stalled);
    }

    // The probe finds the connection opened since its mark (not one older, not while another
    // new one to the same server is open), and says stalled about a second after the reader
    // stops, when a few kilobytes wait where hundreds would fit.
    void realConnection()
    {
        Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a = loopback(0);
        QCOMPARE(::bind(listener.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::listen(listener.fd, 8), 0);
        socklen_t len = sizeof a;
        QCOMPARE(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        const quint16 port = ntohs(a.sin_port);
        const QHostAddress server(QHostAddress::LocalHost);

        Fd older(connectTo(port)), olderPeer(::accept(listener.fd, nullptr, nullptr));
        const std::vector<SocketId> before = connectionsTo(server, port);
        QCOMPARE(before.size(), size_t(1));
        QCOMPARE(before.front().fd, older.fd);
        Fd client(connectTo(port)), peer(::accept(listener.fd, nullptr, nullptr));
        Fd other(connectTo(port)), otherPeer(::accept(listener.fd, nullptr, nullptr));
        QVERIFY(client.fd >= 0 && peer.fd >= 0 && other.fd >= 0);
        QVERIFY(connectionsTo(server, quint16(port + 1)).empty());

        StallProbe probe(1000ms);
        probe.watchNew(server, port, before);
        QVERIFY(!probe.watching());
        auto now = StallProbe::Clock::now();
        QVERIFY(!probe.stalled(now));
        QVERIFY(!probe.watching());
        other.close();
        now += StallProbe::kLookEvery;
        QVERIFY(!probe.stalled(now));
        QVERIFY(probe.watching());

        // A stream's rate: 4 kB a look. The looks' clock is the test's; the kernel's acks take
        // a few real milliseconds.
        QCOMPARE(::fcntl(client.fd, F_SETFL, O_NONBLOCK), 0);
        const std::vector<char> chunk(4096, 'x');
        std::vector<char> sink(65536);
        int shortSends = 0;
        const auto look = [&](bool reading) {
            if (::send(client.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != ssize_t(chunk.size()))
                ++shortSends;
            std::this_thread::sleep_for(50ms);
            while (reading && ::recv(peer.fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
            }
            now += StallProbe::kLookEvery;
            return probe.stalled(now);
        };
        for (int i = 0; i < 20; ++i)
            QVERIFY2(!look(true), qPrintable(QString::number(i)));
        int looks = 0;
        while (!look(false) && looks < 40)
            ++looks;
        // At most 36 kB unread, where the reader's buffer takes over 100 kB: the acknowledgements
        // alone would have shown nothing yet.
        QVERIFY2(looks >= 3 && looks <= 8, qPrintable(QString::number(looks)));
        QCOMPARE(shortSends, 0);
        // A descriptor that is no longer the socket it was is not read.
        QVERIFY(tcpProgress({client.fd, before.front().inode}) == std::nullopt);
        QVERIFY(tcpProgress({older.fd, before.front().inode}) != std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestStallProbe)
#include "tst_stallprobe.moc"
