// kelvaroctl onair and simulate: the station's automation without windows, on the wall clock or
// on a simulated one.
#include "Commands.h"
#include "SignalWatcher.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "base/SystemdNotifier.h"
#include "onair/AirDevices.h"
#include "onair/AirLock.h"
#include "onair/AirStatus.h"
#include "onair/AsRunFile.h"
#include "onair/OnAirRuntime.h"
#include "onair/OnAirSession.h"
#include "onair/ServiceWatch.h"
#include "onair/Simulation.h"
#include "onair/TimerDrivers.h"
#include "remote/AirBridge.h"
#include "remote/AirCommands.h"
#include "remote/RemoteServer.h"
#include "remote/RemoteSettings.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "station/TextTable.h"
#include "stream/AirStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace kelvaro::cli {

// Printed to standard output for --help, and to standard error with exit code 2 after a malformed
// command line.
const char* const kOnAirUsage =
    "usage: kelvaroctl onair [--device N|NAME|null] [--user ID] [--seed N] [--http [ADDRESS:]PORT]\n"
    "  runs the station's automation in real time without windows: the music and the commercial\n"
    "  breaks, printing one line per item as it goes on air. --device: an output from 'kelvaroctl\n"
    "  devices', by number (-1, the default) or by name, or null for no sound card; without it, the\n"
    "  air output chosen in the options (by name, else by number). An output that is not there is\n"
    "  refused. SIGINT or SIGTERM fade the air out, write the pending logs and end; the exit code\n"
    "  is 1 when some log line (as-run, activity) could not be written. The activity log lines go\n"
    "  to the user's log (--user, else the station's default login id). With stream/on in\n"
    "  data/kelvaro.conf the air also goes to the station's Icecast mount (password from\n"
    "  stream/passwordFile or KELVARO_STREAM_PASSWORD).\n"
    "  With http/on in data/kelvaro.conf, or --http for this run, the web pages, the API and\n"
    "  /metrics are served on that address and port (127.0.0.1 unless an address is given); a port\n"
    "  that cannot be had is said, and the air goes on without them.\n"
    "  One air per station: the air holds data/onair.lock while it runs; a second onair (or the\n"
    "  program with its on-air windows open) on the same station is refused with who holds it\n"
    "  (exit code 3). Under systemd (Type=notify) it tells the service manager when it is on air\n"
    "  and pets its watchdog while the air's output plays; its lines go to the journal with their\n"
    "  priorities.\n"
    "usage: kelvaroctl onair --check\n"
    "  one line saying whether the station is on air: \"on air: PROGRAM (pid N) since …, playing\n"
    "  …\" (exit code 0) or \"off air\" (exit code 1), for monitoring scripts.\n";

const char* const kSimulateUsage =
    "usage: kelvaroctl simulate --from \"YYYY-MM-DD HH:MM\" --hours H [--seed N] [--json] [--user ID]\n"
    "  runs the station's automation for H hours of simulated time from that moment, with the\n"
    "  real files decoded, and prints the as-run log: one line per item that went on air (start,\n"
    "  end, kind, artist, title, server, genre, id, file and, for commercials, the block; with\n"
    "  --json one object per line), then a summary object. The activity logs are written as on air.\n";

const char* const kAsRunUsage =
    "usage: kelvaroctl asrun --date YYYY-MM-DD|today|yesterday [--csv|--json]\n"
    "  prints what went on air that day, from the station's as-run log (data/asrun-YYYY-MM-DD.tsv):\n"
    "  one line per item in the order they aired, tab-separated as in the file (start, end, kind,\n"
    "  artist, title, server, genre, id, file, block, note; times with their UTC offset); --csv\n"
    "  with a header line, --json one object per line.\n";

