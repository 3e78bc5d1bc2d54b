// The station's files under a careless umask and with symbolic links planted where it writes: data/
// is the station user's alone, its files too, and no write reaches what a link points to.
#include "TestStation.h"

#include "storage/ActivityLog.h"
#include "storage/PrivateFiles.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"
#include "storage/StationLog.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The umask of the test's process, put back when it goes.
struct Umask
{
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataIsPrivateWhateverTheUmask()
    {
        const Umask open(0);
        TestStation t;
        const QString root = t.file(QStringLiteral("station"));
        Station station(root);
        QString error;
        QVERIFY2(station.initialise(&error), qPrintable(error));
        const StationFolder folder(root);
        QCOMPARE(modeOf(folder.dataDir()), mode_t(0700));
        QVERIFY(SaveOps(Settings(), folder.opsFile()));
        QCOMPARE(modeOf(folder.opsFile()), mode_t(0600));
        QVERIFY(ActivityLog(folder).WriteLog(QStringLiteral("ana"), QDate(2026, 3, 2), QStringLiteral("x")));
        QCOMPARE(modeOf(folder.activityLogFile(QStringLiteral("ana"), QDate(2026, 3, 2))), mode_t(0600));
        WeatherSettings w;
        LoadWeather(w, folder.weatherFile()); // a first start makes it
        QCOMPARE(modeOf(folder.weatherFile()), mode_t(0600));
        QVERIFY(StationLog(folder).write(QStringLiteral("test"), QStringLiteral("x"),
                                         QDateTime::currentDateTime()));
        QCOMPARE(modeOf(folder.stationLogFile()), mode_t(0600));
        QVERIFY(makePrivatePath(root + QStringLiteral("/data/deeper/still")));
        QCOMPARE(modeOf(root + QStringLiteral("/data/deeper")), mode_t(0700));
    }

    // A station made under a loose umask has its data folder closed again.
    void anOpenDataFolderIsClosed()
    {
        TestStation t;
        const QString data = t.file(QStringLiteral("open/data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(::chmod(QFile::encodeName(data).constData(), 0777) == 0);
        QVERIFY(StationFolder(t.file(QStringLiteral("open"))).ensureExists());
        QCOMPARE(modeOf(data), mode_t(0700));
    }

    // Every way the station writes, with a link planted at the file: the victim outside stays as
    // it was.
    void writesNeverFollowLinks_data()
    {
        QTest::addColumn<QString>("file");  // under data/
        QTest::addColumn<bool>("replaces"); // a whole-file write replaces the link; an append refuses
        QTest::newRow("settings record") << "ops.dat" << true;
        QTest::newRow("activity log") << "ana&02-03-2026.bck" << false;
        QTest::newRow("station log") << "station.log" << false;
    }
    void writesNeverFollowLinks()
    {
        QFETCH(QString, file);
        QFETCH(bool, replaces);
        TestStation t;
        const StationFolder folder(t.root());
        QVERIFY(folder.ensureExists());
        const QString victim = t.file(QStringLiteral("victim.txt"));
        t.writeFile(QStringLiteral("victim.txt"), "precious\n");
        const QString link = folder.dataDir() + QLatin1Char('/') + file;
        QVERIFY(QFile::link(victim, link));

        bool written = false;
        if (file == QLatin1String("ops.dat"))
            written = SaveOps(Settings(), link);
        else if (file.endsWith(QLatin1String(".bck")))
            written =
                ActivityLog(folder).WriteLog(QStringLiteral("ana"), QDate(2026, 3, 2), QStringLiteral("x"));
        else
            written = StationLog(folder).write(QStringLiteral("test"), QStringLiteral("x"),
                                               QDateTime::currentDateTime());
        QCOMPARE(written, replaces);
        QCOMPARE(contents(victim), QByteArray("precious\n"));
        QCOMPARE(QFileInfo(link).isSymLink(), !replaces);
    }

    void aFifoIsNotWaitedFor()
    {
        TestStation t;
        const StationFolder folder(t.root());
        QVERIFY(folder.ensureExists());
        const QString fifo = folder.activityLogFile(QStringLiteral("ana"), QDate(2026, 3, 2));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(!ActivityLog(folder).WriteLog(QStringLiteral("ana"), QDate(2026, 3, 2), QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
