// kelvaroctl's library commands: genres of a server (list, add, change), importing files into a
// genre through the importer's core, the audios of a genre with whether their files exist, one
// audio (show, change as the property sheet does, remove by Id), and the cover search.
#include "Commands.h"

#include "base/Helpers.h"
#include "library/AudioPaths.h"
#include "library/AudioSheet.h"
#include "library/CoverSearch.h"
#include "library/GenreAdmin.h"
#include "library/ImportAudit.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/LengthCheck.h"
#include "library/LibraryStore.h"
#include "programming/EditorSources.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvaro::cli {
namespace {

// Removes every copy of the switch and reports whether there was at least one.
bool flag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

// Takes an option and its value out of args. When the name is missing or is the last word, it
// returns nullopt and leaves args as it was.
std::optional<QString> option(QStringList& args, const QString& name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// Arrays print as JSON arrays and everything else as an object. A value that is neither converts
// to an empty object, {}.
void print(QTextStream& out, const QJsonValue& v)
{
    out << QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Indented)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Indented));
}

// Prints the usage line to the error stream and returns 2, the exit code every command uses for
// bad arguments.
int usage(Context& c, const char* text)
{
    c.err << "usage: kelvaroctl " << text << "\n";
    return 2;
}

// Turns a genre store result into the message kelvaroctl prints. Stored gives an empty text. The
// last return covers a kind value outside the listed cases.
QString genreReason(const GenreStoreResult& r)
{
    using K = GenreStoreResult::Kind;
    switch (r.kind) {
    case K::Stored:
        return {};
    case K::EmptyName:
        return QStringLiteral("the name is empty");
    case K::NameUsed:
        return QStringLiteral("the server has a genre called %1 already").arg(r.detail.trimmed());
    case K::Refused:
    case K::NotSaved:
        return r.error.toString();
    case K::TypeHasAudios:
        return QStringLiteral("the genre has %1 audios in the database; its type stays").arg(r.detail);
    case K::TypeUnchecked:
        return QStringLiteral("it cannot be told whether the genre has audios: %1").arg(r.detail);
    case K::NoEntry:
        return QStringLiteral("no such type");
    case K::Full:
        return QStringLiteral("the catalogue holds no more genres");
    case K::NotAllowed:
        return QStringLiteral("the user may not change genres");
    case K::HasAudios:
        return QStringLiteral("the genre has %1 audios in the database; it stays").arg(r.detail);
    }
    return {};
}

// Same matching as the import command: code trimmed, letter case ignored. The result is 0-based,
// or -1 when there is no match.
int serverIndex(const Station& s, const QString& code)
{
    for (int i = 1; i <= s.servers.ServerCount; ++i)
        if (s.servers.at(i).Code.trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return i - 1;
    return -1;
}

// The file's existence is checked while the object is built, so every row of a listing reflects
// the disk at that moment.
QJsonObject audioJson(const clsAudio& a, const QString& server, const QString& genre, const QString& path)
{
    return QJsonObject{{QStringLiteral("Id"), a.Id},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("genre"), genre},
                       {QStringLiteral("Artist"), a.Artist},
                       {QStringLiteral("Title"), a.Title},
                       {QStringLiteral("Seconds"), a.Seconds},
                       {QStringLiteral("Intro"), a.Intro},
                       {QStringLiteral("Outro"), a.Outro},
                       {QStringLiteral("PlayOver"), a.PlayOver},
                       {QStringLiteral("Cover"), a.Cover},
                       {QStringLiteral("Path"), a.Path},
                       {QStringLiteral("file"), path},
                       {QStringLiteral("exists"), FileExists(path)}};
}

// Where an audio is in the library, by its Id alone.
std::optional<AudioRef> findById(const clsBiblio& library, const QString& id)
{
    // Walks servers, then genres, in library order, and the first genre holding the Id wins.
    for (const clsSrv& s : library)
        for (const clsGenre& g : s.GensInSrv)
            if (g.AudiosInGen.Item(id))
                return AudioRef{s.SrvName, g.GenName, g.AudiosInGen.Item(id)->Id};
    return std::nullopt;
}

} // namespace

