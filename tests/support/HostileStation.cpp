/*
 * Builds the hostile station on disk. After Station initialises the folder, build writes the genre
 * catalogue, the operating and server settings, a format file with its weekly programme, the
 * library rows with their WAV files, the clips, and two days of commercial schedules, stopping at
 * the first write that fails. The genre codes that Agregar returns go into the settings and the
 * library rows, so the catalogue has to be built first. The static helpers give tests the names
 * that build plants, so they can look for the missing files, the broken MP3 and the unknown spot.
 */
#include "HostileStation.h"

#include "AudioFiles.h"

#include "library/GenreCatalog.h"
#include "library/LibraryStore.h"
#include "programming/ProgrammeFiles.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QTime>

namespace kelvaro::test {

namespace {

// One library song; onDisk false registers the row without writing its file.
struct Song
{
    QString genre; // a name of the catalogue
    int seconds;
    bool onDisk = true;
};

} // namespace

QStringList HostileStation::spotsPerBlock()
{
    return {QStringLiteral("Bakery"), QStringLiteral("Motors")};
}

QStringList HostileStation::missingFiles()
{
    return {QStringLiteral("rock-gone.wav"), QStringLiteral("pop-gone.wav"), QStringLiteral("id-gone.wav")};
}

bool HostileStation::build(const TestStation& t, const QDate& day)
{
    const StationFolder folder(t.root());
    Station s(t.root());
    if (!s.initialise())
        return false;
    const QString music = t.file(QStringLiteral("music"));
    const QString radio = music + QStringLiteral("/radio");
    // The Xsound folder under radio holds the file of the Fx play-over clip.
    QDir().mkpath(radio + QStringLiteral("/Xsound"));

    clGeneros genres;
    const QString rock = genres.Agregar(QStringLiteral("Rock"), QStringLiteral("r"), 0, 0, 0)->CodGenero;
    const QString pop = genres.Agregar(QStringLiteral("Pop"), QStringLiteral("p"), 0, 0, 0)->CodGenero;
    const QString solo =
        genres.Agregar(QStringLiteral("Solo"), QStringLiteral("one song"), 0, 0, 0)->CodGenero;
    const QString ids = genres.Agregar(QStringLiteral("IDs"), QStringLiteral("j"), 0, 2, 2)->CodGenero;
    const QString spots = genres.Agregar(QStringLiteral("Spots"), QStringLiteral("c"), 0, 1, 1)->CodGenero;
    const QString fx = genres.Agregar(QStringLiteral("Fx"), QStringLiteral("o"), 0, 3, 3)->CodGenero;
    // The catalogue is saved under Srv-01, the same server code used by the settings, the library
    // rows and the clips.
    if (!genres.Salvar(folder.catalogueFile(QStringLiteral("Srv-01"))))
        return false;

    s.servers.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Hostile"), {}, music, 0};
    s.servers.ServerCount = 1;
    s.settings.MainServerCode = QStringLiteral("Srv-01");
    s.settings.IdentGenre = ids;
    s.settings.PlayOverGenre = fx;
    s.settings.IdentEverySongs = 3;
    s.settings.JinglesPerIdent = 1;
    s.settings.CrossFadeSeconds = 3;
    s.settings.RepeatAfterMinutes = 60;
    s.settings.BlockMinutes = 15;
    s.settings.TimeAnnounceMinutes = 15;
    s.settings.AuditMusic = 1;
    s.settings.MusicProgramType = 1; // the weekly programme
    if (!SaveOps(s.settings, folder.opsFile()) ||
        !SaveServers(s.servers, folder.serversFile(), s.settings.MainServerCode))
        return false;

    // A format whose genres are gone from the catalogue, used on the first day; a sound one the day after.
    if (!SalvaFMT(folder.formatFile(QStringLiteral("Srv-01")),
                  {{QStringLiteral("Deleted1,Deleted2"), FmtRec::paddedName(QStringLiteral("Gone"))},
                   {QStringLiteral("Rock,Pop,Solo,Rock"), FmtRec::paddedName(QStringLiteral("Mixed"))}}))
        return false;
    // Every weekday is Random except the first day, which gets Gone, and the next day, which gets
    // Mixed.
    QStringList week(7, QStringLiteral("Random"));
    week[weekdayIndex(day)] = QStringLiteral("Gone");
    week[weekdayIndex(day.addDays(1))] = QStringLiteral("Mixed");
    if (!saveWeeklyProgramme(folder.weeklyFile(), week))
        return false;

    LibraryDb db(folder, s.config());
    if (!db.open())
        return false;
    const QMap<QString, QString> codeOf{
        {QStringLiteral("Rock"), rock}, {QStringLiteral("Pop"), pop}, {QStringLiteral("Solo"), solo}};
    const QList<Song> songs{
        {QStringLiteral("Rock"), 47}, {QStringLiteral("Rock"), 52},       {QStringLiteral("Rock"), 61},
        {QStringLiteral("Rock"), 44}, {QStringLiteral("Rock"), 58},       {QStringLiteral("Rock"), 40, false},
        {QStringLiteral("Pop"), 45},  {QStringLiteral("Pop"), 50},        {QStringLiteral("Pop"), 63},
        {QStringLiteral("Pop"), 41},  {QStringLiteral("Pop"), 55, false}, {QStringLiteral("Solo"), 49}};
    // Songs are numbered from 1, so song 12 gets the id M-0000000c and the file name pop-12.wav.
    int n = 0;
    for (const Song& song : songs) {
        ++n;
        const QString id = QStringLiteral("M-%1").arg(n, 8, 16, QLatin1Char('0'));
        QString file = QStringLiteral("%1-%2.wav").arg(song.genre.toLower()).arg(n);
        // Only one Rock song and one Pop song are off the disk, so each missing file name is
        // registered once.
        if (!song.onDisk)
            file = song.genre == QLatin1String("Rock") ? missingFiles()[0] : missingFiles()[1];
        auto row = musicRow(id, codeOf[song.genre], QStringLiteral("Srv-01"), artist());
        row.Nom_Fisico = file;
        row.Duracion = song.seconds;
        row.Freq = QStringLiteral("44100");
        if (!LibraryStore(db).insertMusic(row))
            return false;
        // Each song gets its own frequency, 200 + 40n Hz: song 1 is at 240 Hz and song 12 at 680
        // Hz.
        if (song.onDisk &&
            !writeSine(music + QLatin1Char('/') + file, 44100, 2, 200.0 + 40 * n, 0.25, song.seconds))
            return false;
    }
    // Something that calls itself an MP3 and is not one.
    {
        // The id M-000000ff lies outside the ids M-00000001 to M-0000000c that the loop gives out.
        auto row = musicRow(QStringLiteral("M-000000ff"), rock, QStringLiteral("Srv-01"), artist());
        row.Nom_Fisico = corruptFile();
        row.Duracion = 200;
        if (!LibraryStore(db).insertMusic(row))
            return false;
        // Four fixed bytes followed by 4000 bytes of filler, written under the .mp3 name.
        QByteArray junk = QByteArray::fromHex("fffb9064") + QByteArray(4000, '\x5a');
        QFile f(music + QLatin1Char('/') + corruptFile());
        if (!f.open(QIODevice::WriteOnly) || f.write(junk) != junk.size())
            return false;
    }
    // The first rock song has a play-over clip.
    if (!LibraryStore(db).updateMusicProperties(QStringLiteral("M-00000001"),
                                                QStringLiteral("Song M-00000001"), artist(), 0, 0,
                                                QStringLiteral("over.wav")))
        return false;

    // Registers a clip and then writes a 3-second-or-longer 900 Hz sine under folderPath, or skips
    // the file when onDisk is false.
    const auto clip = [&](GenreType type, const QString& id, const QString& name, const QString& file,
                          const QString& genre, int seconds, bool onDisk, const QString& folderPath) {
        if (!LibraryStore(db).insertClip(type, {id, name, seconds, file, QStringLiteral("Srv-01"), genre}))
            return false;
        return !onDisk || writeSine(folderPath + QLatin1Char('/') + file, 44100, 2, 900, 0.25, seconds);
    };
    // The || chain stops at the first clip that fails.
    if (!clip(GenreType::Jingle, QStringLiteral("S-00000001"), QStringLiteral("ID One"),
              QStringLiteral("id1.wav"), ids, 4, true, radio) ||
        !clip(GenreType::Jingle, QStringLiteral("S-00000002"), QStringLiteral("ID Gone"), missingFiles()[2],
              ids, 4, false, radio) ||
        !clip(GenreType::Commercial, QStringLiteral("C-00000001"), spotsPerBlock()[0],
              QStringLiteral("bakery.wav"), spots, 12, true, radio) ||
        !clip(GenreType::Commercial, QStringLiteral("C-00000002"), spotsPerBlock()[1],
              QStringLiteral("motors.wav"), spots, 9, true, radio) ||
        !clip(GenreType::Other, QStringLiteral("V-00000001"), QStringLiteral("Over"),
              QStringLiteral("over.wav"), fx, 3, true, radio + QStringLiteral("/Xsound")) ||
        !writeSine(radio + QStringLiteral("/over.wav"), 44100, 2, 700, 0.25,
                   3)) // where play-overs are played from
        return false;

    // Blocks every half hour from 00:00 to 23:30, each with the unknown commercial among the known.
    QList<PautaRec> blocks;
    // The items are joined with '&', including a trailing one: "Bakery&Ghost Spot&Motors&".
    const QString items = spotsPerBlock()[0] + QLatin1Char('&') + unknownSpot() + QLatin1Char('&') +
                          spotsPerBlock()[1] + QLatin1Char('&');
    // Steps of 30 minutes give 48 blocks, from 00:00 to 23:30.
    for (int m = 0; m < 24 * 60; m += kBlockEveryMinutes)
        blocks.append({items, QTime(0, 0).addSecs(m * 60).toString(QStringLiteral("HH:mm"))});
    // The same blocks are saved for both days, each under that day's schedule name.
    for (const QDate& d : {day, day.addDays(1)})
        if (!saveSchedule(folder.scheduleFile(dailyScheduleName(d)), blocks))
            return false;
    return true;
}

} // namespace kelvaro::test