namespace {

// Removes every occurrence of the flag and tells whether there was at least one.
bool takeFlag(QStringList& args, const QString& flag)
{
    return args.removeAll(flag) > 0;
}

// Removes "--name VALUE"; nothing when absent, an empty optional inside when the value is missing.
std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue)
{
    // Only the first occurrence is taken; a repeated option leaves its second copy in args, which
    // the callers' leftover check then refuses.
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    // With the name as the last word, only the name is removed. The flag is only ever set to true,
    // so one shared flag collects a missing value from any option of the call.
    if (i + 1 >= args.size()) {
        *missingValue = true;
        args.remove(i);
        return std::nullopt;
    }
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// The station as the program has it after start-up: settings, servers, library, language.
bool loadStation(Station& station, QString* error)
{
    if (!station.LoadAll(error))
        return false;
    // The stored "Lang" text selects the language; when it gives no language, Spanish is used.
    station.LanguageBase =
        languageFromStoredText(RegReadText(QStringLiteral("Lang"))).value_or(TextTable::kSpanish);
    return true;
}

// Without --seed, a fresh seed comes from Qt's global generator and ok stays true. With one, the
// text must be an unsigned number: "-3" or "abc" sets ok to false.
quint32 seedOf(const std::optional<QString>& text, bool* ok)
{
    *ok = true;
    if (!text)
        return QRandomGenerator::global()->generate();
    return text->toUInt(ok);
}

// A notice the window would show in a box, on one line.
QString noticeText(const QString& title, const QString& text)
{
    // Newlines become spaces and simplified() collapses runs of whitespace, so "Disk\n  full"
    // reads "Disk full"; an empty title leaves the text alone.
    const QString oneLine = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
    return title.isEmpty() ? oneLine : title + QStringLiteral(": ") + oneLine;
}

QString itemText(const AsRunItem& item, bool json)
{
    // Compact JSON puts each item on its own single line, one object per line as the usage texts
    // promise.
    return json ? QString::fromUtf8(QJsonDocument(item.json()).toJson(QJsonDocument::Compact)) : item.line();
}

} // namespace

