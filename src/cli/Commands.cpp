/*
 * Runs kelvaroctl and implements the commands that read files, settings and the sound system. run
 * takes the raw words through parseGlobalArguments and parseCommandArguments, then builds a
 * Context holding the chosen station root, the output streams and an Actor for the Unix user. For
 * station commands it checks the database and resolves --user to a station user, then calls the
 * command from its table with the words after the command word. Each command copies its arguments,
 * takes its flags and options out with takeFlag and takeOption, and treats any leftover word as a
 * usage mistake. Exit codes are 0 for success, 1 for a failure or a damaged read, and 2 for a
 * wrong command line. Read problems collected in a ReadDamage end in nameDamage, which reports
 * them and picks the exit code.
 */
#include "Commands.h"

#include "AdminCommands.h"
#include "CommandLine.h"
#include "DemoStation.h"
#include "JsonViews.h"

#include "audio/AudioLength.h"
#include "audio/AudioSystem.h"
#include "audio/QDX.h"
#include "audio/loudness/AudioAnalysis.h"
#include "base/Helpers.h"
#include "base/PathResolver.h"
#include "library/AudioTags.h"
#include "library/GenreCatalog.h"
#include "library/Mp3Reader.h"
#include "onair/OnAirRuntime.h"
#include "programming/ProgrammeFiles.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "station/TextTable.h"
#include "storage/LibraryDb.h"
#include "storage/SqlDialect.h"
#include "storage/StationLog.h"
#include "users/UserStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include <pwd.h>
#include <unistd.h>

namespace kelvaro::cli {
namespace {

void printJson(QTextStream& out, const QJsonValue& v)
{
    // Anything that is not an array goes through toObject(), and a value that is not an object
    // becomes an empty object.
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    out << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}

// A text as a terminal line can show it: control characters (the NULs of an unset field) written
// as escapes.
QString printable(const QString& text)
{
    return printableText(text);
}

void printFields(QTextStream& out, const QJsonObject& o, const QString& indent = QString())
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isObject()) {
            out << indent << it.key() << ":\n";
            printFields(out, v.toObject(), indent + QStringLiteral("  "));
            continue;
        }
        out << indent << it.key() << ": "
            << (v.isString() ? printable(v.toString()) : QString::number(v.toDouble())) << "\n";
    }
}

bool takeFlag(QStringList& args, const QString& flag)
{
    // Removes every copy of the flag; returns true if at least one was there.
    return args.removeAll(flag) > 0;
}

