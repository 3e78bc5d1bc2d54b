// Writes the fuzz targets' seed corpora: valid files as the station's own writers make them, one
// folder per target under the folder given (fuzz_settings/, fuzz_schedule/, …).
#include "library/GenreCatalog.h"
#include "onair/AsRun.h"
#include "programming/ProgrammeFiles.h"
#include "storage/ActivityLog.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>

#include <cstdio>

using namespace kelvaro;

namespace {

// The folder named on the command line; each target's seeds go into a subfolder named after the
// target.
QString g_out;
// Turns false at the first failed read or write and stays false; it decides the exit code.
bool g_ok = true;

// Copies the file the writer made (or the bytes given) into the target's corpus as name.
void seed(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString dir = g_out + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    // g_ok comes last in the chain so the file is still written after an earlier failure, and a
    // later success never clears that failure.
    g_ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && g_ok;
}

// Reads back the file a station writer made; a file that cannot be opened marks the run failed,
// and the seed gets what readAll returns.
QByteArray file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        g_ok = false;
    return f.readAll();
}

// Builds frames copies of one frame: the four header bytes then zeros up to 417 bytes, the size
// 144 × 128000 / 44100 rounds down to.
QByteArray mpegFrames(int frames)
{
    // MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo: 417 bytes a frame.
    QByteArray frame("\xFF\xFB\x90\x44", 4);
    // 417 − 4 = 413 zero bytes after the header.
    frame += QByteArray(417 - frame.size(), '\0');
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

// Builds a 128-byte ID3v1.1 tag: "TAG", title, artist and album in 30 bytes each, the year in 4, a
// comment of 28, a zero byte, then the track byte 3 and genre byte 12.
QByteArray id3v1(const QByteArray& title, const QByteArray& artist)
{
    QByteArray tag = "TAG";
    for (const QByteArray& f : {title, artist, QByteArray("Album"), QByteArray("2007")})
        tag += f.leftJustified(f == "2007" ? 4 : 30, ' ', true);
    tag += QByteArray("comment").leftJustified(28, ' ');
    tag += '\0';
    tag += char(3);
    tag += char(12);
    return tag;
}

} // namespace

