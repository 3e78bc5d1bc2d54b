// One air per station, and the air as a service: the air lock between two holders and what a
// dead holder leaves behind, the status line `onair --check` prints, the service manager's
// notify socket (a path and an abstract name) and the journal's stream, and ServiceWatch over a
// session on the hand-pumped engine: READY once the first item plays, the watchdog petted only
// while the output moves.
#include "HostileStation.h"
#include "TestStation.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/realtime/EngineRate.h"
#include "base/SystemdNotifier.h"
#include "onair/AirJournal.h"
#include "onair/AirLock.h"
#include "onair/AirStatus.h"
#include "onair/OnAirRuntime.h"
#include "onair/OnAirSession.h"
#include "onair/ServiceWatch.h"
#include "onair/TimerDrivers.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"
#include "storage/StationFolder.h"

#include <QFile>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kelvaro;
using kelvaro::test::HostileStation;
using kelvaro::test::TestStation;

namespace {

// A service manager's notify socket: bound to a path, or to a name in the abstract namespace.
class NotifySocket
{
public:
    explicit NotifySocket(const QString& path, bool abstract = false)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(a.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + 1);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), length) == 0;
        m_address = (abstract ? QByteArray("@") : QByteArray()) + name;
    }
    ~NotifySocket() { ::close(m_fd); }
    bool isBound() const { return m_bound; }
    // As $NOTIFY_SOCKET names it.
    const QByteArray& address() const { return m_address; }
    // The datagrams received since the last call.
    QList<QByteArray> take()
    {
        QList<QByteArray> got;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0;)
            got.append(QByteArray(buffer, qsizetype(n)));
        return got;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    QByteArray m_address;
};

int countOf(const QList<QByteArray>& datagrams, const QByteArray& state)
{
    int n = 0;
    for (const QByteArray& d : datagrams)
        n += d.split('\n').count(state);
    return n;
}

AsRunItem songItem(const QDateTime& start, const QString& artist, const QString& title)
{
    AsRunItem item;
    item.kind = AsRunItem::Kind::Song;
    item.start = start;
    item.end = start;
    item.artist = artist;
    item.title = title;
    item.server = QStringLiteral("Srv-01");
    item.genre = QStringLiteral("0001");
    item.id = QStringLiteral("M-1");
    item.file = QStringLiteral("/music/a.mp3");
    return item;
}

} // namespace