// Removes "--name VALUE" from args; fallback when absent.
QString takeOption(QStringList& args, const QString& name, const QString& fallback = QString())
{
    // Only the first occurrence is taken. When the name is the last word, the fallback is returned
    // and the name stays in args, so a command that rejects leftover words reports its usage.
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

QString genreTypeName(int type)
{
    static const char* names[] = {"music", "commercials", "jingles", "other"};
    // Codes 0 to 3 have names. The -1 that library gives a genre missing from its catalogue, like
    // any other value, prints as "unknown".
    return type >= 0 && type < 4 ? QLatin1String(names[type]) : QStringLiteral("unknown");
}

// usageLinesOf cuts per-command help out of this text. An entry must start with two spaces and its
// lowercase command word, and its continuation lines with three or more spaces.
const char* kUsage =
    "usage: kelvaroctl [--station DIR] [--user ID] COMMAND [options]\n"
    "       kelvaroctl COMMAND --help | --version\n"
    "kelvaroctl is the station administrator's tool: it acts with every permission, for\n"
    "whoever can read the station folder. Each change it makes is written to the audit log\n"
    "under the Unix user running it and the station user --user names (which must exist);\n"
    "without --user, under \"kelvaroctl\".\n"
    "  init [--demo] [--postgres CONNECTION]\n"
    "                            create the station folder with its data files; --demo\n"
    "                            also sets up a server over <station>/music and\n"
    "                            registers the audio files found there; --postgres keeps\n"
    "                            the library on a PostgreSQL server shared between\n"
    "                            studios (\"host=… port=… dbname=… user=…\"; the password\n"
    "                            from ~/.pgpass or PGPASSWORD)\n"
    "  db check                  the library's database, whether it answers, its schema\n"
    "                            version and rows\n"
    "  db copy --to CONNECTION   copy the library to an empty PostgreSQL database and\n"
    "                            switch the station to it\n"
    "  inspect FILE [--measure] [--json]\n"
    "                            the MP3 header and ID3v1 tag as the library reads them,\n"
    "                            the format, true length and tags; --measure decodes the\n"
    "                            file for its loudness and where its music starts and ends\n"
    "  settings [--json]         settings record, server table, main server, weather\n"
    "  library [--json]          every server, genre and audio as loaded at start-up\n"
    "  library verify [--server S] [--fix] [--json]\n"
    "                            the audios whose stored length differs from what their\n"
    "                            file plays by more than a second; --fix stores the\n"
    "                            file's length (logged under the --user kelvaroctl acts for)\n"
    "  text N [--lang 1000|2000] text N of the user interface\n"
    "  devices                   the sound outputs (-1 is the default)\n"
    "  formats | blocks | weekly  what the programme files hold\n"
    "  schedule NAME             the blocks and commercials of a commercial schedule\n"
    "  programme --at \"YYYY-MM-DD HH:MM\" [--json]  what applies at that moment\n"
    "  break --at \"YYYY-MM-DD HH:MM\" --minutes M [--seed N] [--json]\n"
    "                            the rows of a music break built at that moment\n"
    "  play FILE [--device N|null] [--seek SECONDS]\n"
    "                            play a file to its end, printing position and levels\n"
    "  genres --server S [--json]  the genres of a server\n"
    "  genre add --server S --name N --type 0-3 [--description D]\n"
    "  genre set CODE --server S [--name N] [--type 0-3] [--description D]\n"
    "  import --server S --genre CODE [--copy] [--again] [--no-tag] [--dry-run] [--json]\n"
    "         [--batch N] [FILE|DIR...]\n"
    "                            read audio files of the genre's folder into the library\n"
    "                            (MP3, WAV, AIFF, FLAC, Ogg, Opus, AAC/M4A, told by their\n"
    "                            content) on every core, saving every N files (200);\n"
    "                            files in the library already are passed over (--again\n"
    "                            registers them again); --copy copies files from any\n"
    "                            folder into the genre's first; Ctrl-C saves what was\n"
    "                            read and stops: run it again to go on\n"
    "  audios --server S --genre CODE [--json]  a genre's audios, whether each file exists\n"
    "  audio show|remove ID, audio set ID [--title T] [--artist A] [--album X]\n"
    "                            [--intro N] [--outro N] [--playover FILE]\n"
    "  cover search ID [--pick N]  look for the audio's album cover and save it\n"
    "  loudness scan [--server S] [--force]\n"
    "                            measure the loudness of the audios not measured yet\n"
    "                            (all with --force); Ctrl-C stops, the next scan goes on\n"
    "  loudness show ID [--json]  an audio's loudness, true peak and gain on air\n"
    "  onair [--device N|null] [--seed N] [--user ID] [--http [ADDRESS:]PORT]\n"
    "                            the station on air in real time, without windows;\n"
    "                            --http also serves the web pages and API there; one\n"
    "                            air per station (exit 3 while another process holds it)\n"
    "  onair --check             one line: whether the station is on air, and who holds\n"
    "                            the air (exit 0 on air, 1 off air)\n"
    "  simulate --from \"YYYY-MM-DD HH:MM\" --hours H [--seed N] [--json] [--user ID]\n"
    "                            the station on air for H simulated hours: the as-run log\n"
    "  asrun --date YYYY-MM-DD [--csv|--json]  what went on air that day\n"
    "  token add NAME --flags FLAGS | list [--json] | revoke NAME\n"
    "                            API tokens of the web server (shown once, kept hashed)\n";

// The Unix user running the program.
QString systemUser()
{
    // Uses the effective user id. The passwd name is preferred; when there is no entry, the number
    // itself is used.
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(geteuid());
}

} // namespace

AuditTrail Context::trail(const QDateTime& now) const
{
    // The actor's trail is made against this context's station folder at the given time.
    return actor.trail(StationFolder(stationRoot), now);
}

int nameDamage(Context& c, const QString& command, const ReadDamage& damage, bool correctedCounts)
{
    // Empty damage prints nothing, writes nothing to the station log and returns 0.
    if (damage.isEmpty())
        return 0;
    for (const DamageNote& n : damage.notes())
        c.err << "kelvaroctl " << command << ": " << printable(n.toString()) << "\n";
    // dropped() counts problems recorded beyond the listed notes; only their number is printed.
    if (damage.dropped() > 0)
        c.err << "kelvaroctl " << command << ": " << damage.dropped() << " more problems are not listed\n";
    QString why;
    // A station log that cannot be written is reported on err but does not change the exit code.
    if (!StationLog(StationFolder(c.stationRoot))
             .write(QStringLiteral("kelvaroctl ") + command, damage, QDateTime::currentDateTime(), &why))
        c.err << "kelvaroctl " << command << ": the station log cannot be written: " << why << "\n";
    // Returns 1 when anything was passed over. When correctedCounts is true, any damage at all
    // also gives 1; callers that leave it out get 0 for damage that was only corrected.
    return damage.anyPassedOver() || (correctedCounts && !damage.isEmpty()) ? 1 : 0;
}

