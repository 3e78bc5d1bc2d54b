/*
 * Tests the readers and writers for the 178-byte operations record, the server table of 128-byte
 * slots and the weather record. Each test writes into its own temporary station folder. The tests
 * check the defaults for missing or short files, the byte offsets of the fields, and that a load
 * followed by a save changes no byte. On the server table they check that unnamed or damaged slots
 * are skipped, that deleted slots close up, that the table stops at ten entries, and that
 * over-long texts are refused without touching the file.
 */
#include "TestStation.h"

#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// Gives every test server a description of "d" and a MaxAudios of 500, so only the code, name and
// path vary.
ServerRecord server(const QString& code, const QString& name, const QString& path = QStringLiteral("/music"))
{
    ServerRecord r;
    r.Code = code;
    r.Name = name;
    r.Description = QStringLiteral("d");
    r.Path = path;
    r.MaxAudios = 500;
    return r;
}
} // namespace

class TestSettingsFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingOpsGivesDefaultsAndSaves178Bytes()
    {
        TestStation t;
        Settings s;
        const QString path = t.file(QStringLiteral("data/ops.dat"));
        LoadOps(s, path);
        QCOMPARE(s.BlockMinutes, 15.0f);
        QCOMPARE(s.MaxBreakMinutes, 15.0f);
        QCOMPARE(s.TimeAnnounceMinutes, 15.0f);
        QCOMPARE(s.RepeatAfterMinutes, quint8(60));
        QCOMPARE(s.MusicProgramType, 0.0f);
        QCOMPARE(s.CrossFadeSeconds, quint8(0));
        // The defaulted main server code is six spaces, not an empty string.
        QCOMPARE(s.MainServerCode, QStringLiteral("      "));
        // Saving the defaulted record writes the full fixed size, even though it was loaded from
        // no file.
        QVERIFY(SaveOps(s, path));
        QCOMPARE(QFileInfo(path).size(), 178);
    }

    void fieldOffsets()
    {
        Settings s;
        s.QuickInfo = 1;
        s.MainServerCode = QStringLiteral("Srv-01");
        s.AirDevice = 2;
        s.BlockMinutes = 30;
        s.CrossFadeSeconds = 5;
        s.RepeatAfterMinutes = 90;
        s.CommercialScheduleType = 1;
        s.WeekdaySchedule = QStringLiteral("lvAAA   ");
        s.WeekendSchedule = QStringLiteral("sdBBB");
        const QByteArray b = s.toBytes();
        QCOMPARE(b.size(), 178);
        // Decodes the 4-byte float stored at the given offset, using the same reader the settings
        // code relies on.
        auto single = [&b](int at) { return RecordReader(b.mid(at, 4)).single(); };
        QCOMPARE(single(0), 1.0f);
        QCOMPARE(b.mid(12, 6), QByteArray("Srv-01"));
        QCOMPARE(single(126), 2.0f);
        QCOMPARE(single(134), 30.0f);
        QCOMPARE(quint8(b[154]), quint8(5));
        QCOMPARE(quint8(b[157]), quint8(90));
        QCOMPARE(single(158), 1.0f);
        QCOMPARE(b.mid(162, 8), QByteArray("lvAAA   "));
        // The five-character weekend schedule is padded with spaces to its 8-byte field.
        QCOMPARE(b.mid(170, 8), QByteArray("sdBBB   "));
    }

    void recordRoundTripsByteForByte()
    {
        TestStation t;
        // Because 37 is odd, (i * 37 + 11) & 0xFF is different for each of the 178 bytes. A field
        // read from the wrong offset would therefore come out with a different value.
        QByteArray raw(178, '\0');
        for (int i = 0; i < raw.size(); ++i)
            raw[i] = char((i * 37 + 11) & 0xFF);
        // keep the defaulted fields non-zero so nothing is changed on load, and the ranged ones
        // within their ranges (loading brings any other into range)
        Settings original = Settings::fromBytes(raw);
        // Moves the ranged fields into range first, so that LoadOps has nothing left to change.
        // The codes are then set to valid values.
        bringIntoRange(original, QString(), nullptr);
        original.MainServerCode = QStringLiteral("Srv-01");
        original.IdentGenre = QStringLiteral("S00002");
        original.PlayOverGenre = QStringLiteral("V00003");
        const QString path = t.file(QStringLiteral("data/ops.dat"));
        QVERIFY(SaveOps(original, path));
        const QByteArray written = readFileBytes(path);
        Settings loaded;
        LoadOps(loaded, path);
        QVERIFY(SaveOps(loaded, path));
        // The second save must match the first byte for byte, which shows that loading and saving
        // again alters nothing, reserved bytes included.
        QCOMPARE(readFileBytes(path), written);
        QCOMPARE(loaded.Reserved3, original.Reserved3);
    }

    void codesAreCutAtNul()
    {
        TestStation t;
        Settings s;
        // The code is "Srv" followed by three NUL characters. Loading cuts it at the first NUL and
        // pads it back to six characters with spaces.
        s.MainServerCode = QStringLiteral("Srv") + QString(3, QChar(0));
        s.IdentGenre = QStringLiteral("S00001");
        const QString path = t.file(QStringLiteral("data/ops.dat"));
        QVERIFY(SaveOps(s, path));
        Settings loaded;
        LoadOps(loaded, path);
        QCOMPARE(loaded.MainServerCode, QStringLiteral("Srv   "));
        QCOMPARE(loaded.IdentGenre, QStringLiteral("S00001"));
    }

    void shortOpsFileReadsZerosThenDefaults()
    {
        TestStation t;
        Settings s;
        s.QuickInfo = 1;
        s.BlockMinutes = 20;
        // Only the first 140 bytes are written. QuickInfo at offset 0 and BlockMinutes at 134..137
        // survive, while later fields such as RepeatAfterMinutes at 157 read as zero and so take
        // their defaults.
        t.writeFile(QStringLiteral("data/ops.dat"), s.toBytes().left(140));
        Settings loaded;
        LoadOps(loaded, t.file(QStringLiteral("data/ops.dat")));
        QCOMPARE(loaded.QuickInfo, 1.0f);
        QCOMPARE(loaded.BlockMinutes, 20.0f);
        QCOMPARE(loaded.MaxBreakMinutes, 15.0f);
        QCOMPARE(loaded.RepeatAfterMinutes, quint8(60));
    }

    void serversSkipEmptyNamesAndFindTheMain()
    {
        TestStation t;
        t.writeServers({server(QStringLiteral("Srv-01"), QStringLiteral("Rock")),
                        server(QStringLiteral("Srv-02"), QString()),
                        server(QStringLiteral("Srv-03"), QStringLiteral("Pop"))});
        const QString path = t.file(QStringLiteral("data/dtsrv.dat"));

        ServerTable table;
        // Srv-02 has an empty name and is skipped, so Srv-03 moves up to slot 2. The main server
        // is then found by code among the kept entries.
        LoadServers(table, path, QStringLiteral("Srv-03"));
        QCOMPARE(table.ServerCount, 2);
        QCOMPARE(table.at(1).Name, QStringLiteral("Rock"));
        QCOMPARE(table.at(2).Code, QStringLiteral("Srv-03"));
        QCOMPARE(table.at(2).MaxAudios, 500);
        QCOMPARE(table.MainServer.Name, QStringLiteral("Pop"));

        // Loading a file that does not exist empties a table that was already filled: the count
        // drops to 0 and the main server is cleared.
        LoadServers(table, t.file(QStringLiteral("data/none.dat")), QStringLiteral("Srv-03"));
        QCOMPARE(table.ServerCount, 0);
        QVERIFY(table.MainServer.Code.isEmpty());
    }

    void deletedServersCloseUpOnSave()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/dtsrv.dat"));
        ServerTable table;
        for (int i = 1; i <= 3; ++i)
            table.at(i) = server(QStringLiteral("Srv-0%1").arg(i), QStringLiteral("S%1").arg(i));
        table.ServerCount = 3;
        // Marking a slot with kDeletedName deletes it. The save drops the slot and moves the later
        // entries up, both in the file and in the table in memory.
        table.at(2).Name = ServerRecord::kDeletedName;
        QVERIFY(SaveServers(table, path, QStringLiteral("Srv-03")));
        // Whole slots but the last, which ends with its data.
        QCOMPARE(QFileInfo(path).size(), 128 + table.at(2).toBytes().size());
        QCOMPARE(table.ServerCount, 2);
        QCOMPARE(table.at(1).Code, QStringLiteral("Srv-01"));
        QCOMPARE(table.at(2).Code, QStringLiteral("Srv-03"));
        QCOMPARE(table.MainServer.Code, QStringLiteral("Srv-03"));
    }

    void serverTextsOver116AreRefusedAndNothingIsWritten()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/dtsrv.dat"));
        ServerTable table;
        table.at(1) = server(QStringLiteral("Srv-01"), QStringLiteral("Rock"));
        table.ServerCount = 1;
        // The first save stores a short table, which is the state the refused save must leave in
        // place.
        QVERIFY(SaveServers(table, path, QString()));

        // 6 + 4 + 1 + 105 = 116 fits exactly; one more does not.
        table.at(1).Path = QString(105, QLatin1Char('p'));
        QVERIFY(table.at(1).fits());
        QVERIFY(SaveServers(table, path, QString()));
        // A record whose texts are exactly at the 116-byte limit fills one whole 128-byte slot.
        QCOMPARE(readFileBytes(path).size(), 128);
        table.at(1).Path = QString(106, QLatin1Char('p'));
        SaveError error;
        // Going one byte over makes the save fail with TooLong on the server texts, reporting 117
        // bytes against the limit of 116.
        QVERIFY(!SaveServers(table, path, QString(), &error));
        QCOMPARE(error.kind, SaveError::Kind::TooLong);
        QCOMPARE(error.field, StoredField::ServerTexts);
        QCOMPARE(error.bytes, 117);
        QCOMPARE(error.limit, 116);
        ServerTable stored;
        LoadServers(stored, path, QString());
        QCOMPARE(stored.at(1).Path.size(), 105); // the file still holds the last good table
    }

    void serversPassOverARecordRunningPastItsSlot()
    {
        TestStation t;
        const ServerRecord good = server(QStringLiteral("Srv-01"), QStringLiteral("Rock"));
        QByteArray runsPast = server(QStringLiteral("Srv-02"), QStringLiteral("Jazz")).toBytes();
        runsPast[8] = char(200); // the name's length points past the slot
        const QByteArray third = server(QStringLiteral("Srv-03"), QStringLiteral("Pop")).toBytes();
        // Pads a record with NUL bytes to the full 128-byte slot.
        auto slot = [](const QByteArray& r) { return r + QByteArray(128 - r.size(), '\0'); };
        const QString path = t.file(QStringLiteral("data/dtsrv.dat"));
        ServerTable table;
        // Without its filler the last record is still read whole.
        t.writeFile(QStringLiteral("data/dtsrv.dat"), slot(good.toBytes()) + third);
        LoadServers(table, path, QString());
        // Both records are kept: the good one and the unpadded one at the end.
        QCOMPARE(table.ServerCount, 2);
        // The damaged record costs only itself: the one after it is read.
        t.writeFile(QStringLiteral("data/dtsrv.dat"), slot(good.toBytes()) + slot(runsPast) + slot(third));
        LoadServers(table, path, QStringLiteral("Srv-03"));
        // The two kept are Rock and Pop. Srv-03 is still found as the main server, although it
        // sits in the third slot of the file.
        QCOMPARE(table.ServerCount, 2);
        QCOMPARE(table.at(1).Name, QStringLiteral("Rock"));
        QCOMPARE(table.MainServer.Code, QStringLiteral("Srv-03"));
    }

    void moreThanTenServersKeepsTen()
    {
        TestStation t;
        QList<ServerRecord> list;
        for (int i = 1; i <= 12; ++i)
            list.append(
                server(QStringLiteral("Srv-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n")));
        t.writeServers(list);
        ServerTable table;
        LoadServers(table, t.file(QStringLiteral("data/dtsrv.dat")), QString());
        // Only the first ten servers are kept.
        QCOMPARE(table.ServerCount, 10);
    }

    void weatherRecord()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/weather.dat"));
        WeatherSettings w;
        w.CountryIndex = 5;
        // CountryIndex is set to 5 beforehand to show that loading from a missing file resets the
        // fields, rather than leaving what was there.
        LoadWeather(w, path);
        QVERIFY(QFile::exists(path)); // a missing file is created empty
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(w.CountryIndex, 0);
        // With no data, the location code is nine NUL characters.
        QCOMPARE(w.LocationCode, QString(9, QChar(0)));

        w.CountryIndex = 2;
        w.CityIndex = 3;
        w.Units = 1;
        w.LocationCode = QStringLiteral("QXTR0004");
        QVERIFY(SaveWeather(w, path));
        // The layout is three 4-byte little-endian integers followed by the nine-character
        // location code. The eight-character code is padded with a space.
        QCOMPARE(readFileBytes(path).toHex(), QByteArray("02000000"
                                                         "03000000"
                                                         "01000000") +
                                                  QByteArray("QXTR0004 ").toHex());
        WeatherSettings back;
        LoadWeather(back, path);
        QCOMPARE(back.CityIndex, 3);
        QCOMPARE(back.LocationCode, QStringLiteral("QXTR0004 "));

        // A file the station may only read is read all the same.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const kelvaro::test::WithoutFileOverride asStationUser;
        QVERIFY(!QFile(path).open(QIODevice::ReadWrite)); // the file is read-only for this test
        WeatherSettings readOnly;
        LoadWeather(readOnly, path);
        QCOMPARE(readOnly.CityIndex, 3);
        QCOMPARE(readOnly.Units, 1);
        QCOMPARE(readOnly.LocationCode, QStringLiteral("QXTR0004 "));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
