/*
 * Edits one server's genre catalogue. The constructor lists the servers, chooseServer() loads that
 * server's catalogue into m_catalogue, pick() marks a position, and startNew() or startEdit()
 * opens an entry that store() checks, saves to the file and closes. m_entry keeps the order: while
 * an entry is open the server cannot change and, when editing, the pick cannot move. A failed save
 * reloads the file, so memory never holds what was not written. Removing a genre or changing its
 * type needs the library database to count its audios and find none.
 */
#include "GenreAdmin.h"

#include "library/LibraryStore.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"

namespace kelvaro {

// Both sides are trimmed and compared without regard to case, so " Rock" and "rock " name the same
// genre.
bool sameGenreName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The table counts servers from 1, m_servers from 0. m_mainIndex becomes the first server whose
// trimmed code equals the trimmed main code, and keeps its initial value when none does.
GenreAdmin::GenreAdmin(const StationFolder& station, const ServerTable& servers,
                       const QString& mainServerCode, LibraryDb* db, FormatsNaming formatsNaming)
    : m_station(station), m_db(db), m_formatsNaming(std::move(formatsNaming))
{
    for (int i = 1; i <= servers.ServerCount; ++i) {
        const ServerRecord& r = servers.at(i);
        if (r.Code.trimmed() == mainServerCode.trimmed() && m_mainIndex < 0)
            m_mainIndex = int(m_servers.size());
        m_servers.append({r.Code, r.Name});
    }
}

// Empty while no server is chosen (m_server below 0).
QString GenreAdmin::serverCode() const
{
    return m_server >= 0 ? m_servers[m_server].code : QString();
}

QString GenreAdmin::catalogueFile() const
{
    return m_station.catalogueFile(serverCode());
}

// Starts from an empty clGeneros, so nothing of another server or of an unsaved change remains;
// with no server chosen the catalogue stays empty.
void GenreAdmin::reload()
{
    m_catalogue = clGeneros();
    if (m_server >= 0)
        m_catalogue.CargarGeneros(catalogueFile());
}

// Refused while an entry is open or for an index outside the list. The pick is dropped because
// positions belong to the old catalogue.
bool GenreAdmin::chooseServer(int index)
{
    if (m_entry != Entry::None || index < 0 || index >= m_servers.size())
        return false;
    m_server = index;
    m_picked = -1;
    reload();
    return true;
}

QStringList GenreAdmin::names() const
{
    QStringList out;
    for (const clEstrucGenero& g : m_catalogue)
        out.append(g.sNombre);
    return out;
}

// Positions count from 0 while Item() counts from 1: position 0 reads Item(1). It is refused while
// creating, or for a position Item() does not find.
bool GenreAdmin::pick(int position)
{
    if (m_entry == Entry::Creating || !m_catalogue.Item(position + 1))
        return false;
    if (m_entry == Entry::Editing && position != m_picked)
        return false; // the genre being edited stays the one picked
    m_picked = position;
    return true;
}

// An unknown position gives default fields.
GenreFields GenreAdmin::fieldsOf(int position) const
{
    const clEstrucGenero* g = m_catalogue.Item(position + 1);
    return g ? GenreFields{g->sNombre, g->sDescrip, g->bTipo} : GenreFields{};
}

// Needs a chosen server and no open entry; the pick is cleared.
bool GenreAdmin::startNew()
{
    if (m_entry != Entry::None || m_server < 0)
        return false;
    m_entry = Entry::Creating;
    m_picked = -1;
    return true;
}

// Needs no open entry and a picked genre that Item() still finds.
bool GenreAdmin::startEdit()
{
    if (m_entry != Entry::None || !m_catalogue.Item(m_picked + 1))
        return false;
    m_entry = Entry::Editing;
    return true;
}

// skip is the position left out of the duplicate check, the genre being edited, so keeping its own
// name passes; -1 leaves none out. Refusals come in order: empty name, a name used by another
// genre (detail: its stored name), a name or description checkStorable rejects, texts that do not
// fit (with their byte count), then a type number genreTypeFromNumber does not know. nullopt means
// the fields may be stored.
std::optional<GenreStoreResult> GenreAdmin::check(const GenreFields& typed, int skip) const
{
    const auto refuse = [](GenreStoreResult::Kind kind, const SaveError& e = {}) {
        GenreStoreResult r;
        r.kind = kind;
        r.error = e;
        return r;
    };
    if (typed.name.trimmed().isEmpty())
        return refuse(GenreStoreResult::Kind::EmptyName);
    int position = 0;
    for (const clEstrucGenero& g : m_catalogue) {
        if (position++ != skip && sameGenreName(g.sNombre, typed.name)) {
            GenreStoreResult r = refuse(GenreStoreResult::Kind::NameUsed);
            r.detail = g.sNombre;
            return r;
        }
    }
    // Formats list genre names separated by commas: a name with one could never be found again.
    if (auto e = checkStorable(typed.name, StoredField::GenreName, QStringLiteral(",")))
        return refuse(GenreStoreResult::Kind::Refused, *e);
    if (auto e = checkStorable(typed.description, StoredField::GenreDescription))
        return refuse(GenreStoreResult::Kind::Refused, *e);
    clEstrucGenero probe;
    probe.sNombre = typed.name;
    probe.sDescrip = typed.description;
    if (!probe.fits())
        return refuse(GenreStoreResult::Kind::Refused,
                      SaveError::tooLong(StoredField::GenreTexts, probe.textBytes(),
                                         clEstrucGenero::kMaxTextBytes, typed.name));
    if (!genreTypeFromNumber(typed.type))
        return refuse(GenreStoreResult::Kind::NoEntry);
    return std::nullopt;
}

// Reloading throws away the in-memory change that failed to save, so the list shows what the file
// holds.
GenreStoreResult GenreAdmin::notSaved(const SaveError& error)
{
    reload(); // what the file holds, never what could not be written
    GenreStoreResult r;
    r.kind = GenreStoreResult::Kind::NotSaved;
    r.error = error;
    return r;
}

namespace {
QString typeNumber(int type)
{
    return QString::number(type);
}

// Writes an audit line; false (error set) when it could not be.
bool audited(const AuditTrail& trail, const QString& event, const AuditValues& values, QString* error)
{
    return trail.write(auditmodule::Genres, event, values, error);
}
} // namespace

// Needs mayChangeGenres. With an entry open or no pick, a default result comes back. An unknown
// type, a closed database or a failed count gives TypeUnchecked with the reason; any audio gives
// HasAudios with the count, such as "3".
GenreStoreResult GenreAdmin::removePicked(const LibraryEditor& editor)
{
    GenreStoreResult r;
    if (!editor.mayChangeGenres) {
        r.kind = GenreStoreResult::Kind::NotAllowed;
        return r;
    }
    const clEstrucGenero* g = m_entry == Entry::None ? m_catalogue.Item(m_picked + 1) : nullptr;
    if (!g)
        return r;
    const auto type = g->type();
    std::optional<int> rows;
    QString why;
    if (type && m_db && m_db->isOpen())
        rows = LibraryStore(*m_db).countAudiosOfGenre(*type, g->CodGenero, serverCode(), &why);
    if (!rows) {
        r.kind = GenreStoreResult::Kind::TypeUnchecked;
        r.detail = why;
        return r;
    }
    if (*rows > 0) {
        r.kind = GenreStoreResult::Kind::HasAudios;
        r.detail = QString::number(*rows);
        return r;
    }
    // Copied before Remove, because g points into the catalogue that the removal changes.
    const QString code = g->CodGenero, name = g->sNombre;
    SaveError error;
    if (!m_catalogue.Remove(code) || !m_catalogue.Salvar(catalogueFile(), &error))
        return notSaved(error);
    reload();
    m_picked = -1;
    r.kind = GenreStoreResult::Kind::Stored;
    r.code = code;
    // The audit line follows the saved file; if it cannot be written the removal stays, logged is
    // false and logError says why.
    r.logged = audited(editor.trail, QStringLiteral("genre.remove"),
                       {{QStringLiteral("server"), serverCode()},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("name"), name}},
                       &r.logError);
    return r;
}

