// End to end through the real programs: a new station, then what kelvaroctl reports of it.
#include "AudioFiles.h"
#include "Encoders.h"
#include "HostileStation.h"
#include "MusicStation.h"
#include "TestStation.h"

#include "library/LibraryStore.h"
#include "programming/ProgrammeFiles.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "storage/RecordCodec.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace kelvaro;
using kelvaro::test::TestStation;

// Runs the built kelvaroctl and kelvaro as child processes on throwaway stations and checks exit
// codes and both outputs; throughout, the tests expect exit 2 for a wrong command line and 1 for a
// failure.
class TestKelvaroctl : public QObject
{
    Q_OBJECT
    struct Result
    {
        // Exit code of the child, or -1 when it did not finish within 60 seconds.
        int code;
        // Standard output decoded as UTF-8; err holds standard error the same way, or "timeout".
        QString out;
        QString err;
    };

    Result run(const TestStation& t, const QStringList& args, const char* program = KELVAROCTL_PATH)
    {
        // Every command goes to the test station's own root unless runOn names another folder.
        return runOn(t, t.root(), args, program);
    }
    // The same on a station folder elsewhere than the test station's root.
    Result runOn(const TestStation& t, const QString& station, const QStringList& args,
                 const char* program = KELVAROCTL_PATH)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points into the test folder, so anything the programs keep in the user's
        // configuration lands there and no test reads the machine's or another test's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        // "--station DIR" always comes first, so callers give only the command and its options.
        p.start(QString::fromLocal8Bit(program), QStringList{QStringLiteral("--station"), station} + args);
        // A child still running after 60 seconds becomes code -1 with "timeout" in err, which
        // fails any expected code.
        if (!p.waitForFinished(60000))
            return {-1, {}, QStringLiteral("timeout")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The program with exactly these arguments (no --station put first).
    Result runBare(const TestStation& t, const QStringList& args, const char* program = KELVAROCTL_PATH,
                   const QProcessEnvironment& extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        // Extra variables are laid over the system's; the default empty environment adds none.
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(program), args);
        if (!p.waitForFinished(60000))
            return {-1, {}, QStringLiteral("timeout")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // `kelvaroctl onair --device null` started on the station, once its first song is on air.
    bool startAir(const TestStation& t, QProcess& p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVAROCTL_PATH),
                {QStringLiteral("--station"), t.root(), QStringLiteral("onair"), QStringLiteral("--device"),
                 QStringLiteral("null")});
        QByteArray out;
        // Polls 100 ms at a time, at most 200 times (about 20 seconds), until a line with "song"
        // as a tab-separated field appears or the child ends.
        for (int i = 0; i < 200 && !out.contains("\tsong\t") && p.state() != QProcess::NotRunning; ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        // On failure both outputs go to the test log, since the caller only sees false.
        if (!out.contains("\tsong\t"))
            qWarning() << out << p.readAllStandardError();
        return out.contains("\tsong\t");
    }

    // On a parse error both outputs are logged; the returned object is then empty, so later field
    // reads give default values and the comparisons fail with them.
    QJsonObject json(const Result& r)
    {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        if (e.error != QJsonParseError::NoError)
            qWarning() << r.out << r.err;
        return d.object();
    }

private Q_SLOTS:
    // The administration commands: users (passwords from stdin, never printed), options by the
    // dialog's rules, servers, the audit log as JSON lines.
    void administrationCommands()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // Started by hand, not through run, because the password goes in on standard input;
        // closing the write channel ends that input so the command can finish.
        QProcess add;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        add.setProcessEnvironment(env);
        add.start(QStringLiteral(KELVAROCTL_PATH),
                  {QStringLiteral("--station"), t.root(), QStringLiteral("users"), QStringLiteral("add"),
                   QStringLiteral("ana"), QStringLiteral("--cargo"), QStringLiteral("DJ")});
        add.write("s3cret-passphrase\n");
        add.closeWriteChannel();
        QVERIFY(add.waitForFinished(60000));
        QCOMPARE(add.exitCode(), 0);
        const Result list =
            run(t, {QStringLiteral("users"), QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(list.code, 0);
        // The listing holds the new id but neither the password nor any word containing "pass", so
        // no password field of any kind is printed.
        QVERIFY(list.out.contains(QStringLiteral("\"id\":\"ana\"")));
        QVERIFY(!list.out.contains(QStringLiteral("s3cret")) &&
                !list.out.contains(QStringLiteral("pass"), Qt::CaseInsensitive));
        // Every change is in the audit log: kelvaroctl's own, with the Unix user; with --user,
        // in that user's, which must exist (a made-up or hostile id changes nothing).
        const Result unknown =
            run(t, {QStringLiteral("--user"), QStringLiteral("ghost\r\nx"), QStringLiteral("options"),
                    QStringLiteral("set"), QStringLiteral("BlockMinutes"), QStringLiteral("45")});
        QCOMPARE(unknown.code, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("names no user")) &&
                     !unknown.err.contains(QLatin1Char('\r')),
                 qPrintable(unknown.err));
        // An id with '&' is refused with exit 1; the activity-log files further down are named
        // with '&' between user and date.
        QCOMPARE(run(t, {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("a&b"),
                         QStringLiteral("--cargo"), QStringLiteral("x")})
                     .code,
                 1);
        QCOMPARE(run(t, {QStringLiteral("users"), QStringLiteral("remove"), QStringLiteral("user")}).code, 1);

        // 20 is refused with the allowed range, 15 to 60 in steps of 15, in the message; 30 fits
        // and is then read back exactly as "30\n".
        const Result refused = run(t, {QStringLiteral("options"), QStringLiteral("set"),
                                       QStringLiteral("BlockMinutes"), QStringLiteral("20")});
        QCOMPARE(refused.code, 1);
        QVERIFY(refused.err.contains(QStringLiteral("15 to 60 by 15")));
        QCOMPARE(run(t, {QStringLiteral("options"), QStringLiteral("set"), QStringLiteral("BlockMinutes"),
                         QStringLiteral("30")})
                     .code,
                 0);
        QCOMPARE(
            run(t, {QStringLiteral("options"), QStringLiteral("get"), QStringLiteral("BlockMinutes")}).out,
            QStringLiteral("30\n"));
        // --user may also follow the command's own arguments; the change is then recorded under
        // that user.
        QCOMPARE(run(t, {QStringLiteral("options"), QStringLiteral("set"), QStringLiteral("BlockMinutes"),
                         QStringLiteral("45"), QStringLiteral("--user"), QStringLiteral("ana")})
                     .code,
                 0);
        // Both changes must be in the trail with old and new values, 15 → 30 from init's default
        // and then 30 → 45; the first is kelvaroctl's own, and the user creation line notes the
        // Unix account.
        const Result trail = run(t, {QStringLiteral("audit"), QStringLiteral("--json")});
        QVERIFY2(trail.out.contains(QStringLiteral("\"user\":\"kelvaroctl\"")) &&
                     trail.out.contains(QStringLiteral("User created: ana (DJ) [kelvaroctl, Unix: ")) &&
                     trail.out.contains(QStringLiteral("Option BlockMinutes: 15 → 30 [kelvaroctl")) &&
                     trail.out.contains(QStringLiteral("\"user\":\"ana\"")) &&
                     trail.out.contains(QStringLiteral("Option BlockMinutes: 30 → 45")),
                 qPrintable(trail.out));

        // The first server added gets the code Srv-01, printed alone on standard output.
        const Result added = run(t, {QStringLiteral("servers"), QStringLiteral("add"), QStringLiteral("Main"),
                                     QStringLiteral("/music")});
        QCOMPARE(added.code, 0);
        QCOMPARE(added.out, QStringLiteral("Srv-01\n"));

        // Raw activity-log files in the station's format: a blank-padded user field, event, time
        // with offset and details, each line ended by CR LF, in a file named
        // user&day-month-year.bck.
        t.writeFile(QStringLiteral("data/ana&05-12-2007.bck"),
                    "ana     ,Login,09:05:07+00:00, entro al sistema\r\n");
        // Two users' lines of one day come in the order they happened.
        t.writeFile(QStringLiteral("data/bob&05-12-2007.bck"),
                    "bob     ,Login,09:00:00+00:00, entro al sistema\r\n"
                    "bob     ,Login,09:10:00+00:00, salio del sistema\r\n");
        // Over one day the three lines come merged by time, 09:00, 09:05, 09:10, so the second
        // user's two lines enclose the first user's one; in text form their details read "logged
        // in" and "logged out".
        const Result day =
            run(t, {QStringLiteral("audit"), QStringLiteral("--from"), QStringLiteral("2007-12-05"),
                    QStringLiteral("--to"), QStringLiteral("2007-12-05")});
        QCOMPARE(day.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3);
        QVERIFY2(day.out.indexOf(QStringLiteral("bob\tLogin\tlogged in")) <
                         day.out.indexOf(QStringLiteral("ana\tLogin")) &&
                     day.out.indexOf(QStringLiteral("ana\tLogin")) <
                         day.out.indexOf(QStringLiteral("logged out")),
                 qPrintable(day.out));
        // A third file whose name holds no date; the single line checked below shows it adds
        // nothing to the listing.
        t.writeFile(QStringLiteral("data/ana&x.bck"), "ana     ,Login,09:05:07, nothing\r\n");
        // (ana's option change of today is left out by --to.)
        const Result audit =
            run(t, {QStringLiteral("audit"), QStringLiteral("--user"), QStringLiteral("ana"),
                    QStringLiteral("--to"), QStringLiteral("2007-12-31"), QStringLiteral("--json")});
        QCOMPARE(audit.code, 0);
        // The output is one JSON object per line; with exactly one line here, the whole trimmed
        // output parses as that object, its details kept in the file's own words.
        const QJsonObject line = QJsonDocument::fromJson(audit.out.trimmed().toUtf8()).object();
        QCOMPARE(line.value(QStringLiteral("date")).toString(), QStringLiteral("2007-12-05"));
        QCOMPARE(line.value(QStringLiteral("event")).toString(), QStringLiteral("Login"));
        QCOMPARE(line.value(QStringLiteral("details")).toString(), QStringLiteral("entro al sistema"));
        QCOMPARE(audit.out.count(QLatin1Char('\n')), 1);
    }

    void initThenSettings()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // init writes ops.dat at one fixed size, so any change in what it writes there fails this
        // check.
        QCOMPARE(QFileInfo(t.file(QStringLiteral("data/ops.dat"))).size(), 178);
        // The configuration and the database hold keys and users: the station's user only.
        const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(t.file(QStringLiteral("data/kelvaro.db"))), privateMode);
        QCOMPARE(QFile::permissions(t.file(QStringLiteral("data/kelvaro.conf"))), privateMode);
        QVERIFY(!QFile::exists(t.file(QStringLiteral("data/kelvaro.ini")))); // a user's layout name