namespace {
Settings loadedSettings(const Station& station, ReadDamage* damage = nullptr)
{
    // A fresh Settings filled from the ops file, for commands that need only a value from it.
    // Problems are collected only when a damage pointer is given.
    Settings s;
    LoadOps(s, station.folder().opsFile(), damage);
    return s;
}
} // namespace

int init(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool demo = takeFlag(args, QStringLiteral("--demo"));
    // Checked before takeOption removes the pair, so a "--postgres" with no value still counts as
    // requested. The empty connection then leads to the usage message.
    const bool postgres = args.contains(QStringLiteral("--postgres"));
    const QString connection = takeOption(args, QStringLiteral("--postgres"));
    // Any word left after the known options is a usage mistake (exit 2).
    if ((postgres && connection.isEmpty()) || !args.isEmpty()) {
        c.err << "usage: kelvaroctl init [--demo] [--postgres \"host=… port=… dbname=… user=…\"]\n";
        return 2;
    }
    QString error;
    // A demo is checked for on the folder as it is, before the library is pointed anywhere.
    if ((demo && !canMakeDemoStation(Station(c.stationRoot), &error)) ||
        (postgres && !usePostgres(c, connection, &error))) {
        c.err << "kelvaroctl init: " << error << "\n";
        return 1;
    }
    Station station(c.stationRoot);
    DemoSummary summary;
    // makeDemoStation runs only after initialise has succeeded.
    if (!station.initialise(&error) || (demo && !makeDemoStation(station, summary, &error))) {
        c.err << "kelvaroctl init: " << error << "\n";
        return 1;
    }
    c.out << "station ready in " << station.folder().root() << "\n";
    if (postgres)
        c.out << "library: " << describeConnection(station.config().database) << "\n";
    if (demo)
        c.out << "demo library: " << summary.music << " songs, " << summary.jingles << " jingles, "
              << summary.commercials << " commercials, " << summary.others << " effects\n";
    return 0;
}

int inspect(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    // Flags are taken out first, so exactly one word, the file, must remain.
    const bool json = takeFlag(args, QStringLiteral("--json"));
    const bool measure = takeFlag(args, QStringLiteral("--measure"));
    if (args.size() != 1) {
        c.err << "usage: kelvaroctl inspect FILE [--measure] [--json]\n";
        return 2;
    }
    if (!FileExists(args[0])) {
        c.err << "kelvaroctl inspect: no such file: " << args[0] << "\n";
        return 1;
    }
    // Probing and the tags read from the resolved path. The MP3 tag reader and the printed
    // "Mp3File" field use the word as it was typed.
    const QString path = resolveCaseInsensitive(args[0]);
    QString error;
    const std::optional<audio::AudioLength> length = audio::probeAudioLength(path, &error);
    const audio::AudioContainer container = length ? length->container : audio::AudioContainer::Unknown;
    // The MPEG header and ID3v1 tag as the library reads them; for another format they read 0.
    cls_IdTag tag;
    // The MPEG/ID3v1 reader runs when the file is MPEG or when probing failed entirely.
    if (!length || container == audio::AudioContainer::Mpeg)
        tag.setMp3File(args[0]);
    QJsonObject o = toJson(tag);
    o.insert(QStringLiteral("Mp3File"), args[0]);
    o.insert(QStringLiteral("Format"),
             length ? audio::containerName(container) : QStringLiteral("not audio"));
    if (length) {
        // Rounded to hundredths: 183.456 s becomes 183.46.
        o.insert(QStringLiteral("TrueLength"), std::round(length->seconds() * 100.0) / 100.0);
        o.insert(QStringLiteral("LengthFrom"), audio::lengthSourceName(length->source));
        o.insert(QStringLiteral("SampleRate"), length->rate);
    } else {
        o.insert(QStringLiteral("Problem"), error);
    }
    o.insert(QStringLiteral("Tags"), toJson(readAudioTags(path, container)));
    // Decoding is attempted only for a file the probe accepted.
    if (measure && length) {
        const std::optional<audio::AudioAnalysis> a = audio::analyseAudio(path, {}, &error);
        if (a) {
            o.insert(QStringLiteral("DecodedLength"), std::round(a->seconds() * 100.0) / 100.0);
            if (!a->loudness.silent())
                o.insert(QStringLiteral("Loudness"), std::round(a->loudness.integratedLufs * 10.0) / 10.0);
            if (std::isfinite(a->loudness.truePeakDbtp))
                o.insert(QStringLiteral("TruePeak"), std::round(a->loudness.truePeakDbtp * 10.0) / 10.0);
            o.insert(QStringLiteral("CueIn"), std::round(a->cueIn * 100.0) / 100.0);
            o.insert(QStringLiteral("CueOut"), std::round(a->cueOut * 100.0) / 100.0);
        } else {
            o.insert(QStringLiteral("Problem"), error);
        }
    }
    if (json)
        printJson(c.out, o);
    else
        printFields(c.out, o);
    // A file that is not audio still has its fields printed, but exits 1.
    return length ? 0 : 1;
}