// Returns a default result when no entry is open.
GenreStoreResult GenreAdmin::store(const GenreFields& typed, const LibraryEditor& editor)
{
    if (m_entry == Entry::None)
        return {};
    if (!editor.mayChangeGenres) {
        GenreStoreResult refused;
        refused.kind = GenreStoreResult::Kind::NotAllowed;
        return refused;
    }
    if (auto refused = check(typed, m_entry == Entry::Editing ? m_picked : -1))
        return *refused;

    GenreStoreResult r;
    SaveError error;
    if (m_entry == Entry::Creating) {
        // Full when the catalogue already holds kMaxGenres or Agregar gives null. reload drops
        // anything partly added, and the entry stays open.
        clEstrucGenero* g =
            m_catalogue.Total() < clGeneros::kMaxGenres
                ? m_catalogue.Agregar(typed.name, typed.description, 0, quint8(typed.type), typed.type)
                : nullptr;
        if (!g) {
            GenreStoreResult full;
            full.kind = GenreStoreResult::Kind::Full;
            reload();
            return full;
        }
        r.code = g->CodGenero;
        // On failure notSaved reloads the file and the entry stays open for another try.
        if (!m_catalogue.Salvar(catalogueFile(), &error))
            return notSaved(error);
        m_entry = Entry::None;
        r.kind = GenreStoreResult::Kind::Stored;
        // The pick moves to the last position of the catalogue.
        m_picked = m_catalogue.Total() - 1;
        const ActivityLog log(m_station);
        const QString& id = editor.trail.actor.id;
        const QDateTime& now = editor.trail.now;
        // The audit line is attempted only when the activity log line was written. Both share
        // logError, and logged is true only when both succeed.
        r.logged = log.WriteLog(id, now.date(), logtext::genreCreated(id, now, typed.name), &r.logError) &&
                   audited(editor.trail, QStringLiteral("genre.add"),
                           {{QStringLiteral("server"), serverCode()},
                            {QStringLiteral("code"), r.code},
                            {QStringLiteral("name"), typed.name},
                            {QStringLiteral("type"), typeNumber(typed.type)}},
                           &r.logError);
        return r;
    }

    // While editing, pick() and startEdit() keep m_picked on a genre Item() found.
    clEstrucGenero* g = m_catalogue.Item(m_picked + 1);
    const auto oldType = g->type();
    // Only a change of type needs the count; a genre whose old type is unknown is not counted.
    if (oldType && int(*oldType) != typed.type) {
        // A genre's audios are found by its code, whose letter is the type: with rows in the
        // database the genre would lose them.
        std::optional<int> rows;
        QString why;
        if (m_db && m_db->isOpen())
            rows = LibraryStore(*m_db).countAudiosOfGenre(*oldType, g->CodGenero, serverCode(), &why);
        if (!rows) {
            r.kind = GenreStoreResult::Kind::TypeUnchecked;
            r.detail = why;
            return r;
        }
        if (*rows > 0) {
            r.kind = GenreStoreResult::Kind::TypeHasAudios;
            r.detail = QString::number(*rows);
            return r;
        }
    }
    const QString oldName = g->sNombre, oldCode = g->CodGenero, oldDescription = g->sDescrip;
    const int oldTypeNumber = g->bTipo;
    // The first character of the code is replaced by the new type's letter and the rest is kept:
    // old letter plus "07" becomes new letter plus "07".
    g->CodGenero = genreLetter(GenreType(typed.type)) + g->CodGenero.mid(1);
    g->sNombre = typed.name;
    g->sDescrip = typed.description;
    g->bTipo = quint8(typed.type);
    r.code = g->CodGenero;
    // On failure notSaved reloads, the edited fields are lost from memory and the entry stays
    // open.
    if (!m_catalogue.Salvar(catalogueFile(), &error))
        return notSaved(error);
    // The catalogue finds its genres by code: read it back as the file now numbers them.
    reload();
    m_entry = Entry::None;
    r.kind = GenreStoreResult::Kind::Stored;
    // Server and code are always present, so a size above 2 means some field changed. An edit that
    // changes nothing writes no audit line and leaves logged at its default.
    AuditValues changes{{QStringLiteral("server"), serverCode()}, {QStringLiteral("code"), oldCode}};
    if (oldName != typed.name)
        changes += {{QStringLiteral("name.before"), oldName}, {QStringLiteral("name.after"), typed.name}};
    if (oldTypeNumber != typed.type)
        changes += {{QStringLiteral("type.before"), typeNumber(oldTypeNumber)},
                    {QStringLiteral("type.after"), typeNumber(typed.type)},
                    {QStringLiteral("code.after"), r.code}};
    if (oldDescription != typed.description)
        changes += {{QStringLiteral("description.before"), oldDescription},
                    {QStringLiteral("description.after"), typed.description}};
    if (changes.size() > 2)
        r.logged = audited(editor.trail, QStringLiteral("genre.set"), changes, &r.logError);
    // After a rename, when a formatsNaming callback is set, its answer for the old name on this
    // server comes back with the old name.
    if (oldName != typed.name && m_formatsNaming) {
        r.oldName = oldName;
        r.formatsNamingOldName = m_formatsNaming(serverCode(), oldName);
    }
    return r;
}

} // namespace kelvaro
