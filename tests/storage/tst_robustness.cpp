// Random and mutated inputs through every record reader and the MP3 inspection, and through a
// whole station on air: nothing may crash or hang, and what comes back keeps the shape the rest
// of the station relies on.
#include "HostileStation.h"
#include "TestStation.h"

#include "library/GenreCatalog.h"
#include "library/Mp3Reader.h"
#include "onair/Simulation.h"
#include "programming/ProgrammeFiles.h"
#include "storage/SettingsFiles.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::mpegHeader;
using kelvaro::test::TestStation;

namespace {

// Returns from 0 up to maxSize bytes, with each byte drawn from the full 0..255 range. Using
// bounded(maxSize + 1) lets an empty result come up, so every reader is also fed a zero-length
// file. Leaving the buffer uninitialized is harmless because the loop overwrites every byte.
QByteArray randomBytes(QRandomGenerator& rng, int maxSize)
{
    QByteArray b(int(rng.bounded(maxSize + 1)), Qt::Uninitialized);
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// Flips, inserts, deletes or truncates a few bytes of a valid file.
QByteArray mutate(QRandomGenerator& rng, QByteArray b)
{
    // Makes 1 to 6 edits. The loop stops early once a removal or truncation empties the buffer,
    // because after that there is no position left to pick.
    const int edits = 1 + int(rng.bounded(6));
    for (int i = 0; i < edits && !b.isEmpty(); ++i) {
        const int at = int(rng.bounded(b.size()));
        switch (rng.bounded(4)) {
        case 0:
            b[at] = char(rng.bounded(256));
            break;
        case 1:
            b.insert(at, char(rng.bounded(256)));
            break;
        case 2:
            // Removes 1 to 8 bytes starting at at. QByteArray::remove stops at the end, so a run
            // that starts near the end just shortens the tail.
            b.remove(at, 1 + int(rng.bounded(8)));
            break;
        default:
            // Keeps only the bytes before at. When at is 0 this empties the buffer and ends the
            // edits.
            b.truncate(at);
        }
    }
    return b;
}

// The scan rule one byte at a time, as reference for the buffered scan.
qint64 referenceScan(const QByteArray& b)
{
    // Finds the first place where a byte 0xFF is followed by a byte from 0xF3 to 0xFB, and returns
    // the index of that second byte. For example, 00 FF F3 gives 2. Any match returns at least 1,
    // so 0 means no match. Each pair is checked one by one, which makes this the plain reference
    // that the readers' buffered scans must agree with.
    for (qint64 p = 0; p + 1 < b.size(); ++p) {
        const auto second = static_cast<unsigned char>(b[p + 1]);
        if (static_cast<unsigned char>(b[p]) == 0xFF && second > 0xF2 && second < 0xFC)
            return p + 1;
    }
    return 0;
}

} // namespace

// The member t is one temporary station folder shared by the first four tests. Each iteration
// overwrites the same files in it, so nothing carries over from one input to the next.
class TestRobustness : public QObject
{
    Q_OBJECT
    TestStation t;

private Q_SLOTS:
    void settingsReaders()
    {
        // A fixed seed gives the same 1500 inputs on every run, so a failing iteration can be
        // reproduced.
        QRandomGenerator rng(20261212);
        Settings valid;
        valid.MainServerCode = QStringLiteral("Srv-01");
        ServerRecord srv{QStringLiteral("Srv-01"), QStringLiteral("Rock"), QStringLiteral("d"),
                         QStringLiteral("/m"), 9};
        // Builds a two-server table: the first record padded out to its 128-byte slot, the second
        // left without filler. It is the valid base that the mutated inputs start from.
        QByteArray servers = srv.toBytes() + QByteArray(128 - srv.toBytes().size(), '\0') + srv.toBytes();
        const QString ops = t.file(QStringLiteral("data/ops.dat"));
        const QString dtsrv = t.file(QStringLiteral("data/dtsrv.dat"));
        const QString weather = t.file(QStringLiteral("data/weather.dat"));

        for (int i = 0; i < 1500; ++i) {
            // Even iterations get pure random bytes and odd ones get mutated valid records. The
            // weather file is always random, up to 40 bytes.
            const bool random = i % 2 == 0;
            t.writeFile(QStringLiteral("data/ops.dat"),
                        random ? randomBytes(rng, 400) : mutate(rng, valid.toBytes()));
            t.writeFile(QStringLiteral("data/dtsrv.dat"),
                        random ? randomBytes(rng, 2000) : mutate(rng, servers));
            t.writeFile(QStringLiteral("data/weather.dat"), randomBytes(rng, 40));

            Settings s;
            LoadOps(s, ops);
            // Whatever the file holds, LoadOps must leave these values non-zero, keep the main
            // server code at six characters, and produce a record that still encodes to 178 bytes.
            QVERIFY(s.BlockMinutes != 0 && s.MaxBreakMinutes != 0 && s.TimeAnnounceMinutes != 0);
            QVERIFY(s.RepeatAfterMinutes != 0);
            QCOMPARE(s.MainServerCode.size(), 6);
            QCOMPARE(s.toBytes().size(), 178);

            ServerTable table;
            LoadServers(table, dtsrv, s.MainServerCode);
            // Slots are numbered from 1. At most ten can be filled, and every filled slot has a
            // name.
            QVERIFY(table.ServerCount >= 0 && table.ServerCount <= 10);
            for (int k = 1; k <= table.ServerCount; ++k)
                QVERIFY(!table.at(k).Name.isEmpty());

            WeatherSettings w;
            LoadWeather(w, weather);
            QCOMPARE(w.LocationCode.size(), 9);
        }
    }

