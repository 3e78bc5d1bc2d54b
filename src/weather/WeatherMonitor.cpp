/*
 * Drives the weather display as a chain of asynchronous replies. tick sends a connection check,
 * and afterCheck decides whether to fetch. fetch asks either the keyless service or the
 * observation page service, and afterFetch reads the answer into m_values; the page service's
 * answer is also stored as the station's weather page and its sky may be translated. The three
 * reply pointers m_check, m_fetch and m_translation are the shared state: busy() is true while any
 * is set, and each handler clears its own before settleIfIdle, so settled comes only after the
 * last one finishes.
 */
#include "WeatherMonitor.h"

#include "base/Cp1252.h"
#include "base/Logging.h"
#include "station/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>

namespace kelvaro {

namespace {
// A page as text: UTF-8 when it is that, else the station's code page.
QString pageText(const QByteArray& bytes)
{
    // hasError is read after the whole decode, so one malformed UTF-8 sequence anywhere sends the
    // entire page to the code page decoder instead.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? cp1252::decode(bytes) : text;
}

// A null reply does nothing. Disconnecting before abort keeps the finished handler, which abort
// emits, from running into a monitor that is being destroyed.
void drop(QPointer<QNetworkReply>& reply, QObject* receiver)
{
    if (!reply)
        return;
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
    // Clearing the QPointer frees the slot that busy() looks at.
    reply = nullptr;
}
} // namespace

WeatherMonitor::WeatherMonitor(const StationFolder& station, const StationConfig& config,
                               const WeatherSettings& weather, const Clock& clock, int languageBase,
                               QObject* parent)
    : QObject(parent), m_station(station), m_config(config), m_weather(weather), m_clock(clock),
      m_language(languageBase), m_net(new QNetworkAccessManager(this))
{
}

WeatherMonitor::~WeatherMonitor()
{
    drop(m_check, this);
    drop(m_fetch, this);
    drop(m_translation, this);
}

QString WeatherMonitor::describe(const QUrl& url)
{
    // The page service's query carries the key, so removing the query and user info keeps the key
    // out of anything printed from this.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

bool WeatherMonitor::busy() const
{
    return m_check || m_fetch || m_translation;
}

bool WeatherMonitor::keyless() const
{
    // Every provider value except "page" (case and surrounding blanks ignored) selects the keyless
    // service, including an empty one.
    return m_config.weatherProvider.trimmed().compare(QLatin1String("page"), Qt::CaseInsensitive) != 0;
}

QString WeatherMonitor::iconFile() const
{
    return m_values.icon ? m_station.weatherIconFile(*m_values.icon) : QString();
}

QNetworkReply* WeatherMonitor::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // The timeout and AlwaysNetwork apply to every request, so a cached answer is never taken for
    // a fresh one.
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_net->get(request);
    // Past the cap the answer is not what the service sends: stop reading it.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // total is -1 when the size is not known, so then only the bytes received count. The
        // property is set before abort so that bodyOf and the check handler can tell a capped
        // reply apart from an ordinary failure.
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    return reply;
}

std::optional<QByteArray> WeatherMonitor::bodyOf(QNetworkReply* reply) const
{
    if (reply->error() != QNetworkReply::NoError || reply->property("tooLarge").toBool())
        return std::nullopt;
    // Only exactly 200 passes; a reply without a status reads as 0 and is refused.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return std::nullopt;
    const QByteArray body = reply->readAll();
    // This catches an oversized body even when no progress signal fired.
    if (body.size() > kMaxBodyBytes)
        return std::nullopt;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With a header of 5000 and only 3200 bytes read, the reply is taken as cut off and gives
    // nothing.
    if (length.isValid() && length.toLongLong() != body.size())
        return std::nullopt; // cut off
    return body;
}

void WeatherMonitor::setState(State s)
{
    m_state = s;
}

void WeatherMonitor::settleIfIdle()
{
    // A translation started by showPage keeps m_translation set, so settled waits for it as well.
    if (!busy())
        Q_EMIT settled();
}

void WeatherMonitor::tick()
{
    // At most one chain runs at a time; a tick that arrives while work is pending is dropped, not
    // queued.
    if (busy())
        return; // the last tick's work is still on its way
    m_check = get(QUrl(m_config.connectivityCheckUrl));
    QNetworkReply* reply = m_check;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const bool ok = reply->error() == QNetworkReply::NoError && !reply->property("tooLarge").toBool();
        // The check counts any network-level success, whatever the HTTP status. The slot is
        // cleared before afterCheck so that busy() no longer blocks the fetch it may start.
        reply->deleteLater();
        m_check = nullptr;
        afterCheck(ok);
    });
}

