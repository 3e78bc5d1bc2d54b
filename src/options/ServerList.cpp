/*
 * Carries out the servers page's edits on a ServerTable and Settings held by reference. m_entries
 * maps each list position to a record number in the table, and refresh rebuilds that map whenever
 * the set of records in use changes. add, edit and remove change the table in memory, keep the
 * library model's server items in step when one is loaded, and set m_changed. save writes the
 * table only while m_changed is set. makeMain changes only the main-server fields and leaves
 * m_changed as it is.
 */
#include "ServerList.h"

#include "library/LibraryModel.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {

QString ServerRefusal::toString() const
{
    // Each Kind returns inside the switch; the trailing empty string is reached only by a value
    // outside the enum.
    switch (kind) {
    case Kind::Blank:
        return QStringLiteral("a server needs a name and a folder");
    case Kind::Full:
        return QStringLiteral("there cannot be more than %1 servers").arg(ServerTable::kMaxServers);
    case Kind::NotStorable:
        return error.toString();
    }
    return {};
}

QString ServerRefusal::toText(const Texts& t) const
{
    switch (kind) {
    case Kind::Blank:
        return t(TextId::ServerNameAndPathRequired);
    case Kind::Full:
        return t(OwnText::ServersFull).arg(ServerTable::kMaxServers);
    case Kind::NotStorable:
        return t(error);
    }
    return {};
}

ServerList::ServerList(ServerTable& table, Settings& settings, clsBiblio* biblio,
                       const StationFolder& station)
    : m_table(table), m_settings(settings), m_biblio(biblio), m_station(station)
{
    refresh();
}

void ServerList::refresh()
{
    m_entries.clear();
    // Record numbers run from 1 to ServerCount, and removed or unused records get no entry, so an
    // entry number is a position among the servers in use. For example, records 1 to 3 with record
    // 2 removed give m_entries (1, 3).
    for (int i = 1; i <= m_table.ServerCount; ++i)
        if (!m_table.at(i).isDeleted() && !m_table.at(i).isUnused())
            m_entries.append(i);
}

QStringList ServerList::entries() const
{
    QStringList out;
    // An empty MainServerCode marks no entry. Both sides are trimmed, because makeMain stores the
    // code padded to six characters.
    const QString main = m_settings.MainServerCode.trimmed();
    for (int i : m_entries) {
        const ServerRecord& r = m_table.at(i);
        out.append(r.Name + (!main.isEmpty() && r.Code.trimmed() == main ? kMainMark : QString()));
    }
    return out;
}

const ServerRecord& ServerList::record(int entry) const
{
    return m_table.at(m_entries.at(entry));
}

