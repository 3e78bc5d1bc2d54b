// Reading the activity log back: a user's days, a day's lines, damaged files, the reader thread.
#include "TestStation.h"

#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"
#include "storage/StationFolder.h"
#include "users/Audit.h"

#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
QList<AuditRow> readAll(const QString& path, const QString& user)
{
    QList<AuditRow> rows;
    // The callback returns true after each line so the whole day is read.
    audit::readDay(path, user, [&](const audit::Line& l) {
        rows.append(l.row());
        return true;
    });
    return rows;
}
} // namespace

class TestAudit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only "<id>&dd-mm-yyyy.bck" with a real date counts, newest first; anabel's are not ana's.
    void days()
    {
        TestStation t;
        // Only three files count for ana (24-12-2007, 25-12-2007, 03-01-2008) and one for anabel.
        // The rest are rejected as a non-date, a date that does not exist, a one-digit day, a
        // wrong suffix or not a log at all.
        for (const char* name : {"ana&24-12-2007.bck", "ana&25-12-2007.bck", "anabel&25-12-2007.bck",
                                 "ana&x.bck", "ana&31-02-2007.bck", "ana&03-01-2008.bck", "ana&5-12-2007.bck",
                                 "ana&25-12-2007.bck.old", "ana.ini"})
            t.writeFile(QStringLiteral("data/") + QLatin1String(name), "x");
        const StationFolder folder(t.root());
        QCOMPARE(audit::days(folder, QStringLiteral("ana")),
                 (QList<QDate>{QDate(2008, 1, 3), QDate(2007, 12, 25), QDate(2007, 12, 24)}));
        QCOMPARE(audit::days(folder, QStringLiteral("anabel")), QList<QDate>{QDate(2007, 12, 25)});
        QVERIFY(audit::days(folder, QStringLiteral("bob")).isEmpty());
        // Every file, in date order.
        const QList<audit::LogFile> files = audit::files(folder);
        // Four logs in all, ordered by date ascending, unlike days(), which returns newest first.
        QCOMPARE(files.size(), 4);
        QCOMPARE(files.first().date, QDate(2007, 12, 24));
        QCOMPARE(files.last().user, QStringLiteral("ana"));
        // One user's files: by name within a short range, from the listing otherwise; both the same.
        const auto dates = [](const QList<audit::LogFile>& list) {
            QList<QDate> out;
            for (const audit::LogFile& f : list)
                out.append(f.date);
            return out;
        };
        const QList<QDate> ana{QDate(2007, 12, 25), QDate(2008, 1, 3)};
        // The leading blank in " ana" still matches ana, and both ends of the range are included.
        QCOMPARE(
            dates(audit::files(folder, {QStringLiteral(" ana"), QDate(2007, 12, 25), QDate(2008, 1, 3)})),
            ana);
        // An end this far away makes files() use the folder listing instead of trying names day by
        // day; the result must be the same.
        QCOMPARE(dates(audit::files(folder, {QStringLiteral("ana"), QDate(2007, 12, 25), QDate(9999, 1, 1)})),
                 ana);
        // An invalid end date leaves the range open.
        QCOMPARE(dates(audit::files(folder, {QStringLiteral("ana"), QDate(2007, 12, 25), QDate()})), ana);
        // A folder carrying a log's name is left out even when the range covers only its date.
        t.writeFile(QStringLiteral("data/ana&26-12-2007.bck/x"), "a folder, not a log");
        QCOMPARE(
            audit::files(folder, {QStringLiteral("ana"), QDate(2007, 12, 26), QDate(2007, 12, 26)}).size(),
            0);
        // Empty dates select all of that user's files, and each path is the full path under data.
        QCOMPARE(audit::files(folder, {QStringLiteral("anabel"), {}, {}}).first().path,
                 t.file(QStringLiteral("data/anabel&25-12-2007.bck")));
    }

    // A range's lines come with their files in date order, one file after another through one
    // buffer (a day ending without a line end leaves nothing behind for the next); a folder or a
    // fifo named like a log is passed over without waiting; by name and from the listing agree.
    void readRange()
    {
        TestStation t;
        // This day ends without a line end; its text must not run into the first line of the next
        // day's file.
        t.writeFile(QStringLiteral("data/ana&30-12-2007.bck"), "ana,A,1,no line end");
        t.writeFile(QStringLiteral("data/ana&31-12-2007.bck/x"), "a folder");
        // The "ana " line, with a trailing blank, counts as ana's; bob's line in ana's file does
        // not.
        t.writeFile(QStringLiteral("data/ana&01-01-2008.bck"), "ana,B,2,x\r\nbob,C,3,y\r\nana ,D,4,z\r\n");
        t.writeFile(QStringLiteral("data/anabel&01-01-2008.bck"), "anabel,E,5,hers\r\n");
        // If read() opened this fifo it would block forever, so the test finishing shows the fifo
        // was skipped.
        QVERIFY(::mkfifo(QFile::encodeName(t.file(QStringLiteral("data/ana&02-01-2008.bck"))).constData(),
                         0600) == 0);
        const StationFolder folder(t.root());
        bool pathsRight = true;
        const auto lines = [&](const audit::FileFilter& filter, qsizetype stopAfter = -1) {
            QStringList out;
            audit::read(folder, filter, [&](const audit::LogFile& f, const audit::Line& l) {
                pathsRight = pathsRight && f.path == folder.activityLogFile(f.user, f.date);
                out.append(f.date.toString(Qt::ISODate) + QLatin1Char(' ') + f.user + QLatin1Char(' ') +
                           l.module() + l.time() + QLatin1Char(' ') + l.action());
                // Returning false stops the read. With the default of -1 the size never matches,
                // so reading never stops early.
                return out.size() != stopAfter;
            });
            return out;
        };
        // Module and time are joined with no space between them, so "A1" is module A at time 1.
        const QStringList ana{QStringLiteral("2007-12-30 ana A1 no line end"),
                              QStringLiteral("2008-01-01 ana B2 x"), QStringLiteral("2008-01-01 ana D4 z")};
        QCOMPARE(lines({QStringLiteral("ana"), QDate(2007, 12, 1), QDate(2008, 1, 31)}), ana);
        QCOMPARE(lines({QStringLiteral("ana"), {}, {}}), ana);
        // Stopping after two lines returns exactly the first two.
        QCOMPARE(lines({QStringLiteral("ana"), QDate(2007, 12, 1), QDate(2008, 1, 31)}, 2), ana.first(2));
        // With no user, every user's lines from 1 January onward come back: ana's file first, then
        // anabel's on the same date.
        QCOMPARE(lines({std::nullopt, QDate(2008, 1, 1), {}}),
                 (QStringList{ana[1], ana[2], QStringLiteral("2008-01-01 anabel E5 hers")}));
        QVERIFY(pathsRight);
    }

    // A line's fields as shown: quotes, blanks around the id (a no-break space too), missing fields.
    void lineFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("row"); // empty: not the user's line
        const auto row = [](const char* m, const char* t, const char* a) {
            return QStringList{QString::fromLatin1(m), QString::fromLatin1(t), QString::fromLatin1(a)};
        };
        // Blanks after the id are trimmed, and the action loses its leading blank.
        QTest::newRow("plain") << QByteArray("ana     ,Login,09:05:07, entro") << "ana"
                               << row("Login", "09:05:07", "entro");
        // A quoted field may hold commas, and anything after its closing quote is dropped ("a, b"
        // rest gives "a, b").
        QTest::newRow("quoted") << QByteArray("\"ana\",\"Mu,sica\" ,10:00,\"a, b\" rest") << "ana"
                                << row("Mu,sica", "10:00", "a, b");
        // A no-break space and a tab around the id are trimmed, the module is trimmed on both
        // sides, the time loses only its leading blanks and the action loses its trailing ones.
        QTest::newRow("blanks") << QByteArray("\xa0"
                                              "ana\t, Mod ,  10:00 , x  ")
                                << "ana" << row("Mod", "10:00 ", "x");
        // Bytes above 0x7F are decoded through a single-byte code page, as the expected row shows:
        // 0xE9 is é, 0x80 is € and 0x85 is ….
        QTest::newRow("high bytes") << QByteArray("jos\xe9,M\x80,t,\x85") << QString::fromUtf8("josé")
                                    << QStringList{QStringLiteral("M€"), QStringLiteral("t"),
                                                   QStringLiteral("…")};
        // An id is matched whole, so "anabel" is not ana's line.
        QTest::newRow("other user") << QByteArray("anabel  ,Login,10:00,x") << "ana" << QStringList();
        // A user whose id the code page cannot hold matches no line, not even one whose id is "?".
        QTest::newRow("id not in the code page")
            << QByteArray("?,Login,10:00,x") << QString::fromUtf8("\u4e2d") << QStringList();
        // An unclosed quote takes the rest of the line, and the fields that are missing come back
        // empty.
        QTest::newRow("open quote") << QByteArray("ana,\"Login") << "ana" << row("Login", "", "");
        QTest::newRow("id only") << QByteArray("ana") << "ana" << row("", "", "");
    }

    void lineFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, user);
        QFETCH(QStringList, row);
        const std::optional<AuditRow> r = audit::rowOf(line, user);
        // An empty expected row means rowOf must return nullopt.
        QCOMPARE(r.has_value(), !row.isEmpty());
        if (r)
            QCOMPARE((QStringList{r->module().toString(), r->time().toString(), r->action().toString()}),
                     row);
    }

    // The fifth of December is read from its file whatever the locale's date order; the login
    // line shows its parts; other users' lines and damaged lines are shown harmlessly.
    void dayLines()
    {
        TestStation t;
        // In the US locale the date 05-12 would read as May 12; the file name must still be read
        // as day-month-year.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const StationFolder folder(t.root());
        const QDate day(2007, 12, 5);
        const ActivityLog log(folder);
        QVERIFY(log.filePath(QStringLiteral("ana"), day).endsWith(QStringLiteral("ana&05-12-2007.bck")));
        QByteArray bytes = "ana     ,Login,09:05:07, entro al sistema\r\n";
        bytes += "bob     ,Login,10:00:00, entro al sistema\r\n";
        bytes += "ana     ,Musica,10:01:00, Song, with a comma\r\n";
        // The explicit length of 28 keeps the embedded NUL, which is shown as a blank ("Bad
        // Byte"). This line ends with a bare \n.
        bytes += QByteArray("ana     ,Bad\0Byte,10:02:00,x", 28) + "\n";
        bytes += "ana\r\n";                                                   // missing fields
        // An action of 1 << 20 = 1,048,576 bytes is cut to kMaxFieldChars.
        bytes += "ana     ,Long,10:03:00," + QByteArray(1 << 20, 'L') + "\n"; // a line of 1 MB
        bytes += "ana     ,Last,10:04:00,no line end";
        t.writeFile(QStringLiteral("data/ana&05-12-2007.bck"), bytes);

        const QList<AuditRow> rows = readAll(log.filePath(QStringLiteral("ana"), day), QStringLiteral("ana"));
        // The file has seven lines; bob's is skipped, which leaves six.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0].module().toString(), QStringLiteral("Login"));
        QCOMPARE(rows[0].time().toString(), QStringLiteral("09:05:07"));
        QCOMPARE(rows[0].action().toString(), QStringLiteral("entro al sistema"));
        QCOMPARE(rows[1].action().toString(), QStringLiteral("Song, with a comma"));
        QCOMPARE(rows[2].module().toString(), QStringLiteral("Bad Byte"));
        QCOMPARE(rows[3].module().toString(), QString());
        QCOMPARE(rows[4].action().size(), audit::kMaxFieldChars);
        QCOMPARE(rows[5].action().toString(), QStringLiteral("no line end"));
        // The C locale is restored so that later tests do not inherit the US one.
        QLocale::setDefault(QLocale::c());
        // A day file that does not exist makes readDay return false.
        QVERIFY(!audit::readDay(t.file(QStringLiteral("data/none.bck")), QStringLiteral("ana"),
                                [](const audit::Line&) { return true; }));
    }

    // Lines of several users on one day come in the order they happened, whatever the offsets
    // they were written with; an older line without an offset counts in local time.
    void daysInOrderAcrossUsers()
    {
        TestStation t;
        const StationFolder folder(t.root());
        const QDate day(2026, 3, 29);
        const auto at = [&](int h, int m, int offsetHours) {
            // The offset is given in hours and converted to the seconds that QDateTime expects.
            return QDateTime(day, QTime(h, m), Qt::OffsetFromUTC, offsetHours * 3600);
        };
        const AuditActor ana{QStringLiteral("ana"), {}}, bob{QStringLiteral("bob"), {}};
        // Lines are written in a different order from the one in which they happened, each through
        // a fresh AuditLog.
        QVERIFY(
            AuditLog(folder).write(ana, at(10, 0, 2), auditmodule::Users, QStringLiteral("user.add"), {}));
        QVERIFY(
            AuditLog(folder).write(bob, at(9, 30, 1), auditmodule::Users, QStringLiteral("user.remove"), {}));
        QVERIFY(
            AuditLog(folder).write(ana, at(9, 0, 0), auditmodule::Users, QStringLiteral("user.cargo"), {}));
        QVERIFY(
            AuditLog(folder).write(bob, at(8, 45, 1), auditmodule::Users, QStringLiteral("user.rights"), {}));
        QStringList events;
        // An empty filter reads every user on every day.
        audit::readInOrder(folder, {}, [&](const audit::UserLine& l) {
            events.append(l.user + QLatin1Char(' ') + AuditLog::parseAction(l.row.action())->event);
            return true;
        });
        // UTC: ana 08:00, bob 08:30, bob 07:45, ana 09:00.
        QCOMPARE(events, (QStringList{QStringLiteral("bob user.rights"), QStringLiteral("ana user.add"),
                                      QStringLiteral("bob user.remove"), QStringLiteral("ana user.cargo")}));
        // Users come back sorted, and all four lines fall on a single day.
        QCOMPARE(audit::usersWithLogs(folder), (QStringList{QStringLiteral("ana"), QStringLiteral("bob")}));
        QCOMPARE(audit::allDays(folder), QList<QDate>{day});
    }

    // What a line says is shown in the viewer's language, whichever language (or none) wrote it.
    void shownInTheViewersLanguage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("login, Spanish") << " entro al sistema"
                                        << "entro al sistema"
                                        << "logged in";
        QTest::newRow("login, English") << " has login"
                                        << "entro al sistema"
                                        << "logged in";
        QTest::newRow("logout, English") << " has log out"
                                         << "salio del sistema"
                                         << "logged out";
        QTest::newRow("genre") << "Nuevo Genero creado: Salsa"
                               << "Nuevo Genero creado: Salsa"
                               << "New genre created: Salsa";
        // Rows built with actionText are written by the current code, so each row also checks that
        // the key-value form survives the round trip into both languages.
        QTest::newRow("rights") << AuditLog::actionText(QStringLiteral("user.rights"),
                                                        {{QStringLiteral("id"), QStringLiteral("dj")},
                                                         {QStringLiteral("before"), QStringLiteral("0")},
                                                         {QStringLiteral("after"), QStringLiteral("1")}})
                                << "Permisos de dj: 0 → 1"
                                << "Permissions of dj: 0 → 1";
        QTest::newRow("kelvaroctl") << AuditLog::actionText(
                                           QStringLiteral("user.password"),
                                           {{QStringLiteral("id"), QStringLiteral("dj")},
                                            {QStringLiteral("unix"), QStringLiteral("root")}})
                                    << "Clave de dj puesta por un administrador [kelvaroctl, Unix: root]"
                                    << "Password of dj set by an administrator [kelvaroctl, Unix: root]";
        QTest::newRow("fields before and after")
            << AuditLog::actionText(QStringLiteral("audio.set"),
                                    {{QStringLiteral("id"), QStringLiteral("M-1")},
                                     {QStringLiteral("title.before"), QStringLiteral("a")},
                                     {QStringLiteral("title.after"), QStringLiteral("b")}})
            << "Audio M-1 cambiado; título: «a» → «b»"
            << "Audio M-1 changed; title: «a» → «b»";
        // A value is shown as it is, never read as part of the line's shape.
        QTest::newRow("a value naming a key")
            << AuditLog::actionText(QStringLiteral("user.add"),
                                    {{QStringLiteral("id"), QStringLiteral("ana")},
                                     {QStringLiteral("cargo"), QStringLiteral("%id")}})
            << "Usuario creado: ana (%id)"
            << "User created: ana (%id)";
        QTest::newRow("programme") << AuditLog::actionText(
                                          QStringLiteral("programme.save"),
                                          {{QStringLiteral("what"), QStringLiteral("weekly")},
                                           {QStringLiteral("name"), QStringLiteral("prgdia.prg")}})
                                   << "Programa semanal guardado: prgdia.prg"
                                   << "Weekly programme saved: prgdia.prg";
        // An action that no rule recognises is shown unchanged in both languages.
        QTest::newRow("anything else") << "Play x - y"
                                       << "Play x - y"
                                       << "Play x - y";
    }
    void shownInTheViewersLanguage()
    {
        QFETCH(QString, action);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        // As the rows show, Texts(1000) gives the Spanish column and Texts(2000) the English one.
        QCOMPARE(audit::shownAction(action, Texts(1000)), spanish);
        QCOMPARE(audit::shownAction(action, Texts(2000)), english);
    }

    // The reader hands rows over in batches on the asking thread; a new read drops the old one,
    // and a reader that goes mid-read stops its thread.
    void readerThread()
    {
        TestStation t;
        const StationFolder folder(t.root());
        QByteArray big;
        for (int i = 0; i < 5000; ++i)
            big += "ana     ,Musica,10:00:00, song " + QByteArray::number(i) + "\r\n";
        t.writeFile(QStringLiteral("data/ana&05-12-2007.bck"), big);
        t.writeFile(QStringLiteral("data/ana&06-12-2007.bck"), "ana     ,Login,11:00:00, x\r\n");

        AuditDayReader reader;
        int rows = 0;
        // Batches are counted in a slot on the test thread; they arrive while finished.wait() runs
        // the event loop.
        connect(&reader, &AuditDayReader::rows, this,
                [&](const QList<AuditRow>& batch) { rows += batch.size(); });
        QSignalSpy finished(&reader, &AuditDayReader::finished);
        reader.read(folder, QStringLiteral("ana"), QDate(2007, 12, 5));
        // A second read before the first finishes drops the first, so none of the 5000 rows of 5
        // December are counted.
        reader.read(folder, QStringLiteral("ana"), QDate(2007, 12, 6));
        QVERIFY(finished.wait(5000));
        // Only the surviving read reports finished, with true.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(rows, 1);

        rows = 0;
        reader.read(folder, QStringLiteral("ana"), QDate(2007, 12, 5));
        QVERIFY(finished.wait(5000));
        // Read on its own, the large day delivers all 5000 rows, spread over batches.
        QCOMPARE(rows, 5000);

        auto gone = std::make_unique<AuditDayReader>();
        gone->read(folder, QStringLiteral("ana"), QDate(2007, 12, 5));
        gone.reset(); // joins its thread; nothing arrives afterwards
        // Spinning the event loop briefly lets any queued event run after the reader is gone; the
        // test passes if the destruction neither hangs nor crashes.
        QTest::qWait(20);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which provides the event loop that
// QSignalSpy::wait needs.
QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