// Writes each writer's output into a temporary station, copies it into the corpus, and returns 0,
// 1 if any seed failed, or 2 on wrong usage.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the output folder, is taken.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // The writers need a station folder of their own; it and everything written into it go away
    // when work goes out of scope.
    QTemporaryDir work;
    const StationFolder s(work.path());
    s.ensureExists();

    Settings settings;
    settings.MainServerCode = QStringLiteral("Srv-01");
    settings.BlockMinutes = 30;
    settings.CrossFadeSeconds = 3;
    SaveOps(settings, s.opsFile());
    seed("fuzz_settings", QStringLiteral("ops.dat"), file(s.opsFile()));
    ServerTable servers;
    // Three servers, Srv-01 to Srv-03, in slots 1 to 3 with a last field of 100, 200 and 300.
    for (int i = 1; i <= 3; ++i)
        servers.at(i) = {QStringLiteral("Srv-0%1").arg(i), QStringLiteral("Server %1").arg(i),
                         QStringLiteral("music"), QStringLiteral("/srv/music/%1").arg(i), 100 * i};
    servers.ServerCount = 3;
    SaveServers(servers, s.serversFile(), settings.MainServerCode);
    seed("fuzz_settings", QStringLiteral("dtsrv.dat"), file(s.serversFile()));
    // The same dtsrv.dat seeds the record codec target too, since it holds records of two texts
    // and a Long as that target's parser reads them.
    seed("fuzz_recordcodec", QStringLiteral("dtsrv.dat"), file(s.serversFile()));
    WeatherSettings weather;
    // Nine characters with the trailing space, the length the settings target demands after a
    // load.
    weather.LocationCode = QStringLiteral("ARBA0009 ");
    SaveWeather(weather, s.weatherFile());
    seed("fuzz_settings", QStringLiteral("weather.dat"), file(s.weatherFile()));

    clGeneros genres;
    // Six genres with types i % 4, so 0 to 3, inside the range the catalogue target checks.
    for (int i = 0; i < 6; ++i)
        genres.Agregar(QStringLiteral("Genre %1").arg(i), QStringLiteral("about %1").arg(i), i, quint8(i % 4),
                       i % 4);
    genres.Salvar(s.catalogueFile(QStringLiteral("Srv-01")));
    seed("fuzz_catalogue", QStringLiteral("Srv-01.dat"), file(s.catalogueFile(QStringLiteral("Srv-01"))));

    SalvaFMT(s.formatFile(QStringLiteral("Srv-01")),
             {{QStringLiteral("Genre 0,Genre 2,Genre 0"), FmtRec::paddedName(QStringLiteral("Mix"))},
              {QStringLiteral("Genre 4"), FmtRec::paddedName(QStringLiteral("Calm"))}});
    seed("fuzz_programme", QStringLiteral("Srv-01.fmt"), file(s.formatFile(QStringLiteral("Srv-01"))));
    QList<HourBlock> blocks;
    // h takes 0, 6, 12 and 18, giving four six-hour blocks; the last end is written as 00 rather
    // than 24, e.g. "18:00-00:00". fromLine's result is dereferenced directly.
    for (int h = 0; h < 24; h += 6)
        blocks.append(*HourBlock::fromLine(QStringLiteral("%1:00-%2:00&Mix       &1&3&1&S00002")
                                               .arg(h, 2, 10, QLatin1Char('0'))
                                               .arg(h + 6 == 24 ? 0 : h + 6, 2, 10, QLatin1Char('0'))));
    SalvaPrg(s.blocksFile(), blocks);
    seed("fuzz_programme", QStringLiteral("bloques.prg"), file(s.blocksFile()));
    saveWeeklyProgramme(s.weeklyFile(), QStringList(5, FmtRec::paddedName(QStringLiteral("Mix"))));
    seed("fuzz_programme", QStringLiteral("prgdia.prg"), file(s.weeklyFile()));

    QList<PautaRec> schedule;
    // Twelve blocks 900 s apart from 08:00, so 08:00, 08:15, … up to 08:00 + 11 × 900 s = 10:45,
    // each with two spots.
    for (int i = 0; i < 12; ++i)
        schedule.append({QStringLiteral("Spot %1&Spot %2&").arg(i).arg(i + 1),
                         QTime(8, 0).addSecs(i * 900).toString(QStringLiteral("HH:mm"))});
    saveSchedule(s.scheduleFile(QStringLiteral("lvSemana")), schedule);
    seed("fuzz_schedule", QStringLiteral("lvSemana.ppc"), file(s.scheduleFile(QStringLiteral("lvSemana"))));
    // The schedule also seeds the record codec target, as a second file of texts and Longs.
    seed("fuzz_recordcodec", QStringLiteral("lvSemana.ppc"),
         file(s.scheduleFile(QStringLiteral("lvSemana"))));

    // A default StationConfig writes every key into the empty station, giving a full configuration
    // file to start from.
    StationConfig().writeMissingKeys(s);
    seed("fuzz_stationconfig", QStringLiteral("kelvaro.conf"), file(s.configFile()));

    QByteArray asRun;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    // Four items 200 s apart, each 190 s long; the last is a commercial whose block "09:10" is its
    // own start, 09:00 + 3 × 200 s.
    for (int i = 0; i < 4; ++i) {
        AsRunItem item;
        item.kind = i == 3 ? AsRunItem::Kind::Commercial : AsRunItem::Kind::Song;
        item.start = start.addSecs(i * 200);
        item.end = item.start.addSecs(190);
        item.artist = QStringLiteral("Band %1").arg(i);
        item.title = QStringLiteral("Song %1").arg(i);
        item.server = QStringLiteral("Srv-01");
        item.genre = QStringLiteral("M00001");
        item.id = QStringLiteral("M-0000000%1").arg(i);
        item.file = QStringLiteral("/srv/music/song%1.mp3").arg(i);
        item.block = i == 3 ? QStringLiteral("09:10") : QString();
        asRun += item.line().toUtf8() + '\n';
    }
    seed("fuzz_asrun", QStringLiteral("asrun.tsv"), asRun);

    const QTime at(14, 5);
    // A fixed offset of 3600 s east of UTC.
    const QDateTime moment(QDate(2026, 3, 2), at, QTimeZone(3600));
    QByteArray log;
    // Lines are stored as Latin-1 and ended by CRLF.
    for (const QString& line :
         {logtext::login(QStringLiteral("ana"), moment),
          logtext::genreCreated(QStringLiteral("ana"), moment, QStringLiteral("Salsa")),
          logtext::commercialPlayed(QStringLiteral("ana"), at, QStringLiteral("00:30  Spot A")),
          logtext::scheduleSaved(QStringLiteral("ana"), moment, QStringLiteral("lvSemana")),
          logtext::line(QStringLiteral("ana"), QStringLiteral("Aire2-Musica"), QStringLiteral("14:05"),
                        QStringLiteral("Play band - song")),
          logtext::logout(QStringLiteral("ana"), moment)})
        log += line.toLatin1() + "\r\n";
    seed("fuzz_activitylog", QStringLiteral("ana.bck"), log);

    seed("fuzz_weatherpage", QStringLiteral("weather.htm"),
         "<HTML><TABLE><TR><TD><FONT CLASS='GENXHcityInfo'><B>Quito, Ecuador</B></FONT></TD></TR>"
         "<TR><TD><IMG SRC=\"http://image.example/web/common/wxicons/31/28.gif\">"
         "<FONT CLASS='GENXHobs1'>72&deg;F</FONT><BR><FONT CLASS='GENXHobs2'>Mostly Cloudy</FONT>"
         "<BR>Humidity: 40%<BR>Wind:\n From NNE at 5 mph</TD></TR></TABLE></HTML>");
    seed("fuzz_weatherpage", QStringLiteral("translation.htm"),
         "<html><form><input type=hidden name=\"q\" value=\"Nublado\"></form></html>");

    // 64 zero bytes before 40 frames and a 128-byte ID3v1 tag at the end; the untagged seed is 12
    // bare frames.
    seed("fuzz_mp3", QStringLiteral("tagged.mp3"),
         QByteArray(64, '\0') + mpegFrames(40) + id3v1("Title", "Artist"));
    seed("fuzz_mp3", QStringLiteral("untagged.mp3"), mpegFrames(12));

    // A failure still leaves the seeds that were written, and the run ends with 1.
    if (!g_ok)
        std::fprintf(stderr, "make_seeds: some seeds could not be written\n");
    return g_ok ? 0 : 1;
}