int onair(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        c.out << kOnAirUsage;
        return 0;
    }
    // --check only reads the air status file for today's date; it takes no lock and loads no
    // library. It returns 0 on air and 1 off air.
    if (takeFlag(args, QStringLiteral("--check"))) {
        if (!args.isEmpty()) {
            c.err << "kelvaroctl onair: --check takes no other option\n" << kOnAirUsage;
            return 2;
        }
        const AirStatus status = AirStatus::read(StationFolder(c.stationRoot), QDate::currentDate());
        c.out << status.line() << "\n";
        return status.isOnAir() ? 0 : 1;
    }
    bool missing = false;
    // All four options share one missing flag, checked once below.
    const std::optional<QString> device = takeOption(args, QStringLiteral("--device"), &missing);
    const std::optional<QString> user = takeOption(args, QStringLiteral("--user"), &missing);
    bool seedOk = false;
    const quint32 seed = seedOf(takeOption(args, QStringLiteral("--seed"), &missing), &seedOk);
    const std::optional<QString> httpText = takeOption(args, QStringLiteral("--http"), &missing);
    // "null" selects a real-time null audio system, and the device lookup below is skipped
    // entirely.
    const bool null = device && *device == QLatin1String("null");
    // A blank --device or --user, a bad seed, a value-less option or any leftover word all give
    // usage and exit code 2.
    if (missing || !args.isEmpty() || (device && device->trimmed().isEmpty()) || !seedOk ||
        (user && user->trimmed().isEmpty())) {
        c.err << kOnAirUsage;
        return 2;
    }

    Station station(c.stationRoot);
    // Read before the station is loaded; its problems are only reported after loading succeeds.
    RemoteSettings remote = RemoteSettings::load(station.folder());
    if (httpText) {
        QString why;
        // Parses "[ADDRESS:]PORT" against the file's settings; a bad value is a usage error, exit
        // code 2.
        const std::optional<HttpSettings> http = remote.http.listeningOn(*httpText, &why);
        if (!http) {
            c.err << "kelvaroctl onair: --http " << why << "\n" << kOnAirUsage;
            return 2;
        }
        remote.http = *http;
        // Forced on for this run even when the configuration has http off.
        remote.http.on = true;
    }
    // One air per station: a second one is refused, naming who plays it.
    AirLock lock(station.folder().airLockFile());
    std::optional<AirHolder> holder;
    QString error;
    // The lock is taken before the library is loaded, so a refused second air ends without loading
    // the station.
    switch (
        lock.take(AirHolder::thisProcess(QStringLiteral("kelvaroctl onair"), QDateTime::currentDateTime()),
                  &holder, &error)) {
    case AirLock::Taken::Yes:
        if (!error.isEmpty()) // locked, but its holder could not be written in
            c.err << "kelvaroctl onair: " << error << "\n";
        break;
    case AirLock::Taken::HeldElsewhere:
        c.err << "kelvaroctl onair: the station is on air already: " << holder->toString() << "\n";
        // The usage text gives this exit code as 3.
        return kAirHeldElsewhere;
    case AirLock::Taken::Failed:
        // Better two airs than none: the station goes on air, said once.
        c.err << "kelvaroctl onair: " << error << "; going on air without the lock\n";
        break;
    }
    if (!loadStation(station, &error)) {
        c.err << "kelvaroctl onair: " << error << "\n";
        return 1;
    }
    // These problems are warnings; the air starts anyway.
    for (const QString& p : std::as_const(remote.problems))
        c.err << "kelvaroctl onair: data/kelvaro.conf: " << p << "\n";
    OnAirRuntime onAir(station,
                       std::make_unique<audio::AudioSystem>(null ? audio::AudioSystem::Kind::NullRealTime
                                                                 : audio::AudioSystem::Kind::Auto));
    if (!null) {
        // The output asked for, or the station's: one that is not there is refused, never
        // replaced by another without a word.
        const QStringList outputs = onAir.audio().outputNames();
        const DeviceChoice choice =
            device ? deviceFromArgument(*device, outputs) : airDevice(station, outputs);
        if (!choice.device) {
            c.err << "kelvaroctl onair: " << choice.problem << "\n";
            // A missing output named on the command line is a usage error (2); a missing one from
            // the station's options is a run-time failure (1).
            return device ? 2 : 1;
        }
        onAir.airDevice = *choice.device;
    }
    // Caught from here on: a signal that comes while the air starts waits for the loop below.
    SignalWatcher watcher;
    RandomSource random(seed);
    // The user is trimmed; the blank check above guarantees a --user value is not empty after
    // trimming.
    OnAirSession session(onAir, random, user.value_or(station.config().loginDefaultId).trimmed());
    session.keepAsRunFile(true);
    QtTimerDriver driver;
    // Every session timer runs on Qt timers; the service watchdog is added to the same driver
    // further down.
    for (PartTimer* t : session.timers())
        driver.add(t);
    // Each item is printed and flushed as it starts, so a pipe or the journal sees it at once.
    QObject::connect(&session, &OnAirSession::itemStarted, &session, [&c](const AsRunItem& item) {
        c.out << item.line() << "\n";
        c.out.flush();
    });
    // The station's network face (pages, API and metrics, the metadata push) follows the air
    // from its first item on.
    AirBridge bridge(onAir);
    bridge.followSession(session);
    AirCommands commands(bridge);
    // Computed the same way as the session's user, so remote commands act under the same login.
    const QString airUser = user.value_or(station.config().loginDefaultId).trimmed();
    commands.setAirUser([airUser] { return airUser; });
    QObject::connect(&commands, &AirCommands::operatorMessage, &session,
                     [&c](const QString& from, const QString& text) {
                         // Newlines become spaces so each message stays on one line of standard
                         // error.
                         c.err << "kelvaroctl onair: message from " << from << ": "
                               << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << "\n";
                         c.err.flush();
                     });
    // The service manager (systemd), when it runs the air: ready once an item is on air, the
    // watchdog petted while the air's output plays.
    SystemdNotifier notifier(SystemdNotifier::socketFromEnvironment(),
                             SystemdNotifier::watchdogUsecFromEnvironment());
    // Empty until the session has started; until then the watchdog reads 0 frames out.
    std::shared_ptr<audio::AudioEngine> airEngine;
    ServiceWatch service(notifier, [&airEngine] { return airEngine ? quint64(airEngine->framesOut()) : 0; });
    service.follow(session.record());
    driver.add(&service.watchdog());
    // On a failed start the problems explain why, and the command ends with 1 after the lock was
    // taken.
    if (!session.start()) {
        for (const QString& p : session.problems())
            c.err << "kelvaroctl onair: " << p << "\n";
        return 1;
    }
    // Fetched only after start, which is when the air's engine for the chosen device is needed.
    airEngine = onAir.audio().engine(onAir.airDevice);
    // Problems after a successful start are warnings: the air is already running.
    for (const QString& p : session.problems())
        c.err << "kelvaroctl onair: " << p << "\n";
    if (const audio::AirStream* stream = onAir.stream())
        c.err << "kelvaroctl onair: streaming to " << stream->where() << "\n";

    RemoteServer web(station, bridge, commands);
    // The server is also started when only a metadata push is on, even with the web pages off.
    if (remote.http.on || remote.push.lineOn() || remote.push.postOn()) {
        if (!web.start(remote.http, remote.push, &error))
            c.err << "kelvaroctl onair: " << error << "; the air goes on without the web server\n";
        else if (remote.http.on)
            c.err << "kelvaroctl onair: web server on " << (web.tls() ? "https://" : "http://")
                  << (remote.http.address.contains(QLatin1Char(':'))
                          ? QLatin1Char('[') + remote.http.address + QLatin1Char(']')
                          : remote.http.address)
                  << ":" << web.port() << "/\n";
    }
    // Flushed so the start-up messages appear before the first notices and items.
    c.err.flush();
    // What a window would show while on air; the commercial player's failures are on standard
    // error already (kelvaro.onair), and what kept a player from starting was said just now.
    QObject::connect(&session.music(), &MusicPlayout::notice, &session,
                     [&c](const QString& title, const QString& text) {
                         c.err << "kelvaroctl onair: " << noticeText(title, text) << "\n";
                         c.err.flush();
                     });

    // A signal fades the air out; once it is quiet (or after a few seconds whatever happens) the
    // logs are written and the command ends.
    QTimer ending;
    // 100 ms ticks with a limit of 50 give at most about 5 seconds of waiting for the fade before
    // the logs are closed anyway.
    ending.setInterval(100);
    int waited = 0;
    QObject::connect(&ending, &QTimer::timeout, &session, [&] {
        // A finished session ends at the first tick; an unfinished one waits until the 50th tick.
        if (!session.isFinished() && ++waited < 50)
            return;
        ending.stop();
        const bool finished = session.isFinished();
        // close is called even when the air did not finish, so whatever can still be written is
        // written.
        const bool written = session.close();
        if (!finished)
            c.err << "kelvaroctl onair: the air did not end in time; the logs are not all written\n";
        else if (!written)
            c.err << "kelvaroctl onair: some log lines could not be written ("
                  << session.record().pendingLines() << " as-run lines kept in memory are lost, "
                  << session.record().lostLines() << " lost before)\n";
        c.out.flush();
        c.err.flush();
        // Ends the loop started at the bottom; its exit code becomes the command's, 1 when some
        // log line was not written.
        QCoreApplication::exit(written ? 0 : 1);
    });
    QObject::connect(&watcher, &SignalWatcher::terminate, &session, [&](int) {
        // A second signal during the ending is ignored, so the wait is not restarted.
        if (ending.isActive())
            return;
        // The service manager is told before the air is stopped, then the ending timer starts
        // polling.
        service.stopping();
        session.stop();
        ending.start();
    });
    // Runs until the ending handler calls exit; the lock and the objects above live until then.
    return QCoreApplication::exec();
}