// Lists a server's genre catalogue as text or JSON. The exit code comes from nameDamage, after the
// listing.
int genres(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = flag(args, QStringLiteral("--json"));
    const auto server = option(args, QStringLiteral("--server"));
    if (!server || !args.isEmpty())
        return usage(c, "genres --server S [--json]");
    Station station(c.stationRoot);
    station.LoadAll();
    if (serverIndex(station, *server) < 0) {
        c.err << "kelvaroctl genres: no server " << *server << "\n";
        return 1;
    }
    clGeneros catalogue;
    ReadDamage damage;
    // The code is passed on as typed, while serverIndex matched it trimmed and without regard to
    // letter case.
    catalogue.CargarGeneros(station.folder().catalogueFile(*server), &damage);
    QJsonArray rows;
    for (const clEstrucGenero& g : catalogue) {
        if (json)
            rows.append(QJsonObject{{QStringLiteral("code"), g.CodGenero},
                                    {QStringLiteral("name"), g.sNombre},
                                    {QStringLiteral("description"), g.sDescrip},
                                    {QStringLiteral("type"), int(g.bTipo)}});
        else
            c.out << printableText(g.CodGenero) << "  " << printableText(g.sNombre) << "  ("
                  << printableText(g.sDescrip) << ")\n";
    }
    if (json)
        print(c.out, rows);
    return nameDamage(c, QStringLiteral("genres"), damage);
}

int genre(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const char* use = "genre add --server S --name N --type 0-3 [--description D]\n"
                      "       kelvaroctl genre set CODE --server S [--name N] [--type 0-3] [--description D]";
    if (args.isEmpty() || (args[0] != QLatin1String("add") && args[0] != QLatin1String("set")))
        return usage(c, use);
    const bool adding = args.takeFirst() == QLatin1String("add");
    // For set, the word after the verb is the genre code. For add, no code is taken.
    const QString code = adding || args.isEmpty() ? QString() : args.takeFirst();
    const auto server = option(args, QStringLiteral("--server"));
    const auto name = option(args, QStringLiteral("--name"));
    const auto typeText = option(args, QStringLiteral("--type"));
    const auto description = option(args, QStringLiteral("--description"));
    const auto user = option(args, QStringLiteral("--user"));
    bool typeOk = true;
    // Without --type the type is 0. add requires --type (checked below), while set keeps the
    // genre's current type.
    const int type = typeText ? typeText->toInt(&typeOk) : 0;
    if (!server || !args.isEmpty() || !typeOk || type < 0 || type > 3 || (adding && (!name || !typeText)) ||
        (!adding && code.isEmpty()))
        return usage(c, use);

    Station station(c.stationRoot);
    station.LoadAll();
    LibraryDb db(station.folder(), station.config());
    db.open();
    const StationFolder folder = station.folder();
    // The lambda lets store() find formats that still name a genre, which it reports when a rename
    // leaves them behind.
    GenreAdmin admin(
        folder, station.servers, station.settings.MainServerCode, &db,
        [folder](const QString& s, const QString& n) { return formatsNamingGenre(folder, s, n); });
    if (!admin.chooseServer(serverIndex(station, *server))) {
        c.err << "kelvaroctl genre: no server " << *server << "\n";
        return 1;
    }
    GenreFields fields;
    if (adding) {
        admin.startNew();
        fields = {*name, description.value_or(QString()), type};
    } else {
        int position = -1;
        int i = 0;
        // Finds the catalogue position of the code, ignoring letter case. If codes repeat, the
        // last match wins.
        for (const clEstrucGenero& g : admin.catalogue()) {
            if (g.CodGenero.compare(code, Qt::CaseInsensitive) == 0)
                position = i;
            ++i;
        }
        if (position < 0 || !admin.pick(position) || !admin.startEdit()) {
            c.err << "kelvaroctl genre: no genre " << code << " on " << *server << "\n";
            return 1;
        }
        const GenreFields now = admin.fieldsOf(position);
        // Each option given replaces that field, and every field left out keeps the genre's
        // current value.
        fields = {name.value_or(now.name), description.value_or(now.description), typeText ? type : now.type};
    }
    Q_UNUSED(user); // checked and taken as the acting user by run()
    const GenreStoreResult r = admin.store(fields, c.libraryEditor(station.clock().now()));
    if (!r.stored()) {
        c.err << "kelvaroctl genre: " << genreReason(r) << "\n";
        return 1;
    }
    // The code is printed once the genre is stored, even if the log write below then fails and the
    // exit code is 1.
    c.out << r.code << "\n";
    if (!r.formatsNamingOldName.isEmpty())
        c.err << "kelvaroctl genre: these formats still name " << r.oldName.trimmed() << ": "
              << r.formatsNamingOldName.join(QStringLiteral(", ")) << "\n";
    if (!r.logged) {
        c.err << "kelvaroctl genre: the activity log was not written: " << r.logError << "\n";
        return 1;
    }
    return 0;
}