int settings(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = takeFlag(args, QStringLiteral("--json"));
    Station station(c.stationRoot);
    ReadDamage damage;
    LoadWeather(station.weather, station.folder().weatherFile(), &damage);
    // The ops file is read before the servers file, because LoadServers needs
    // settings.MainServerCode from it.
    LoadOps(station.settings, station.folder().opsFile(), &damage);
    LoadServers(station.servers, station.folder().serversFile(), station.settings.MainServerCode, &damage);

    QJsonArray servers;
    // Servers are numbered from 1 to ServerCount inclusive.
    for (int i = 1; i <= station.servers.ServerCount; ++i)
        servers.append(toJson(station.servers.at(i)));
    const QJsonObject all{
        {QStringLiteral("Settings"), toJson(station.settings)},
        {QStringLiteral("ServerTable"), servers},
        {QStringLiteral("ServerCount"), station.servers.ServerCount},
        {QStringLiteral("MainServer"), toJson(station.servers.MainServer)},
        {QStringLiteral("WeatherSettings"), toJson(station.weather)},
    };
    if (json) {
        printJson(c.out, all);
        // Passes true, so any damage in these files gives exit 1, even when it was corrected.
        return nameDamage(c, QStringLiteral("settings"), damage, true);
    }
    c.out << "[Settings]\n";
    printFields(c.out, toJson(station.settings), QStringLiteral("  "));
    for (int i = 1; i <= station.servers.ServerCount; ++i) {
        c.out << "[Server " << i << "]\n";
        printFields(c.out, toJson(station.servers.at(i)), QStringLiteral("  "));
    }
    c.out << "[MainServer]\n";
    printFields(c.out, toJson(station.servers.MainServer), QStringLiteral("  "));
    c.out << "[WeatherSettings]\n";
    printFields(c.out, toJson(station.weather), QStringLiteral("  "));
    return nameDamage(c, QStringLiteral("settings"), damage, true);
}

int library(Context& c, const QStringList& argsIn)
{
    // "verify" is handed on before any flag is read, so libraryVerify receives its own words
    // untouched.
    if (!argsIn.isEmpty() && argsIn.first() == QLatin1String("verify"))
        return libraryVerify(c, argsIn.mid(1));
    QStringList args = argsIn;
    const bool json = takeFlag(args, QStringLiteral("--json"));
    Station station(c.stationRoot);
    QString error;
    ReadDamage damage;
    // When loading fails, the damage is still named, but the exit code is 1 whatever nameDamage
    // returns.
    if (!station.LoadAll(&error, &damage)) {
        c.err << "kelvaroctl library: " << error << "\n";
        nameDamage(c, QStringLiteral("library"), damage);
        return 1;
    }

    QJsonArray servers;
    for (const clsSrv& srv : *station.Biblio) {
        clGeneros catalogue;
        // Each server's genre catalogue is read from that server's own catalogue file. A genre
        // missing from it gets an empty name and type -1.
        catalogue.CargarGeneros(station.folder().catalogueFile(srv.SrvName));
        QJsonArray genres;
        for (const clsGenre& g : srv.GensInSrv) {
            const clEstrucGenero* entry = catalogue.Item(g.GenName);
            QJsonArray audios;
            for (const clsAudio& a : g.AudiosInGen)
                audios.append(toJson(a));
            genres.append(QJsonObject{{QStringLiteral("code"), g.GenName},
                                      {QStringLiteral("name"), entry ? entry->sNombre : QString()},
                                      {QStringLiteral("type"), entry ? int(entry->bTipo) : -1},
                                      {QStringLiteral("audios"), audios}});
        }
        servers.append(QJsonObject{{QStringLiteral("code"), srv.SrvName},
                                   {QStringLiteral("path"), srv.SrvPath},
                                   {QStringLiteral("genres"), genres}});
    }
    if (json) {
        printJson(c.out, QJsonObject{{QStringLiteral("servers"), servers}});
        return nameDamage(c, QStringLiteral("library"), damage);
    }
    // The text view is built from the same JSON as --json, so both views show the same data.
    for (const QJsonValue& s : servers) {
        const QJsonObject so = s.toObject();
        c.out << printable(so[QStringLiteral("code")].toString()) << "  "
              << printable(so[QStringLiteral("path")].toString()) << "\n";
        for (const QJsonValue& g : so[QStringLiteral("genres")].toArray()) {
            const QJsonObject go = g.toObject();
            const QJsonArray audios = go[QStringLiteral("audios")].toArray();
            c.out << "  " << printable(go[QStringLiteral("code")].toString()) << "  "
                  << printable(go[QStringLiteral("name")].toString()) << " ("
                  << genreTypeName(go[QStringLiteral("type")].toInt()) << ", " << audios.size()
                  << " audios)\n";
            for (const QJsonValue& a : audios) {
                const QJsonObject ao = a.toObject();
                const QString title = ao[QStringLiteral("Title")].toString();
                c.out << "    " << printable(ao[QStringLiteral("Id")].toString()) << "  "
                      << MinSec(ao[QStringLiteral("Seconds")].toInt()) << "  "
                      << printable(ao[QStringLiteral("Artist")].toString())
                      << (title.isEmpty() ? QString() : QStringLiteral(" - ") + printable(title)) << "\n";
            }
        }
    }
    return nameDamage(c, QStringLiteral("library"), damage);
}

