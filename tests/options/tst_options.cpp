// The options dialog's logic on a temp station: what each control edits, what closing writes,
// the servers page's rules and the weather page.
#include "TestStation.h"

#include "options/OptionControls.h"
#include "options/OptionsSession.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::options;
using kelvaro::test::TestStation;

namespace {
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<Station> opened(const TestStation& t)
{
    auto s = t.station();
    s->LanguageBase = 1000;
    if (!QFileInfo::exists(s->folder().path(QStringLiteral("data/kelvaro.db"))))
        s->initialise();
    LoadWeather(s->weather, s->folder().weatherFile());
    LoadOps(s->settings, s->folder().opsFile());
    LoadServers(s->servers, s->folder().serversFile(), s->settings.MainServerCode);
    return s;
}

ServerRecord server(const QString& code, const QString& name)
{
    return {code, name, QStringLiteral("d"), QStringLiteral("/music/") + name, 0};
}
} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Opening and closing untouched leaves ops.dat byte for byte (values out of range, off the
    // step, reserved bytes) and does not rewrite dtsrv.dat; the dialog shows the values in use,
    // brought into range on loading.
    void untouchedClosingWritesNothing()
    {
        TestStation t;
        auto s = opened(t);
        QByteArray ops = s->settings.toBytes();
        const float seven = 7.0f, huge = 300.0f;
        memcpy(ops.data() + 134, &seven, 4);
        memcpy(ops.data() + 146, &huge, 4);               // TimeAnnounceMinutes out of range
        ops[157] = char(250);                             // RepeatAfterMinutes off the step
        ops.replace(30, 5, QByteArray("R\x01\xff!z", 5)); // reserved bytes
        t.writeFile(QStringLiteral("data/ops.dat"), ops);
        t.writeServers({server(QStringLiteral("Srv-01"), QStringLiteral("One"))});
        // Padding a rewrite would clear: the file is left as it is.
        QByteArray servers = bytesOf(s->folder().serversFile());
        servers.append(QByteArray(128 - servers.size() % 128, '\x7f'));
        t.writeFile(QStringLiteral("data/dtsrv.dat"), servers);

        s = opened(t);
        OptionsSession session(*s, {QStringLiteral("card")},
                               Actor::commandLine(QStringLiteral("test"), QStringLiteral("user")));
        QCOMPARE(session.spinnerValue(*spinner(QStringLiteral("UDBloque"))).value(), 15); // as in use
        QVERIFY(!session.pending());
        QVERIFY(!session.close());
        QCOMPARE(bytesOf(s->folder().opsFile()), ops);
        QCOMPARE(bytesOf(s->folder().serversFile()), servers);
    }

    void spinners_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::newRow("block") << "UDBloque"
                               << "BlockMinutes" << 15 << 60 << 15;
        QTest::newRow("max break") << "UDMaxBq"
                                   << "MaxBreakMinutes" << 15 << 60 << 15;
        QTest::newRow("ident") << "UDIdentificar"
                               << "IdentEverySongs" << 0 << 10 << 1;
        QTest::newRow("jingles") << "UDCantJ"
                                 << "JinglesPerIdent" << 0 << 10 << 1;
        QTest::newRow("time") << "UDInsHr"
                              << "TimeAnnounceMinutes" << 15 << 60 << 15;
        QTest::newRow("crossfade") << "UDCrossF"
                                   << "CrossFadeSeconds" << 0 << 10 << 1;
        QTest::newRow("repeat (one byte)") << "UDRepetir"
                                           << "RepeatAfterMinutes" << 15 << 255 << 10;
    }
    // Each spinner edits its field within its range and on its step; typed text that is not such
    // a value ("abc", 7, 300, -1) changes nothing.
    void spinners()
    {
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        TestStation t;
        auto s = opened(t);
        OptionsSession session(*s, {}, Actor::commandLine(QStringLiteral("test")));
        const Spinner* spec = spinner(control);
        QVERIFY(spec);
        QCOMPARE(fieldName(*spec->field), field);
        QCOMPARE(spec->minimum, minimum);
        QCOMPARE(spec->maximum, maximum);
        QCOMPARE(spec->step, step);
        const double before = read(s->settings, *spec->field);
        const SpinnerValue v = session.spinnerValue(*spec);
        for (int bad : {minimum - 1, maximum + 1, minimum + 1, -1, 7, 300, 256}) {
            if (v.valid(bad))
                continue;
            QVERIFY(!session.setSpinner(*spec, bad));
            QVERIFY(!v.typed(QString::number(bad)));
        }
        for (const char* typed : {"abc", "", "1e2", "0x10"})
            QVERIFY2(!v.typed(QString::fromLatin1(typed)), typed);
        QCOMPARE(read(s->settings, *spec->field), before);
        QVERIFY(session.setSpinner(*spec, maximum));
        QCOMPARE(read(s->settings, *spec->field), double(maximum));
        QCOMPARE(SpinnerValue(*spec, maximum).up(), maximum);
        QCOMPARE(SpinnerValue(*spec, minimum).down(), minimum);
        QCOMPARE(SpinnerValue(*spec, minimum).up(), minimum + step);
        QVERIFY(session.close() == std::nullopt);
        Settings back;
        LoadOps(back, s->folder().opsFile());
        QCOMPARE(read(back, *spec->field), double(maximum));
        // A stored value is used only within the spinner's range.
        bool ranged = false;
        for (const SettingRange& r : settingRanges()) {
            if (field != QLatin1String(r.name))
                continue;
            ranged = true;
            QCOMPARE(r.minimum, minimum);
            QCOMPARE(r.maximum, maximum);
        }
        QVERIFY(ranged);
    }

    // A stored value off the step steps to the next valid value; a byte field never wraps.
    void spinnerStepsFromStoredValues()
    {
        const Spinner& repeat = *spinner(QStringLiteral("UDRepetir"));
        QCOMPARE(SpinnerValue(repeat, 250).up(), 255);
        QCOMPARE(SpinnerValue(repeat, 250).down(), 245);
        QCOMPARE(SpinnerValue(repeat, 3).up(), 15);
        QCOMPARE(SpinnerValue(repeat, 900).down(), 255);
        Settings s;
        QVERIFY(!write(s, NumberField::RepeatAfterMinutes, 256));
        QVERIFY(!write(s, NumberField::CrossFadeSeconds, -1));
        QVERIFY(write(s, NumberField::RepeatAfterMinutes, 255));
        QCOMPARE(s.RepeatAfterMinutes, quint8(255));
    }

    // Lists: devices as position + 1 (the default output first), programme types by position,
    // schedule names of at most 8 characters, type-2 genres of the main catalogue by code.
    void lists()
    {
        TestStation t;
        auto s = opened(t);
        t.writeServers({server(QStringLiteral("Srv-01"), QStringLiteral("One"))});
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 1},
                                                    {QStringLiteral("Ident"), 2},
                                                    {QStringLiteral("Spots"), 3},
                                                    {QStringLiteral("Ident2"), 2}});
        t.writeFile(QStringLiteral("data/lv-a.ppc"), "x");
        t.writeFile(QStringLiteral("data/24-12-2007.ppc"), "x");
        s->settings.MainServerCode = QStringLiteral("Srv-01");
        OptionsSession session(*s, {QStringLiteral("A"), QStringLiteral("B")},
                               Actor::commandLine(QStringLiteral("test")));

        const ListControl& air = *list(QStringLiteral("cboAire"));
        QCOMPARE(session.entries(air).size(), 3);
        QVERIFY(session.choose(air, 0));
        QCOMPARE(s->settings.AirDevice, 1.0f);
        QCOMPARE(playerDevice(s->settings.AirDevice), std::optional<int>(-1));
        QVERIFY(session.choose(*list(QStringLiteral("cboCue")), 2));
        QCOMPARE(s->settings.CueDevice, 3.0f);
        QCOMPARE(playerDevice(s->settings.CueDevice), std::optional<int>(1));
        QCOMPARE(playerDevice(0.0f), std::nullopt);
        QCOMPARE(playerDevice(2.5f), std::nullopt);
        // Kept by name as well: the name wins when the outputs come in another order, and an output
        // that is gone is chosen nowhere.
        QCOMPARE(session.air().cueDevice, QStringLiteral("B"));
        QVERIFY(session.air().airDevice.isEmpty()); // "Default output"
        QVERIFY(session.setDeadAirTakeover(30));
        QVERIFY(!session.setWaitForSongEnd(AirConfig::kMaxWaitSeconds + 1));
        QVERIFY(!session.close());
        QCOMPARE(StationConfig::load(s->folder()).air.cueDevice, QStringLiteral("B"));
        QCOMPARE(StationConfig::load(s->folder()).air.deadAirTakeoverSeconds, 30);
        QCOMPARE(OptionsSession(*s, {QStringLiteral("B"), QStringLiteral("A")},
                                Actor::commandLine(QStringLiteral("test")))
                     .position(*list(QStringLiteral("cboCue"))),
                 1);
        QCOMPARE(OptionsSession(*s, {QStringLiteral("A"), QStringLiteral("C")},
                                Actor::commandLine(QStringLiteral("test")))
                     .position(*list(QStringLiteral("cboCue"))),
                 -1);

        QVERIFY(session.choose(*list(QStringLiteral("CboTTandas")), 2));
        QCOMPARE(s->settings.MusicProgramType, 2.0f);
        QVERIFY(!session.choose(*list(QStringLiteral("CboTTandas")), 3));

        const ListControl& weekday = *list(QStringLiteral("cboLunVie"));
        QCOMPARE(session.entries(weekday), QStringList{QStringLiteral("lv-a")});
        QVERIFY(session.choose(weekday, 0));
        QCOMPARE(s->settings.WeekdaySchedule, QStringLiteral("lv-a    "));

        const ListControl& ident = *list(QStringLiteral("cboIdenGen"));
        QCOMPARE(session.entries(ident), (QStringList{QStringLiteral("Ident"), QStringLiteral("Ident2")}));
        QCOMPARE(session.position(ident), -1);
        QVERIFY(session.choose(ident, 1));
        QCOMPARE(s->settings.IdentGenre, QStringLiteral("S00004"));
        QCOMPARE(session.position(ident), 1);

        // One output: no pre-listen output can be chosen.
        OptionsSession single(*s, {QStringLiteral("A")}, Actor::commandLine(QStringLiteral("test")));
        QVERIFY(!single.cueAvailable());
        QVERIFY(!single.choose(*list(QStringLiteral("cboCue")), 1));
    }

    // The third server gets Srv-03; a code is reused only when no server and no catalogue file
    // on disk has it. Blank name or folder, texts over 116 characters, an eleventh server: refused.
    void serverCodesAndRefusals()
    {
        TestStation t;
        auto s = opened(t);
        OptionsSession session(*s, {}, Actor::commandLine(QStringLiteral("test")));
        ServerList& list = session.servers();
        QString code;
        for (const char* name : {"A", "B", "C"})
            QVERIFY(!list.add({QLatin1String(name), {}, QStringLiteral("/m"), 0}, &code));
        QCOMPARE(code, QStringLiteral("Srv-03"));
        QVERIFY(list.remove(list.entryOf(QStringLiteral("Srv-01"))));
        t.writeCatalogue(QStringLiteral("Srv-02"), {{QStringLiteral("Rock"), 1}});
        QVERIFY(list.remove(list.entryOf(QStringLiteral("Srv-02"))));
        QVERIFY(!list.add({QStringLiteral("D"), {}, QStringLiteral("/m"), 0}, &code));
        QCOMPARE(code, QStringLiteral("Srv-04")); // removed ones keep their codes until saved
        QVERIFY(list.save());
        QVERIFY(!list.add({QStringLiteral("E"), {}, QStringLiteral("/m"), 0}, &code));
        QCOMPARE(code, QStringLiteral("Srv-01")); // Srv-02 still names a catalogue on disk
        // The code the main server setting names is not free either.
        s->settings.MainServerCode = QStringLiteral("Srv-05");
        QVERIFY(!list.add({QStringLiteral("F"), {}, QStringLiteral("/m"), 0}, &code));
        QCOMPARE(code, QStringLiteral("Srv-06"));

        QCOMPARE(list.add({QStringLiteral(" "), {}, QStringLiteral("/m"), 0})->kind,
                 ServerRefusal::Kind::Blank);
        QCOMPARE(list.add({QStringLiteral("E"), {}, QStringLiteral(""), 0})->kind,
                 ServerRefusal::Kind::Blank);
        const std::optional<ServerRefusal> tooLong =
            list.add({QString(120, QLatin1Char('n')), {}, QStringLiteral("/m"), 0});
        QVERIFY(tooLong);
        QVERIFY2(tooLong->kind == ServerRefusal::Kind::NotStorable, qPrintable(tooLong->toString()));
        while (list.count() < ServerTable::kMaxServers)
            QVERIFY(!list.add({QStringLiteral("F"), {}, QStringLiteral("/m"), 0}));
        QCOMPARE(list.add({QStringLiteral("G"), {}, QStringLiteral("/m"), 0})->kind,
                 ServerRefusal::Kind::Full);

        // An edited name shows at once; the main server follows at once.
        QVERIFY(!list.edit(0, {QStringLiteral("Renamed"), {}, QStringLiteral("/x"), 5}));
        QVERIFY(list.makeMain(0));
        QCOMPARE(list.entries().first(), QStringLiteral("Renamed (Predeter.)"));
        QCOMPARE(s->servers.MainServer.Name, QStringLiteral("Renamed"));
        QCOMPARE(s->settings.MainServerCode.trimmed(), list.record(0).Code);

        QVERIFY(!session.close());
        ServerTable back;
        LoadServers(back, s->folder().serversFile(), s->settings.MainServerCode);
        QCOMPARE(back.ServerCount, ServerTable::kMaxServers);
        QCOMPARE(back.at(1).Name, QStringLiteral("Renamed"));
        QCOMPARE(back.MainServer.Name, QStringLiteral("Renamed"));
    }

    // Closing writes "2000" to Lang and switches the language; a changed weather page is saved.
    void closingWritesLanguageAndWeather()
    {
        TestStation t;
        auto s = opened(t);
        OptionsSession session(*s, {}, Actor::commandLine(QStringLiteral("test")));
        session.chooseLanguage(2000);
        WeatherChoice& w = session.weather();
        QVERIFY(w.countryNames().size() > 1);
        w.chooseCountry(1);
        QCOMPARE(w.city(), 0); // its first city at once
        QVERIFY(!w.cityNames().isEmpty());
        w.chooseUnits(1);
        QVERIFY(!session.close());
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QStringLiteral("2000"));
        QCOMPARE(s->LanguageBase, 2000);
        WeatherSettings back;
        LoadWeather(back, s->folder().weatherFile());
        QCOMPARE(back.CountryIndex, 1);
        QCOMPARE(back.Units, 1);
        QCOMPARE(back.LocationCode, s->weather.LocationCode);
        QVERIFY(!back.LocationCode.trimmed().isEmpty());
    }

    // A write that fails is told, naming the file; the old file stays, and closing can be tried
    // again.
    void failedWriteKeepsTheOldFile()
    {
        TestStation t;
        auto s = opened(t);
        SaveOps(s->settings, s->folder().opsFile());
        const QByteArray before = bytesOf(s->folder().opsFile());
        OptionsSession session(*s, {}, Actor::commandLine(QStringLiteral("test")));
        QVERIFY(session.setSpinner(*spinner(QStringLiteral("UDCrossF")), 4));
        {
            test::WithoutFileOverride guard;
            QFile::setPermissions(t.file(QStringLiteral("data")), QFile::ReadOwner | QFile::ExeOwner);
            const std::optional<OptionsFailure> failure = session.close();
            QFile::setPermissions(t.file(QStringLiteral("data")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(failure);
            QVERIFY2(failure->toString().contains(QStringLiteral("ops.dat")),
                     qPrintable(failure->toString()));
        }
        QCOMPARE(bytesOf(s->folder().opsFile()), before);
        QVERIFY(!session.close());
        Settings back;
        LoadOps(back, s->folder().opsFile());
        QCOMPARE(back.CrossFadeSeconds, quint8(4));
    }
};

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