void WeatherMonitor::afterCheck(bool ok)
{
    m_connected = ok;
    if (!ok) {
        setState(State::Unreachable); // over the last good values
        Q_EMIT updated();
        settleIfIdle();
        return;
    }
    // When canFetch fails it has already set the state, emitted updated and settled.
    if (!canFetch())
        return;
    if (needsFetch()) {
        fetch();
        return;
    }
    // The keyless answer is not kept on disk, so between fetches the values in memory are what is
    // shown.
    if (keyless()) { // the values stay as the last answer gave them
        setState(m_values.any() ? State::Ok : State::NoData);
        Q_EMIT updated();
        settleIfIdle();
        return;
    }
    // The stored page again, as it was fetched.
    QFile f(m_station.weatherPage());
    const QFileInfo info(f);
    // The stored page is read under the same size cap as a reply. A missing or oversized file only
    // emits updated, and the state stays unchanged.
    if (info.isFile() && info.size() <= kMaxBodyBytes && f.open(QIODevice::ReadOnly))
        showPage(f.readAll());
    else
        Q_EMIT updated();
    settleIfIdle();
}

bool WeatherMonitor::canFetch()
{
    // Waiting serves as "nothing missing". A missing location is reported first, then a missing
    // place (keyless) or key and host (page service).
    State missing = State::Waiting;
    if (!weather::hasLocation(m_weather.LocationCode))
        missing = State::NoLocation;
    else if (keyless())
        missing = weather::placeOf(m_weather.LocationCode) ? State::Waiting : State::NoPlace;
    else if (m_config.weatherKey.trimmed().isEmpty() || m_config.weatherHost.trimmed().isEmpty())
        missing = State::NoKey;
    if (missing == State::Waiting)
        return true;
    setState(missing);
    Q_EMIT updated();
    settleIfIdle();
    return false;
}

bool WeatherMonitor::needsFetch() const
{
    // For example, with the last fetch at 10:00 and now at 10:15, 900 seconds reaches
    // kRefetchSeconds and a fetch follows. A clock that went back also forces one. The location is
    // compared trimmed, as fetch records it.
    return m_lastFetchFailed || !m_lastFetch.isValid() ||
           m_lastFetch.secsTo(m_clock.now()) >= kRefetchSeconds || m_lastFetch.secsTo(m_clock.now()) < 0 ||
           m_fetchedLocation != m_weather.LocationCode.trimmed() || m_fetchedUnits != m_weather.Units;
}

void WeatherMonitor::fetchOnce()
{
    if (busy() || !canFetch())
        return;
    fetch();
}

void WeatherMonitor::fetch()
{
    const QString location = m_weather.LocationCode.trimmed();
    const int units = m_weather.Units;
    const std::optional<weather::Place> place = weather::placeOf(location);
    // The keyless address is used only when placeOf finds the code; otherwise the observation
    // address is built.
    m_fetch = get(keyless() && place
                      ? weather::openMeteoUrl(m_config.openMeteoHost, *place, units)
                      : weather::observationUrl(m_config.weatherHost, location, units, m_config.weatherKey));
    QNetworkReply* reply = m_fetch;
    // Location and units are captured when the request is sent and recorded when it finishes, even
    // on failure. needsFetch therefore compares against what was asked, not against the current
    // settings.
    connect(reply, &QNetworkReply::finished, this, [this, reply, location, units] {
        m_fetchedLocation = location;
        m_fetchedUnits = units;
        afterFetch(reply);
    });
}