int text(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString stored = RegReadText(QStringLiteral("Lang"));
    // The default language is the stored "Lang" value when languageFromStoredText accepts it, and
    // TextTable::kSpanish otherwise.
    const int fallback = languageFromStoredText(stored).value_or(TextTable::kSpanish);
    const QString lang = takeOption(args, QStringLiteral("--lang"), QString::number(fallback));
    bool ok = false;
    // The number is parsed only when exactly one word is left. Otherwise ok stays false and the
    // usage is printed.
    const int n = args.size() == 1 ? args[0].toInt(&ok) : 0;
    // The --lang word, or the default number written as text, must be accepted by
    // languageFromStoredText.
    const auto base = languageFromStoredText(lang);
    if (!ok || !base) {
        c.err << "usage: kelvaroctl text N [--lang 1000|2000]\n";
        return 2;
    }
    c.out << TextTable::builtIn().text(*base, n) << "\n";
    return 0;
}

int devices(Context& c, const QStringList&)
{
    Station station(c.stationRoot);
    // The on-air runtime is built here only to reach its audio system's list of outputs.
    OnAirRuntime onAir(station, std::make_unique<audio::AudioSystem>());
    const QList<audio::OutputDevice> outputs = onAir.audio().outputDevices();
    // -1 is listed first in every case, even when no output is found.
    c.out << "-1  default output\n";
    for (const audio::OutputDevice& d : outputs)
        c.out << d.index << "  " << d.name << "\n";
    if (outputs.isEmpty())
        c.out << "(no sound card: the station plays to the null output)\n";
    return 0;
}

const char* const kPlayUsage = "usage: kelvaroctl play FILE [--device N|null] [--seek SECONDS]\n"
                               "  plays FILE to its end on an output device (-1, the default, or a number\n"
                               "  from 'kelvaroctl devices'; null: no sound card, in real time), printing\n"
                               "  the position and levels every second; --seek starts that far in\n";