int simulate(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        c.out << kSimulateUsage;
        return 0;
    }
    const bool json = takeFlag(args, QStringLiteral("--json"));
    bool missing = false;
    const QString fromText = takeOption(args, QStringLiteral("--from"), &missing).value_or(QString());
    // Parsed as local time in the exact "yyyy-MM-dd HH:mm" form; a missing or malformed --from
    // gives an invalid date.
    const QDateTime from = QDateTime::fromString(fromText, QStringLiteral("yyyy-MM-dd HH:mm"));
    bool hoursOk = false;
    const QString hoursText = takeOption(args, QStringLiteral("--hours"), &missing).value_or(QString());
    const double hours = hoursText.toDouble(&hoursOk);
    const std::optional<QString> user = takeOption(args, QStringLiteral("--user"), &missing);
    bool seedOk = false;
    const std::optional<QString> seedText = takeOption(args, QStringLiteral("--seed"), &missing);
    const quint32 seed = seedOf(seedText, &seedOk);
    // 744 hours, that is 31 days of simulated time at most.
    constexpr double kMaxHours = 24.0 * 31;
    if (missing || !args.isEmpty() || !from.isValid() || !hoursOk || !std::isfinite(hours) || hours <= 0 ||
        hours > kMaxHours || !seedOk || (user && user->trimmed().isEmpty())) {
        // Specific messages are printed only for values that were given but are bad; a missing
        // option gets the usage alone.
        if (!fromText.isEmpty() && !from.isValid())
            c.err << "kelvaroctl simulate: --from \"" << fromText
                  << "\" is no date and time of this machine's clock (YYYY-MM-DD HH:MM, local time)\n";
        if (!hoursText.isEmpty() && !(hoursOk && std::isfinite(hours) && hours > 0 && hours <= kMaxHours))
            c.err << "kelvaroctl simulate: --hours \"" << hoursText
                  << "\" is not a number of hours above 0 and up to " << kMaxHours << "\n";
        c.err << kSimulateUsage;
        return 2;
    }

    // The station reads this clock instead of the wall clock, so all its time checks follow the
    // simulated time.
    ManualClock clock(from);
    Station station(c.stationRoot, &clock);
    QString error;
    if (!loadStation(station, &error)) {
        c.err << "kelvaroctl simulate: " << error << "\n";
        return 1;
    }
    // A seed drawn at random is printed so the same run can be repeated with --seed.
    if (!seedText)
        c.err << "kelvaroctl simulate: seed " << seed << "\n";
    Simulation sim(station, clock, seed, user.value_or(station.config().loginDefaultId).trimmed());
    // Problems are printed whether or not the start succeeded.
    const bool started = sim.start();
    for (const QString& p : sim.problems())
        c.err << "kelvaroctl simulate: " << p << "\n";
    if (!started)
        return 1;
    QObject::connect(&sim.session().music(), &MusicPlayout::notice, &sim.session(),
                     [&c](const QString& title, const QString& text) {
                         c.err << "kelvaroctl simulate: " << noticeText(title, text) << "\n";
                     });

    const auto print = [&](const AsRunItem& item) { c.out << itemText(item, json) << "\n"; };
    // Milliseconds, run in steps of at most one minute: 1.001 hours is 3,603,600 ms, which is 60
    // full steps plus one of 3,600.
    const qint64 total = qint64(std::llround(hours * 3600.0 * 1000.0));
    for (qint64 done = 0; done < total;) {
        const qint64 step = qMin<qint64>(60 * 1000, total - done);
        sim.run(step, print);
        done += step;
    }
    // Items still pending at the end go through the same printer before the summary.
    const bool written = sim.finish(print);
    // The summary is printed even when some activity-log lines failed; only the exit code tells
    // the failure.
    c.out << QString::fromUtf8(QJsonDocument(sim.summary().json()).toJson(QJsonDocument::Compact)) << "\n";
    if (!written) {
        c.err << "kelvaroctl simulate: some activity-log lines could not be written\n";
        return 1;
    }
    return 0;
}