    void catalogueReader()
    {
        QRandomGenerator rng(7);
        clGeneros valid;
        for (int i = 0; i < 6; ++i)
            valid.Agregar(QStringLiteral("Genre %1").arg(i), QStringLiteral("d"), i, quint8(i % 4), i % 4);
        const QString path = t.file(QStringLiteral("data/Srv-01.dat"));
        QVERIFY(valid.Salvar(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray good = f.readAll();
        // A genre code is one of M, C, S or V followed by five digits.
        const QRegularExpression code(QStringLiteral("^[MCSV]\\d{5}$"));

        for (int i = 0; i < 1500; ++i) {
            t.writeFile(QStringLiteral("data/Srv-01.dat"),
                        i % 2 ? randomBytes(rng, 1000) : mutate(rng, good));
            clGeneros c;
            c.CargarGeneros(path);
            // A damaged record is passed over and the ones after it keep their numbers: codes rise.
            int last = 0;
            for (const clEstrucGenero& g : c) {
                QVERIFY(code.match(g.CodGenero).hasMatch());
                // Codes must rise strictly from record to record, even after a damaged record was
                // skipped.
                QVERIFY(g.CodGenero.mid(1).toInt() > last);
                last = g.CodGenero.mid(1).toInt();
                // The valid catalogue uses types i % 4, that is 0..3, and the reader must never
                // yield anything larger.
                QVERIFY(g.bTipo <= 3);
            }
        }
    }

    void programmeFiles()
    {
        QRandomGenerator rng(99);
        QByteArray good;
        {
            const QString seed = t.file(QStringLiteral("data/seed.ppc"));
            // The seed schedule has one block with text at 08:00 and one with empty text at 09:15.
            // The bytes saved here are the base for the mutated inputs.
            QVERIFY(saveSchedule(seed, {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("08:00")},
                                        {QString(), QStringLiteral("09:15")}}));
            QFile f(seed);
            QVERIFY(f.open(QIODevice::ReadOnly));
            good = f.readAll();
        }
        const QString path = t.file(QStringLiteral("data/x.prg"));
        for (int i = 0; i < 1500; ++i) {
            // The same bytes go through four different readers, each of which reads the file its
            // own way.
            t.writeFile(QStringLiteral("data/x.prg"), i % 2 ? randomBytes(rng, 700) : mutate(rng, good));
            QList<FmtRec> formats;
            LoadFmts(path, formats);
            QStringList lines;
            LoadBloques(path, lines);
            for (const HourBlock& b : parseBlocks(lines)) {
                QCOMPARE(b.Desde.size(), 5);
                // The result of covers is discarded; the call only has to run on whatever block
                // was parsed. The same holds for commercials below.
                b.covers(QStringLiteral("12:00"));
            }
            QStringList days;
            LoadPrgDia(path, days);
            QList<PautaRec> blocks;
            loadSchedule(path, blocks);
            for (const PautaRec& b : blocks)
                b.commercials();
        }
    }

    void mp3Inspection()
    {
        QRandomGenerator rng(42);
        const QString path = t.file(QStringLiteral("x.mp3"));
        cls_IdTag sheet;
        cMpeg_Id3v1Tag importer;
        for (int i = 0; i < 2000; ++i) {
            // Every tenth input is up to 300000 bytes long and the others up to 3000. The long
            // ones make the scan run past short buffers.
            QByteArray b = randomBytes(rng, i % 10 == 0 ? 300000 : 3000);
            // Requiring more than 8 bytes keeps the bound b.size() - 4 positive. A start below
            // size - 4 also keeps the planted 4-byte header wholly inside the data.
            if (i % 3 == 0 && b.size() > 8) // plant a plausible header somewhere
                b.replace(int(rng.bounded(b.size() - 4)), 4,
                          mpegHeader(1 + int(rng.bounded(2)), 1 + int(rng.bounded(3)), int(rng.bounded(16)),
                                     int(rng.bounded(4)), rng.bounded(2), int(rng.bounded(4))));
            if (i % 5 == 0) // and a tag
                b.append(
                    kelvaro::test::id3v1Tag(randomBytes(rng, 30), randomBytes(rng, 30), {}, {}, {}, 0, 1));
            t.writeFile(QStringLiteral("x.mp3"), b);
            sheet.setMp3File(path);
            importer.setArchivoMp3(path);
            // Both the sheet, which reports the position as decimal text, and Mp3Reader::findSync
            // must find the same sync position as the byte-by-byte reference, including 0 when
            // there is none.
            QCOMPARE(sheet.Header(), QString::number(referenceScan(b)));
            QCOMPARE(Mp3Reader::findSync(b), referenceScan(b));
            QVERIFY(sheet.BitStr().isEmpty() || sheet.BitStr().size() == 32);
            QVERIFY(sheet.Segun2() >= 0);
            QVERIFY(sheet.Title().size() <= 30);
            // The two readers must agree with each other on the seconds value and, once spaces are
            // trimmed, on the title.
            QCOMPARE(importer.Segun2(), sheet.Segun2());
            QCOMPARE(importer.Tema().trimmed(), sheet.Title().trimmed());
        }
    }

    // The hostile station with one of its files (or a setting, or the clock) spoilt in turn, on
    // air for a while around midnight: it keeps going, and no break is aired twice.
    void hostileStationOnAir()
    {
        // This test uses its own station folder, separate from t, because HostileStation::build
        // fills a whole station.
        TestStation station;
        const QDate day(2026, 3, 6);
        QVERIFY(kelvaro::test::HostileStation::build(station, day));
        const StationFolder folder(station.root());
        // The schedules for both the day and the next day are included, because the run starts at
        // 23:40 and lasts 30 minutes, which carries it past midnight.
        const QStringList files{
            QStringLiteral("data/") + QFileInfo(folder.scheduleFile(dailyScheduleName(day))).fileName(),
            QStringLiteral("data/") +
                QFileInfo(folder.scheduleFile(dailyScheduleName(day.addDays(1)))).fileName(),
            QStringLiteral("data/Srv-01.dat"),
            QStringLiteral("data/Srv-01.fmt"),
            QStringLiteral("data/prgdia.prg"),
            QStringLiteral("data/ops.dat"),
            QStringLiteral("data/dtsrv.dat"),
            QStringLiteral("music/rock-1.wav"),
            QStringLiteral("music/radio/bakery.wav")};
        // Each file's good bytes are kept so that every run can begin by restoring all of them.
        // That way exactly one file is spoilt per run.
        QHash<QString, QByteArray> pristine;
        for (const QString& f : files) {
            QFile file(station.file(f));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(f));
            pristine.insert(f, file.readAll());
        }
        QRandomGenerator rng(1106);
        int withMusic = 0;
        for (int i = 0; i < 24; ++i) {
            for (auto it = pristine.cbegin(); it != pristine.cend(); ++it)
                station.writeFile(it.key(), it.value());
            // There are 9 files across 24 runs, so each file is spoilt two or three times.
            const QString spoilt = files[i % files.size()];
            // Every third run replaces the file with up to 600 random bytes; the others mutate its
            // good content.
            station.writeFile(spoilt, i % 3 == 0 ? randomBytes(rng, 600) : mutate(rng, pristine[spoilt]));
            // Runs 1, 9 and 17 (i % 8 == 1) get BlockMinutes 0, and runs 5, 13 and 21 get 100000.
            // All of these runs also get IdentEverySongs 0 and RepeatAfterMinutes 255.
            if (i % 4 == 1) { // settings at their edges
                Settings s;
                LoadOps(s, folder.opsFile());
                s.BlockMinutes = i % 8 == 1 ? 0.0f : 100000.0f;
                s.IdentEverySongs = 0;
                s.RepeatAfterMinutes = 255;
                SaveOps(s, folder.opsFile());
            }

            // 10 plus 20 minutes of running from 23:40 reaches 00:10 on the next day.
            ManualClock clock(QDateTime(day, QTime(23, 40)));
            auto st = station.station(&clock);
            st->LoadAll();
            // Each run uses its own seed i, so the runs differ from one another but each can be
            // repeated.
            Simulation sim(*st, clock, quint32(i), QStringLiteral("ana"));
            sim.start();
            QList<AsRunItem> items;
            const auto sink = [&items](const AsRunItem& item) { items.append(item); };
            sim.run(10 * 60 * 1000, sink);
            // Runs with i % 4 == 1 move the clock back an hour and runs with i % 4 == 3 move it
            // forward an hour; even runs leave it alone.
            if (i % 2) // the clock put back or forward an hour on the way
                clock.set(clock.now().addSecs(i % 4 == 1 ? -3600 : 3600));
            sim.run(20 * 60 * 1000, sink);
            sim.finish(sink);

            QSet<QString> blocks;
            QString lastBlock;
            for (const AsRunItem& item : std::as_const(items)) {
                QVERIFY(item.end.isValid() && (item.end >= item.start || i % 4 == 1)); // unless put back
                if (item.kind != AsRunItem::Kind::Commercial)
                    continue;
                // Consecutive commercial items with the same date-and-block key belong to one
                // airing. The set records keys already aired, so meeting a key again after a
                // different one has come in between means the break aired twice.
                const QString key = item.start.date().toString(Qt::ISODate) + item.block;
                if (key != lastBlock) {
                    QVERIFY2(!blocks.contains(key),
                             qPrintable(QStringLiteral("%1 twice, run %2").arg(key).arg(i)));
                    blocks.insert(key);
                }
                lastBlock = key;
            }
            // Dead air can never exceed the 30 minutes the simulation ran.
            QVERIFY(sim.summary().deadAirMs <= 30 * 60 * 1000);
            withMusic += sim.summary().songs > 0;
        }
        // More than 12 of the 24 runs must have played at least one song.
        QVERIFY(withMusic > 12); // most spoilt files leave the music playing
    }
};

QTEST_GUILESS_MAIN(TestRobustness)
#include "tst_robustness.moc"
