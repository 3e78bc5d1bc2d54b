#pragma once
// What the genre administrator (frmGeneros) does, without its window: the servers to choose
// from, the chosen server's catalogue, picking a genre, and the two entries (a new genre, an
// edited one) with their checks, and removing an empty genre. A stored entry is in the catalogue
// file at once. Every change needs the acting user's genres permission, checked here, and goes
// into the audit trail (a created genre also as the activity log's own line). UI thread.

#include "GenreCatalog.h"
#include "LibraryEditor.h"

#include "base/Failures.h"
#include "storage/GenreType.h"
#include "storage/StationFolder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvaro {

class LibraryDb;
struct ServerTable;

struct GenreFields
{
    QString name;
    QString description;
    int type = 0; // 0 … 3
};

// Why an entry was not stored, or what storing it left to say.
struct GenreStoreResult
{
    enum class Kind
    {
        Stored,
        EmptyName,
        NameUsed,      // another genre of the server has that name (case and outer blanks aside)
        Refused,       // the texts cannot go into the catalogue (error)
        TypeHasAudios, // the genre has rows in the database: its audios would vanish
        TypeUnchecked, // the database could not tell whether it has (detail)
        NotSaved,      // the catalogue file could not be written (error); the catalogue is reread
        NoEntry,       // no entry in progress
        Full,          // the catalogue holds as many genres as its codes can number
        NotAllowed,    // the acting user may not change genres
        HasAudios,     // a genre with audios is not removed (detail: how many)
    };
    Kind kind = Kind::NoEntry;
    SaveError error;
    QString detail;
    QString code; // Stored: the genre's code
    // Stored after a rename: the music formats that still name the old name.
    QStringList formatsNamingOldName;
    QString oldName;
    // Stored, created: false (logError set) when the activity-log line could not be written.
    bool logged = true;
    QString logError;

    bool stored() const { return kind == Kind::Stored; }
};

class GenreAdmin
{
public:
    enum class Entry
    {
        None,
        Creating,
        Editing,
    };
    struct Server
    {
        QString code;
        QString name;
    };
    // The music formats (of the server's format file) whose rotation names a genre name.
    using FormatsNaming = std::function<QStringList(const QString& serverCode, const QString& genreName)>;
    // A database to ask whether a genre has rows; nullptr or closed: it cannot be told.
    GenreAdmin(const StationFolder& station, const ServerTable& servers, const QString& mainServerCode,
               LibraryDb* db, FormatsNaming formatsNaming = {});

    const QList<Server>& servers() const { return m_servers; }
    // The main server's position in servers(), -1 when it is none of them.
    int mainServerIndex() const { return m_mainIndex; }
    int serverIndex() const { return m_server; }
    QString serverCode() const;
    // Loads the server's catalogue; refused (false) while an entry is in progress.
    bool chooseServer(int index);

    const clGeneros& catalogue() const { return m_catalogue; }
    QStringList names() const;
    // The genre at a 0-based list position; false for a position that is none.
    bool pick(int position);
    int picked() const { return m_picked; }
    GenreFields fieldsOf(int position) const;

    Entry entry() const { return m_entry; }
    // Starts a new genre (nothing picked any more). False without a server or during an entry.
    bool startNew();
    // Starts editing the picked genre. False with nothing picked or during an entry.
    bool startEdit();
    // Stores the entry in progress; on any refusal the entry stays in progress as it was.
    // editor: who changes the genre, and when, for the permission and the audit trail.
    GenreStoreResult store(const GenreFields& typed, const LibraryEditor& editor);
    // Removes the picked genre when no audio of the database is filed under it. Its code is kept
    // (no other genre takes it): later genres keep theirs.
    GenreStoreResult removePicked(const LibraryEditor& editor);

    // The refusal of a name and description in this catalogue (except the genre at position
    // skip), or nothing when they may be stored.
    std::optional<GenreStoreResult> check(const GenreFields& typed, int skip = -1) const;

private:
    QString catalogueFile() const;
    void reload();
    GenreStoreResult notSaved(const SaveError& error);

    StationFolder m_station;
    LibraryDb* m_db;
    FormatsNaming m_formatsNaming;
    QList<Server> m_servers;
    int m_mainIndex = -1;
    int m_server = -1;
    clGeneros m_catalogue;
    int m_picked = -1;
    Entry m_entry = Entry::None;
};

// Whether two genre names are the same name to the operator: letter case and outer blanks aside.
bool sameGenreName(const QString& a, const QString& b);

} // namespace kelvaro
