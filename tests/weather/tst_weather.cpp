// The weather monitor against a local HTTP server: the request, the page's values, the stored
// page, the translation, and replies that fail in every way.
#include "HttpStub.h"
#include "TestStation.h"

#include "weather/OpenMeteo.h"
#include "weather/WeatherMonitor.h"
#include "weather/WeatherPage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::HttpStub;
using kelvaro::test::TestStation;

namespace {
const QString kObservation = QStringLiteral("/weather/oap/QXTR00042");

QByteArray page(const QString& imageHost)
{
    return ("<HTML><TABLE><TR><TD><FONT CLASS='GENXHcityInfo'><B>Quito, Ecuador</B></FONT></TD></TR>"
            "<TR><TD><IMG SRC=\"" +
            imageHost +
            "/web/common/wxicons/31/28.gif\">"
            "<FONT CLASS='GENXHobs1'>72&deg;F</FONT><BR><FONT CLASS='GENXHobs2'>Mostly Cloudy</FONT>"
            "<BR>Humidity: 40%<BR>Wind:\n From NNE at 5 mph</TD></TR></TABLE></HTML>")
        .toUtf8();
}

QByteArray translationPage(const QString& text)
{
    return ("<html><form><input type=hidden name=\"q\" value=\"" + text + "\"></form></html>").toUtf8();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A monitor over a station whose hosts all point at the stub.
struct Fixture
{
    explicit Fixture(int language = 2000, const QString& key = QStringLiteral("k3y"))
        : clock(QDateTime(QDate(2007, 12, 5), QTime(10, 0)))
    {
        config.weatherProvider = QStringLiteral("page");
        config.weatherHost = config.translationHost = config.weatherImageHost = config.openMeteoHost =
            stub.base();
        config.connectivityCheckUrl = stub.base() + QStringLiteral("/check");
        config.weatherKey = key;
        weather.Units = 1;
        weather.LocationCode = QStringLiteral("QXTR00042");
        stub.serve(QStringLiteral("/check"), {});
        monitor = std::make_unique<WeatherMonitor>(StationFolder(t.root()), config, weather, clock, language);
    }
    bool tick()
    {
        QSignalSpy settled(monitor.get(), &WeatherMonitor::settled);
        monitor->tick();
        return settled.wait(15000);
    }
    QString stored() const { return QString::fromUtf8(fileBytes(t.file(QStringLiteral("weather.htm")))); }

    TestStation t;
    HttpStub stub;
    StationConfig config;
    WeatherSettings weather;
    ManualClock clock;
    std::unique_ptr<WeatherMonitor> monitor;
};
} // namespace

class TestWeather : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestAddresses()
    {
        const QUrl url = weather::observationUrl(QStringLiteral("http://h.example"),
                                                 QStringLiteral("QXTR00042 "), 1, QStringLiteral("k3y"));
        QCOMPARE(url.path(), QStringLiteral("/weather/oap/QXTR00042"));
        QCOMPARE(url.query(), QStringLiteral("template=GENXH&par=null&unit=1&key=k3y"));
        // A code or a sky text cannot change the request.
        QCOMPARE(weather::observationUrl(QStringLiteral("http://h"), QStringLiteral("a/../b?c"), 0,
                                         QStringLiteral("k"))
                     .path(),
                 QStringLiteral("/weather/oap/a%2F..%2Fb%3Fc"));
        QCOMPARE(weather::translationUrl(QStringLiteral("http://t"), QStringLiteral("Rain & Snow"))
                     .query(QUrl::FullyEncoded),
                 QStringLiteral("lp=en_es&trtext=Rain%20%26%20Snow"));
    }

