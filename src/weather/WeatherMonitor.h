#pragma once
// frmWeather's logic: fetching the current weather of the configured city and reading its values.
// Two services: the keyless one (Open-Meteo, the default: a JSON answer, the sky worded from the
// program's own table in the interface's language), or the observation page service, whose page
// is kept as weather.htm and read by its markers, the sky text translated in Spanish. Everything
// goes through one QNetworkAccessManager, asynchronously: no call waits for the network. Each
// request gives up after kTimeoutMs and at kMaxBodyBytes; a request still running when the
// monitor goes is aborted and its reply touches nothing. weather.htm is replaced only by a whole
// HTTP 200 reply. The weather key goes into the request and nowhere else (never a log line).
// UI thread.

#include "OpenMeteo.h"
#include "WeatherPage.h"

#include "station/Clock.h"
#include "storage/SettingsFiles.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace kelvaro {

class WeatherMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qint64 kRefetchSeconds = 15 * 60;

    enum class State
    {
        Waiting,     // nothing known yet
        Ok,          // values read from a page
        Unreachable, // the connection check failed: no way out to the Internet
        ServiceDown, // the connection is there, the weather service or its answer failed
        NoData,      // the page holds none of the values
        NoLocation,  // no city chosen
        NoKey,       // the station has no key (or no host) for the page service
        NoPlace,     // the keyless service does not know where the chosen city is
    };

    // weather: the station's record (read at each step, so a new choice is seen at the next tick).
    WeatherMonitor(const StationFolder& station, const StationConfig& config, const WeatherSettings& weather,
                   const Clock& clock, int languageBase, QObject* parent = nullptr);
    ~WeatherMonitor() override; // aborts what is running

    // The opening and every tick of the window's timer: checks the connection; then fetches the
    // page when the last fetch failed, is kRefetchSeconds old or was for another place or unit,
    // else reads the stored page again.
    void tick();
    // One fetch without the connection check (kelvaroctl).
    void fetchOnce();

    State state() const { return m_state; }
    // Whether the last connection check (or fetch) got through.
    bool connected() const { return m_connected; }
    // The last good values; the sky translated when the language is Spanish and a translation came.
    const weather::Values& values() const { return m_values; }
    // The icon file of the values, when there is one.
    QString iconFile() const;
    bool busy() const;
    // Whether the keyless service is the one asked.
    bool keyless() const;
    // What a request went to, without its query (tests, the command line).
    static QString describe(const QUrl& url);

Q_SIGNALS:
    // The values or the state changed.
    void updated();
    // No request is running any more (a tick's or fetchOnce's work is done).
    void settled();

private:
    QNetworkReply* get(const QUrl& url);
    // Reads a finished reply: its body when it is a whole HTTP 200 answer within the cap.
    std::optional<QByteArray> bodyOf(QNetworkReply* reply) const;
    void afterCheck(bool ok);
    void fetch();
    void afterFetch(QNetworkReply* reply);
    void showPage(const QByteArray& page);
    void showValues(const weather::Values& read);
    void translate();
    void afterTranslation(QNetworkReply* reply, const QString& english);
    bool needsFetch() const;
    // Whether there is a place and a key to fetch for; otherwise the state says which is missing.
    bool canFetch();
    void setState(State s);
    void settleIfIdle();

    StationFolder m_station;
    StationConfig m_config;
    const WeatherSettings& m_weather;
    const Clock& m_clock;
    int m_language;
    QNetworkAccessManager* m_net;
    QPointer<QNetworkReply> m_check, m_fetch, m_translation;

    State m_state = State::Waiting;
    bool m_connected = false;
    weather::Values m_values;
    QString m_englishSky; // the sky as the page says it
    QHash<QString, QString> m_translations;

    bool m_lastFetchFailed = true;
    QDateTime m_lastFetch;
    QString m_fetchedLocation;
    int m_fetchedUnits = -1;
};

} // namespace kelvaro