// Lists a genre's audios from the loaded library, together with whether each audio's file exists.
// The type derived from the genre code picks the audio folder.
int audios(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = flag(args, QStringLiteral("--json"));
    const auto server = option(args, QStringLiteral("--server"));
    const auto genreCode = option(args, QStringLiteral("--genre"));
    if (!server || !genreCode || !args.isEmpty())
        return usage(c, "audios --server S --genre CODE [--json]");
    Station station(c.stationRoot);
    QString error;
    ReadDamage damage;
    if (!station.LoadAll(&error, &damage)) {
        c.err << "kelvaroctl audios: " << error << "\n";
        return 1;
    }
    const clsSrv* srv = station.Biblio->Item(*server);
    const clsGenre* g = srv ? srv->GensInSrv.Item(*genreCode) : nullptr;
    const auto type = genreTypeOfCode(*genreCode);
    if (!g || !type) {
        c.err << "kelvaroctl audios: no genre " << *genreCode << " on server " << *server << "\n";
        return 1;
    }
    QJsonArray rows;
    for (const clsAudio& a : g->AudiosInGen) {
        // The file's place is built from the server's path, the genre type and the audio's stored
        // Path.
        const QString path = audioFilePath(srv->SrvPath, *type, a.Path);
        if (json)
            rows.append(audioJson(a, srv->SrvName, g->GenName, path));
        else
            c.out << printableText(a.Id) << "  " << MinSec(a.Seconds) << "  " << printableText(a.Artist)
                  << " - " << printableText(a.Title) << "  " << printableText(a.Path)
                  << (FileExists(path) ? "" : "  (missing)") << "\n";
    }
    if (json)
        print(c.out, rows);
    return nameDamage(c, QStringLiteral("audios"), damage);
}

