/*
 * Runs one visit to the options dialog over the station's live settings. The constructor keeps the
 * stored settings, servers, main server and weather text as the before state, reads the lists the
 * dialog offers and, for an actor who may manage users, loads the user administration. Spinners,
 * check boxes and lists write straight into the station's settings after a mayChange check, while
 * the language and the air devices and times wait in the session until close. close saves each
 * part in turn, writes audit lines by comparing with the before state, then moves that state
 * forward so a later close finds nothing new.
 */
#include "OptionsSession.h"

#include "OptionsAudit.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "library/GenreCatalog.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/RecordCodec.h"
#include "weather/WeatherStore.h"

#include <QFileInfo>

namespace kelvaro {

using namespace options;

// Plain English text for each kind; toText gives the same failure in the station's texts.
QString OptionsFailure::toString() const
{
    switch (kind) {
    case Kind::Language:
        return QStringLiteral("the language choice could not be stored");
    case Kind::File:
        return save.toString();
    case Kind::Users:
        return users ? users->toString() : QString();
    case Kind::NotAllowed:
        return QStringLiteral("the user may not change the station's options");
    case Kind::Audit:
        return QStringLiteral("saved, but the audit log could not be written: %1").arg(detail);
    }
    return {};
}

QString OptionsFailure::toText(const Texts& t) const
{
    switch (kind) {
    case Kind::Language:
        return t(OwnText::LanguageNotSaved);
    case Kind::File:
        return t(save);
    case Kind::Users:
        return users ? users->toText(t) : QString();
    case Kind::NotAllowed:
        return t(OwnText::NotAllowed);
    case Kind::Audit:
        return t(OwnText::AuditNotWritten) + QLatin1Char('\n') + detail;
    }
    return {};
}

OptionsSession::OptionsSession(Station& station, const QStringList& outputs, const Actor& actor)
    : m_station(station), m_actor(actor), m_settingsBefore(station.settings),
      m_serversBefore(station.servers), m_mainBefore(station.settings.MainServerCode), m_outputs(outputs),
      m_language(station.LanguageBase == TextTable::kEnglish ? TextTable::kEnglish : TextTable::kSpanish),
      m_servers(station.servers, station.settings, station.Biblio.get(), station.folder()),
      m_air(station.config().air)
{
    // Genres come from the main server's catalogue, and only when a main server is set; only
    // jingle genres are listed, as code and name pairs.
    clGeneros catalogue;
    const QString main = station.settings.MainServerCode.trimmed();
    if (!main.isEmpty())
        catalogue.CargarGeneros(station.folder().catalogueFile(main));
    for (const clEstrucGenero& g : catalogue)
        if (g.type() == GenreType::Jingle)
            m_genres.append({g.CodGenero, g.sNombre});

    // A schedule name is kept in 8 characters: a longer one (a daily "dd-mm-yyyy") would be cut
    // to a name that names nothing.
    for (const QString& name : station.folder().scheduleNames())
        if (name.size() <= width(TextField::WeekdaySchedule))
            m_schedules.append(name);
    // Sorted without case, so list positions follow this order, not the folder's.
    m_schedules.sort(Qt::CaseInsensitive);

    QList<QStringList> countries, cities;
    {
        LibraryDb db(station.folder(), station.config());
        QString error;
        std::optional<QList<QStringList>> c, t;
        // Countries are read first and cities only when that worked; any failure leaves both lists
        // empty, so the weather choice starts with no places.
        if (db.open(&error) && (c = WeatherStore(db).weatherCountries(&error)) &&
            (t = WeatherStore(db).weatherCities(&error))) {
            countries = *c;
            cities = *t;
        } else {
            qCWarning(lcOptions) << "the weather locations could not be read:" << error;
        }
    }
    m_weather = std::make_unique<WeatherChoice>(station.weather, countries, cities);
    m_weatherBefore = m_weather->storedText();

    // Only an actor with ManageUsers gets the users page; when loading fails, m_users stays null
    // and the failure is kept in m_usersNotRead.
    if (actor.may(Permission::ManageUsers)) {
        auto users = std::make_unique<UserAdmin>(station.folder(), station.config(), actor, station.clock());
        m_usersNotRead = users->load();
        if (!m_usersNotRead)
            m_users = std::move(users);
    }
}

OptionsSession::~OptionsSession() = default;

Texts OptionsSession::texts() const
{
    return m_station.texts();
}

SpinnerValue OptionsSession::spinnerValue(const Spinner& s) const
{
    // A spinner with no field shows 0.
    return SpinnerValue(s, s.field ? toWhole(read(m_station.settings, *s.field)) : 0);
}

bool OptionsSession::setSpinner(const Spinner& s, int value)
{
    // UDRepetir accepts 45 but refuses 50, off the step, and 265, above the range, leaving the
    // setting as it was.
    if (!mayChange() || !s.field || !SpinnerValue(s, value).valid(value))
        return false;
    return write(m_station.settings, *s.field, value);
}

bool OptionsSession::checked(const CheckBox& c) const
{
    // Any non-zero stored value counts as checked.
    return read(m_station.settings, c.field) != 0;
}

void OptionsSession::setChecked(const CheckBox& c, bool on)
{
    if (mayChange())
        write(m_station.settings, c.field, on ? 1 : 0);
}

QStringList OptionsSession::entries(const ListControl& l) const
{
    const Texts t = texts();
    switch (l.rule) {
    case ListRule::PositionPlusOne:
        // The default output is entry 0, so the device at index k of m_outputs shows at position k
        // + 1.
        return QStringList{t(OwnText::DefaultOutput)} + m_outputs;
    case ListRule::Position:
        // The music program type has three entries; the other Position list has two.
        if (l.number == NumberField::MusicProgramType)
            return {QStringLiteral("Random"),
                    t(TextId::MondayToFriday) + QLatin1Char('/') + t(TextId::Weekend), t(TextId::Blocks)};
        return {t(TextId::Daily), t(TextId::MondayToFriday) + QLatin1Char('/') + t(TextId::Weekend)};
    case ListRule::GenreCode: {
        QStringList names;
        for (const auto& g : m_genres)
            names.append(g.second);
        return names;
    }
    case ListRule::ScheduleName:
        return m_schedules;
    }
    return {};
}

int OptionsSession::position(const ListControl& l) const
{
    const qsizetype n = entries(l).size();
    switch (l.rule) {
    case ListRule::PositionPlusOne:
        // A device kept by name is found by name, one place later because of the default entry,
        // and shows no choice when the device is gone; only without a name does the stored number
        // decide.
        if (l.number == NumberField::AirDevice || l.number == NumberField::CueDevice) {
            // The output kept by name, when there is one: none chosen when it is not there.
            const QString& name = l.number == NumberField::AirDevice ? m_air.airDevice : m_air.cueDevice;
            if (!name.isEmpty()) {
                const qsizetype at = m_outputs.indexOf(name);
                return at >= 0 ? int(at) + 1 : -1;
            }
        }
        [[fallthrough]];
    case ListRule::Position: {
        const double v = read(m_station.settings, *l.number);
        // A fractional stored value names no entry. With no name kept, a stored 3 gives position 2
        // if the list has at least three entries.
        if (v != double(qint64(v)))
            return -1;
        const qint64 p = l.rule == ListRule::PositionPlusOne ? qint64(v) - 1 : qint64(v);
        return p >= 0 && p < n ? int(p) : -1;
    }
    case ListRule::GenreCode: {
        // An empty code matches no genre, even one whose code is empty.
        const QString code = read(m_station.settings, *l.text);
        for (int i = 0; i < m_genres.size(); ++i)
            if (!code.isEmpty() && m_genres[i].first == code)
                return i;
        return -1;
    }
    case ListRule::ScheduleName:
        // -1 when the stored name is not among the listed schedules.
        return int(m_schedules.indexOf(read(m_station.settings, *l.text)));
    }
    return -1;
}

bool OptionsSession::choose(const ListControl& l, int position)
{
    if (!mayChange() || position < 0 || position >= entries(l).size())
        return false;
    if (l.number == NumberField::CueDevice && !cueAvailable())
        return false;
    switch (l.rule) {
    case ListRule::PositionPlusOne:
        // An output is kept by its name too ("Default output" by none): its number changes when
        // a card comes or goes.
        if (l.number == NumberField::AirDevice || l.number == NumberField::CueDevice) {
            QString& name = l.number == NumberField::AirDevice ? m_air.airDevice : m_air.cueDevice;
            // With outputs A and B, position 2 keeps the name B and stores 3; position 0 clears
            // the name and stores 1.
            name = position > 0 ? m_outputs[position - 1] : QString();
            m_airChanged = true;
        }
        return write(m_station.settings, *l.number, position + 1);
    case ListRule::Position:
        return write(m_station.settings, *l.number, position);
    case ListRule::GenreCode:
        return write(m_station.settings, *l.text, m_genres[position].first);
    case ListRule::ScheduleName:
        return write(m_station.settings, *l.text, m_schedules[position]);
    }
    return false;
}

// Turns a value as stored, in text, into a list position: for device lists, with two outputs and
// so three entries, "3" gives 2 and "0" gives -1; genre codes match without case, schedule names
// exactly after trimming.
int OptionsSession::positionOf(const ListControl& l, const QString& value) const
{
    const QString v = value.trimmed();
    bool whole = false;
    const int n = v.toInt(&whole);
    const qsizetype count = entries(l).size();
    switch (l.rule) {
    case ListRule::Position:
        return whole && n >= 0 && n < count ? n : -1;
    case ListRule::PositionPlusOne:
        return whole && n >= 1 && n <= count ? n - 1 : -1;
    case ListRule::GenreCode:
        for (int i = 0; i < m_genres.size(); ++i)
            if (m_genres[i].first.compare(v, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    case ListRule::ScheduleName:
        return int(m_schedules.indexOf(v));
    }
    return -1;
}

void OptionsSession::chooseLanguage(int base)
{
    // Only the two known bases are taken; any other leaves the choice as it is.
    if (mayChange() && (base == TextTable::kSpanish || base == TextTable::kEnglish))
        m_language = base;
}

namespace {
// Whether the settings were changed since they were loaded or last saved (before), cannot be
// stored as they are, or have no ops.dat yet. Values loading brought into range are no change: an
// untouched dialog leaves the file as it is.
bool opsDiffer(const Settings& s, const Settings& before, const QString& path)
{
    const QByteArray bytes = s.toBytes();
    return bytes.isEmpty() || !QFileInfo(path).isFile() || bytes != before.toBytes();
}
} // namespace

bool OptionsSession::pending() const
{
    // Each part is checked on its own; any one of them makes the session pending.
    return m_language != m_station.LanguageBase || m_servers.changed() ||
           opsDiffer(m_station.settings, m_settingsBefore, m_station.folder().opsFile()) ||
           (m_users && m_users->pending()) || m_weather->pending() || m_airChanged;
}

std::optional<OptionsFailure> OptionsSession::close()
{
    const auto fileFailure = [](const SaveError& e) {
        return OptionsFailure{OptionsFailure::Kind::File, e, {}, {}};
    };
    const QDateTime now = m_station.clock().now();
    std::optional<QString> auditError;
    const auto audited = [&](std::optional<QString> e) {
        if (e && !auditError)
            auditError = e;
    };
    const QString ops = m_station.folder().opsFile();
    // Without the right, any change beyond the users page is refused before anything is saved.
    if (!mayChange()) {
        // Nothing but the users page is theirs: the station's options stay as they are stored.
        if (m_servers.changed() || opsDiffer(m_station.settings, m_settingsBefore, ops) ||
            m_weather->pending() || m_language != m_station.LanguageBase || m_airChanged)
            return OptionsFailure{OptionsFailure::Kind::NotAllowed, {}, {}, {}};
    }
    // The language is stored first, and the station's base changes only once that succeeded and
    // was audited.
    if (m_language != m_station.LanguageBase) {
        if (!RegWriteText(QStringLiteral("Lang"), QString::number(m_language)))
            return OptionsFailure{OptionsFailure::Kind::Language, {}, {}, {}};
        audited(optionsaudit::valueChanged(m_station.folder(), m_actor, now, QStringLiteral("Lang"),
                                           QString::number(m_station.LanguageBase),
                                           QString::number(m_language)));
        m_station.LanguageBase = m_language;
    }
    SaveError error;
    // Whether the servers changed is taken before save, and only that value decides the audit
    // after it.
    const bool serversChanged = m_servers.changed();
    if (!m_servers.save(&error))
        return fileFailure(error);
    if (serversChanged) {
        audited(optionsaudit::serversChanged(m_station.folder(), m_actor, now, m_serversBefore,
                                             m_station.servers, m_mainBefore,
                                             m_station.settings.MainServerCode));
        m_serversBefore = m_station.servers;
    }
    // ops.dat is written only when the settings differ; the audit runs either way but writes lines
    // only for fields that changed.
    if (opsDiffer(m_station.settings, m_settingsBefore, ops) && !SaveOps(m_station.settings, ops, &error))
        return fileFailure(error);
    audited(optionsaudit::settingsChanged(m_station.folder(), m_actor, now, m_settingsBefore,
                                          m_station.settings));
    // When the servers changed, their audit already has a server.main line, so the main server
    // gets its own line only otherwise.
    if (!serversChanged && m_mainBefore.trimmed() != m_station.settings.MainServerCode.trimmed())
        audited(optionsaudit::valueChanged(m_station.folder(), m_actor, now, QStringLiteral("MainServerCode"),
                                           m_mainBefore.trimmed(),
                                           m_station.settings.MainServerCode.trimmed()));
    // The before state moves forward, so another close audits only later changes.
    m_settingsBefore = m_station.settings;
    m_mainBefore = m_station.settings.MainServerCode;
    // Users are saved after the options, so a failure here comes with the station's options
    // already stored.
    if (m_users)
        if (auto p = m_users->save())
            return OptionsFailure{OptionsFailure::Kind::Users, {}, p, {}};
    if (m_weather->pending()) {
        if (!m_weather->save(m_station.folder().weatherFile(), &error))
            return fileFailure(error);
        audited(optionsaudit::valueChanged(m_station.folder(), m_actor, now, QStringLiteral("Weather"),
                                           m_weatherBefore, m_weather->storedText()));
        m_weatherBefore = m_weather->storedText();
    }
    if (m_airChanged) {
        // A copy of the old air values is taken before they are replaced, for the audit lines
        // below.
        const AirConfig before = m_station.config().air;
        const auto airValue = [&](const char* name, const QString& was, const QString& is) {
            if (was != is)
                audited(optionsaudit::valueChanged(m_station.folder(), m_actor, now, QLatin1String(name), was,
                                                   is));
        };
        m_station.setAirConfig(m_air);
        StationConfig config = m_station.config();
        if (!config.writeAir(m_station.folder()))
            return fileFailure(
                SaveError::notWritable(StationConfig::filePath(m_station.folder()),
                                       QStringLiteral("the station's configuration cannot be written")));
        airValue("AirDeviceName", before.airDevice, m_air.airDevice);
        airValue("CueDeviceName", before.cueDevice, m_air.cueDevice);
        airValue("DeadAirTakeoverSeconds", QString::number(before.deadAirTakeoverSeconds),
                 QString::number(m_air.deadAirTakeoverSeconds));
        airValue("WaitForSongEndSeconds", QString::number(before.waitForSongEndSeconds),
                 QString::number(m_air.waitForSongEndSeconds));
        m_airChanged = false;
    }
    // Audit errors stop nothing: they are reported only after every part was stored, the first one
    // only.
    if (auditError)
        return OptionsFailure{OptionsFailure::Kind::Audit, {}, {}, *auditError};
    return std::nullopt;
}

bool OptionsSession::setDeadAirTakeover(int seconds)
{
    // 0 up to kMaxTakeoverSeconds, both ends included; the value waits in the session until close.
    if (seconds < 0 || seconds > AirConfig::kMaxTakeoverSeconds)
        return false;
    m_air.deadAirTakeoverSeconds = seconds;
    m_airChanged = true;
    return true;
}

bool OptionsSession::setWaitForSongEnd(int seconds)
{
    // 0 up to kMaxWaitSeconds, both ends included, held like the takeover time.
    if (seconds < 0 || seconds > AirConfig::kMaxWaitSeconds)
        return false;
    m_air.waitForSongEndSeconds = seconds;
    m_airChanged = true;
    return true;
}

} // namespace kelvaro
