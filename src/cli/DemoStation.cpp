#include "DemoStation.h"

#include "base/Helpers.h"
#include "base/PathResolver.h"
#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/LibraryModel.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {
namespace {

// A file without a tag title named "Artist - Title.mp3" gives both.
void nameFromFile(ImportedFile& f)
{
    if (f.title != kNoTitle)
        return;
    const QString base = QFileInfo(f.fileName).completeBaseName();
    const qsizetype dash = base.indexOf(QStringLiteral(" - "));
    if (dash > 0) {
        f.artist = base.left(dash);
        f.title = base.mid(dash + 3);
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
    // The commercials run by the weekday and weekend schedules written below, so a break is
    // always coming whatever the day.
    station.settings.CommercialScheduleType = 1;
    station.settings.WeekdaySchedule = QStringLiteral("Semana  ");
    station.settings.WeekendSchedule = QStringLiteral("Finde   ");
    if (!SaveOps(station.settings, station.folder().opsFile(), &notSaved) ||
        !SaveServers(station.servers, station.folder().serversFile(), station.settings.MainServerCode,
                     &notSaved))
        return failed(notSaved, error);

    // The files go in as the importer takes them: read, gathered in a batch, saved in one go.
    ImportBatch batch(station.servers, station.folder());
    // Clips (jingles, spots, effects) are stored under their artist; the demo's carry their own
    // name in the title tag, so they are named by it and the schedule can find each spot.
    const auto gather = [&](const QString& folder, const QString& prefix, const QString& genre,
                            const QString& other, int& count, int* otherCount, bool clips) {
        const std::optional<QStringList> names = listAudioFiles(folder);
        int n = 0;
        for (const QString& f : names.value_or(QStringList())) {
            if (!prefix.isEmpty() && !f.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            ImportedFile read = readImportFile(folder, f, true);
            if (!read.ok())
                continue;
            nameFromFile(read);
            if (clips && read.title != kNoTitle && !read.title.trimmed().isEmpty())
                read.artist = read.title;
            const bool second = otherCount && n++ % 2;
            if (batch.add(srv.Code, second ? other : genre, read, nullptr))
                ++(second ? *otherCount : count);
        }
    };
    const QString radio = resolveCaseInsensitive(music + QStringLiteral("/radio"));
    gather(music, QString(), rock, pop, summary.music, &summary.music, false);
    gather(radio, QStringLiteral("id"), ids, QString(), summary.jingles, nullptr, true);
    gather(radio, QStringLiteral("spot"), spots, QString(), summary.commercials, nullptr, true);
    gather(resolveCaseInsensitive(radio + QStringLiteral("/Xsound")), QString(), fx, QString(),
           summary.others, nullptr, true);

    LibraryDb db(station.folder(), station.config());
    if (!db.open(error))
        return false;
    QList<ImportRow> rows = batch.rows();
    ImportSaveFailure failure;
    if (!saveImportRows(db, rows, {}, &failure)) {
        if (error)
            *error = failure.row ? QStringLiteral("%1: %2").arg(failure.row->path, failure.detail)
                                 : failure.detail;
        return false;
    }
    // A break every quarter of an hour, all day, with every commercial by the name it is stored
    // under (schedules name commercials, not files).
    QString items;
    for (const ImportRow& row : std::as_const(rows))
        if (row.genre == spots)
            items += row.artist.trimmed() + QLatin1Char('&');
    QList<PautaRec> blocks;
    if (!items.isEmpty())
        for (int minute = 0; minute < 24 * 60; minute += 15)
            blocks.append({items, QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm"))});
    if (!saveSchedule(station.folder().scheduleFile(QStringLiteral("Semana")), blocks, &notSaved) ||
        !saveSchedule(station.folder().scheduleFile(QStringLiteral("Finde")), blocks, &notSaved))
        return failed(notSaved, error);
    return true;
}

} // namespace kelvaro