namespace {
QString csvField(const QString& text)
{
    // Only fields containing a comma or a double quote are quoted, with their quotes doubled, so
    // a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}
} // namespace

int asrun(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        c.out << kAsRunUsage;
        return 0;
    }
    const bool csv = takeFlag(args, QStringLiteral("--csv"));
    const bool json = takeFlag(args, QStringLiteral("--json"));
    bool missing = false;
    const QString dateText = takeOption(args, QStringLiteral("--date"), &missing).value_or(QString());
    const QDate today = QDate::currentDate();
    // "today" and "yesterday" are taken from this machine's current local date.
    const QDate date = dateText == QLatin1String("today") ? today
                       : dateText == QLatin1String("yesterday")
                           ? today.addDays(-1)
                           : QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    // --csv and --json together are refused, as is any leftover word.
    if (missing || !args.isEmpty() || !date.isValid() || (csv && json)) {
        if (!dateText.isEmpty() && !date.isValid())
            c.err << "kelvaroctl asrun: --date \"" << dateText
                  << "\" is no date (YYYY-MM-DD, today, yesterday)\n";
        c.err << kAsRunUsage;
        return 2;
    }
    const QString path = StationFolder(c.stationRoot).asRunFile(date);
    QString error;
    const std::optional<AsRunFile::Day> day = AsRunFile::read(path, &error);
    if (!day) {
        // A missing file means nothing was logged that day, which is told apart from a file that
        // exists but cannot be read.
        if (!QFileInfo::exists(path))
            c.err << "kelvaroctl asrun: nothing aired on " << date.toString(Qt::ISODate)
                  << " is logged: no file " << path << "\n";
        else
            c.err << "kelvaroctl asrun: " << path << " cannot be read: " << error << "\n";
        return 1;
    }
    // A file whose lines are all bad is refused. An empty file prints nothing, or only the CSV
    // header, and carries on.
    if (day->items.isEmpty() && !day->badLines.isEmpty()) {
        c.err << "kelvaroctl asrun: " << path << " is no as-run log: none of its " << day->badLines.size()
              << " lines is an item\n";
        return 1;
    }
    if (csv)
        c.out << "start,end,kind,artist,title,server,genre,id,file,block,note\n";
    for (const AsRunItem& item : day->items) {
        if (csv) {
            // The CSV is built from the item's tab-separated line, padded to the header's 11
            // columns; a line of 9 fields gets two empty ones.
            QStringList fields = item.line().split(QLatin1Char('\t'));
            while (fields.size() < 11)
                fields << QString();
            for (QString& f : fields)
                f = csvField(f);
            c.out << fields.join(QLatin1Char(',')) << "\n";
        } else {
            c.out << itemText(item, json) << "\n";
        }
    }
    // Bad lines are reported after all the items, and nameDamage chooses the exit code from what
    // was passed over.
    ReadDamage damage;
    for (const int line : day->badLines)
        damage.passedOver(path, QStringLiteral("line %1").arg(line),
                          QStringLiteral("it is no item (line passed over)"));
    return nameDamage(c, QStringLiteral("asrun"), damage);
}

} // namespace kelvaro::cli
