#include "TestStation.h"

#include "storage/ActivityLog.h"
#include "storage/RecordCodec.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestActivityLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstLoginOfTheDayCreatesTheFile()
    {
        TestStation t;
        ActivityLog log{StationFolder(t.root())};
        const QDate christmas(2007, 12, 25);
        const QTime time(9, 5, 7);
        QVERIFY(log.WriteLog(QStringLiteral("ana"), christmas,
                             logtext::login(QStringLiteral("ana"), time, 1000)));
        const QString path = t.file(QStringLiteral("data/ana&25-12-2007.bck"));
        QCOMPARE(log.filePath(QStringLiteral(" ana "), christmas), path);
        QCOMPARE(readFileBytes(path), QByteArray("ana     ,Login,09:05:07, entro al sistema\r\n"));

        QVERIFY(log.WriteLog(QStringLiteral("ana"), christmas,
                             logtext::logout(QStringLiteral("ana"), time, 2000)));
        QCOMPARE(log.readLines(QStringLiteral("ana"), christmas),
                 (QStringList{QStringLiteral("ana     ,Login,09:05:07, entro al sistema"),
                              QStringLiteral("ana     ,Login,09:05:07, has log out")}));
    }

    void otherLines()
    {
        const QTime t(14, 3);
        QCOMPARE(
            logtext::commercialPlayed(QStringLiteral("ana"), t, QStringLiteral("00:30  Spot Coca-Cola")),
            QStringLiteral("ana     ,Aire1-Comerciales[Automatico],14:03,Pauta ejecutada: Spot Coca-Cola"));
        QCOMPARE(logtext::genreCreated(QStringLiteral("ana"), t, QStringLiteral("Salsa")),
                 QStringLiteral("ana     ,Generos,14:03,Nuevo Genero creado: Salsa"));
        QCOMPARE(logtext::scheduleSaved(QStringLiteral("ana"), t, QStringLiteral("lvMarzo")),
                 QStringLiteral("ana     ,Pautas Comerciales,14:03,Pauta modificada: lvMarzo"));
    }

    void textIsWrittenInWindows1252()
    {
        TestStation t;
        ActivityLog log{StationFolder(t.root())};
        const QDate d(2026, 1, 2);
        QVERIFY(log.WriteLog(QStringLiteral("ana"), d, QStringLiteral("Begoña")));
        QCOMPARE(readFileBytes(log.filePath(QStringLiteral("ana"), d)), QByteArray("Bego\xf1"
                                                                                   "a\r\n"));
        QCOMPARE(log.readLines(QStringLiteral("ana"), d), QStringList{QStringLiteral("Begoña")});
        QVERIFY(log.readLines(QStringLiteral("nobody"), d).isEmpty());
    }

    void userIdCannotLeadOutOfTheDataFolder()
    {
        TestStation t;
        ActivityLog log{StationFolder(t.root())};
        const QString path = log.filePath(QStringLiteral("../x"), QDate(2026, 1, 2));
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QFileInfo(t.file(QStringLiteral("data"))).absoluteFilePath());
    }

    void musicLogRemovesCommasAndFollowsTheHistoryDate()
    {
        TestStation t;
        ActivityLog log{StationFolder(t.root())};
        const QDate day1(2026, 3, 1), day2(2026, 3, 2);
        PlayHistory h(day1);
        h.appendSong(QStringLiteral("Suite: Judy, Blue Eyes"), QStringLiteral("Crosby, Stills & Nash"),
                     QTime(23, 50));
        h.append({QStringLiteral("no time"), QStringLiteral("x"), QString()});
        h.appendClip(QStringLiteral("Jingle row"), QTime(23, 55));

        // Written after midnight: still the history's day, then the history starts again.
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2));
        QCOMPARE(
            log.readLines(QStringLiteral("ana"), day1),
            (QStringList{QStringLiteral(
                             "ana     ,Aire2-Musica,23:50,Play crosby stills & nash - Suite: Judy Blue Eyes"),
                         QStringLiteral("ana     ,Aire2-Musica,23:55,Play Jingle row - Jingle")}));
        QCOMPARE(h.date(), day2);
        QVERIFY(h.entries().isEmpty());

        h.appendSong(QStringLiteral("T"), QStringLiteral("A"), QTime(0, 10));
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2));
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2)); // nothing new: nothing twice
        QCOMPARE(log.readLines(QStringLiteral("ana"), day2),
                 QStringList{QStringLiteral("ana     ,Aire2-Musica,00:10,Play a - T")});
        QCOMPARE(h.firstUnwritten(), 1);
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("login") << "ana     ,Login,09:05:07, entro al sistema"
                               << QStringList{"ana     ", "Login", "09:05:07", "entro al sistema"};
        QTest::newRow("details keep commas")
            << "ana,Aire1-Comerciales[Automatico],10:00,Pauta ejecutada: a, b"
            << QStringList{"ana", "Aire1-Comerciales[Automatico]", "10:00", "Pauta ejecutada: a, b"};
        QTest::newRow("quoted") << "\"ana, b\",Login,10:00,x" << QStringList{"ana, b", "Login", "10:00", "x"};
        QTest::newRow("short") << "ana,Login" << QStringList{"ana", "Login", "", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(ActivityLog::splitLine(line), fields);
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