int audio(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const char* use =
        "audio show ID [--json] | audio set ID [--title T] [--artist A] [--album X] [--intro N] "
        "[--outro N] [--playover FILE] | audio remove ID";
    // Needs at least a verb and an Id. Other options are parsed only by the branch that uses them.
    if (args.size() < 2)
        return usage(c, use);
    const QString verb = args.takeFirst();
    const QString id = args.takeFirst();
    // --json is taken out for every verb. It matters only to show.
    const bool json = flag(args, QStringLiteral("--json"));
    Station station(c.stationRoot);
    QString error;
    if (!station.LoadAll(&error)) {
        c.err << "kelvaroctl audio: " << error << "\n";
        return 1;
    }
    const std::optional<AudioRef> ref = findById(*station.Biblio, id);
    if (!ref) {
        c.err << "kelvaroctl audio: no audio " << id << "\n";
        return 1;
    }
    const clsSrv* srv = station.Biblio->Item(ref->server);
    const auto type = genreTypeOfCode(ref->genre);
    // findById found the Id, so this lookup by server, genre and Id should reach the same audio.
    const clsAudio* a = station.Biblio->findAudio(ref->server, ref->genre, ref->id);
    LibraryDb db(station.folder(), station.config());
    OpenFailure notOpened;
    if (!db.open(notOpened)) {
        c.err << "kelvaroctl audio: " << notOpened.toString() << "\n";
        return 1;
    }
    // show with any further word falls through to the usage check below, since the verb is not
    // set.
    if (verb == QLatin1String("show") && args.isEmpty()) {
        const QJsonObject o =
            audioJson(*a, ref->server, ref->genre, audioFilePath(srv->SrvPath, *type, a->Path));
        if (json)
            print(c.out, o);
        else
            for (auto it = o.begin(); it != o.end(); ++it)
                c.out << it.key() << ": " << it.value().toVariant().toString() << "\n";
        return 0;
    }
    if (verb == QLatin1String("remove") && args.isEmpty()) {
        QString auditError;
        // A readable description of the audio (artist, title and full file path) handed to
        // removeAudio for its records.
        const QString described = a->Artist + QStringLiteral(" - ") + a->Title + QStringLiteral(" (") +
                                  audioFilePath(srv->SrvPath, *type, a->Path) + QLatin1Char(')');
        if (!removeAudio(db, *ref, *type, described, c.libraryEditor(station.clock().now()), nullptr, &error,
                         &auditError)) {
            c.err << "kelvaroctl audio: " << ref->id << " was not removed: " << error << "\n";
            return 1;
        }
        c.out << ref->id << " removed\n";
        // The audio is already removed at this point. Only the audit write failed, and the exit
        // code is still 1.
        if (!auditError.isEmpty()) {
            c.err << "kelvaroctl audio: the audit log was not written: " << auditError << "\n";
            return 1;
        }
        return 0;
    }
    // set works only on Music genres. Any other verb, or show or remove with extra words, ends
    // here with usage.
    if (verb != QLatin1String("set") || type != GenreType::Music)
        return usage(c, use);
    std::optional<AudioSheet> sheet =
        AudioSheet::open(*station.Biblio, station.folder(), *ref, &db, station.settings.PlayOverGenre);
    if (!sheet) {
        c.err << "kelvaroctl audio: no audio " << id << "\n";
        return 1;
    }
    // The edits start from the current values, so only the options given change anything. playOver
    // stays empty unless --playover is given.
    SheetEdits e{sheet->artist(), sheet->title(), sheet->album(), sheet->intro(), sheet->outro(), {}};
    e.title = option(args, QStringLiteral("--title")).value_or(e.title);
    e.artist = option(args, QStringLiteral("--artist")).value_or(e.artist);
    e.album = option(args, QStringLiteral("--album")).value_or(e.album);
    bool ok = true, all = true;
    if (const auto v = option(args, QStringLiteral("--intro"))) {
        e.intro = v->toInt(&ok);
        // Intro and outro must be whole seconds from 0 to the audio's length; for example, a
        // length of 215 accepts 0 to 215. A single bad value leaves all false.
        all = all && ok && e.intro >= 0 && e.intro <= sheet->seconds();
    }
    if (const auto v = option(args, QStringLiteral("--outro"))) {
        e.outro = v->toInt(&ok);
        all = all && ok && e.outro >= 0 && e.outro <= sheet->seconds();
    }
    e.playOver = option(args, QStringLiteral("--playover"));
    // Leftover words or a bad intro or outro print the range, then the usage line, and return 2
    // without saving.
    if (!args.isEmpty() || !all) {
        c.err << "kelvaroctl audio: intro and outro are whole seconds from 0 to the length ("
              << sheet->seconds() << ")\n";
        return usage(c, use);
    }
    const SheetSaveResult r = sheet->save(e, db, *station.Biblio, c.libraryEditor(station.clock().now()));
    // A database error means nothing was written. A tag error means the row was written but the
    // file's tag was not.
    if (!r.dbError.isEmpty()) {
        c.err << "kelvaroctl audio: nothing was changed: " << r.dbError << "\n";
        return 1;
    }
    if (!r.tagError.isEmpty()) {
        c.err << "kelvaroctl audio: the row was written, the tag was not: " << r.tagError << "\n";
        return 1;
    }
    // The output says "changed" when the row or the tag was written, and "unchanged" otherwise.
    c.out << ref->id << (r.rowWritten || r.tagWritten ? " changed" : " unchanged") << "\n";
    if (!r.auditError.isEmpty()) {
        c.err << "kelvaroctl audio: the audit log was not written: " << r.auditError << "\n";
        return 1;
    }
    return 0;
}

