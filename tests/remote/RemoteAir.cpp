/*
 * Builds the on-air fixture in the constructor in a fixed order: the library and today's schedule,
 * the settings, the users, then the loaded station, session, simulated timers, bridge and
 * commands, and finally starts the air. serve adds the web server on demand. advance pumps
 * simulated time and audio together, then lets real events run. The destructor stops the server
 * before releasing the members that it and the commands refer to.
 */
#include "RemoteAir.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "onair/PartTimer.h"
#include "programming/ProgrammeFiles.h"
#include "station/Clock.h"
#include "users/UserAdmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

namespace kelvaro::test {

RemoteAir::RemoteAir()
{
    songs = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
    ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
    for (int i = 0; i < 8; ++i)
        songIds << m.addSong(
            {songs, QStringLiteral("Artist %1").arg(i), QStringLiteral("Title %1").arg(i), 10});
    m.addClip(ids, QStringLiteral("Station ID"), 2.0);
    spots = m.addGenre(QStringLiteral("Spots"), GenreType::Commercial);
    m.addClip(spots, QStringLiteral("Bakery"), 3.0);
    // The schedule is saved under the daily name of kStart's date, so the commercial player finds
    // it as today's schedule.
    saveSchedule(StationFolder(t.root()).scheduleFile(dailyScheduleName(kStart.date())),
                 {PautaRec{QStringLiteral("Bakery&"), QStringLiteral("10:30")},
                  PautaRec{QStringLiteral("Bakery&Bakery&"), QStringLiteral("11:00")}});
    m.settings.RepeatAfterMinutes = 1;
    m.settings.IdentGenre = ids;
    m.settings.IdentEverySongs = 2;
    m.settings.JinglesPerIdent = 1;
    m.settings.TimeAnnounceMinutes = 0;

    const StationFolder folder(t.root());
    const StationConfig config = t.config();
    const SystemClock usersClock;
    UserAdmin admin(folder, config, Actor::commandLine(QStringLiteral("test")), usersClock);
    admin.load();
    // create alone does not select the new user, so add looks it up by id and selects it before
    // setting its flags.
    const auto add = [&](const QString& id, const QString& flags) {
        admin.create(id, kPassword, id);
        admin.select(admin.indexOf(id));
        admin.setFlags(PermissionFlags::fromSetting(flags));
    };
    add(QStringLiteral("dj"), QStringLiteral("0,1,0,0,0,0,0,0,1"));
    add(QStringLiteral("guest"), QStringLiteral("0,0,0,0,0,0,0,0,0"));
    admin.save();
    admin.setPassword(QStringLiteral("user"), kPassword);

    s = m.load(&clock);
    // 2000 is the language base the tests read as English, as Texts(2000) does.
    s->station->LanguageBase = 2000;
    session = std::make_unique<OnAirSession>(*s->onAir, random, QStringLiteral("ana"));
    session->keepAsRunFile(true);
    // Converts the running total of simulated milliseconds to 44100 Hz frames and renders only the
    // difference, so rounding never accumulates. For example, ten 1 ms steps give 44 frames each
    // for nine steps and 45 on the tenth, which is exactly 441 frames.
    sim = std::make_unique<SimulatedTimers>(clock, [this](qint64 ms) {
        audio::AudioEngine* engine = s->onAir->audio().engine(s->onAir->airDevice).get();
        total += ms;
        const qint64 frames = total * 44100 / 1000 - rendered;
        rendered += frames;
        engine->advance(size_t(frames));
    });
    // Only the timers registered with sim are fired, as simulated time passes.
    for (PartTimer* timer : session->timers())
        sim->add(timer);
    bridge = std::make_unique<AirBridge>(*s->onAir);
    bridge->followSession(*session);
    commands = std::make_unique<AirCommands>(*bridge);
    commands->setAirUser([] { return QStringLiteral("ana"); });
    session->start();
    bridge->publishNow();
}

// The server is stopped first, since it uses the station, the bridge and the commands. The
// commands, the bridge and the session then go in that order, each before whatever it refers to.
RemoteAir::~RemoteAir()
{
    if (web)
        web->stop();
    web.reset();
    commands.reset();
    bridge.reset();
    session.reset();
}

bool RemoteAir::serve(const HttpLimits& limits, const PushSettings& push)
{
    web = std::make_unique<RemoteServer>(*s->station, *bridge, *commands);
    HttpSettings http;
    http.on = true;
    // Port 0 leaves the choice of a free port to the system; url() reads back the port actually
    // bound.
    http.port = 0;
    QString error;
    if (!web->start(http, push, &error, limits)) {
        qWarning() << error;
        return false;
    }
    // Gives the server's thread time to come up before the first request.
    settle();
    return true;
}

QString RemoteAir::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(web->port()).arg(path);
}

void RemoteAir::advance(qint64 ms)
{
    sim->advance(ms);
    settle(20);
}

// Processes events in 5 ms slices until ms of real time have passed. This is wall time, not the
// manual clock.
void RemoteAir::settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace kelvaro::test
