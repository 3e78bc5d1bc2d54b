#include "DemoStation.h"

#include "library/GenreCatalog.h"
#include "library/LibraryModel.h"
#include "library/Mp3Reader.h"
#include "station/Station.h"
#include "storage/Helpers.h"
#include "storage/LibraryDb.h"
#include "storage/PathResolver.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {
namespace {

QStringList audioFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp3"), QStringLiteral("*.MP3"), QStringLiteral("*.wav")},
                                  QDir::Files, QDir::Name);
}

// Title and artist from the tag, else from "Artist - Title.mp3".
void describe(const QString& path, QString& artist, QString& title, qint32& seconds, cMpeg_Id3v1Tag& tag)
{
    tag.setArchivoMp3(path);
    artist = tag.Artista().trimmed();
    title = tag.Tema().trimmed();
    seconds = tag.Segun2();
    const QString base = QFileInfo(path).completeBaseName();
    if (title.isEmpty()) {
        const qsizetype dash = base.indexOf(QStringLiteral(" - "));
        artist = dash < 0 ? QString() : base.left(dash);
        title = dash < 0 ? base : base.mid(dash + 3);
    }
}

} // namespace

ServerRecord demoServer(const Station& station)
{
    return {QStringLiteral("Srv-01"), QStringLiteral("Demo"), QStringLiteral("Demo music server"),
            station.folder().path(QStringLiteral("music")), 0};
}

namespace {
bool failed(const SaveError& e, QString* error)
{
    if (error)
        *error = e.toString();
    return false;
}

// The demo server's folder must fit the server file.
bool serverFits(const Station& station, QString* error)
{
    SaveError refused;
    return !demoServer(station).toBytes(&refused).isEmpty() || failed(refused, error);
}
} // namespace

bool canMakeDemoStation(const Station& station, QString* error)
{
    // On a station that exists the demo would replace its servers and settings and register every
    // audio file once more: a demo is made in a new folder only.
    const StationFolder& folder = station.folder();
    const std::optional<OpenFailure> notOpened = station.check();
    const bool hasDatabase = !notOpened || (notOpened->kind != OpenFailure::Kind::NoStation &&
                                            notOpened->kind != OpenFailure::Kind::DatabaseMissing);
    if (hasDatabase || QFileInfo::exists(folder.opsFile()) || QFileInfo::exists(folder.serversFile())) {
        if (error)
            *error =
                QStringLiteral("there is a station in %1 already; a demo station is made in a new folder "
                               "only")
                    .arg(QDir::toNativeSeparators(folder.root()));
        return false;
    }
    return serverFits(station, error);
}

bool makeDemoStation(Station& station, DemoSummary& summary, QString* error)
{
    const ServerRecord srv = demoServer(station);
    if (!serverFits(station, error))
        return false;
    const QString music = srv.Path;
    makePath(music + QStringLiteral("/radio/Xsound"));

    station.servers = ServerTable();
    station.servers.at(1) = srv;
    station.servers.ServerCount = 1;

    clGeneros genres;
    const QString rock =
        genres.Agregar(QStringLiteral("Rock"), QStringLiteral("Guitars"), 0, 0, 0)->CodGenero;
    const QString pop = genres.Agregar(QStringLiteral("Pop"), QStringLiteral("Hits"), 0, 0, 0)->CodGenero;
    const QString ids =
        genres.Agregar(QStringLiteral("Identificaciones"), QStringLiteral("Station IDs"), 0, 2, 2)->CodGenero;
    const QString spots =
        genres.Agregar(QStringLiteral("Comerciales"), QStringLiteral("Spots"), 0, 1, 1)->CodGenero;
    const QString fx =
        genres.Agregar(QStringLiteral("Efectos"), QStringLiteral("Effects"), 0, 3, 3)->CodGenero;
    SaveError notSaved;
    if (!genres.Salvar(station.folder().catalogueFile(srv.Code), &notSaved))
        return failed(notSaved, error);

    station.settings.MainServerCode = srv.Code;
    station.settings.IdentGenre = ids;
    station.settings.PlayOverGenre = fx;
    station.settings.IdentEverySongs = 3;
    station.settings.JinglesPerIdent = 1;
    station.settings.CrossFadeSeconds = 3;
    if (!SaveOps(station.settings, station.folder().opsFile(), &notSaved) ||
        !SaveServers(station.servers, station.folder().serversFile(), station.settings.MainServerCode,
                     &notSaved))
        return failed(notSaved, error);

    LibraryDb db(station.folder(), station.config());
    if (!db.open(error))
        return false;
    cMpeg_Id3v1Tag tag;
    QString artist, title;
    qint32 seconds = 0;
    int n = 0;
    for (const QString& f : audioFiles(music)) {
        describe(music + QLatin1Char('/') + f, artist, title, seconds, tag);
        NewMusicRow row{clsAudios::newAudioId(QStringLiteral("M")),
                     title,
                     artist,
                     seconds,
                     n++ % 2 ? pop : rock,
                     srv.Code,
                     f,
                     tag.Mode(),
                     QString::number(tag.Frecuencia()),
                     QString::number(tag.BitRate())};
        if (!db.insertMusic(row, error))
            return false;
        ++summary.music;
    }
    const auto addClips = [&](const QString& folder, const QString& prefix, GenreType type,
                              const QString& genre, int& count) {
        for (const QString& f : audioFiles(folder)) {
            if (!f.startsWith(prefix, Qt::CaseInsensitive) && !prefix.isEmpty())
                continue;
            describe(folder + QLatin1Char('/') + f, artist, title, seconds, tag);
            ClipRow row{
                clsAudios::newAudioId(QString(genreLetter(type))), title, seconds, f, srv.Code, genre};
            if (!db.insertClip(type, row, error))
                return false;
            ++count;
        }
        return true;
    };
    const QString radio = resolveCaseInsensitive(music + QStringLiteral("/radio"));
    return addClips(radio, QStringLiteral("id"), GenreType::Jingle, ids, summary.jingles) &&
           addClips(radio, QStringLiteral("spot"), GenreType::Commercial, spots, summary.commercials) &&
           addClips(resolveCaseInsensitive(radio + QStringLiteral("/Xsound")), QString(), GenreType::Other,
                    fx, summary.others);
}

} // namespace kelvaro