void WeatherMonitor::afterFetch(QNetworkReply* reply)
{
    const std::optional<QByteArray> body = bodyOf(reply);
    if (!body) {
        // Qt's words name the whole address, key and all: only its host and path are told.
        QString why = reply->errorString();
        // Both the full address and the bare key are replaced in Qt's error text before it is
        // logged.
        why.replace(reply->url().toString(), describe(reply->url()));
        if (!m_config.weatherKey.trimmed().isEmpty())
            why.replace(m_config.weatherKey.trimmed(), QStringLiteral("…"));
        qCInfo(lcWeather).noquote() << "no observation from" << describe(reply->url()) << why;
        // m_lastFetch is left unchanged and the shown values stay; the failure flag makes the next
        // tick fetch again.
        m_lastFetchFailed = true;
        setState(State::ServiceDown);
    } else if (keyless()) {
        // The place is looked up from the location that was asked, which may differ from the
        // current setting.
        const std::optional<weather::Place> place = weather::placeOf(m_fetchedLocation);
        const std::optional<weather::Values> read =
            place ? weather::readOpenMeteo(*body, *place, m_fetchedUnits, Texts(m_language)) : std::nullopt;
        m_lastFetchFailed = !read;
        m_connected = true;
        reply->deleteLater();
        m_fetch = nullptr;
        if (read) {
            m_lastFetch = m_clock.now();
            // showValues keeps old values for fields an answer lacks, so clearing first stops a
            // previous answer's field from lingering.
            m_values = {}; // one answer holds everything there is
            showValues(*read);
            Q_EMIT updated();
        } else {
            qCInfo(lcWeather).noquote()
                << "the answer of" << describe(reply->url()) << "holds no current weather";
            setState(State::ServiceDown);
            Q_EMIT updated();
        }
        settleIfIdle();
        // The keyless path releases its own reply and returns here, with no page stored and no
        // translation asked.
        return;
    } else {
        m_lastFetchFailed = false;
        m_connected = true;
        m_lastFetch = m_clock.now();
        // QSaveFile replaces weather.htm only when the whole body is written and committed. A
        // failed write is only logged, and the values are still shown from the body.
        QSaveFile page(m_station.weatherPage());
        if (!page.open(QIODevice::WriteOnly) || page.write(*body) != body->size() || !page.commit())
            qCWarning(lcWeather) << "the weather page could not be kept in" << page.fileName()
                                 << page.errorString();
    }
    reply->deleteLater();
    m_fetch = nullptr;
    if (body)
        showPage(*body);
    else
        Q_EMIT updated();
    settleIfIdle();
}

void WeatherMonitor::showPage(const QByteArray& page)
{
    const weather::Values read = weather::readPage(pageText(page), m_config.weatherImageHost);
    // No value found: m_values keeps what was shown, only the state becomes NoData.
    if (!read.any()) {
        setState(State::NoData);
        Q_EMIT updated();
        return;
    }
    showValues(read);
    // A translation is asked only for m_language 1000, a non-empty sky and a configured
    // translation host.
    if (m_language == 1000 && read.sky && !read.sky->isEmpty() &&
        !m_config.translationHost.trimmed().isEmpty())
        translate();
    // updated is emitted after translate, so a translation already in the cache is in m_values by
    // then.
    Q_EMIT updated();
}

void WeatherMonitor::showValues(const weather::Values& read)
{
    // A value the page lacks keeps what was shown.
    const auto take = [](std::optional<QString>& shown, const std::optional<QString>& fresh) {
        if (fresh)
            shown = fresh;
    };
    take(m_values.city, read.city);
    take(m_values.icon, read.icon);
    take(m_values.temperature, read.temperature);
    take(m_values.humidity, read.humidity);
    take(m_values.wind, read.wind);
    // m_englishSky keeps the untranslated text; it is the cache key and lets a late translation
    // check whether it still applies.
    if (read.sky) {
        m_englishSky = *read.sky;
        m_values.sky = read.sky;
    }
    // Ok even when only some of the values came.
    setState(State::Ok);
}

void WeatherMonitor::translate()
{
    const QString english = m_englishSky;
    const auto known = m_translations.constFind(english);
    // A cached translation is applied at once, with no request.
    if (known != m_translations.constEnd()) {
        m_values.sky = *known;
        return;
    }
    // Only one translation runs at a time; a sky that changes meanwhile is looked up again at the
    // next showPage.
    if (m_translation)
        return;
    m_translation = get(weather::translationUrl(m_config.translationHost, english));
    QNetworkReply* reply = m_translation;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, english] { afterTranslation(reply, english); });
}

void WeatherMonitor::afterTranslation(QNetworkReply* reply, const QString& english)
{
    const std::optional<QByteArray> body = bodyOf(reply);
    reply->deleteLater();
    m_translation = nullptr;
    const std::optional<QString> spanish = body ? weather::readTranslation(pageText(*body)) : std::nullopt;
    if (spanish) {
        // The translation is cached even when it arrives too late, but it is shown only if the sky
        // is still the one it was asked for.
        m_translations.insert(english, *spanish);
        if (m_englishSky == english) {
            m_values.sky = *spanish;
            Q_EMIT updated();
        }
    }
    settleIfIdle(); // a failed translation keeps the English text
}

} // namespace kelvaro