int play(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        c.out << kPlayUsage;
        return 0;
    }
    const QString device = takeOption(args, QStringLiteral("--device"), QStringLiteral("-1"));
    const QString seek = takeOption(args, QStringLiteral("--seek"), QStringLiteral("0"));
    bool deviceOk = false, seekOk = false;
    const int deviceNumber = device.toInt(&deviceOk);
    const double seekSeconds = seek.toDouble(&seekOk);
    // "null" is not a number, so deviceOk is false for it; it is accepted through this separate
    // test.
    const bool null = device == QLatin1String("null");
    // The file word may not start with "-", and --seek must be a number of zero or more.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')) || (!deviceOk && !null) || !seekOk ||
        seekSeconds < 0) {
        c.err << kPlayUsage;
        return 2;
    }
    Station station(c.stationRoot);
    OnAirRuntime onAir(station,
                       std::make_unique<audio::AudioSystem>(null ? audio::AudioSystem::Kind::NullRealTime
                                                                 : audio::AudioSystem::Kind::Auto));
    // Valid numbers run from -1 to the output count minus one; with two outputs, -1, 0 and 1 are
    // accepted.
    if (!null && (deviceNumber < -1 || deviceNumber >= onAir.audio().outputDevices().size())) {
        c.err << "kelvaroctl play: there is no output " << deviceNumber
              << " ('kelvaroctl devices' lists them)\n";
        return 2;
    }
    audio::QDX qdx(onAir.audio());
    // With null, the null real-time system is opened on device -1.
    qdx.setDevice(null ? -1 : deviceNumber);
    if (!qdx.Init()) {
        c.err << "kelvaroctl play: no output to play on\n";
        return 1;
    }
    // A file that does not answer within Open's wait is waited for here (a command may wait).
    const bool opened = qdx.Open(args[0]);
    // Polls every 20 ms while the file is open but halted, its length is still 0 and no error has
    // been set. The loop ends when a length is known or an error appears.
    while (opened && qdx.Halted() && qdx.LengthBytes() == 0 && qdx.lastError().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A length of 0 is treated as a failure, just as a failed Open is.
    if (!opened || qdx.LengthBytes() == 0) {
        c.err << "kelvaroctl play: cannot play " << args[0] << ": " << qdx.lastError() << "\n";
        return 1;
    }
    // Seconds are bytes divided by bytes per second: 1,764,000 bytes at 176,400 bytes per second
    // is 10.0 s.
    c.out << args[0] << ": " << qdx.SampleRate() << " Hz, " << (qdx.Mono() ? "mono" : "stereo") << ", "
          << MinSecTenths(double(qdx.LengthBytes()) / double(qdx.BytesPerSecond())) << " on "
          << qdx.engine()->output().name() << "\n";
    // Flushed so this line appears before playback starts.
    c.out.flush();
    if (seekSeconds > 0)
        qdx.setPositionBytes(qint64(seekSeconds * double(qdx.BytesPerSecond())));
    qdx.Play();
    const double length = double(qdx.LengthBytes()) / double(qdx.BytesPerSecond());
    // The loop wakes every 100 ms and prints on ticks 9, 19, 29 and so on, about once per second,
    // until Playing() turns false.
    for (int tick = 0; qdx.Playing(); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (tick % 10 == 9) {
            c.out << MinSecTenths(double(qdx.PositionBytes()) / double(qdx.BytesPerSecond())) << " / "
                  << MinSecTenths(length) << "  L " << qdx.LevelLeft() << "  R " << qdx.LevelRight() << "\n";
            c.out.flush();
        }
    }
    c.out << "ended at " << MinSecTenths(double(qdx.PositionBytes()) / double(qdx.BytesPerSecond())) << ", "
          << qdx.engine()->underruns() << " underruns\n";
    return 0;
}

int formats(Context& c, const QStringList&)
{
    Station station(c.stationRoot);
    ReadDamage damage;
    QList<FmtRec> list;
    // The format file is chosen by the main server code in the ops settings. Those settings are
    // read without collecting damage, so only the format file's problems are named.
    LoadFmts(station.folder().formatFile(loadedSettings(station).MainServerCode), list, &damage);
    for (const FmtRec& f : list)
        c.out << "[" << printable(f.sNombre) << "]  " << printable(f.sGeneros) << "\n";
    return nameDamage(c, QStringLiteral("formats"), damage);
}

int blocks(Context& c, const QStringList&)
{
    Station station(c.stationRoot);
    ReadDamage damage;
    QStringList lines;
    LoadBloques(station.folder().blocksFile(), lines, &damage);
    for (const QString& l : lines)
        c.out << printable(l) << "\n";
    return nameDamage(c, QStringLiteral("blocks"), damage);
}

int weekly(Context& c, const QStringList&)
{
    Station station(c.stationRoot);
    ReadDamage damage;
    QStringList days;
    LoadPrgDia(station.folder().weeklyFile(), days, &damage);
    static const char* names[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                   "Friday", "Saturday", "Sunday"};
    // Days run from Monday. A day the file does not provide is printed with an empty value.
    for (int i = 0; i < 7; ++i)
        c.out << names[i] << ": " << printable(i < days.size() ? days[i] : QString()) << "\n";
    return nameDamage(c, QStringLiteral("weekly"), damage);
}