    void readingPages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("icon");
        QTest::newRow("degrees") << "CLASS='GENXHobs1'>72&deg;F</FONT>" << QStringLiteral("72ºF")
                                 << QString();
        QTest::newRow("icon") << "http://img/web/common/wxicons/31/28.gif" << QString() << "28";
        QTest::newRow("icon not a name")
            << "http://img/web/common/wxicons/31/../../x.gif" << QString() << QString();
        QTest::newRow("no end marker") << "CLASS='GENXHobs1'>72&deg;F" << QString() << QString();
        QTest::newRow("markup in a value") << "CLASS='GENXHobs1'><b>72</b>&lt;&#x41;</FONT>"
                                           << "72 <A" << QString();
        QTest::newRow("not a page") << "{\"json\": true}" << QString() << QString();
    }
    // A value shows when both its markers are there, as plain text; otherwise it is missing.
    void readingPages()
    {
        QFETCH(QString, html);
        QFETCH(QString, temperature);
        QFETCH(QString, icon);
        const weather::Values v = weather::readPage(html, QStringLiteral("http://img"));
        QCOMPARE(v.temperature.value_or(QString()), temperature);
        QCOMPARE(v.icon.value_or(QString()), icon);
        QVERIFY(weather::plainText(QString(500, QLatin1Char('x'))).size() == weather::kMaxLabelChars);
    }

    // A fetch: the request as the service wants it, weather.htm replaced, the values read; no
    // translation in English.
    void fetchInEnglish()
    {
        Fixture f;
        f.stub.serve(kObservation, {HttpStub::Reply::Kind::Normal, 200, page(f.stub.base())});
        QVERIFY(f.tick());
        QCOMPARE(f.monitor->state(), WeatherMonitor::State::Ok);
        const weather::Values& v = f.monitor->values();
        QCOMPARE(v.city.value_or(QString()), QStringLiteral("Quito, Ecuador"));
        QCOMPARE(v.temperature.value_or(QString()), QStringLiteral("72ºF"));
        QCOMPARE(v.sky.value_or(QString()), QStringLiteral("Mostly Cloudy"));
        QCOMPARE(v.humidity.value_or(QString()), QStringLiteral("40%"));
        QCOMPARE(v.wind.value_or(QString()), QStringLiteral("From NNE at 5 mph"));
        QVERIFY(f.monitor->iconFile().endsWith(QStringLiteral("Imgs/WeatherImgs/28.gif")));
        QCOMPARE(f.stored(), QString::fromUtf8(page(f.stub.base())));
        QCOMPARE(f.stub.requests().size(), 2);
        QCOMPARE(f.stub.requests()[1].query(), QStringLiteral("template=GENXH&par=null&unit=1&key=k3y"));

        // Within 15 minutes the next tick reads the stored page again instead of fetching.
        f.clock.advanceMs(60000);
        QVERIFY(f.tick());
        QCOMPARE(f.stub.requests().size(), 3);
        f.weather.Units = 0; // a new unit: fetched again at once
        QVERIFY(f.tick());
        QCOMPARE(f.stub.requests().size(), 5);
    }

    // In Spanish the sky is translated; the translation is cached; a failed one keeps English.
    void translation()
    {
        Fixture f(1000);
        f.stub.serve(kObservation, {HttpStub::Reply::Kind::Normal, 200, page(f.stub.base())});
        f.stub.serve(QStringLiteral("/tr"), {HttpStub::Reply::Kind::Normal, 200,
                                             translationPage(QStringLiteral("Mayormente nublado"))});
        QVERIFY(f.tick());
        QTRY_COMPARE(f.monitor->values().sky.value_or(QString()), QStringLiteral("Mayormente nublado"));
        QCOMPARE(f.stub.requests().last().query(QUrl::FullyEncoded),
                 QStringLiteral("lp=en_es&trtext=Mostly%20Cloudy"));
        const qsizetype asked = f.stub.requests().size();
        f.clock.advanceMs(60000);
        QVERIFY(f.tick()); // the stored page again: the cached translation, no new request for it
        QCOMPARE(f.monitor->values().sky.value_or(QString()), QStringLiteral("Mayormente nublado"));
        QCOMPARE(f.stub.requests().size(), asked + 1);

        Fixture g(1000);
        g.stub.serve(kObservation, {HttpStub::Reply::Kind::Normal, 200, page(g.stub.base())});
        g.stub.serve(QStringLiteral("/tr"), {HttpStub::Reply::Kind::Normal, 500, QByteArray("down")});
        QVERIFY(g.tick());
        QTRY_VERIFY(!g.monitor->busy());
        QCOMPARE(g.monitor->values().sky.value_or(QString()), QStringLiteral("Mostly Cloudy"));
    }

    void failingReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        // The connection check gets through: it is the weather service that fails.
        const int unreachable = int(WeatherMonitor::State::ServiceDown);
        QTest::newRow("HTTP error") << int(HttpStub::Reply::Kind::Normal) << 500 << QByteArray("x")
                                    << unreachable;
        QTest::newRow("dropped") << int(HttpStub::Reply::Kind::Drop) << 200 << QByteArray() << unreachable;
        QTest::newRow("cut off") << int(HttpStub::Reply::Kind::CutOff) << 200 << QByteArray("half")
                                 << unreachable;
        QTest::newRow("huge") << int(HttpStub::Reply::Kind::Normal) << 200 << QByteArray(3 << 20, 'x')
                              << unreachable;
        QTest::newRow("huge, no length")
            << int(HttpStub::Reply::Kind::NoLength) << 200 << QByteArray(3 << 20, 'x') << unreachable;
        QTest::newRow("no markers") << int(HttpStub::Reply::Kind::Normal) << 200
                                    << QByteArray("<html>hi</html>") << int(WeatherMonitor::State::NoData);
        QTest::newRow("binary") << int(HttpStub::Reply::Kind::NoLength) << 200
                                << QByteArray("\x00\xff\x01<\x80", 5) << int(WeatherMonitor::State::NoData);
    }
    // A failed fetch leaves weather.htm and the values shown as they were.
    void failingReplies()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        Fixture f;
        f.stub.serve(kObservation, {HttpStub::Reply::Kind::Normal, 200, page(f.stub.base())});
        QVERIFY(f.tick());
        const QString before = f.stored();
        f.stub.serve(kObservation, {HttpStub::Reply::Kind(kind), status, body});
        f.clock.advanceMs(16 * 60 * 1000);
        // Whatever is said of the failure never holds the key.
        static QStringList said;
        said.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { said.append(m); });
        QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.weather.info=true"));
        const bool ticked = f.tick();
        qInstallMessageHandler(previous);
        QVERIFY(ticked);
        for (const QString& m : said)
            QVERIFY2(!m.contains(QStringLiteral("k3y")), qPrintable(m));
        QCOMPARE(int(f.monitor->state()), state);
        if (state == int(WeatherMonitor::State::ServiceDown))
            QCOMPARE(f.stored(), before);
        QCOMPARE(f.monitor->values().temperature.value_or(QString()), QStringLiteral("72ºF"));
    }

    // A reply without Content-Length is whole when the connection ends after it.
    void noContentLength()
    {
        Fixture f;
        f.stub.serve(kObservation, {HttpStub::Reply::Kind::NoLength, 200, page(f.stub.base())});
        QVERIFY(f.tick());
        QCOMPARE(f.monitor->state(), WeatherMonitor::State::Ok);
    }

    void nothingToFetch()
    {
        Fixture noKey(2000, QString());
        QVERIFY(noKey.tick());
        QCOMPARE(noKey.monitor->state(), WeatherMonitor::State::NoKey);
        QCOMPARE(noKey.stub.requests().size(), 1); // the check only
        Fixture noPlace;
        noPlace.weather.LocationCode = QString(9, QChar(0));
        QVERIFY(noPlace.tick());
        QCOMPARE(noPlace.monitor->state(), WeatherMonitor::State::NoLocation);
    }

    // The keyless service: asked by the city's coordinates in the station's units; the values worded
    // in the interface's language (no translation asked), the sky's icon of the station's set,
    // nothing kept as weather.htm. A city it does not know where to find is said so; an answer
    // without the current weather is the service failing.
    void keylessService_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown"); // city, temperature, sky, humidity, wind
        QTest::newRow("English, imperial")
            << 2000 << 0 << "temperature_unit=fahrenheit&wind_speed_unit=mph"
            << QStringList{"Buenos Aires", "22ºF", "Partly cloudy", "40%", "From NNE at 8 mph"};
        QTest::newRow("Spanish, metric")
            << 1000 << 1 << "temperature_unit=celsius&wind_speed_unit=kmh"
            << QStringList{"Buenos Aires", "22ºC", "Parcialmente nublado", "40%", "Del NNE a 8 km/h"};
    }
    void keylessService()
    {
        QFETCH(int, language);
        QFETCH(int, units);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Fixture f(language, QString());
        f.config.weatherProvider = QStringLiteral("open-meteo");
        f.weather.LocationCode = QStringLiteral("ARBA0009 ");
        f.weather.Units = units;
        f.monitor = std::make_unique<WeatherMonitor>(StationFolder(f.t.root()), f.config, f.weather, f.clock,
                                                     language);
        f.stub.serve(
            QStringLiteral("/v1/forecast"),
            {HttpStub::Reply::Kind::Normal, 200,
             R"({"current":{"time":"2007-12-05T10:00","temperature_2m":22.5,"relative_humidity_2m":40,)"
             R"("weather_code":2,"wind_speed_10m":8.4,"wind_direction_10m":22,"is_day":1}})"});
        QVERIFY(f.tick());
        QCOMPARE(f.monitor->state(), WeatherMonitor::State::Ok);
        const weather::Values& v = f.monitor->values();
        QCOMPARE((QStringList{v.city.value_or(QString()), v.temperature.value_or(QString()),
                              v.sky.value_or(QString()), v.humidity.value_or(QString()),
                              v.wind.value_or(QString())}),
                 shown);
        QVERIFY(f.monitor->iconFile().endsWith(QStringLiteral("Imgs/WeatherImgs/30.gif")));
        QCOMPARE(f.stub.requests().size(), 2); // the check and the weather: no translation
        const QUrl asked = f.stub.requests()[1];
        QCOMPARE(asked.path(), QStringLiteral("/v1/forecast"));
        QVERIFY(asked.query().startsWith(QStringLiteral("latitude=-34.61&longitude=-58.38&current=")));
        QVERIFY2(asked.query().endsWith(query), qPrintable(asked.query()));
        QVERIFY(!QFileInfo::exists(f.t.file(QStringLiteral("weather.htm"))));

        f.stub.serve(QStringLiteral("/v1/forecast"),
                     {HttpStub::Reply::Kind::Normal, 200, R"({"error":true})"});
        f.clock.advanceMs(16 * 60 * 1000);
        QVERIFY(f.tick());
        QCOMPARE(f.monitor->state(), WeatherMonitor::State::ServiceDown);
        QCOMPARE(f.monitor->values().temperature, v.temperature); // the last good values stay

        f.weather.LocationCode = QStringLiteral("QXTR00042");
        QVERIFY(f.tick());
        QCOMPARE(f.monitor->state(), WeatherMonitor::State::NoPlace);
    }

    // The sky of every WMO code the service gives has a text in both languages and an icon.
    void skyCodes()
    {
        for (int code : {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                         66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99}) {
            QVERIFY(!weather::skyText(code, Texts(1000)).isEmpty());
            QVERIFY(weather::skyText(code, Texts(1000)) != weather::skyText(code, Texts(2000)) || code == 0);
            QVERIFY(!weather::skyIcon(code, true).isEmpty() && !weather::skyIcon(code, false).isEmpty());
        }
        QVERIFY(weather::skyText(42, Texts(2000)).isEmpty());
    }

    // A stalled service holds up nothing: a 100 ms timer keeps its pace, and the monitor can go
    // while its request runs.
    void stalledServer()
    {
        Fixture f;
        f.stub.serve(kObservation, {HttpStub::Reply::Kind::Stall, 200, {}});
        f.monitor->tick();
        QElapsedTimer since;
        qint64 worst = 0;
        QTimer timer;
        timer.setInterval(100);
        since.start();
        connect(&timer, &QTimer::timeout, this, [&] { worst = std::max(worst, since.restart()); });
        timer.start();
        QTest::qWait(1000);
        QVERIFY(f.monitor->busy());
        QVERIFY2(worst < 150, qPrintable(QString::number(worst)));
        f.monitor.reset(); // aborts; the late end of the request touches nothing
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(TestWeather)
#include "tst_weather.moc"
