/*
 * Checks the per-user daily activity log and the audit trail kept in the same files: which file a
 * user's day goes to, the exact text of each kind of line, Windows-1252 bytes with CRLF endings on
 * disk, and how a line splits back into fields. Audit lines are written by AuditLog and read back
 * with ActivityLog::readLines and splitLine. Their fourth field is then parsed by
 * AuditLog::parseAction, and AuditLog::moment turns a time field and the file's date into epoch
 * seconds. PlayHistory writes its unwritten entries through an ActivityLog, then moves on to the
 * new day.
 */
#include "TestStation.h"

#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"
#include "storage/RecordCodec.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestActivityLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first write creates data/<user>&dd-MM-yyyy.bck, and filePath trims the id, so " ana "
    // gives the same path. The user field is padded to eight characters, and the time keeps its
    // UTC offset.
    void firstLoginOfTheDayCreatesTheFile()
    {
        TestStation t;
        ActivityLog log{StationFolder(t.root())};
        const QDate christmas(2007, 12, 25);
        // One hour ahead of UTC: the time carries its offset.
        const QDateTime at(christmas, QTime(9, 5, 7), Qt::OffsetFromUTC, 3600);
        QVERIFY(log.WriteLog(QStringLiteral("ana"), christmas, logtext::login(QStringLiteral("ana"), at)));
        const QString path = t.file(QStringLiteral("data/ana&25-12-2007.bck"));
        QCOMPARE(log.filePath(QStringLiteral(" ana "), christmas), path);
        QCOMPARE(readFileBytes(path), QByteArray("ana     ,Login,09:05:07+01:00, entro al sistema\r\n"));

        // 09:05:07+01:00 is 08:05:07 UTC, so at −05:30 it reads 02:35:07. The second write appends
        // to the day's file rather than replacing it.
        QVERIFY(log.WriteLog(QStringLiteral("ana"), christmas,
                             logtext::logout(QStringLiteral("ana"), at.toOffsetFromUtc(-5 * 3600 - 1800))));
        QCOMPARE(log.readLines(QStringLiteral("ana"), christmas),
                 (QStringList{QStringLiteral("ana     ,Login,09:05:07+01:00, entro al sistema"),
                              QStringLiteral("ana     ,Login,02:35:07-05:30, salio del sistema")}));
    }

    // commercialPlayed takes a QTime and writes HH:mm with no offset, dropping the schedule item's
    // leading duration column and its spaces. The other two take a QDateTime and write HH:mm:ss
    // with the offset, +00:00 for UTC.
    void otherLines()
    {
        const QTime t(14, 3);
        const QDateTime now(QDate(2026, 1, 2), t, Qt::UTC);
        QCOMPARE(
            logtext::commercialPlayed(QStringLiteral("ana"), t, QStringLiteral("00:30  Spot Coca-Cola")),
            QStringLiteral("ana     ,Aire1-Comerciales[Automatico],14:03,Pauta ejecutada: Spot Coca-Cola"));
        QCOMPARE(logtext::genreCreated(QStringLiteral("ana"), now, QStringLiteral("Salsa")),
                 QStringLiteral("ana     ,Generos,14:03:00+00:00,Nuevo Genero creado: Salsa"));
        QCOMPARE(logtext::scheduleSaved(QStringLiteral("ana"), now, QStringLiteral("lvMarzo")),
                 QStringLiteral("ana     ,Pautas Comerciales,14:03:00+00:00,Pauta modificada: lvMarzo"));
    }

    // The audit trail's lines: one line whatever the values hold (line ends, commas, quotes,
    // characters the code page lacks), read back as written; kelvaroctl's Unix user goes along.
    void auditLinesRoundTrip()
    {
        TestStation t;
        const StationFolder folder(t.root());
        const QDateTime now(QDate(2026, 1, 2), QTime(10, 0, 5), Qt::OffsetFromUTC, -3 * 3600);
        // The id holds a comma, a CRLF and what looks like a whole login line. Written raw, it
        // would make two lines, the second passing for a login, so the test requires exactly one
        // line.
        const AuditValues values{{QStringLiteral("id"), QStringLiteral("a,b\r\nana     ,Login,00:00, entro")},
                                 {QStringLiteral("cargo"), QStringLiteral("Jefa \"de\" turno \\ 東京 ñ")}};
        const AuditActor ctl{{}, QStringLiteral("root")}; // kelvaroctl without --user
        // An actor with no user part is filed under the user id kelvaroctl, as the read below
        // shows. Its Unix name comes back among the values under the key unix.
        QVERIFY(AuditLog(folder).write(ctl, now, auditmodule::Users, QStringLiteral("user.add"), values));
        const QStringList lines = ActivityLog(folder).readLines(QStringLiteral("kelvaroctl"), now.date());
        QCOMPARE(lines.size(), 1);
        const QStringList fields = ActivityLog::splitLine(lines[0]);
        QCOMPARE(fields[0].trimmed(), QStringLiteral("kelvaroctl"));
        QCOMPARE(fields[1], QStringLiteral("Usuarios"));
        QCOMPARE(fields[2], QStringLiteral("10:00:05-03:00"));
        // parseAction rebuilds the event and the values from the fourth field. It gives nothing
        // for an ordinary text such as a login's, or for a value part that is cut short.
        const std::optional<AuditAction> a = AuditLog::parseAction(fields[3]);
        QVERIFY(a);
        QCOMPARE(a->event, QStringLiteral("user.add"));
        const AuditValues withUnix = values + AuditValues{{QStringLiteral("unix"), QStringLiteral("root")}};
        QCOMPARE(a->values, withUnix);
        QVERIFY(!AuditLog::parseAction(QStringLiteral(" entro al sistema")));
        QVERIFY(!AuditLog::parseAction(QStringLiteral("user.add {\"id\":")));
    }

    // Seconds are counted from midnight UTC of the date. 10:00:05−03:00 is 13:00:05 UTC, which is
    // 46805, and 01:30:00+02:00 is 23:30 UTC the day before, which is −1800. Text that is no time,
    // or an hour of 25, gives no moment.
    void moments_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("utcSeconds"); // since 2026-01-02 00:00 UTC; -1: none
        QTest::newRow("offset") << "10:00:05-03:00" << qint64(13 * 3600 + 5);
        QTest::newRow("ahead") << "01:30:00+02:00" << qint64(-30 * 60);
        QTest::newRow("garbage") << "later" << qint64(-1);
        QTest::newRow("no such hour") << "25:00:00+00:00" << qint64(-1);
    }
    void moments()
    {
        QFETCH(QString, time);
        QFETCH(qint64, utcSeconds);
        const qint64 base = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const std::optional<qint64> m = AuditLog::moment(QDate(2026, 1, 2), time);
        // No moment maps to −1, which no valid row uses.
        QCOMPARE(m ? *m - base : qint64(-1), utcSeconds);
        // Older lines have no offset: the machine's time zone.
        QCOMPARE(AuditLog::moment(QDate(2026, 1, 2), u"14:03"),
                 QDateTime(QDate(2026, 1, 2), QTime(14, 3)).toSecsSinceEpoch());
    }

    // On disk ñ is the single byte 0xF1 and the line ends in CRLF, and readLines decodes it back.
    // A user with no file for the day reads as an empty list.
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

    // However the id is written, the file's folder must be data itself, so ../x cannot climb to
    // the station root.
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
        // The history is dated on the first day and gets a song with commas in both title and
        // artist at 23:50, an entry with no time, and a clip at 23:55.
        PlayHistory h(day1);
        h.appendSong(QStringLiteral("Suite: Judy, Blue Eyes"), QStringLiteral("Crosby, Stills & Nash"),
                     QTime(23, 50));
        h.append({QStringLiteral("no time"), QStringLiteral("x"), QString(), QString()});
        h.appendClip(QStringLiteral("Jingle row"), QTime(23, 55));

        // Written after midnight: still the history's day, then the history starts again.
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2));
        // Lines read Play artist - title, with commas removed and the artist in lower case. A clip
        // reads as its name followed by - Jingle, and the entry with no time writes nothing.
        QCOMPARE(
            log.readLines(QStringLiteral("ana"), day1),
            (QStringList{QStringLiteral(
                             "ana     ,Aire2-Musica,23:50,Play crosby stills & nash - Suite: Judy Blue Eyes"),
                         QStringLiteral("ana     ,Aire2-Musica,23:55,Play Jingle row - Jingle")}));
        QCOMPARE(h.date(), day2);
        QVERIFY(h.entries().isEmpty());

        h.appendSong(QStringLiteral("T"), QStringLiteral("A"), QTime(0, 10));
        // firstUnwritten counts the entries already written, so a second call with nothing new
        // adds no line.
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2));
        QVERIFY(h.WriteMusicLog(log, QStringLiteral("ana"), day2)); // nothing new: nothing twice
        QCOMPARE(log.readLines(QStringLiteral("ana"), day2),
                 QStringList{QStringLiteral("ana     ,Aire2-Musica,00:10,Play a - T")});
        QCOMPARE(h.firstUnwritten(), 1);
    }

    // splitLine always gives four fields. The first three end at commas; the fourth keeps the rest
    // of the line with its commas but loses one leading space. Double quotes let a field hold a
    // comma, and missing fields come back empty. The first field's padding stays.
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