int ServerList::entryOf(const QString& code) const
{
    // Only the given code is trimmed before the case-insensitive comparison; -1 when no server in
    // use has it, which the range checks of edit, remove and makeMain then refuse.
    for (int e = 0; e < m_entries.size(); ++e)
        if (m_table.at(m_entries[e]).Code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return e;
    return -1;
}

QString ServerList::nextCode() const
{
    // Numbers are two digits wide: n = 7 gives "Srv-07". With Srv-01 and Srv-02 in the table and
    // MainServerCode "Srv-03", the first free code is "Srv-04", unless a catalogue file for it
    // already exists; then the loop goes on. Once all 99 are taken, the empty string means there
    // is no code.
    for (int n = 1; n <= 99; ++n) {
        const QString code = QStringLiteral("Srv-%1").arg(n, 2, 10, QLatin1Char('0'));
        // A removed main server's code stays in MainServerCode: a new server must not take it.
        bool used = code.compare(m_settings.MainServerCode.trimmed(), Qt::CaseInsensitive) == 0;
        // Every record up to ServerCount counts, removed ones included.
        for (int i = 1; i <= m_table.ServerCount && !used; ++i)
            used = m_table.at(i).Code.compare(code, Qt::CaseInsensitive) == 0;
        if (!used && !QFileInfo::exists(m_station.catalogueFile(code)))
            return code;
    }
    return {};
}

std::optional<ServerRefusal> ServerList::check(const ServerRecord& r) const
{
    // The record comes from recordFrom, so its texts are already trimmed. fits tests the texts'
    // combined length, and toBytes then tests the encoding; toBytes's own error is passed on.
    if (r.Name.isEmpty() || r.Path.isEmpty())
        return ServerRefusal{ServerRefusal::Kind::Blank, {}};
    SaveError error;
    if (!r.fits())
        return ServerRefusal{
            ServerRefusal::Kind::NotStorable,
            SaveError::tooLong(StoredField::ServerTexts, r.textBytes(), ServerRecord::kMaxTextBytes, r.Code)};
    if (r.toBytes(&error).isEmpty())
        return ServerRefusal{ServerRefusal::Kind::NotStorable, error};
    return std::nullopt;
}

namespace {
ServerRecord recordFrom(const QString& code, const ServerFields& f)
{
    return {code, f.name.trimmed(), f.description.trimmed(), f.path.trimmed(), f.maxAudios};
}
} // namespace

std::optional<ServerRefusal> ServerList::add(const ServerFields& fields, QString* code)
{
    // Blank is tested before Full, so an empty form reports the missing name or folder even when
    // no room is left.
    if (fields.name.trimmed().isEmpty() || fields.path.trimmed().isEmpty())
        return ServerRefusal{ServerRefusal::Kind::Blank, {}};
    // m_entries counts only the servers in use, so removed servers do not block adding.
    if (m_entries.size() >= ServerTable::kMaxServers)
        return ServerRefusal{ServerRefusal::Kind::Full, {}};
    const QString newCode = nextCode();
    if (newCode.isEmpty())
        return ServerRefusal{ServerRefusal::Kind::Full, {}};
    const ServerRecord r = recordFrom(newCode, fields);
    if (auto refused = check(r))
        return refused;
    // Example: kMaxServers records with two removed since opening. m_entries is two short of the
    // limit, but no slot is free. The copy keeps every record not deleted, in order, and clears
    // the rest, so the new record goes right after them.
    if (m_table.ServerCount == ServerTable::kMaxServers) {
        // Room is taken by servers removed since opening: close up the table first.
        ServerTable compact = m_table;
        compact.ServerCount = 0;
        compact.records.fill(ServerRecord());
        for (int i = 1; i <= m_table.ServerCount; ++i)
            if (!m_table.at(i).isDeleted())
                compact.at(++compact.ServerCount) = m_table.at(i);
        m_table = compact;
    }
    // It is appended after the highest record number, so after refresh the new server is the last
    // entry.
    m_table.at(++m_table.ServerCount) = r;
    if (m_biblio)
        m_biblio->AddServer(r.Code, m_station.serverFolder(r.Path));
    m_changed = true;
    refresh();
    if (code)
        *code = r.Code;
    return std::nullopt;
}

std::optional<ServerRefusal> ServerList::edit(int entry, const ServerFields& fields)
{
    // An entry out of range is answered with Kind::Blank.
    if (entry < 0 || entry >= m_entries.size())
        return ServerRefusal{ServerRefusal::Kind::Blank, {}};
    ServerRecord& target = m_table.at(m_entries[entry]);
    // The code is kept; only the name, description, path and maximum change.
    const ServerRecord r = recordFrom(target.Code, fields);
    if (auto refused = check(r))
        return refused;
    target = r;
    if (m_biblio)
        if (clsSrv* srv = m_biblio->Item(r.Code))
            srv->SrvPath = r.Path;
    // MainServer holds a copy of the main record, so it is refreshed as well when the edited
    // server is the main one.
    if (m_table.MainServer.Code == r.Code)
        m_table.MainServer = r;
    m_changed = true;
    return std::nullopt;
}

bool ServerList::remove(int entry)
{
    if (entry < 0 || entry >= m_entries.size())
        return false;
    ServerRecord& target = m_table.at(m_entries[entry]);
    if (m_biblio)
        m_biblio->RemoveServer(target.Code);
    // The record keeps its slot and its code, so nextCode still skips that code. refresh then
    // drops the record from the entries, and every later entry number moves down by one.
    target.Name = ServerRecord::kDeletedName;
    m_changed = true;
    refresh();
    return true;
}

bool ServerList::makeMain(int entry)
{
    if (entry < 0 || entry >= m_entries.size())
        return false;
    const ServerRecord& r = record(entry);
    // Stored six characters wide, padded with blanks or cut; "Srv-01" fits exactly.
    m_settings.MainServerCode = r.Code.leftJustified(6, QLatin1Char(' '), true);
    m_table.MainServer = r;
    return true;
}

bool ServerList::save(SaveError* error)
{
    if (!m_changed)
        return true;
    // MainServerCode is written with the table. On failure m_changed stays set, so a later save
    // tries again.
    if (!SaveServers(m_table, m_station.serversFile(), m_settings.MainServerCode, error))
        return false;
    m_changed = false;
    refresh();
    return true;
}

bool ServerList::folderExists(const StationFolder& station, const QString& path)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return false;
    // A relative path is taken from the station root, so "music" becomes root + "/music". A blank
    // path is never a folder.
    const QFileInfo f(QDir::isAbsolutePath(p) ? p : station.root() + QLatin1Char('/') + p);
    return f.isDir();
}

} // namespace kelvaro