class TestAirService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The second taker is refused and told who holds the air; the file names the holder while it
    // holds, nobody once it let go; the next taker then has it.
    void theAirHasOneHolder()
    {
        TestStation t;
        const QString path = StationFolder(t.root()).airLockFile();
        const QDateTime since(QDate(2026, 3, 6), QTime(10, 0, 3));
        AirLock first(path), second(path);
        QCOMPARE(first.take({QStringLiteral("kelvaroctl onair"), 4242, since}), AirLock::Taken::Yes);
        QVERIFY(first.isHeld());
        std::optional<AirHolder> holder;
        QCOMPARE(second.take({QStringLiteral("kelvaro"), 99, since}, &holder), AirLock::Taken::HeldElsewhere);
        QVERIFY(!second.isHeld());
        QVERIFY(holder);
        QCOMPARE(holder->toString(), QStringLiteral("kelvaroctl onair (pid 4242) since 2026-03-06 10:00:03"));
        QCOMPARE(AirLock::holder(path)->pid, qint64(4242));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        first.release();
        QVERIFY(!AirLock::holder(path));
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        QCOMPARE(second.take({QStringLiteral("kelvaro"), 99, since}), AirLock::Taken::Yes);
        QCOMPARE(AirLock::holder(path)->program, QStringLiteral("kelvaro"));
    }

    // What a holder that died (kill -9, a power cut) leaves in the file holds nobody: the next
    // start takes the air at once. A link planted there is never followed.
    void whatADeadHolderLeftHoldsNobody_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<bool>("link");
        QTest::newRow("its line") << QByteArray("kelvaroctl onair\t4242\t2026-03-06T10:00:03.000+01:00\n")
                                  << false;
        QTest::newRow("half its line") << QByteArray("kelvaroctl onair\t42") << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff\n\n") << false;
        QTest::newRow("a symbolic link") << QByteArray() << true;
    }
    void whatADeadHolderLeftHoldsNobody()
    {
        QFETCH(QByteArray, left);
        QFETCH(bool, link);
        TestStation t;
        const QString path = StationFolder(t.root()).airLockFile();
        if (link) {
            t.writeFile(QStringLiteral("elsewhere"), "keep me\n");
            QVERIFY(QFile::link(t.file(QStringLiteral("elsewhere")), path));
        } else {
            t.writeFile(QStringLiteral("data/onair.lock"), left);
        }
        QVERIFY(!AirLock::holder(path));
        QVERIFY(AirStatus::read(StationFolder(t.root()), QDate(2026, 3, 6)).line() ==
                QStringLiteral("off air"));
        AirLock lock(path);
        QString why;
        const AirLock::Taken taken = lock.take(
            AirHolder::thisProcess(QStringLiteral("kelvaroctl onair"), QDateTime::currentDateTime()), nullptr,
            &why);
        if (link) {
            QCOMPARE(taken, AirLock::Taken::Failed);
            QVERIFY2(why.contains(QStringLiteral("symbolic link")), qPrintable(why));
            QCOMPARE(readFileBytes(t.file(QStringLiteral("elsewhere"))), QByteArray("keep me\n"));
            return;
        }
        QCOMPARE(taken, AirLock::Taken::Yes);
        QCOMPARE(AirLock::holder(path)->pid, qint64(::getpid()));
    }

    // --check's line: who holds the air and what their journal has on air.
    void theStatusLineNamesHolderAndItems()
    {
        TestStation t;
        const StationFolder folder(t.root());
        const QDateTime at(QDate(2026, 3, 6), QTime(10, 0, 3));
        AirJournal journal(folder.airJournalFile());
        journal.started(songItem(at, QStringLiteral("Ana"), QStringLiteral("Luz")), at);
        QCOMPARE(AirStatus::read(folder, at.date()).line(),
                 QStringLiteral("off air")); // a journal alone: nobody
        AirLock lock(folder.airLockFile());
        QCOMPARE(lock.take({QStringLiteral("kelvaroctl onair"), 12, at}), AirLock::Taken::Yes);
        QCOMPARE(AirStatus::read(folder, at.date()).line(),
                 QStringLiteral(
                     "on air: kelvaroctl onair (pid 12) since 2026-03-06 10:00:03, playing song: Ana - Luz"));
        journal.clear();
        QCOMPARE(
            AirStatus::read(folder, at.date()).line(),
            QStringLiteral("on air: kelvaroctl onair (pid 12) since 2026-03-06 10:00:03, nothing playing"));
    }

    // The states reach the socket as one datagram, by path or abstract name; anything else is
    // no service manager's socket.
    void theNotifierSpeaksToTheManagersSocket()
    {
        TestStation t;
        NotifySocket byPath(t.file(QStringLiteral("notify")));
        NotifySocket abstract(QStringLiteral("kelvaro-test-%1").arg(::getpid()), true);
        QVERIFY(byPath.isBound() && abstract.isBound());
        for (NotifySocket* socket : {&byPath, &abstract}) {
            SystemdNotifier notifier(socket->address(), 0);
            QVERIFY(notifier.isActive());
            QVERIFY(notifier.notify("READY=1\nSTATUS=on air"));
            QCOMPARE(socket->take(), QList<QByteArray>{"READY=1\nSTATUS=on air"});
        }
        QVERIFY(!SystemdNotifier("relative/path", 0).isActive());
        QVERIFY(!SystemdNotifier(QByteArray(), 0).notify("READY=1"));

        // The watchdog is this process's only when WATCHDOG_PID names it (or is not set).
        qputenv("WATCHDOG_USEC", "30000000");
        qunsetenv("WATCHDOG_PID");
        QCOMPARE(SystemdNotifier::watchdogUsecFromEnvironment(), qint64(30000000));
        qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid()) + 1));
        QCOMPARE(SystemdNotifier::watchdogUsecFromEnvironment(), qint64(0));
        qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid())));
        QCOMPARE(SystemdNotifier::watchdogUsecFromEnvironment(), qint64(30000000));
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");

        // Standard error is the journal when JOURNAL_STREAM names its device and inode.
        struct stat st;
        QCOMPARE(::fstat(STDERR_FILENO, &st), 0);
        qputenv("JOURNAL_STREAM",
                QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)));
        QVERIFY(SystemdNotifier::stderrIsJournal());
        qputenv("JOURNAL_STREAM", QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                      QByteArray::number(qulonglong(st.st_ino) + 1));
        QVERIFY(!SystemdNotifier::stderrIsJournal());
        qunsetenv("JOURNAL_STREAM");
        QVERIFY(!SystemdNotifier::stderrIsJournal());
        QCOMPARE(SystemdNotifier::journalPriority(QtWarningMsg), QByteArray("<4>"));
    }

    // READY=1 comes once the first item plays, never before; WATCHDOG=1 every half interval while
    // the output plays, none while it is stuck (the timers still ticking), again once it moves.
    void theWatchdogIsPettedOnlyWhileTheAirMoves()
    {
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        ManualClock clock(QDateTime(day, QTime(10, 0)));
        test::OnAirStation air(t, &clock);
        QVERIFY(air.station->LoadAll());
        RandomSource random(5);
        OnAirSession session(*air.onAir, random, QStringLiteral("ana"));
        NotifySocket socket(t.file(QStringLiteral("notify")));
        QVERIFY(socket.isBound());
        SystemdNotifier notifier(socket.address(), 2'000'000); // WatchdogSec=2: a pet each second
        std::shared_ptr<audio::AudioEngine> engine;
        ServiceWatch watch(notifier, [&engine] { return engine ? quint64(engine->framesOut()) : 0; });
        watch.follow(session.record());
        QCOMPARE(watch.watchdog().interval(), 1000);
        QVERIFY(watch.watchdog().isActive());
        bool moving = true;
        qint64 played = 0;
        SimulatedTimers timers(clock, [&](qint64 ms) {
            if (moving && engine)
                engine->advance(size_t(ms * audio::kEngineRate / 1000));
            played += moving ? ms : 0;
        });
        for (PartTimer* p : session.timers())
            timers.add(p);
        timers.add(&watch.watchdog());

        timers.advance(3000); // nothing on air yet: nothing moves, nothing is told
        QVERIFY(socket.take().isEmpty());
        QVERIFY(!watch.isReady());

        QVERIFY(session.start());
        engine = air.onAir->audio().engine(air.onAir->airDevice);
        timers.advance(100);
        QList<QByteArray> told = socket.take();
        QVERIFY2(!told.isEmpty() && told.first().startsWith("READY=1\nSTATUS=on air: "),
                 told.isEmpty() ? "nothing" : told.first().constData());
        QCOMPARE(countOf(told, "READY=1"), 1);

        timers.advance(10'000);
        told = socket.take();
        QVERIFY2(countOf(told, "WATCHDOG=1") >= 9, qPrintable(QString::number(countOf(told, "WATCHDOG=1"))));
        QCOMPARE(countOf(told, "READY=1"), 0);

        // The output stops (a hung sound card, a stuck callback): the pets stop with it.
        moving = false;
        timers.advance(1500);
        socket.take();
        timers.advance(10'000);
        QCOMPARE(countOf(socket.take(), "WATCHDOG=1"), 0);

        moving = true;
        timers.advance(3000);
        QVERIFY(countOf(socket.take(), "WATCHDOG=1") >= 2);

        watch.stopping();
        QVERIFY(!watch.watchdog().isActive());
        QCOMPARE(countOf(socket.take(), "STOPPING=1"), 1);
        session.stop();
        for (int i = 0; i < 50 && !session.isFinished(); ++i)
            timers.advance(100);
        QVERIFY(session.close());
    }
};

QTEST_GUILESS_MAIN(TestAirService)
#include "tst_airservice.moc"
