/*
 * Builds a small station on disk for the player tests and, in load(), brings it up as the program
 * would at start-up. The constructor creates the music folder and the station, registers one main
 * server and sets default settings. Genres are written to the catalogue at once, while the songs
 * and clips added are kept in pending lists, with their sound files written right away unless told
 * otherwise. load() first flushes those lists into the library database in one transaction, then
 * writes the settings and programme files and builds the OnAirStation. Songs and clips share one
 * counter for their ids.
 */
#include "MusicStation.h"

#include "AudioFiles.h"

#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelvaro::test {

MusicStation::MusicStation(const TestStation& t) : m_test(t), m_folder(t.file(QStringLiteral("music")))
{
    // mkpath creates the music folder and its radio/ folder along with radio/Xsound, where clips
    // of type Other go.
    QDir().mkpath(m_folder + QStringLiteral("/radio/Xsound"));
    Station(t.root()).initialise();
    t.writeServers({ServerRecord{kServer, QStringLiteral("Main"), QString(), m_folder, 0}});
    settings.MainServerCode = kServer;
    settings.BlockMinutes = 15;
    settings.RepeatAfterMinutes = 60;
    settings.TimeAnnounceMinutes = 15;
    settings.CrossFadeSeconds = 3;
}

QString MusicStation::addGenre(const QString& name, GenreType type)
{
    m_genres.append({name, int(type)});
    writeCatalogue();
    // The code is the genre's letter and its place in the list, five digits with zeros: the third
    // genre added gives its letter followed by 00003.
    return QString(genreLetter(type)) + QStringLiteral("%1").arg(m_genres.size(), 5, 10, QLatin1Char('0'));
}

void MusicStation::writeCatalogue() const
{
    m_test.writeCatalogue(kServer, m_genres);
}

QString MusicStation::addSong(const Song& s)
{
    // m_next counts songs and clips alike; the 26th item gives "M-0000001A", because the hex
    // digits are upper-cased.
    const QString id = QStringLiteral("M-%1").arg(++m_next, 8, 16, QLatin1Char('0')).toUpper();
    NewMusicRow r;
    r.Id = id;
    r.Tema = s.title.isEmpty() ? QStringLiteral("Song ") + id : s.title;
    r.Artista = s.artist;
    r.Duracion = s.seconds;
    r.Cod_Gen = s.genre;
    r.Server = kServer;
    r.Nom_Fisico = id + QStringLiteral(".wav");
    r.Canales = QStringLiteral("Stereo");
    r.Freq = QStringLiteral("8000");
    r.BitRate = QStringLiteral("128");
    m_music.append({r, s.intro, s.playOver});
    if (s.withFile)
        writeSine(m_folder + QLatin1Char('/') + r.Nom_Fisico, 8000, 1, 440, 0.1, s.seconds);
    return id;
}

QString MusicStation::addClip(const QString& genre, const QString& name, double seconds, bool withFile)
{
    // A genre code with no known type is handled as a jingle.
    const GenreType type = genreTypeOfCode(genre).value_or(GenreType::Jingle);
    const QString id =
        QStringLiteral("%1-%2").arg(genreLetter(type)).arg(++m_next, 8, 16, QLatin1Char('0')).toUpper();
    const QString file = name + QStringLiteral(".wav");
    // The length in the row is rounded to whole seconds, while the sound file keeps the exact
    // length.
    m_clips.append({type, ClipRow{id, name, qint32(qRound(seconds)), file, kServer, genre}});
    const QString dir =
        m_folder + (type == GenreType::Other ? QStringLiteral("/radio/Xsound/") : QStringLiteral("/radio/"));
    if (withFile)
        writeSine(dir + file, 8000, 1, 660, 0.1, seconds);
    return id;
}

void MusicStation::corruptFile(const QString& fileName) const
{
    QFile f(m_folder + QLatin1Char('/') + fileName);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray(4096, '\x5a'));
}

void MusicStation::addSpanishTimeClips(double seconds)
{
    const QString dir = m_folder + QStringLiteral("/radio/Time_es/");
    QDir().mkpath(dir);
    // File names carry no leading zeros: HORAE0 to HORAE23 and MIN0 to MIN59.
    for (int h = 0; h < 24; ++h)
        writeSine(dir + QStringLiteral("HORAE%1.wav").arg(h), 8000, 1, 300, 0.1, seconds);
    for (int m = 0; m < 60; ++m)
        writeSine(dir + QStringLiteral("MIN%1.wav").arg(m), 8000, 1, 500, 0.1, seconds);
}

void MusicStation::writeRows()
{
    // One transaction on a connection of the test's own: a row at a time would wait for the disk.
    const QString name = QStringLiteral("music-station");
    {
        QSqlDatabase db = m_test.openConnection(name);
        db.transaction();
        QSqlQuery music(db), clip(db);
        music.prepare(
            QStringLiteral("INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, "
                           "Canales, Freq, BitRate, Intro, Outro, Pisador) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"));
        for (const PendingSong& p : std::as_const(m_music)) {
            for (const QVariant& v : QVariantList{
                     p.row.Id, p.row.Tema, p.row.Artista, p.row.Duracion, p.row.Cod_Gen, p.row.Server,
                     p.row.Nom_Fisico, p.row.Canales, p.row.Freq, p.row.BitRate, p.intro,
                     p.playOver.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : p.playOver})
                music.addBindValue(v);
            // A failed row only warns; the remaining rows are still written and committed.
            if (!music.exec())
                qWarning() << "song row" << music.lastError().text();
        }
        for (const PendingClip& c : std::as_const(m_clips)) {
            const bool other = c.type == GenreType::Other;
            // Clips of type Other go into their own table, which has no description column; other
            // clip tables get the fixed description 'Nada'.
            clip.prepare(other
                             ? QStringLiteral("INSERT INTO Otros (Id, Nombre, Duracion, NomFisico, Server, "
                                              "CodGenero) VALUES (?, ?, ?, ?, ?, ?)")
                             : QStringLiteral("INSERT INTO %1 (Id, Nombre, Descripcion, Duracion, NomFisico, "
                                              "Server, CodGenero) VALUES (?, ?, 'Nada', ?, ?, ?, ?)")
                                   .arg(LibraryStore::tableOf(c.type)));
            for (const QVariant& v : QVariantList{c.row.Id, c.row.Nombre, c.row.Duracion, c.row.NomFisico,
                                                  c.row.Server, c.row.CodGenero})
                clip.addBindValue(v);
            if (!clip.exec())
                qWarning() << "clip row" << clip.lastError().text();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    // Emptying the lists keeps a second load() from inserting the same rows again.
    m_music.clear();
    m_clips.clear();
}

std::unique_ptr<OnAirStation> MusicStation::load(const Clock* clock)
{
    writeRows();
    const StationFolder station(m_test.root());
    SaveOps(settings, station.opsFile());
    // Formats, blocks and the weekly programme files are written only when set; settings are
    // always written.
    if (!formats.isEmpty())
        SalvaFMT(station.formatFile(settings.MainServerCode), formats);
    if (!blocks.isEmpty())
        SalvaPrg(station.blocksFile(), blocks);
    if (!weekly.isEmpty())
        saveWeeklyProgramme(station.weeklyFile(), weekly);
    auto s = std::make_unique<OnAirStation>(m_test, clock);
    s->station->LoadAll();
    return s;
}

} // namespace kelvaro::test