        const QJsonObject o = json(run(t, {QStringLiteral("settings"), QStringLiteral("--json")}));
        const QJsonObject s = o[QStringLiteral("Settings")].toObject();
        QCOMPARE(s[QStringLiteral("BlockMinutes")].toInt(), 15);
        QCOMPARE(s[QStringLiteral("MaxBreakMinutes")].toInt(), 15);
        QCOMPARE(s[QStringLiteral("TimeAnnounceMinutes")].toInt(), 15);
        QCOMPARE(s[QStringLiteral("RepeatAfterMinutes")].toInt(), 60);
        // Exactly 24 settings are expected, so a setting added to or dropped from the JSON fails
        // here; the four above are init's defaults.
        QCOMPARE(s.size(), 24);
        // Plain init makes no server, yet the MainServer key is still present.
        QVERIFY(o[QStringLiteral("ServerTable")].toArray().isEmpty());
        QVERIFY(o.contains(QStringLiteral("MainServer")));
        QCOMPARE(o[QStringLiteral("WeatherSettings")].toObject()[QStringLiteral("Units")].toInt(), 0);
    }

    void libraryAsLoaded()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // The server and its catalogue are written straight to the station's files: Srv-01 on the
        // test's music folder, with genre Rock of type 0 and genre IDs of type 2.
        ServerRecord srv{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(),
                         t.file(QStringLiteral("music")), 0};
        t.writeServers({srv});
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}, {QStringLiteral("IDs"), 2}});
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.open());
            NewMusicRow m;
            m.Id = QStringLiteral("M-0000ABCD");
            m.Tema = QStringLiteral("Song");
            m.Artista = QStringLiteral("Band");
            m.Duracion = 200;
            m.Cod_Gen = QStringLiteral("M00001");
            m.Server = QStringLiteral("Srv-01");
            m.Nom_Fisico = QStringLiteral("song.mp3");
            m.Canales = QStringLiteral("Stereo");
            m.Freq = QStringLiteral("44100");
            m.BitRate = QStringLiteral("128");
            // The row's Cod_Gen M00001 places it under the first genre of the catalogue.
            QVERIFY(LibraryStore(db).insertMusic(m));
        }
        const QJsonObject o = json(run(t, {QStringLiteral("library"), QStringLiteral("--json")}));
        const QJsonArray servers = o[QStringLiteral("servers")].toArray();
        QCOMPARE(servers.size(), 1);
        const QJsonArray genres = servers[0].toObject()[QStringLiteral("genres")].toArray();
        QCOMPARE(genres.size(), 2);
        // Genre codes come out in catalogue order: Rock, first, has M00001, and the second genre
        // keeps its type 2.
        QCOMPARE(genres[0].toObject()[QStringLiteral("code")].toString(), QStringLiteral("M00001"));
        QCOMPARE(genres[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Rock"));
        QCOMPARE(genres[1].toObject()[QStringLiteral("type")].toInt(), 2);
        const QJsonObject audio = genres[0].toObject()[QStringLiteral("audios")].toArray()[0].toObject();
        QCOMPARE(audio[QStringLiteral("Id")].toString(), QStringLiteral("M-0000ABCD"));
        QCOMPARE(audio[QStringLiteral("Seconds")].toInt(), 200);
        // Exactly 12 fields per audio, so an added or dropped field fails here.
        QCOMPARE(audio.size(), 12);

        const Result plain = run(t, {QStringLiteral("library")});
        // The text listing shows 200 seconds as 03:20 (3 × 60 + 20) and the audio as artist -
        // title.
        QVERIFY(plain.out.contains(QLatin1String("M-0000ABCD  03:20  Band - Song")));
        // kelvaro with --load-only exits 0 and prints the counts it loaded: 1 server, 2 genres, 1
        // audio.
        const Result started = run(t, {QStringLiteral("--load-only")}, KELVARO_PATH);
        QCOMPARE(started.code, 0);
        QVERIFY2(started.out.contains(QLatin1String("1 servers, 2 genres, 1 audios")),
                 qPrintable(started.out));
    }

    void programmeAtAMoment()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // init's ops.dat is read, changed and written back, so every other setting keeps init's
        // value.
        Settings s;
        LoadOps(s, t.file(QStringLiteral("data/ops.dat")));
        s.MainServerCode = QStringLiteral("Srv-01");
        s.MusicProgramType = 2;
        s.CommercialScheduleType = 1;
        s.WeekdaySchedule = QStringLiteral("lvSemana");
        // The trailing blank stays in the file; programme reports the name trimmed, as the Sunday
        // query checks.
        s.WeekendSchedule = QStringLiteral("sdFinde ");
        QVERIFY(SaveOps(s, t.file(QStringLiteral("data/ops.dat"))));
        QVERIFY(SalvaFMT(t.file(QStringLiteral("data/Srv-01.fmt")),
                         {{QStringLiteral("Rock,Pop"), FmtRec::paddedName(QStringLiteral("Rock")), false}}));
        // Two blocks: 08:00–10:00 with format Rock, and 10:00–12:00 with "Gone", which the format
        // file does not hold.
        QVERIFY(SalvaPrg(t.file(QStringLiteral("data/bloques.prg")),
                         parseBlocks({QStringLiteral("08:00-10:00&Rock      &1&3&1&S00004"),
                                      QStringLiteral("10:00-12:00&Gone      &0&3&1&S00004")})));
        QVERIFY(
            saveWeeklyProgramme(t.file(QStringLiteral("data/prgdia.prg")), {QStringLiteral("Rock      ")}));

        // 2026-12-14 is a Monday: 09:15 falls in the 08:00–10:00 block, so the answer is format
        // Rock, the weekday schedule and the weekly list's one entry.
        QJsonObject o = json(run(t, {QStringLiteral("programme"), QStringLiteral("--at"),
                                     QStringLiteral("2026-12-14 09:15"), QStringLiteral("--json")}));
        QCOMPARE(o[QStringLiteral("type")].toInt(), 2);
        QCOMPARE(o[QStringLiteral("format")].toString(), QStringLiteral("Rock      "));
        QCOMPARE(o[QStringLiteral("block")].toString(), QStringLiteral("08:00-10:00"));
        QCOMPARE(o[QStringLiteral("weekly")].toString(), QStringLiteral("Rock      "));
        QCOMPARE(o[QStringLiteral("schedule")].toString(), QStringLiteral("lvSemana"));
        // 2026-12-13 is a Sunday: 11:00 falls in the block whose format is gone, giving Random;
        // the weekly list has no entry for that day, and the weekend schedule is named without its
        // trailing blank.
        o = json(run(t, {QStringLiteral("programme"), QStringLiteral("--at"),
                         QStringLiteral("2026-12-13 11:00"), QStringLiteral("--json")}));
        QCOMPARE(o[QStringLiteral("format")].toString(), QStringLiteral("Random")); // a deleted format
        QCOMPARE(o[QStringLiteral("weekly")].toString(), QStringLiteral("Random")); // Sunday
        QCOMPARE(o[QStringLiteral("schedule")].toString(), QStringLiteral("sdFinde"));
        // A moment that does not parse is a wrong command line, exit 2.
        QCOMPARE(
            run(t, {QStringLiteral("programme"), QStringLiteral("--at"), QStringLiteral("yesterday")}).code,
            2);
        // blocks and formats list the stored records as they are, the unknown format name
        // included.
        QVERIFY(run(t, {QStringLiteral("blocks")}).out.contains(QLatin1String("10:00-12:00&Gone")));
        QVERIFY(run(t, {QStringLiteral("formats")}).out.contains(QLatin1String("[Rock      ]  Rock,Pop")));
        // A schedule name that climbs out of the folder is refused as a wrong command line.
        QCOMPARE(run(t, {QStringLiteral("schedule"), QStringLiteral("../x")}).code, 2);
    }

    // The rows a break gets at a moment, the same for the same seed.
    void breakAtAMoment()
    {
        TestStation t;
        test::MusicStation m(t);
        // A music genre, and a jingle genre that serves as the play-over genre and holds one clip
        // named Hot.
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString over = m.addGenre(QStringLiteral("Pisadores"), GenreType::Jingle);
        m.addClip(over, QStringLiteral("Hot"), 3);
        // Six songs of 300 seconds each; only the first names the clip's file, and exactly one
        // play-over row is expected.
        for (int i = 0; i < 6; ++i)
            m.addSong({rock, QStringLiteral("Band %1").arg(i), QStringLiteral("Song %1").arg(i), 300, 0,
                       i == 0 ? QStringLiteral("Hot.wav") : QString()});
        m.formats = {FmtRec{QStringLiteral("Rock"), FmtRec::paddedName(QStringLiteral("Rock"))}};
        // The same padded format name for all seven days of the week.
        m.weekly = QStringList(7, FmtRec::paddedName(QStringLiteral("Rock")));
        m.settings.MusicProgramType = 1;
        m.settings.PlayOverGenre = over;
        m.load(nullptr);
        // Monday 09:15, a 30-minute break, seed 3; the run is repeated to show that the same seed
        // gives the same rows.
        const QStringList args{
            QStringLiteral("break"),     QStringLiteral("--at"),  QStringLiteral("2026-12-14 09:15"),
            QStringLiteral("--minutes"), QStringLiteral("30"),    QStringLiteral("--seed"),
            QStringLiteral("3"),         QStringLiteral("--json")};
        const Result r = run(t, args);
        QCOMPARE(r.code, 0);
        QCOMPARE(run(t, args).out, r.out);
        const QJsonObject o = json(r);
        // The format label is prefixed with the weekday range the day falls in.
        QCOMPARE(o[QStringLiteral("format")].toString(), QStringLiteral("[Lunes-Viernes] Rock      "));
        QStringList kinds;
        // Number of songs before the first time announcement; stays -1 until one is seen.
        int songsBeforeTime = -1;
        for (const QJsonValue& v : o[QStringLiteral("rows")].toArray()) {
            const QJsonObject row = v.toObject();
            kinds << row[QStringLiteral("kind")].toString();
            // A play-over row must carry indent 1.
            if (kinds.last() == QLatin1String("playover"))
                QCOMPARE(row[QStringLiteral("indent")].toInt(), 1);
            if (kinds.last() == QLatin1String("time") && songsBeforeTime < 0)
                songsBeforeTime = int(kinds.count(QStringLiteral("song")));
        }
        // Six 300-second songs make exactly the 30 minutes asked for; a time row follows each 900
        // seconds of songs, here after 3, and the break ends with one.
        QCOMPARE(kinds.count(QStringLiteral("song")), 6);
        QCOMPARE(kinds.count(QStringLiteral("playover")), 1);
        QCOMPARE(songsBeforeTime, 3); // every 15 minutes of songs
        QCOMPARE(kinds.last(), QStringLiteral("time"));
        // The first row starts at the asked moment; its RowTag joins server, genre code and audio
        // id with '^'.
        const QJsonObject first = o[QStringLiteral("rows")].toArray().first().toObject();
        QCOMPARE(first[QStringLiteral("Salida")].toString(), QStringLiteral("09:15"));
        QVERIFY(first[QStringLiteral("RowTag")].toString().startsWith(QStringLiteral("Srv-01^M00001^M-")));
        // A break of zero minutes is a wrong command line.
        QCOMPARE(run(t, {QStringLiteral("break"), QStringLiteral("--at"), QStringLiteral("2026-12-14 09:15"),
                         QStringLiteral("--minutes"), QStringLiteral("0")})
                     .code,
                 2);
    }

    // Only init makes a database: every command on a station, and the program, says it is missing
    // and fails, creating nothing.
    void aMissingDatabaseIsReportedNeverRecreated_data()
    {
        // Each row gives the arguments and whether kelvaro, rather than kelvaroctl, runs them.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("program");
        QTest::newRow("settings") << QStringList{"settings"} << false;
        QTest::newRow("library") << QStringList{"library", "--json"} << false;
        QTest::newRow("formats") << QStringList{"formats"} << false;
        QTest::newRow("blocks") << QStringList{"blocks"} << false;
        QTest::newRow("weekly") << QStringList{"weekly"} << false;
        QTest::newRow("schedule") << QStringList{"schedule", "lvSemana"} << false;
        QTest::newRow("programme") << QStringList{"programme", "--at", "2026-12-14 09:15"} << false;
        QTest::newRow("break") << QStringList{"break", "--at", "2026-12-14 09:15", "--minutes", "20"}
                               << false;
        QTest::newRow("the program") << QStringList{"--load-only"} << true;
    }
    void aMissingDatabaseIsReportedNeverRecreated()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, program);
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        const QString db = t.file(QStringLiteral("data/kelvaro.db"));
        // The database init made is deleted; each command must fail, name the missing file by its
        // full path, and leave it absent.
        QVERIFY(QFile::remove(db));
        const Result r = run(t, args, program ? KELVARO_PATH : KELVAROCTL_PATH);
        QVERIFY2(r.code != 0, qPrintable(r.out));
        QVERIFY2(r.err.contains(db + QStringLiteral(" is missing")), qPrintable(r.err));
        QVERIFY(!QFile::exists(db));
    }

    // A station that cannot be opened is named for what is wrong, by every command and the
    // program; nothing is created or replaced.
    void aStationThatCannotBeOpenedIsSaidSo_data()
    {
        // kind picks what stands at the station path: nothing, a plain file, a FIFO, a station
        // whose database is overwritten, or one whose configuration is a FIFO; says is the phrase
        // every error must hold.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("no folder") << "none"
                                   << "There is no station in";
        QTest::newRow("a file") << "file"
                                << "There is no station in";
        QTest::newRow("a FIFO") << "fifo"
                                << "There is no station in";
        QTest::newRow("damaged database") << "damaged"
                                          << "is not a database, or is damaged";
        QTest::newRow("configuration a FIFO") << "config-fifo"
                                              << "configuration";
    }
    void aStationThatCannotBeOpenedIsSaidSo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        TestStation t;
        // For "none" nothing is made at this path, and the test checks it stays so.
        QString station = t.file(QStringLiteral("station"));
        if (kind == QLatin1String("file"))
            t.writeFile(QStringLiteral("station"), "x");
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(station).constData(), 0600), 0);
        else if (kind != QLatin1String("none")) {
            // The last two kinds start from a real station and then spoil one of its files.
            QCOMPARE(runOn(t, station, {QStringLiteral("init")}).code, 0);
            const QString file =
                station + (kind == QLatin1String("damaged") ? QStringLiteral("/data/kelvaro.db")
                                                            : QStringLiteral("/data/kelvaro.conf"));
            // The file is removed first, because mkfifo fails on a name already taken.
            QVERIFY(QFile::remove(file));
            if (kind == QLatin1String("damaged")) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // 4096 bytes of 'z' carry no SQLite file header, so the file cannot be opened as a
                // database.
                f.write(QByteArray(4096, 'z'));
            } else {
                QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            }
        }
        // Three reading commands, and then the program, must each exit 1 with the same phrase.
        for (const QStringList& args :
             {QStringList{QStringLiteral("library")}, QStringList{QStringLiteral("settings")},
              QStringList{QStringLiteral("weekly")}}) {
            const Result r = runOn(t, station, args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(says), qPrintable(r.err));
        }
        const Result program = runOn(t, station, {QStringLiteral("--load-only")}, KELVARO_PATH);
        QCOMPARE(program.code, 1);
        QVERIFY2(program.err.contains(says), qPrintable(program.err));
        if (kind == QLatin1String("none"))
            QVERIFY(!QFileInfo::exists(station)); // nothing made
        if (kind == QLatin1String("damaged")) {
            // init does not replace what may be a damaged library, and says the same.
            const Result init = runOn(t, station, {QStringLiteral("init")});
            QCOMPARE(init.code, 1);
            QVERIFY2(init.err.contains(says), qPrintable(init.err));
            // The damaged file is left byte for byte as it was.
            QCOMPARE(readFileBytes(station + QStringLiteral("/data/kelvaro.db")), QByteArray(4096, 'z'));
        }
    }

    void anEmptyStationArgumentIsAnError()
    {
        TestStation t;
        for (const char* program : {KELVAROCTL_PATH, KELVARO_PATH}) {
            // An empty value after --station exits 2 for both programs, and the message names the
            // option.
            const Result r = runOn(t, QString(), {QStringLiteral("--load-only")}, program);
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QLatin1String("--station")), qPrintable(r.err));
        }
        // The same for a reading command.
        QCOMPARE(runOn(t, QString(), {QStringLiteral("settings")}).code, 2);
    }

    // import reads the genre's folder into the database; library shows the rows; audio set writes
    // the row and the file's tag (inspect reads it back); a genre added by name gets its code.
    // loudness scan measures what has no figures, reports a bad file and passes it over; show
    // tells an audio's figures and gain; a refused target is said with its range.
    void loudnessScanAndShow()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("st"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music")));
        // Two identical sine files are written before init --demo, which imports the music folder
        // and, as the block below shows, measures them.
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Good.wav"), 44100, 2, 1000,
                                         0.1, 2));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Bad.wav"), 44100, 2, 1000,
                                         0.1, 2));
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        { // the import measured both: their figures go, so the scan has both to measure
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("figures"));
            db.setDatabaseName(station + QStringLiteral("/data/kelvaro.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Removing the stored figures leaves both files for the scan to measure.
            QVERIFY(q.exec(QStringLiteral("DELETE FROM Loudness")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("figures"));
        // Bad.wav is then overwritten with 4096 bytes of 'Z', which the scan cannot measure.
        QFile bad(station + QStringLiteral("/music/Band - Bad.wav"));
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                bad.write(QByteArray(4096, 'Z')) == 4096);
        bad.close();
        // A loudness target of 0 lies outside the allowed -40 to -5 LUFS; the scan says so with
        // that range, and show below works toward -16 LUFS instead.
        QSettings(station + QStringLiteral("/data/kelvaro.conf"), QSettings::IniFormat)
            .setValue(QStringLiteral("onair/loudnessTarget"), 0);

        const QStringList scan{QStringLiteral("loudness"), QStringLiteral("scan")};
        const Result first = runOn(t, station, scan);
        // One file failed, so the exit is 1 even though the other was measured.
        QCOMPARE(first.code, 1); // a file could not be measured
        QVERIFY2(first.out.contains(QLatin1String("1 measured, 0 measured before, 1 not measured")),
                 qPrintable(first.out));
        QVERIFY2(first.err.contains(QLatin1String("Band - Bad.wav: not measured")), qPrintable(first.err));
        QVERIFY2(first.err.contains(QLatin1String("from -40 to -5 LUFS")), qPrintable(first.err));
        // The id is the second blank-separated word of the Good file's line of output.
        QString id;
        for (const QString& line : first.out.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("Band - Good.wav")))
                id = line.section(QLatin1Char(' '), 1, 1);
        QVERIFY2(id.startsWith(QLatin1String("M-")), qPrintable(first.out));
        // On a second scan the good file counts as measured before and the bad one fails again;
        // the failure message runs the scan once more to show its output.
        QVERIFY2(runOn(t, station, scan)
                     .out.contains(QLatin1String("0 measured, 1 measured before, 1 not measured")),
                 qPrintable(runOn(t, station, scan).out));

        const Result show = runOn(t, station, {QStringLiteral("loudness"), QStringLiteral("show"), id});
        QCOMPARE(show.code, 0);
        // The gain is the target less the measure: -16 − (−20.0) = 4.0 dB.
        QVERIFY2(show.out.contains(QLatin1String("-20.0 LUFS")) &&
                     show.out.contains(QLatin1String("gain to -16 LUFS: 4.0 dB")),
                 qPrintable(show.out));
        // An unknown id fails with 1; an unknown loudness subcommand is a wrong command line, 2.
        QCOMPARE(runOn(t, station,
                       {QStringLiteral("loudness"), QStringLiteral("show"), QStringLiteral("M-FFFFFFFF")})
                     .code,
                 1);
        QCOMPARE(runOn(t, station, {QStringLiteral("loudness"), QStringLiteral("weigh")}).code, 2);
    }

    void importSetAndGenres()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("st"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music")));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Song.wav"), 44100, 2, 440,
                                         0.5, 1));
        // init --demo imports Band - Song.wav; the MP3 with an apostrophe and the empty MP3 come
        // afterwards, so only the import below brings them in.
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/it's.mp3"), 44100, 2, 440, 0.5, 1,
                                         kelvaro::test::SoundFormat::Mp3));
        QFile empty(station + QStringLiteral("/music/empty.mp3"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        const Result imported =
            runOn(t, station,
                  {QStringLiteral("import"), QStringLiteral("--server"), QStringLiteral("Srv-01"),
                   QStringLiteral("--genre"), QStringLiteral("M00002"), QStringLiteral("--json")});
        // The whole run exits 1 because one file was skipped, while the others still go in.
        QCOMPARE(imported.code, 1); // empty.mp3 was skipped
        const QJsonArray files = json(imported)[QStringLiteral("files")].toArray();
        QString id;
        for (const QJsonValue& v : files) {
            const QJsonObject o = v.toObject();
            if (o[QStringLiteral("file")].toString() == QLatin1String("empty.mp3"))
                QCOMPARE(o[QStringLiteral("skipped")].toString(), QStringLiteral("empty"));
            if (o[QStringLiteral("file")].toString() == QLatin1String("it's.mp3"))
                id = o[QStringLiteral("Id")].toString();
        }
        QVERIFY2(id.startsWith(QLatin1String("M-")), qPrintable(imported.out));
        const Result library = runOn(t, station, {QStringLiteral("library"), QStringLiteral("--json")});
        QVERIFY2(library.out.contains(id) && library.out.contains(QLatin1String("it's.mp3")),
                 qPrintable(library.out));

        // Title and artist with apostrophes go to the database row and to the file's tag; inspect
        // reads the file itself, so the values must be in the tag.
        QCOMPARE(runOn(t, station,
                       {QStringLiteral("audio"), QStringLiteral("set"), id, QStringLiteral("--title"),
                        QStringLiteral("It's"), QStringLiteral("--artist"), QStringLiteral("O'Brien")})
                     .code,
                 0);
        const Result tag = runOn(t, station,
                                 {QStringLiteral("inspect"), station + QStringLiteral("/music/it's.mp3"),
                                  QStringLiteral("--json")});
        QVERIFY2(tag.out.contains(QLatin1String("\"It's\"")) &&
                     tag.out.contains(QLatin1String("\"O'Brien\"")),
                 qPrintable(tag.out));
        const Result shown = runOn(
            t, station, {QStringLiteral("audio"), QStringLiteral("show"), id, QStringLiteral("--json")});
        // show reads the row back, and exists tells that the file is on disk.
        QCOMPARE(json(shown)[QStringLiteral("Title")].toString(), QStringLiteral("It's"));
        QCOMPARE(json(shown)[QStringLiteral("exists")].toBool(), true);

        const Result added =
            runOn(t, station,
                  {QStringLiteral("genre"), QStringLiteral("add"), QStringLiteral("--server"),
                   QStringLiteral("Srv-01"), QStringLiteral("--name"), QStringLiteral("Salsa"),
                   QStringLiteral("--type"), QStringLiteral("0"), QStringLiteral("--user"),
                   QStringLiteral("user")});
        QCOMPARE(added.code, 0);
        // The new genre's code is printed alone; the next add differs only in case and a trailing
        // blank and is refused as the same name.
        QCOMPARE(added.out.trimmed(), QStringLiteral("M00006"));
        QCOMPARE(runOn(t, station,
                       {QStringLiteral("genre"), QStringLiteral("add"), QStringLiteral("--server"),
                        QStringLiteral("Srv-01"), QStringLiteral("--name"), QStringLiteral("salsa "),
                        QStringLiteral("--type"), QStringLiteral("0"), QStringLiteral("--user"),
                        QStringLiteral("user")})
                     .code,
                 1);
        // After removal the id is gone from the listing.
        QCOMPARE(runOn(t, station, {QStringLiteral("audio"), QStringLiteral("remove"), id}).code, 0);
        QVERIFY(!runOn(t, station, {QStringLiteral("library"), QStringLiteral("--json")}).out.contains(id));
    }

    // A collection from another folder: --copy brings the audio files into the genre's folder
    // (a different file of the same name gets a number), names what is no audio, and a second run
    // passes over what is in; verify finds a wrong stored length and --fix mends it, logged.
    void importCopyAgainAndVerify()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("st"));
        const QString outside = t.file(QStringLiteral("collection"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music")) && QDir().mkpath(outside));
        // The station's first audio, imported by init --demo; the demo station has the genre
        // M00002 used below.
        QVERIFY(kelvaro::test::writeTonePadded(station + QStringLiteral("/music/Band - Song.wav"), 0, 1, 0));
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        // One source file, encoded to FLAC and to MP3 with an artist tag each, and a text file
        // named as an MP3.
        QVERIFY(kelvaro::test::writeTonePadded(outside + QStringLiteral("/source.wav"), 0.5, 3, 0.5));
        QString error;
        QVERIFY2(kelvaro::test::encode(QStringLiteral("flac"), outside + QStringLiteral("/source.wav"),
                                       outside + QStringLiteral("/one.flac"),
                                       {QStringLiteral("--tag=ARTIST=Flac Band")}, &error),
                 qPrintable(error));
        QVERIFY2(kelvaro::test::encode(QStringLiteral("lame"), outside + QStringLiteral("/source.wav"),
                                       outside + QStringLiteral("/two.mp3"),
                                       {QStringLiteral("--ta"), QStringLiteral("Mp3 Band")}, &error),
                 qPrintable(error));
        QFile notes(outside + QStringLiteral("/notes.mp3"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("liner notes\n") > 0);
        notes.close();
        // A different file already named two.mp3 in the genre's folder.
        QFile clash(station + QStringLiteral("/music/two.mp3"));
        QVERIFY(clash.open(QIODevice::WriteOnly) && clash.write("not the same file") > 0);
        clash.close();

        const QStringList import{QStringLiteral("import"),
                                 QStringLiteral("--server"),
                                 QStringLiteral("Srv-01"),
                                 QStringLiteral("--genre"),
                                 QStringLiteral("M00002"),
                                 QStringLiteral("--copy"),
                                 outside};
        const Result first = runOn(t, station, import);
        // Of the four files in the collection (source.wav, one.flac, two.mp3, notes.mp3) three go
        // in; notes.mp3 is named and makes the exit 1.
        QCOMPARE(first.code, 1); // notes.mp3 is no audio
        QVERIFY2(first.out.contains(QLatin1String("notes.mp3: skipped, not an audio file")),
                 qPrintable(first.out));
        QVERIFY2(first.out.contains(QLatin1String("imported 3 of 4 files")), qPrintable(first.out));
        QVERIFY(QFileInfo::exists(station + QStringLiteral("/music/one.flac")));
        // The copied two.mp3 takes the name "two (2).mp3"; the file already there keeps its bytes.
        QVERIFY(QFileInfo::exists(station + QStringLiteral("/music/two (2).mp3")));
        QCOMPARE(readFileBytes(station + QStringLiteral("/music/two.mp3")), QByteArray("not the same file"));
        // The count of "Id" keys is the number of library rows, compared after the second run.
        const int rows = runOn(t, station, {QStringLiteral("library"), QStringLiteral("--json")})
                             .out.count(QLatin1String("\"Id\""));

        // The second run imports nothing, finds the 3 audios in already, skips the text file
        // again, and adds no row.
        const Result second = runOn(t, station, import);
        QVERIFY2(
            second.out.contains(QLatin1String("imported 0 of 4 files, 3 in the library already, 1 skipped")),
            qPrintable(second.out));
        QCOMPARE(runOn(t, station, {QStringLiteral("library"), QStringLiteral("--json")})
                     .out.count(QLatin1String("\"Id\"")),
                 rows);
        // Without the file that is no audio, nothing is left to do: a clean exit.
        QVERIFY(QFile::remove(outside + QStringLiteral("/notes.mp3")));
        QCOMPARE(runOn(t, station, import).code, 0);

        const Result inspected =
            runOn(t, station,
                  {QStringLiteral("inspect"), station + QStringLiteral("/music/one.flac"),
                   QStringLiteral("--json")});
        QCOMPARE(json(inspected)[QStringLiteral("Format")].toString(), QStringLiteral("FLAC"));
        // The FLAC file is read back with its format, its true length and its artist tag.
        QCOMPARE(json(inspected)[QStringLiteral("TrueLength")].toDouble(), 4.0);
        QCOMPARE(json(inspected)[QStringLiteral("Tags")].toObject()[QStringLiteral("Artist")].toString(),
                 QStringLiteral("Flac Band"));

        // Stored lengths match at first; Duracion is then set to 35 seconds directly in SQLite.
        QCOMPARE(runOn(t, station, {QStringLiteral("library"), QStringLiteral("verify")}).code, 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verify"));
            db.setDatabaseName(station + QStringLiteral("/data/kelvaro.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE Musik SET Duracion = 35 WHERE Nom_Fisico = 'one.flac'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("verify"));
        const Result wrong = runOn(t, station, {QStringLiteral("library"), QStringLiteral("verify")});
        QCOMPARE(wrong.code, 1);
        // verify reports the stored 00:35 against the 4.00 seconds the file plays, and exits 1.
        QVERIFY2(wrong.out.contains(QLatin1String("one.flac: stored 00:35, plays 4.00 s")),
                 qPrintable(wrong.out));
        // --fix under a user id that does not exist is refused and mends nothing; under "user" it
        // mends, a new verify is clean, and the correction is in that user's activity log.
        QCOMPARE(runOn(t, station,
                       {QStringLiteral("library"), QStringLiteral("verify"), QStringLiteral("--fix"),
                        QStringLiteral("--user"), QStringLiteral("nobody")})
                     .code,
                 1);
        const Result mended =
            runOn(t, station,
                  {QStringLiteral("library"), QStringLiteral("verify"), QStringLiteral("--fix"),
                   QStringLiteral("--user"), QStringLiteral("user")});
        QCOMPARE(mended.code, 0);
        QVERIFY2(mended.out.contains(QLatin1String("(mended)")), qPrintable(mended.out));
        QCOMPARE(runOn(t, station, {QStringLiteral("library"), QStringLiteral("verify")}).code, 0);
        const QStringList logs =
            QDir(station + QStringLiteral("/data")).entryList({QStringLiteral("user*.bck")});
        // Exactly one activity-log file for that user, holding the correction line.
        QCOMPARE(logs.size(), 1);
        QVERIFY(
            readFileBytes(station + QStringLiteral("/data/") + logs.first()).contains("Duracion corregida"));
    }

    // Ctrl-C during an import saves the batch in hand, says how many went in and how to go on;
    // the next run brings in the rest.
    void importStopsOnInterrupt()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("st"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music")));
        QVERIFY(kelvaro::test::writeTonePadded(station + QStringLiteral("/music/Band - Song.wav"), 0, 1, 0));
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        // 120 copies plus the demo's own song make 121 audio files in the folder.
        constexpr int kFiles = 120;
        const QString pop = station + QStringLiteral("/music");
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(QFile::copy(station + QStringLiteral("/music/Band - Song.wav"),
                                pop + QStringLiteral("/song%1.wav").arg(i, 3, 10, QLatin1Char('0'))));
        // --station is in the list because QProcess gets it as it stands; runOn later takes
        // import.mid(2), which drops those two items.
        const QStringList import{QStringLiteral("--station"), station,
                                 QStringLiteral("import"),    QStringLiteral("--server"),
                                 QStringLiteral("Srv-01"),    QStringLiteral("--genre"),
                                 QStringLiteral("M00002"),    QStringLiteral("--batch"),
                                 QStringLiteral("1")};
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVAROCTL_PATH), import);
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // Reads until the first "file: id" line, so at least one file is in before the signal.
        while (!out.contains(": M-") && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        QVERIFY2(out.contains(": M-"), out.constData());
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // 130 is 128 plus SIGINT's number 2, the usual exit code of a process ended by Ctrl-C.
        QCOMPARE(p.exitCode(), 130);
        QVERIFY2(err.contains(QLatin1String("Run the same command again")), qPrintable(err));
        const int saved = int(out.count(": M-"));
        // At least one copy went in and at most all 120, since the demo's song was in already.
        QVERIFY2(saved > 0 && saved < kFiles + 1, out.constData());
        // The message counts exactly the files the output listed.
        QVERIFY2(err.contains(QStringLiteral(" %1 files were saved").arg(saved)), qPrintable(err));

        const Result rest = runOn(t, station, import.mid(2));
        QCOMPARE(rest.code, 0);
        // The files new in this run plus those saved in the first make the 120 copies.
        QCOMPARE(int(rest.out.count(QLatin1String(": M-"))) + saved,
                 kFiles + 1 - 1); // the demo's song was in
        // The files found in already are the saved ones plus the demo's song.
        QVERIFY2(rest.out.contains(QStringLiteral("%1 in the library already").arg(saved + 1)),
                 qPrintable(rest.out));
    }

    // init --demo makes a demo station in a new folder only; on a station that exists it changes
    // nothing. Plain init leaves an existing station as it is.
    void demoRefusesAStationThatExists()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("demo"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music")));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Song.wav"), 44100, 2, 440,
                                         0.5, 1));
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        // Each data file as its name and hex contents, in name order, so any changed byte or any
        // added or removed file changes the list.
        const auto snapshot = [&] {
            QStringList files;
            for (const QFileInfo& f :
                 QDir(station + QStringLiteral("/data")).entryInfoList(QDir::Files, QDir::Name))
                files.append(f.fileName() + QLatin1Char(':') +
                             QString::fromLatin1(readFileBytes(f.filePath()).toHex()));
            return files;
        };
        const QStringList before = snapshot();
        // A demo station has at least five data files.
        QVERIFY(before.size() >= 5);
        // A second --demo, and then a plain init, must both leave every data file as it was.
        const Result again = runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(QLatin1String("there is a station")), qPrintable(again.err));
        QCOMPARE(snapshot(), before);
        QCOMPARE(runOn(t, station, {QStringLiteral("init")}).code, 0);
        QCOMPARE(snapshot(), before);

        // A plain station refuses --demo too, and no server file appears.
        const QString plain = t.file(QStringLiteral("plain"));
        QCOMPARE(runOn(t, plain, {QStringLiteral("init")}).code, 0);
        QCOMPARE(runOn(t, plain, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 1);
        QVERIFY(!QFileInfo::exists(plain + QStringLiteral("/data/dtsrv.dat")));
    }

    // The demo's schedules name its spots as the library stores them, so its breaks air: an
    // untagged spot is named by its file, a tagged one by its title.
    void demoBreaksAirTheirSpots_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("untagged wav") << QStringLiteral("spot-one.wav") << QStringLiteral("spot-one");
        QTest::newRow("titled mp3") << QStringLiteral("spot-two.mp3") << QStringLiteral("Corner Bakery");
    }

    void demoBreaksAirTheirSpots()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        TestStation t;
        const QString station = t.file(QStringLiteral("demo"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music/radio")));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Song.wav"), 44100, 2, 440,
                                         0.5, 20));
        const QString spot = station + QStringLiteral("/music/radio/") + file;
        // A WAV spot carries no title; the MP3 spot gets an ID3v1 tag appended at the file's end,
        // whose title the schedule must show.
        if (file.endsWith(QLatin1String(".wav"))) {
            QVERIFY(kelvaro::test::writeSine(spot, 44100, 2, 660, 0.5, 2));
        } else {
            QVERIFY(kelvaro::test::writeSine(spot, 44100, 2, 660, 0.5, 2, kelvaro::test::SoundFormat::Mp3));
            QFile mp3(spot);
            QVERIFY(mp3.open(QIODevice::Append));
            mp3.write(kelvaro::test::id3v1Tag("Corner Bakery", "Spot", "", "", "", 0, 255));
        }
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        const Result schedule = runOn(t, station, {QStringLiteral("schedule"), QStringLiteral("Semana")});
        // The Semana schedule's first block, at 00:00, lists the spot by the expected name.
        QVERIFY2(schedule.out.startsWith(QStringLiteral("00:00\n  ") + name + QLatin1Char('\n')),
                 qPrintable(schedule.out));
        // Fifteen minutes from Monday 10:10 with seed 1; the summary is the last JSON line and
        // must show the one commercial aired and none missed.
        const Result sim =
            runOn(t, station,
                  {QStringLiteral("simulate"), QStringLiteral("--from"), QStringLiteral("2026-12-14 10:10"),
                   QStringLiteral("--hours"), QStringLiteral("0.25"), QStringLiteral("--seed"),
                   QStringLiteral("1"), QStringLiteral("--json")});
        QCOMPARE(sim.code, 0);
        const QStringList lines = sim.out.trimmed().split(QLatin1Char('\n'));
        const QJsonObject summary =
            QJsonDocument::fromJson(lines.last().toUtf8()).object()[QStringLiteral("summary")].toObject();
        QCOMPARE(summary[QStringLiteral("commercials")].toInt(), 1);
        QCOMPARE(summary[QStringLiteral("missed_commercials")].toInt(), 0);
        QString log;
        for (const QFileInfo& f :
             QDir(station + QStringLiteral("/data")).entryInfoList({QStringLiteral("*.bck")}))
            log += QString::fromLatin1(readFileBytes(f.filePath()));
        // No activity-log file may report the spot as missing from the library.
        QVERIFY2(!log.contains(QLatin1String("not in the library")), qPrintable(log));
    }

    // Commercials the library cannot name (a Null name, a table gone) are missed, not forgotten.
    void spotsTheLibraryCannotNameAreMissed_data()
    {
        QTest::addColumn<QString>("statement");
        // Either statement leaves the library unable to name the spot: its name Null, or the whole
        // Comercial table gone.
        QTest::newRow("Null names") << QStringLiteral("UPDATE Comercial SET Nombre = NULL");
        QTest::newRow("table dropped") << QStringLiteral("DROP TABLE Comercial");
    }
    void spotsTheLibraryCannotNameAreMissed()
    {
        QFETCH(QString, statement);
        TestStation t;
        const QString station = t.file(QStringLiteral("demo"));
        QVERIFY(QDir().mkpath(station + QStringLiteral("/music/radio")));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/Band - Song.wav"), 44100, 2, 440,
                                         0.5, 20));
        QVERIFY(kelvaro::test::writeSine(station + QStringLiteral("/music/radio/spot-one.wav"), 44100, 2, 660,
                                         0.5, 2));
        QCOMPARE(runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")}).code, 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spots"));
            db.setDatabaseName(station + QStringLiteral("/data/kelvaro.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spots"));
        const Result sim =
            runOn(t, station,
                  {QStringLiteral("simulate"), QStringLiteral("--from"), QStringLiteral("2026-12-14 10:10"),
                   QStringLiteral("--hours"), QStringLiteral("0.25"), QStringLiteral("--seed"),
                   QStringLiteral("1"), QStringLiteral("--json")});
        const QStringList lines = sim.out.trimmed().split(QLatin1Char('\n'));
        const QJsonObject summary =
            QJsonDocument::fromJson(lines.last().toUtf8()).object()[QStringLiteral("summary")].toObject();
        // The spot is counted as missed, not dropped from the count, and the activity log says it
        // was not aired, in either language.
        QCOMPARE(summary[QStringLiteral("commercials")].toInt(), 0);
        QCOMPARE(summary[QStringLiteral("missed_commercials")].toInt(), 1);
        QString log;
        for (const QFileInfo& f :
             QDir(station + QStringLiteral("/data")).entryInfoList({QStringLiteral("*.bck")}))
            log += QString::fromLatin1(readFileBytes(f.filePath()));
        QVERIFY2(log.contains(QLatin1String("Pauta NO ejecutada")) ||
                     log.contains(QLatin1String("NOT aired")),
                 qPrintable(log));
    }

    // One bad byte costs only itself: a listing shows every good record, names each bad one on
    // standard error and in the station log, and exits 1.
    void listingsNameWhatTheyPassOver()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        t.writeServers({{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(),
                         t.file(QStringLiteral("music")), 0}});
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}});
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.open());
            for (const char* id : {"M-0000000A", "M-0000000B", "M-0000000C"})
                QVERIFY(LibraryStore(db).insertMusic(
                    kelvaro::test::musicRow(QLatin1String(id), QStringLiteral("M00001"),
                                            QStringLiteral("Srv-01"), QStringLiteral("Band"))));
        }
        // Artista is set to Null in one row of three, directly in the database.
        QVERIFY(t.sql({QStringLiteral("UPDATE Musik SET Artista = NULL WHERE Id = 'M-0000000B'")}));
        Result r = run(t, {QStringLiteral("library")});
        QCOMPARE(r.code, 1);
        // The two good rows are listed, the bad one is left out and named on standard error, and
        // the exit is 1.
        QVERIFY2(r.out.contains(QLatin1String("M-0000000A")) && r.out.contains(QLatin1String("M-0000000C")) &&
                     !r.out.contains(QLatin1String("M-0000000B")),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains(QLatin1String("row M-0000000B: its Artista is Null")), qPrintable(r.err));
        // station.log records the command and the table the bad row came from.
        QVERIFY(QString::fromUtf8(readFileBytes(t.file(QStringLiteral("data/station.log"))))
                    .contains(QLatin1String("kelvaroctl library: table Musik")));

        // A schedule with 16 bytes put into its tenth record: the other 95 blocks are listed.
        QList<PautaRec> blocks;
        // 96 blocks every 900 seconds cover the whole day, 00:00 to 23:45, one spot each.
        for (int i = 0; i < 96; ++i)
            blocks.append({QStringLiteral("Spot %1&").arg(i),
                           QTime(0, 0).addSecs(i * 900).toString(QStringLiteral("HH:mm"))});
        QVERIFY(saveSchedule(t.file(QStringLiteral("data/Day.ppc")), blocks));
        QByteArray ppc = readFileBytes(t.file(QStringLiteral("data/Day.ppc")));
        // Records are 128 bytes long, so 9 × 128 = 1152 is where the tenth record starts; 16 'Z'
        // bytes go in 5 bytes past it, and only that record is lost: 95 of 96 listed, the error
        // naming record 10 at byte 1152.
        ppc.insert(9 * 128 + 5, QByteArray(16, 'Z'));
        t.writeFile(QStringLiteral("data/Day.ppc"), ppc);
        r = run(t, {QStringLiteral("schedule"), QStringLiteral("Day")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out.count(QLatin1String("  Spot ")), 95);
        QVERIFY2(r.err.contains(QLatin1String("record 10 (byte 1152)")), qPrintable(r.err));

        // A crossfade no options dialog allows is used brought into range, and said.
        QByteArray ops = readFileBytes(t.file(QStringLiteral("data/ops.dat")));
        // 117 lies outside the 0 to 10 allowed: settings prints 10, says so on standard error, and
        // exits 1.
        ops[154] = char(117);
        t.writeFile(QStringLiteral("data/ops.dat"), ops);
        r = run(t, {QStringLiteral("settings")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains(QLatin1String("CrossFadeSeconds: 10\n")));
        QVERIFY2(r.err.contains(QLatin1String("CrossFadeSeconds: 117 is outside 0 to 10: 10 is used")),
                 qPrintable(r.err));

        // An activity-log line whose user field was damaged is no longer the user's: named.
        t.writeFile(QStringLiteral("data/ana&05-12-2007.bck"),
                    "ana     ,Login,09:05:07, entro al sistema\r\n"
                    "a\x01a     ,Login,10:05:07, salio del sistema\r\n");
        r = run(t, {QStringLiteral("audit"), QStringLiteral("--user"), QStringLiteral("ana")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out.count(QLatin1Char('\n')), 1);
        QVERIFY2(r.err.contains(QLatin1String("ana&05-12-2007.bck: line 2: it is not a line of ana")),
                 qPrintable(r.err));

        // A server file of two bytes: no library, said.
        t.writeFile(QStringLiteral("data/dtsrv.dat"), QByteArray("\x06\x00", 2));
        r = run(t, {QStringLiteral("library")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("dtsrv.dat: record 1 (byte 0)")), qPrintable(r.err));
    }

    void listingsEscapeControlCharacters()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        t.writeServers({{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(),
                         t.file(QStringLiteral("music")), 0}});
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}});
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.open());
            // The artist holds an escape sequence ended by BEL, the title a newline followed by a
            // made-up listing line and the C1 control U+009B.
            NewMusicRow m =
                kelvaro::test::musicRow(QStringLiteral("M-0000000A"), QStringLiteral("M00001"),
                                        QStringLiteral("Srv-01"), QStringLiteral("Band\x1b]0;owned\x07"));
            m.Tema = QStringLiteral("Title\nM-FFFFFFFF  03:00  Forged - Line") + QChar(0x9b) +
                     QStringLiteral("2J");
            QVERIFY(LibraryStore(db).insertMusic(m));
        }
        for (const QStringList& args :
             {QStringList{QStringLiteral("library")},
              QStringList{QStringLiteral("audios"), QStringLiteral("--server"), QStringLiteral("Srv-01"),
                          QStringLiteral("--genre"), QStringLiteral("M00001")}}) {
            const Result r = run(t, args);
            // Each control character is printed as \x and two lowercase hex digits, so the made-up
            // line stays on the title's own line.
            QVERIFY2(r.out.contains(QLatin1String("Band\\x1b]0;owned\\x07")), qPrintable(r.out));
            QVERIFY2(r.out.contains(QLatin1String("Title\\x0aM-FFFFFFFF")), qPrintable(r.out));
            QVERIFY2(r.out.contains(QLatin1String("\\x9b2J")), qPrintable(r.out));
            // Apart from newlines, no output character may be a C0 control, DEL, or a C1 control
            // (0x80 to 0x9f).
            for (QChar c : r.out + r.err)
                QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                                                    !(c.unicode() >= 0x80 && c.unicode() < 0xa0)),
                         qPrintable(args.join(QLatin1Char(' '))));
        }
    }

    void unknownSchemaVersionIsRefused()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // A schema version newer than the program knows makes library refuse the database and name
        // the version.
        QVERIFY(t.sql({QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (99)")}));
        const Result r = run(t, {QStringLiteral("library")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("of version 99, which this program does not know")),
                 qPrintable(r.err));
    }

    void settingsPrintNoControlCharacters()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        const Result r = run(t, {QStringLiteral("settings")});
        QCOMPARE(r.code, 0);
        // Only newlines and printable characters may appear; init's LocationCode holds NUL bytes,
        // printed escaped as \x00.
        for (QChar c : r.out)
            QVERIFY2(c == QLatin1Char('\n') || c.unicode() >= 0x20, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("LocationCode: \\x00\\x00")), qPrintable(r.out));
    }

    void initUsesTheStationsOwnDataFolder()
    {
        TestStation t;
        const QString station = t.file(QStringLiteral("station"));
        // The station already has a data folder spelled Data, holding an ops.dat with BlockMinutes
        // 30.
        QVERIFY(QDir().mkpath(station + QStringLiteral("/Data")));
        Settings s;
        s.BlockMinutes = 30;
        QVERIFY(SaveOps(s, station + QStringLiteral("/Data/ops.dat")));
        QCOMPARE(runOn(t, station, {QStringLiteral("init")}).code, 0);
        // init keeps to that folder: no second "data" folder appears, the database goes into Data,
        // and the existing 30 is not replaced by the default.
        QCOMPARE(QDir(station).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Data")});
        QVERIFY(QFile::exists(station + QStringLiteral("/Data/kelvaro.db")));
        const QJsonObject o = json(runOn(t, station, {QStringLiteral("settings"), QStringLiteral("--json")}));
        QCOMPARE(o[QStringLiteral("Settings")].toObject()[QStringLiteral("BlockMinutes")].toInt(), 30);
    }

    void demoInAFolderTheServerFileCannotName()
    {
        TestStation t;
        // A station folder with a Cyrillic name; init --demo fails naming the server path and
        // leaves neither server file nor database behind.
        const QString station = t.file(QStringLiteral("Музыка"));
        const Result r = runOn(t, station, {QStringLiteral("init"), QStringLiteral("--demo")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("server path \"") + station), qPrintable(r.err));
        QVERIFY(!QFile::exists(station + QStringLiteral("/data/dtsrv.dat")));
        QVERIFY(!QFile::exists(station + QStringLiteral("/data/kelvaro.db"))); // nothing half made
    }

    void scheduleShowsWhatCanBeRead()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // Spots of a block are joined by '&' in one record; the listing gives each block's time,
        // then each spot on an indented line.
        QVERIFY(saveSchedule(t.file(QStringLiteral("data/lvSemana.ppc")),
                             {{QStringLiteral("Spot A&Spot B"), QStringLiteral("08:00")},
                              {QStringLiteral("Spot C&"), QStringLiteral("09:00")}}));
        Result r = run(t, {QStringLiteral("schedule"), QStringLiteral("lvSemana")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("08:00\n  Spot A\n  Spot B\n09:00\n  Spot C\n"));
        const QByteArray file = readFileBytes(t.file(QStringLiteral("data/lvSemana.ppc")));
        // Keeps the first 128-byte record whole and 6 bytes of the second: the first block is
        // still printed, then exit 1 naming record 2.
        t.writeFile(QStringLiteral("data/lvSemana.ppc"), file.left(128 + 6)); // the second record cut short
        r = run(t, {QStringLiteral("schedule"), QStringLiteral("lvSemana")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QStringLiteral("08:00\n  Spot A\n  Spot B\n"));
        QVERIFY(r.err.contains(QLatin1String("record 2")));
        // A schedule with no file is named as such.
        QVERIFY(run(t, {QStringLiteral("schedule"), QStringLiteral("none")})
                    .err.contains(QLatin1String("no schedule")));
    }

    void inspectAndText()
    {
        TestStation t;
        // A 5,000,000-byte file of zeros with one MPEG frame header at its start.
        QByteArray mp3(5000000, '\0');
        mp3.replace(0, 4, kelvaro::test::mpegHeader(1, 3, 9, 0, false, 1));
        t.writeFile(QStringLiteral("a.mp3"), mp3);
        const QJsonObject o = json(
            run(t, {QStringLiteral("inspect"), t.file(QStringLiteral("a.mp3")), QStringLiteral("--json")}));
        // These fields are read from that one header; exactly 23 keys are expected.
        QCOMPARE(o[QStringLiteral("Segun2")].toInt(), 312);
        QCOMPARE(o[QStringLiteral("FrameLength")].toInt(), 418);
        QCOMPARE(o[QStringLiteral("Mode")].toString(), QStringLiteral("Joint Stereo"));
        QCOMPARE(o[QStringLiteral("Genre")].toString(), QStringLiteral("255"));
        // One header and then nothing: no audio to the decoder, said beside the header's reading.
        QCOMPARE(o[QStringLiteral("Format")].toString(), QStringLiteral("not audio"));
        QVERIFY(!o[QStringLiteral("Problem")].toString().isEmpty());
        QCOMPARE(o.size(), 23);
        // A file that does not exist exits 1.
        QCOMPARE(run(t, {QStringLiteral("inspect"), t.file(QStringLiteral("none.mp3"))}).code, 1);

        // text prints the string for a number in the language asked: 2000 gives the English, 1000
        // the Spanish; a number that does not parse, like an unknown command, is a wrong command
        // line.
        QCOMPARE(run(t, {QStringLiteral("text"), QStringLiteral("150"), QStringLiteral("--lang"),
                         QStringLiteral("2000")})
                     .out,
                 QStringLiteral("New Break\n"));
        QCOMPARE(run(t, {QStringLiteral("text"), QStringLiteral("150"), QStringLiteral("--lang"),
                         QStringLiteral("1000")})
                     .out,
                 QStringLiteral("Nuevo Bloque\n"));
        QCOMPARE(run(t, {QStringLiteral("text"), QStringLiteral("x")}).code, 2);
        QCOMPARE(run(t, {QStringLiteral("bogus")}).code, 2);
    }

    void playSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says"); // on standard error, or on standard output for code 0
        // The sound row must play to its end, reported on standard output; every failing row says
        // why on standard error.
        QTest::newRow("plays") << "sound" << 0 << "ended at 0:00.3";
        QTest::newRow("missing") << "missing" << 1 << ": no such file";
        QTest::newRow("fifo") << "fifo" << 1 << ": not a regular file";
        QTest::newRow("not a sound") << "garbage" << 1 << "cannot play";
        QTest::newRow("help") << "help" << 0 << "usage: kelvaroctl play FILE";
    }
    void playSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, says);
        TestStation t;
        const QString path = t.file(QStringLiteral("x.wav"));
        // The "missing" row writes nothing, so the path does not exist.
        if (kind == QLatin1String("sound"))
            QVERIFY(kelvaro::test::writeSine(path, 44100, 2, 440, 0.5, 0.3));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("garbage"))
            t.writeFile(QStringLiteral("x.wav"), QByteArray(3000, 'x'));
        const QStringList args = kind == QLatin1String("help")
                                     ? QStringList{QStringLiteral("play"), QStringLiteral("--help")}
                                     : QStringList{QStringLiteral("play"), path, QStringLiteral("--device"),
                                                   QStringLiteral("null")};
        const Result r = run(t, args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
        // For the garbage file the error must go on past its colon with a reason.
        if (kind == QLatin1String("garbage"))
            QVERIFY2(!r.err.trimmed().endsWith(QLatin1Char(':')), qPrintable(r.err)); // a reason follows
    }

    void simulatePrintsTheAsRunLog()
    {
        TestStation t;
        const QDate day(2026, 3, 6);
        // A prepared station for 2026-03-06; 23:40 plus half an hour runs past midnight into the
        // next day.
        QVERIFY(kelvaro::test::HostileStation::build(t, day));
        const QStringList args{
            QStringLiteral("simulate"), QStringLiteral("--from"), QStringLiteral("2026-03-06 23:40"),
            QStringLiteral("--hours"),  QStringLiteral("0.5"),    QStringLiteral("--seed"),
            QStringLiteral("11"),       QStringLiteral("--json")};
        const Result r = run(t, args);
        QCOMPARE(r.code, 0);
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 10);
        // The summary is the last line; takeLast leaves only the aired items for the loop.
        const QJsonObject summary =
            QJsonDocument::fromJson(lines.takeLast().toUtf8()).object()[QStringLiteral("summary")].toObject();
        for (const char* key : {"songs", "jingles", "commercials", "missed_commercials", "dead_air_ms",
                                "longest_gap_ms", "repeat_violations", "relaxed_draws"})
            QVERIFY2(summary.contains(QLatin1String(key)), key);
        // The break of the new day's 00:00 block: its two spots, and the one the library lacks missed.
        QCOMPARE(summary[QStringLiteral("commercials")].toInt(), 2);
        QCOMPARE(summary[QStringLiteral("missed_commercials")].toInt(), 1);
        QString previous;
        int songs = 0;
        for (const QString& line : std::as_const(lines)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const QDateTime start =
                QDateTime::fromString(o[QStringLiteral("start")].toString(), Qt::ISODateWithMs);
            const QDateTime end =
                QDateTime::fromString(o[QStringLiteral("end")].toString(), Qt::ISODateWithMs);
            QVERIFY2(start.isValid() && end >= start, qPrintable(line));
            // ISO date-times of one format sort as text in time order, so a string comparison
            // checks the order.
            QVERIFY(o[QStringLiteral("start")].toString() >= previous); // in the order they went on air
            previous = o[QStringLiteral("start")].toString();
            const QString kind = o[QStringLiteral("kind")].toString();
            QVERIFY(QStringList({"song", "jingle", "playover", "time", "commercial"}).contains(kind));
            // Only commercials carry the block they belong to.
            QCOMPARE(o.contains(QStringLiteral("block")), kind == QLatin1String("commercial"));
            songs += kind == QLatin1String("song");
            QVERIFY(QFile::exists(o[QStringLiteral("file")].toString()));
        }
        QCOMPARE(summary[QStringLiteral("songs")].toInt(), songs);
        // The same seed, the same air; the text form has the same items, tab-separated.
        QCOMPARE(run(t, args).out, r.out);
        // The first six arguments end with --seed, so its value is added back and --json left out;
        // the text form has one line more than the items, with 9 tab-separated fields.
        const Result text = run(t, args.mid(0, 6) + QStringList{QStringLiteral("11")});
        const QStringList textLines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(textLines.size(), lines.size() + 1);
        QCOMPARE(textLines[0].split(QLatin1Char('\t')).size(), 9);
        // The activity log of the new day, as on air.
        QVERIFY(!ActivityLog(StationFolder(t.root()))
                     .readLines(QStringLiteral("user"), day.addDays(1))
                     .filter(QStringLiteral("Pauta ejecutada: Bakery"))
                     .isEmpty());
    }

    void simulateRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        // With an empty reason, QString::contains is always true, so such rows check only exit 2
        // and the usage line.
        QTest::newRow("no start") << QStringList{"--hours", "1"} << "";
        // 30 February does not exist, and a date alone lacks the time.
        QTest::newRow("bad start") << QStringList{"--from", "2026-02-30 10:00", "--hours", "1"}
                                   << "--from \"2026-02-30 10:00\" is no date and time";
        QTest::newRow("date only") << QStringList{"--from", "2026-03-06", "--hours", "1"}
                                   << "--from \"2026-03-06\" is no date and time";
        QTest::newRow("no hours") << QStringList{"--from", "2026-03-06 10:00"} << "";
        // Hours must be a finite number above zero.
        QTest::newRow("zero hours") << QStringList{"--from", "2026-03-06 10:00", "--hours", "0"}
                                    << "--hours \"0\" is not a number of hours";
        QTest::newRow("negative hours") << QStringList{"--from", "2026-03-06 10:00", "--hours", "-2"}
                                        << "--hours \"-2\" is not a number of hours";
        QTest::newRow("endless") << QStringList{"--from", "2026-03-06 10:00", "--hours", "inf"}
                                 << "--hours \"inf\" is not a number of hours";
        QTest::newRow("bad seed") << QStringList{"--from", "2026-03-06 10:00", "--hours", "1", "--seed", "x"}
                                  << "";
        QTest::newRow("stray") << QStringList{"--from", "2026-03-06 10:00", "--hours", "1", "extra"} << "";
    }
    void simulateRefusesBadArguments()
    {
        QFETCH(QStringList, args);
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        const Result r = run(t, QStringList{QStringLiteral("simulate")} + args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("usage: kelvaroctl simulate")));
        QFETCH(QString, reason);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    }

    // A station with nothing to play is refused with the reason; one whose main server folder is
    // gone goes on without music and says why, its commercials (kept there too) counted as missed.
    void theAirNeedsSomethingToPlay()
    {
        TestStation empty;
        QCOMPARE(run(empty, {QStringLiteral("init")}).code, 0);
        // A freshly initialised station has no server: both simulate and onair refuse and give the
        // music's reason.
        for (const QStringList& args : {QStringList{"simulate", "--from", "2026-03-06 10:00", "--hours", "1"},
                                        QStringList{"onair", "--device", "null"}}) {
            const Result r = run(empty, args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("music: the library has no server")), qPrintable(r.err));
            QVERIFY(r.err.contains(QStringLiteral("nothing can go on air")));
        }

        TestStation t;
        QVERIFY(kelvaro::test::HostileStation::build(t, QDate(2026, 3, 6)));
        // Moving the main server's folder away takes the music and the commercials kept there.
        QVERIFY(QDir().rename(t.file(QStringLiteral("music")), t.file(QStringLiteral("moved"))));
        const Result r =
            run(t, {QStringLiteral("simulate"), QStringLiteral("--from"), QStringLiteral("2026-03-06 23:40"),
                    QStringLiteral("--hours"), QStringLiteral("0.5"), QStringLiteral("--seed"),
                    QStringLiteral("1"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("music: the main server's folder is missing: ") +
                                t.file(QStringLiteral("music"))),
                 qPrintable(r.err));
        const QJsonObject summary =
            QJsonDocument::fromJson(r.out.trimmed().toUtf8()).object()[QStringLiteral("summary")].toObject();
        QCOMPARE(summary[QStringLiteral("songs")].toInt(), 0);
        QCOMPARE(summary[QStringLiteral("commercials")].toInt(), 0);
        QCOMPARE(summary[QStringLiteral("missed_commercials")].toInt(), 3); // and the one the library lacks
        // Nearly all of the 30 minutes is dead air: more than 29 × 60 × 1000 = 1,740,000 ms.
        QVERIFY(summary[QStringLiteral("dead_air_ms")].toInt() > 29 * 60 * 1000);
    }

    void onairRunsUntilTold()
    {
        TestStation t;
        QVERIFY(kelvaro::test::HostileStation::build(t, QDate::currentDate()));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVAROCTL_PATH),
                {QStringLiteral("--station"), t.root(), QStringLiteral("onair"), QStringLiteral("--device"),
                 QStringLiteral("null")});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // Up to 100 polls of 100 ms for the first song line, then 1.5 s more on air before
        // SIGTERM.
        for (int i = 0; i < 100 && !out.contains("\tsong\t"); ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\tsong\t"), out.constData());
        QTest::qWait(1500);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        // SIGTERM must end the air normally with code 0.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The music played so far reached the activity log on the way out.
        QVERIFY(!ActivityLog(StationFolder(t.root()))
                     .readLines(QStringLiteral("user"), QDate::currentDate())
                     .filter(QStringLiteral("Aire2-Musica"))
                     .isEmpty());

        // And the day's as-run log: the song, cut by the signal, in each form ("today" too).
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // "today" is accepted as a date; the song interrupted by the signal is marked "cut".
        const Result text =
            run(t, {QStringLiteral("asrun"), QStringLiteral("--date"), QStringLiteral("today")});
        QCOMPARE(text.code, 0);
        QVERIFY2(text.out.contains(QStringLiteral("\tsong\t")), qPrintable(text.out + text.err));
        QVERIFY2(text.out.contains(QStringLiteral("\tcut\n")), qPrintable(text.out));
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const Result json =
            run(t, {QStringLiteral("asrun"), QStringLiteral("--date"), today, QStringLiteral("--json")});
        const QStringList objects = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One JSON object per text line, each ending strictly after it started.
        QCOMPARE(objects.size(), lines.size());
        QStringList kinds;
        for (const QString& line : objects) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            kinds << o[QStringLiteral("kind")].toString();
            QVERIFY(QDateTime::fromString(o[QStringLiteral("end")].toString(), Qt::ISODateWithMs) >
                    QDateTime::fromString(o[QStringLiteral("start")].toString(), Qt::ISODateWithMs));
        }
        QVERIFY2(kinds.contains(QStringLiteral("song")), qPrintable(json.out));
        const Result csv =
            run(t, {QStringLiteral("asrun"), QStringLiteral("--date"), today, QStringLiteral("--csv")});
        // The CSV begins with its header line, then one line per item.
        QVERIFY(csv.out.startsWith(
            QStringLiteral("start,end,kind,artist,title,server,genre,id,file,block,note\n")));
        QCOMPARE(csv.out.count(QLatin1Char('\n')), lines.size() + 1);
    }

    // Outputs by number or name: one that is not there is refused, never swapped for the default
    // without a word; so is the station's own choice when its output is gone.
    void onairRefusesAnOutputThatIsNotThere_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("stationOutput"); // audio/airDevice in kelvaro.conf
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // An output named by --device that is not there is a wrong command line, 2; the station's
        // own configured output missing is a failure, 1.
        QTest::newRow("a number") << QStringList{"--device", "99"} << QString() << 2
                                  << "there is no output 99 ('kelvaroctl devices' lists them)";
        QTest::newRow("a name") << QStringList{"--device", "No Such Card"} << QString() << 2
                                << "the chosen output \"No Such Card\" is not there";
        QTest::newRow("the station's") << QStringList{} << QStringLiteral("Studio Card") << 1
                                       << "the air output \"Studio Card\" is not there";
    }
    void onairRefusesAnOutputThatIsNotThere()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, stationOutput);
        TestStation t;
        QVERIFY(kelvaro::test::HostileStation::build(t, QDate::currentDate()));
        // The station's choice is written into kelvaro.conf only for the row that names one.
        if (!stationOutput.isEmpty())
            QSettings(StationConfig::filePath(StationFolder(t.root())), QSettings::IniFormat)
                .setValue(QStringLiteral("audio/airDevice"), stationOutput);
        const Result r = run(t, QStringList{QStringLiteral("onair")} + args);
        QTEST(r.code, "code");
        QFETCH(QString, says);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty()); // nothing went on air
    }

    // A full disk under the as-run log: the air goes on, the lines are kept, and what is still
    // kept when the air ends is lost: said, and the exit code is 1.
    void onairSaysWhenAsRunLinesAreLost()
    {
        TestStation t;
        QVERIFY(kelvaro::test::HostileStation::build(t, QDate::currentDate()));
        // A folder made at the as-run file's path, so that file cannot be written.
        QVERIFY(QDir().mkpath(StationFolder(t.root()).asRunFile(QDate::currentDate()))); // no room for it
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVAROCTL_PATH),
                {QStringLiteral("--station"), t.root(), QStringLiteral("onair"), QStringLiteral("--device"),
                 QStringLiteral("null")});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains("\tsong\t"); ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\tsong\t"), out.constData());
        QTest::qWait(1000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        // The air ran on until SIGTERM, then exits 1 saying the unwritten lines are lost.
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("as-run lines kept in memory are lost"), err.constData());
    }

    // Every command of the help answers --help, -h and --version (exit 0, no station needed) and
    // names an option it does not know (exit 2); so does kelvaroctl itself.
    void everyCommandHasHelpAndVersion()
    {
        TestStation t;
        const Result help = run(t, {QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        // Takes only the first word after two blanks, lowercase letters only, so a hyphenated name
        // is cut at the hyphen and the names after " | " are not tried here.
        static const QRegularExpression entry(QStringLiteral("^  ([a-z]+)"));
        QSet<QString> commands;
        for (const QString& line : help.out.split(QLatin1Char('\n')))
            if (const QRegularExpressionMatch m = entry.match(line); m.hasMatch())
                commands.insert(m.captured(1));
        QVERIFY(commands.size() > 20);
        // The version line exactly: the program's name, a blank, the build's version.
        const QString version = QStringLiteral("kelvaroctl " KELVARO_VERSION "\n");
        for (const QString& command : std::as_const(commands)) {
            Result r = run(t, {command, QStringLiteral("--help")});
            // Each command's help gives its usage, names the command and mentions --version.
            QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("usage: kelvaroctl")) &&
                         r.out.contains(QLatin1Char(' ') + command) &&
                         r.out.contains(QStringLiteral("--version")),
                     qPrintable(command + QStringLiteral(": ") + r.out + r.err));
        }
        // The rest goes through the same parser for every command: a few of each kind.
        for (const QString& command : {QStringLiteral("onair"), QStringLiteral("asrun"), QStringLiteral("db"),
                                       QStringLiteral("formats")}) {
            // For four commands: -h equals --help, --version prints the version line alone, and an
            // unknown option exits 2 naming both the command and the option.
            QCOMPARE(run(t, {command, QStringLiteral("-h")}).out,
                     run(t, {command, QStringLiteral("--help")}).out);
            Result r = run(t, {command, QStringLiteral("--version")});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, version);
            r = run(t, {command, QStringLiteral("--no-such-option")});
            QCOMPARE(r.code, 2);
            QVERIFY2(
                r.err.contains(QStringLiteral("kelvaroctl %1: unknown option --no-such-option").arg(command)),
                qPrintable(r.err));
        }
        // With no station and no command, --version still answers.
        QCOMPARE(runBare(t, {QStringLiteral("--version")}).out, version);
        // "help onair" gives the onair help.
        const Result onairHelp = runBare(t, {QStringLiteral("help"), QStringLiteral("onair")});
        QCOMPARE(onairHelp.code, 0);
        QVERIFY(onairHelp.out.contains(QStringLiteral("usage: kelvaroctl onair --check")));
        // An unknown option before the command is named without its value.
        const Result unknown = runBare(t, {QStringLiteral("--bogus=1"), QStringLiteral("settings")});
        QCOMPARE(unknown.code, 2);
        QVERIFY2(unknown.err.contains(QStringLiteral("kelvaroctl: unknown option --bogus")),
                 qPrintable(unknown.err));
    }

    // Options take "--name value" and "--name=value", before or after the command word; a
    // missing value, or a value given to a flag, is a wrong command line.
    void optionsTakeEitherSpelling()
    {
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // An as-run file for 2026-03-06 with one commercial line.
        t.writeFile(QStringLiteral("data/asrun-2026-03-06.tsv"),
                    "2026-03-06T09:00:00.000\t2026-03-06T09:03:00.000\tcommercial\tBakery\tT\t"
                    "Srv-01\tc\tC-1\t/r/b.wav\t09:00\n");
        const Result spaced =
            run(t, {QStringLiteral("asrun"), QStringLiteral("--date"), QStringLiteral("2026-03-06")});
        QCOMPARE(spaced.code, 0);
        QVERIFY(spaced.out.contains(QStringLiteral("Bakery")));
        // Three more spellings must give the same output: --station=, the option after the
        // command, and both "=" forms in any order.
        const QList<QStringList> same = {
            {QStringLiteral("--station=") + t.root(), QStringLiteral("asrun"),
             QStringLiteral("--date=2026-03-06")},
            {QStringLiteral("asrun"), QStringLiteral("--station"), t.root(), QStringLiteral("--date"),
             QStringLiteral("2026-03-06")},
            {QStringLiteral("asrun"), QStringLiteral("--date=2026-03-06"),
             QStringLiteral("--station=") + t.root()},
        };
        for (const QStringList& args : same) {
            const Result r = runBare(t, args);
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, spaced.out);
        }
        // --date with no value names the option; a value given to the flag --json, or an empty
        // --station=, is a wrong command line.
        const Result missing = run(t, {QStringLiteral("asrun"), QStringLiteral("--date")});
        QCOMPARE(missing.code, 2);
        QVERIFY2(missing.err.contains(QStringLiteral("--date")), qPrintable(missing.err));
        QCOMPARE(run(t, {QStringLiteral("settings"), QStringLiteral("--json=yes")}).code, 2);
        QCOMPARE(runBare(t, {QStringLiteral("--station="), QStringLiteral("settings")}).code, 2);
        // A negative number stays a value, wherever it stands.
        const Result negative = run(t, {QStringLiteral("options"), QStringLiteral("set"),
                                        QStringLiteral("BlockMinutes"), QStringLiteral("-5")});
        // -5 is taken as BlockMinutes' value, not as an option; only the absence of "unknown
        // option" is checked.
        QVERIFY2(!negative.err.contains(QStringLiteral("unknown option")), qPrintable(negative.err));
    }

    // kelvaro reads its command line before it needs a display: help and version work without one.
    void kelvaroAnswersWithoutADisplay()
    {
        TestStation t;
        // Laid over the system's variables by runBare: kelvaro is sent to the xcb platform on
        // display :99999.
        QProcessEnvironment noDisplay;
        noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        noDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99999"));
        noDisplay.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("none-99999"));
        Result r = runBare(t, {QStringLiteral("--help")}, KELVARO_PATH, noDisplay);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("usage: kelvaro [--station DIR]")),
                 qPrintable(r.out + r.err));
        r = runBare(t, {QStringLiteral("--version")}, KELVARO_PATH, noDisplay);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("kelvaro " KELVARO_VERSION "\n"));
        r = runBare(t, {QStringLiteral("--no-such-option")}, KELVARO_PATH, noDisplay);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("unknown option --no-such-option")), qPrintable(r.err));
        // A --station= spelling gets past the command line to the station itself, where the
        // missing folder gives exit 1 rather than 2.
        r = runBare(
            t, {QStringLiteral("--station=") + t.file(QStringLiteral("none")), QStringLiteral("--load-only")},
            KELVARO_PATH, noDisplay);
        QCOMPARE(r.code, 1); // read as a station folder, which is not there
    }

    // One air per station: a second onair is refused with who holds the air (exit 3), --check
    // tells who is on air and what plays, reading commands work beside it; killed with SIGKILL,
    // the air is free at once and the next onair takes it.
    void oneAirPerStation()
    {
        TestStation t;
        QVERIFY(kelvaro::test::HostileStation::build(t, QDate::currentDate()));
        QProcess first;
        // startAir returns once the first song is on air, so the station is held from here on.
        QVERIFY(startAir(t, first));
        const QString pid = QString::number(first.processId());

        const Result second =
            run(t, {QStringLiteral("onair"), QStringLiteral("--device"), QStringLiteral("null")});
        // A second onair exits 3, names the holder with its pid, and prints nothing on standard
        // output.
        QCOMPARE(second.code, 3);
        QVERIFY2(
            second.err.contains(
                QStringLiteral("the station is on air already: kelvaroctl onair (pid %1) since ").arg(pid)),
            qPrintable(second.err));
        QVERIFY(second.out.isEmpty());

        // --check exits 0 with one line: holder, pid, start and what is playing.
        Result check = run(t, {QStringLiteral("onair"), QStringLiteral("--check")});
        QCOMPARE(check.code, 0);
        QVERIFY2(check.out.startsWith(QStringLiteral("on air: kelvaroctl onair (pid %1) since ").arg(pid)) &&
                     check.out.contains(QStringLiteral(", playing song: ")) &&
                     check.out.count(QLatin1Char('\n')) == 1,
                 qPrintable(check.out));
        // Reading commands still run while the air is held.
        QCOMPARE(run(t, {QStringLiteral("library")}).code, 0);
        QCOMPARE(
            run(t, {QStringLiteral("programme"), QStringLiteral("--at"), QStringLiteral("2026-03-06 10:00")})
                .code,
            0);

        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        // SIGKILL gives the process no chance to clean up, yet --check at once reports off air
        // with exit 1.
        check = run(t, {QStringLiteral("onair"), QStringLiteral("--check")});
        QCOMPARE(check.code, 1);
        QCOMPARE(check.out, QStringLiteral("off air\n"));

        QProcess next;
        // A new onair takes the air; after SIGTERM it exits 0 and the station is off air again.
        QVERIFY(startAir(t, next));
        ::kill(pid_t(next.processId()), SIGTERM);
        QVERIFY(next.waitForFinished(10000));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(run(t, {QStringLiteral("onair"), QStringLiteral("--check")}).out,
                 QStringLiteral("off air\n"));
    }

    void asrunSaysWhatIsWrong_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("file"); // data/asrun-2026-03-06.tsv; empty: none
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // The artist field holds a comma and double quotes, so the CSV must quote it and double
        // the quotes.
        const QByteArray good =
            "2026-03-06T09:00:00.000\t2026-03-06T09:03:00.000\tcommercial\tBakery, \"fresh\"\tT\t"
            "Srv-01\tc\tC-1\t/r/b.wav\t09:00\n";
        const QStringList day{QStringLiteral("--date"), QStringLiteral("2026-03-06")};
        QTest::newRow("no date") << QStringList{} << QByteArray() << 2 << "usage: kelvaroctl asrun";
        QTest::newRow("bad date") << QStringList{"--date", "2026-02-30"} << QByteArray() << 2
                                  << "--date \"2026-02-30\" is no date";
        // --csv and --json together are refused.
        QTest::newRow("both forms") << day + QStringList{"--csv", "--json"} << good << 2
                                    << "usage: kelvaroctl asrun";
        QTest::newRow("nothing that day")
            << day << QByteArray() << 1 << "nothing aired on 2026-03-06 is logged";
        // "yesterday" is the day before the current date, which has no log on a new station.
        QTest::newRow("yesterday") << QStringList{"--date", "yesterday"} << QByteArray() << 1
                                   << "nothing aired on " +
                                          QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        // Two lines, neither of them an as-run item: the file is said not to be an as-run log at
        // all.
        QTest::newRow("garbage") << day << QByteArray("PK\x03\x04 zip\n\x01\x02\n") << 1
                                 << "is no as-run log: none of its 2 lines";
        // One bad line before a good one: the bad line is named by number and the exit is 1.
        QTest::newRow("a damaged line") << day << QByteArray("oops\n") + good << 1 << "line 1: it is no item";
        // The good line has ten fields and the header eleven, so the expected CSV row ends with an
        // empty note field.
        QTest::newRow("csv quotes")
            << day + QStringList{"--csv"} << good << 0
            << ",commercial,\"Bakery, \"\"fresh\"\"\",T,Srv-01,c,C-1,/r/b.wav,09:00,\n";
    }
    void asrunSaysWhatIsWrong()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, file);
        QFETCH(int, code);
        QFETCH(QString, says);
        TestStation t;
        QCOMPARE(run(t, {QStringLiteral("init")}).code, 0);
        // An empty file value means no as-run file is written.
        if (!file.isEmpty())
            t.writeFile(QStringLiteral("data/asrun-2026-03-06.tsv"), file);
        const Result r = run(t, QStringList{QStringLiteral("asrun")} + args);
        QCOMPARE(r.code, code);
        // The phrase may stand on either output.
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestKelvaroctl)
#include "tst_kelvaroctl.moc"