int cover(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (args.size() < 2 || args[0] != QLatin1String("search"))
        return usage(c, "cover search ID [--pick N]");
    args.removeFirst();
    const QString id = args.takeFirst();
    const auto pickText = option(args, QStringLiteral("--pick"));
    bool pickOk = true;
    // Without --pick, pick is 0, meaning no album is chosen. A value that is not a number is a
    // usage error.
    const int pick = pickText ? pickText->toInt(&pickOk) : 0;
    if (!args.isEmpty() || !pickOk)
        return usage(c, "cover search ID [--pick N]");
    Station station(c.stationRoot);
    QString error;
    if (!station.LoadAll(&error)) {
        c.err << "kelvaroctl cover: " << error << "\n";
        return 1;
    }
    const std::optional<AudioRef> ref = findById(*station.Biblio, id);
    LibraryDb db(station.folder(), station.config());
    std::optional<AudioSheet> sheet;
    // No Id, a database that does not open, or an audio the sheet will not open all give the same
    // message.
    if (ref && db.open())
        sheet = AudioSheet::open(*station.Biblio, station.folder(), *ref, &db, {});
    if (!sheet) {
        c.err << "kelvaroctl cover: no music audio " << id << "\n";
        return 1;
    }
    const CoverService service = CoverService::fromConfig(station.config());
    if (!service.configured()) {
        c.err << "kelvaroctl cover: no cover service is set up in "
              << StationConfig::filePath(station.folder()) << " (cover/provider and its hosts)\n";
        return 1;
    }
    CoverSearch search(service);
    // The program's own event loop runs while a request is out; every search ends in finished().
    QObject::connect(&search, &CoverSearch::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The event loop is entered only while a search is in progress. The queued quit from
    // finished() ends it.
    const auto wait = [&search] {
        if (search.busy())
            QCoreApplication::exec();
    };
    // With --pick, no album is passed, and the code then expects a list of albums to choose from.
    // The cover file name is built from artist and album.
    search.search(sheet->artist(), pick > 0 ? QString() : sheet->album(),
                  coverFileFor(station.folder(), sheet->artist(), sheet->album()));
    wait();
    // Picks are counted from 1. value() gives an empty title when the pick is out of range, and
    // pick() returning false reports the range.
    if (search.state() == CoverSearch::State::AlbumsFound && pick > 0) {
        if (!search.pick(pick, coverFileFor(station.folder(), sheet->artist(),
                                            search.albums().value(pick - 1).title))) {
            c.err << "kelvaroctl cover: --pick is 1 to " << search.albums().size() << "\n";
            return 1;
        }
        wait();
    }
    // When albums are still to be chosen, they are listed with their numbers for --pick, and the
    // command returns 1.
    if (search.state() == CoverSearch::State::AlbumsFound) {
        int n = 0;
        for (const FoundAlbum& a : search.albums())
            c.out << ++n << "  " << a.title << "  " << a.imageUrl << "\n";
        return 1;
    }
    if (search.state() != CoverSearch::State::Saved) {
        c.err << "kelvaroctl cover: " << QVariant::fromValue(search.state()).toString() << " "
              << search.detail() << "\n";
        return 1;
    }
    // The image is already on disk. A failed record leaves it there, and its path is printed in
    // the error.
    if (!sheet->recordCover(search.savedPath(), station.folder(), db, *station.Biblio,
                            c.libraryEditor(station.clock().now()), &error)) {
        c.err << "kelvaroctl cover: saved as " << search.savedPath() << " but not recorded: " << error
              << "\n";
        return 1;
    }
    c.out << search.savedPath() << "\n";
    return 0;
}

// Compares each audio's stored length with the length its file actually plays, optionally for one
// server. With --fix it writes the measured length and logs each mend.
int libraryVerify(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = flag(args, QStringLiteral("--json"));
    const bool fix = flag(args, QStringLiteral("--fix"));
    const auto server = option(args, QStringLiteral("--server"));
    if (!args.isEmpty())
        return usage(c, "library verify [--server S] [--fix] [--json]");
    // Mends are logged under the station user kelvaroctl acts for (--user, checked before).
    const QString user = c.actor.id.isEmpty() ? QStringLiteral("kelvaroctl") : c.actor.id;
    Station station(c.stationRoot);
    QString error;
    if (!station.LoadAll(&error)) {
        c.err << "kelvaroctl library verify: " << error << "\n";
        return 1;
    }
    if (server && !station.Biblio->Item(*server)) {
        c.err << "kelvaroctl library verify: no server " << *server << "\n";
        return 1;
    }
    LibraryDb db(station.folder(), station.config());
    // The database is opened only with --fix. Without it nothing is written.
    if (fix && !db.open(&error)) {
        c.err << "kelvaroctl library verify: " << error << "\n";
        return 1;
    }
    const LengthCheckSummary summary = checkLengths(*station.Biblio, server.value_or(QString()));
    const ActivityLog log(station.folder());
    QJsonArray wrong, unmeasured;
    int mended = 0, notMended = 0;
    for (const LengthFinding& f : summary.wrong) {
        // The measured length in the form the library stores, used for the update and the log.
        const qint32 now = storedSeconds(f.actual);
        // The actual length is rounded to two decimals for the report; for example, 215.4567
        // becomes 215.46.
        QJsonObject o{{QStringLiteral("Id"), f.id},
                      {QStringLiteral("file"), f.file},
                      {QStringLiteral("stored"), f.stored},
                      {QStringLiteral("actual"), std::round(f.actual * 100) / 100}};
        QString done;
        if (fix) {
            QString why;
            // Each wrong length is updated on its own. A failed log write is reported, but the
            // length still counts as mended.
            if (LibraryStore(db).updateDuration(f.type, f.id, now, &why)) {
                ++mended;
                done = QStringLiteral("mended");
                const QDateTime at = station.clock().now();
                if (!log.WriteLog(user, at.date(),
                                  logtext::lengthMended(user, at.time(), f.id, f.file, f.stored, now), &why))
                    c.err << "kelvaroctl library verify: the activity log was not written: " << why << "\n";
            } else {
                ++notMended;
                done = QStringLiteral("not mended: ") + why;
            }
            o.insert(QStringLiteral("fix"), done);
        }
        wrong.append(o);
        if (!json)
            c.out << f.id << "  " << f.file << ": stored " << MinSec(f.stored) << ", plays "
                  << QString::number(f.actual, 'f', 2) << " s"
                  << (done.isEmpty() ? QString() : QStringLiteral(" (") + done + QLatin1Char(')')) << "\n";
    }
    for (const LengthFinding& f : summary.unmeasured) {
        unmeasured.append(QJsonObject{{QStringLiteral("Id"), f.id},
                                      {QStringLiteral("file"), f.file},
                                      {QStringLiteral("problem"), f.problem}});
        if (!json)
            c.out << f.id << "  " << f.file << ": cannot be measured: " << f.problem << "\n";
    }
    if (json)
        print(c.out, QJsonObject{{QStringLiteral("checked"), summary.checked},
                                 {QStringLiteral("wrong"), wrong},
                                 {QStringLiteral("unmeasured"), unmeasured}});
    else
        c.out << summary.checked << " audios checked, " << summary.wrong.size() << " with a wrong length"
              << (fix ? QStringLiteral(" (%1 mended)").arg(mended) : QString()) << ", "
              << summary.unmeasured.size() << " not measured\n";
    // With --fix, any length not mended or file not measured gives 1. Without --fix, any wrong or
    // unmeasured audio gives 1.
    if (fix)
        return notMended > 0 || !summary.unmeasured.isEmpty() ? 1 : 0;
    return summary.wrong.isEmpty() && summary.unmeasured.isEmpty() ? 0 : 1;
}

} // namespace kelvaro::cli
