#pragma once
// The servers page's logic over the station's server table: the list as the page shows it (the
// main server marked), adding, editing and removing servers with the library model kept in step,
// choosing the main server, and saving the table when it changed. UI thread.

#include "base/Failures.h"
#include "station/Texts.h"
#include "storage/SettingsFiles.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

class StationFolder;
class clsBiblio;

// What the detail fields hold.
struct ServerFields
{
    QString name;
    QString description;
    QString path;
    qint32 maxAudios = 0;
};

// Why a server was not added or changed.
struct ServerRefusal
{
    enum class Kind
    {
        Blank,      // no name or no folder
        Full,       // ten servers already
        NotStorable // error: texts the slot cannot hold (too long together, or characters)
    };
    Kind kind;
    SaveError error;

    QString toString() const;
    // In the interface's language.
    QString toText(const Texts& texts) const;
};

class ServerList
{
public:
    static inline const QString kMainMark = QStringLiteral(" (Predeter.)");

    // biblio: the library model to keep in step (nullptr: none loaded).
    ServerList(ServerTable& table, Settings& settings, clsBiblio* biblio, const StationFolder& station);

    // The servers in use, in table order: their entry texts, the main server's marked.
    QStringList entries() const;
    int count() const { return int(m_entries.size()); }
    const ServerRecord& record(int entry) const;
    int entryOf(const QString& code) const; // -1 when none

    // The code a new server gets: the first "Srv-NN" that no server of the table (removed ones
    // too, until saved) uses, that MainServerCode does not name, and that names no catalogue
    // file on disk.
    QString nextCode() const;
    // Whether a server's folder is there (relative paths count from the station folder).
    static bool folderExists(const StationFolder& station, const QString& path);
    // Adds a server (the texts lose surrounding blanks); its code on success.
    std::optional<ServerRefusal> add(const ServerFields& fields, QString* code = nullptr);
    std::optional<ServerRefusal> edit(int entry, const ServerFields& fields);
    // Marks the server deleted and takes it out of the library; its catalogue file stays.
    bool remove(int entry);
    // The main server: MainServerCode and MainServer at once.
    bool makeMain(int entry);

    bool changed() const { return m_changed; }
    // Writes dtsrv.dat when the list changed since opening (then reads it back).
    bool save(SaveError* error = nullptr);

private:
    void refresh();
    std::optional<ServerRefusal> check(const ServerRecord& r) const;

    ServerTable& m_table;
    Settings& m_settings;
    clsBiblio* m_biblio;
    const StationFolder& m_station;
    QList<int> m_entries; // record numbers (from 1) of the entries
    bool m_changed = false;
};

} // namespace kelvaro