int schedule(Context& c, const QStringList& args)
{
    if (args.size() != 1) {
        c.err << "usage: kelvaroctl schedule NAME\n";
        return 2;
    }
    const QString name = args[0].trimmed();
    // After trimming, a name containing a path separator or starting with a dot is refused before
    // any file path is built from it.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.'))) {
        c.err << "kelvaroctl schedule: not a schedule name: " << name << "\n";
        return 2;
    }
    Station station(c.stationRoot);
    const QString path = station.folder().scheduleFile(name);
    QList<PautaRec> list;
    ReadDamage damage;
    const bool whole = loadSchedule(path, list, &damage);
    // Returning false with the file present means it was only partly read: the readable blocks are
    // shown and the rest is named. With the file absent, the schedule does not exist.
    if (!whole && !FileExists(path)) {
        c.err << "kelvaroctl schedule: no schedule " << printable(name) << "\n";
        return 1;
    }
    for (const PautaRec& b : list) {
        c.out << printable(b.sBloque) << "\n";
        for (const QString& spot : b.commercials())
            c.out << "  " << printable(spot) << "\n";
    }
    // What could be read is shown above; what could not is named.
    return nameDamage(c, QStringLiteral("schedule"), damage);
}

int programme(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = takeFlag(args, QStringLiteral("--json"));
    // A missing --at gives an empty string, which fails the exact "yyyy-MM-dd HH:mm" format and so
    // leads to the usage message.
    const QDateTime at =
        QDateTime::fromString(takeOption(args, QStringLiteral("--at")), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!at.isValid() || !args.isEmpty()) {
        c.err << "usage: kelvaroctl programme --at \"YYYY-MM-DD HH:MM\" [--json]\n";
        return 2;
    }
    Station station(c.stationRoot);
    ReadDamage damage;
    // Problems in the settings and in the programme files go into the same damage.
    const ProgrammeNow now = programmeAt(station.folder(), loadedSettings(station, &damage), at, &damage);
    const QJsonObject o{{QStringLiteral("type"), now.type},
                        {QStringLiteral("format"), now.format},
                        {QStringLiteral("block"), now.block},
                        {QStringLiteral("weekly"), now.weekly},
                        {QStringLiteral("schedule"), now.schedule}};
    if (json)
        printJson(c.out, o);
    else
        printFields(c.out, o);
    return nameDamage(c, QStringLiteral("programme"), damage);
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // The whole help is this file's usage text followed by the admin commands' text.
    const QString usage = QString::fromUtf8(kUsage) + QString::fromUtf8(kAdminUsage);
    // A station named empty, or not named after --station, is a mistake, never the default station.
    const auto noStation = [&](const std::optional<QString>& station) {
        // An unset value means the option was not given and is fine. A value that is blank after
        // trimming is reported with kUsage, and the caller exits 2.
        if (!station || !station->trimmed().isEmpty())
            return false;
        err << "kelvaroctl: --station needs the station's folder\n" << kUsage;
        return true;
    };
    // Catches a bare "--station" that is last or followed by a blank word anywhere on the line,
    // before parsing. The "--station=" form is caught later by noStation.
    const qsizetype stationAt = arguments.indexOf(QStringLiteral("--station"));
    if (stationAt >= 0 &&
        (stationAt + 1 >= arguments.size() || arguments[stationAt + 1].trimmed().isEmpty())) {
        noStation(QString());
        return 2;
    }
    const GlobalArguments global = parseGlobalArguments(arguments, usage, out, err);
    if (global.exitCode)
        return *global.exitCode;
    if (noStation(global.station))
        return 2;
    QStringList args = global.command;
    if (args.isEmpty()) {
        err << usage;
        return 2;
    }
    // "help X" prints X's help and exits 0 when X is a known command; an unknown X prints the
    // whole usage and exits 2; a bare "help" prints the usage and exits 0.
    if (args[0] == QLatin1String("help")) {
        const QString of = args.value(1);
        if (!of.isEmpty() && commandNames().contains(of)) {
            out << commandHelp(of, usage);
            return 0;
        }
        out << usage;
        return of.isEmpty() ? 0 : 2;
    }
    // The keys must match those of commandOptions, because a word absent there is checked with the
    // common options only. "break" runs musicBreak.
    static const std::map<QString, std::function<int(Context&, const QStringList&)>> commands = {
        {QStringLiteral("init"), init},         {QStringLiteral("inspect"), inspect},
        {QStringLiteral("settings"), settings}, {QStringLiteral("library"), library},
        {QStringLiteral("text"), text},         {QStringLiteral("devices"), devices},
        {QStringLiteral("play"), play},         {QStringLiteral("formats"), formats},
        {QStringLiteral("blocks"), blocks},     {QStringLiteral("weekly"), weekly},
        {QStringLiteral("schedule"), schedule}, {QStringLiteral("programme"), programme},
        {QStringLiteral("onair"), onair},       {QStringLiteral("simulate"), simulate},
        {QStringLiteral("break"), musicBreak},  {QStringLiteral("db"), db},
        {QStringLiteral("genres"), genres},     {QStringLiteral("genre"), genre},
        {QStringLiteral("import"), import},     {QStringLiteral("audios"), audios},
        {QStringLiteral("audio"), audio},       {QStringLiteral("cover"), cover},
        {QStringLiteral("options"), options},   {QStringLiteral("servers"), servers},
        {QStringLiteral("users"), users},       {QStringLiteral("audit"), audit},
        {QStringLiteral("weather"), weather},   {QStringLiteral("loudness"), loudness},
        {QStringLiteral("asrun"), asrun},       {QStringLiteral("token"), token},
    };
    const auto it = commands.find(args[0]);
    if (it == commands.end()) {
        err << "kelvaroctl: unknown command " << args[0] << "\n" << usage;
        return 2;
    }
    const CommandArguments checked = parseCommandArguments(args[0], args.mid(1), usage, out, err);
    if (checked.exitCode)
        return *checked.exitCode;
    if (noStation(checked.station))
        return 2;
    // A --station after the command word wins over one before it. When neither is given,
    // chooseRoot receives an empty string.
    Context c{StationFolder::chooseRoot(checked.station.value_or(global.station.value_or(QString()))), out,
              err, Actor::commandLine(systemUser())};
    // --user before the command is read as after it.
    args = QStringList{args[0]} +
           (global.user ? QStringList{QStringLiteral("--user"), *global.user} : QStringList()) + checked.args;
    // Commands on a station need its database; only init makes one. (inspect, text, devices and
    // play work on files and the machine, not on a station.)
    static const QStringList onStation = {
        QStringLiteral("settings"),  QStringLiteral("library"), QStringLiteral("formats"),
        QStringLiteral("blocks"),    QStringLiteral("weekly"),  QStringLiteral("schedule"),
        QStringLiteral("programme"), QStringLiteral("break"),   QStringLiteral("onair"),
        QStringLiteral("simulate"),  QStringLiteral("genres"),  QStringLiteral("genre"),
        QStringLiteral("import"),    QStringLiteral("audios"),  QStringLiteral("audio"),
        QStringLiteral("cover"),     QStringLiteral("options"), QStringLiteral("servers"),
        QStringLiteral("users"),     QStringLiteral("audit"),   QStringLiteral("weather"),
        QStringLiteral("loudness"),  QStringLiteral("asrun"),   QStringLiteral("token")};
    // onair --check only reads who holds the air: it answers whatever state the library is in.
    const bool check = args[0] == QLatin1String("onair") && args.contains(QStringLiteral("--check"));
    // Only commands in onStation need a working station; onair --check skips this check.
    if (onStation.contains(args[0]) && !check)
        if (const std::optional<OpenFailure> failure = Station(c.stationRoot).check()) {
            err << "kelvaroctl " << args[0] << ": " << failure->toString() << "\n";
            return 1;
        }
    // --user names who the changes are for (audit's --user chooses whose log to show). These
    // commands read it themselves too; for the others it is taken out here.
    static const QStringList readUser = {QStringLiteral("onair"), QStringLiteral("simulate"),
                                         QStringLiteral("genre")};
    // The search starts at 1 so the command word itself is never taken as the option.
    const qsizetype userAt = args.indexOf(QStringLiteral("--user"), 1);
    // audit keeps --user for its own meaning, and onair --check leaves it alone.
    if (args[0] != QLatin1String("audit") && userAt > 0 && !check) {
        // A --user with nothing after it is a usage mistake.
        if (userAt + 1 >= args.size()) {
            err << "kelvaroctl: --user needs the id of a user of the station\n";
            return 2;
        }
        const QString id = args[userAt + 1].trimmed();
        // Only station commands look the id up in the database. For the others the option is
        // simply removed below.
        if (onStation.contains(args[0])) {
            LibraryDb db(StationFolder(c.stationRoot), Station(c.stationRoot).config());
            QString error;
            const std::optional<UserRow> user =
                db.open(&error) ? UserStore(db).findUser(id, &error) : std::nullopt;
            if (!user) {
                err << "kelvaroctl " << args[0] << ": --user "
                    << (error.isEmpty()
                            ? QStringLiteral("names no user of the station: \"%1\"").arg(printable(id))
                            : error)
                    << "\n";
                return 1;
            }
            // The actor keeps the Unix user and adds the trimmed station user id.
            c.actor = Actor::commandLine(c.actor.systemUser, user->Id.trimmed());
        }
        // Commands in readUser keep "--user ID" in their words; for all others the pair is
        // removed.
        if (!readUser.contains(args[0]))
            args.remove(userAt, 2);
    }
    // The command receives its words without the command word.
    return it->second(c, args.mid(1));
}

} // namespace kelvaro::cli
