#pragma once
// The nine permission flags of a user, as Usrs.Setting stores them: "0" not granted, "1" granted,
// "2" granted because the user has every permission. Missing values read as "0".

#include "library/LibraryEditor.h"
#include "storage/AuditLog.h"

#include <QString>

#include <array>

namespace kelvaro {

enum class Permission
{
    Commercials = 0,         // the commercial player entry of the station menu
    Music = 1,               // the music player entry
    ManageUsers = 2,         // stored and shown only
    GeneralOptions = 3,      // the general options entry
    MusicSchedules = 4,      // the hour-blocks entry of the schedules menu
    CommercialSchedules = 5, // the commercial-schedule entry
    Genres = 6,              // the genre administrator entry
    Importer = 7,            // the music importer entry
    AutoManual = 8,          // the automatic/manual switch of the on-air windows
};

class PermissionFlags
{
public:
    static constexpr int kCount = 9;

    static PermissionFlags fromSetting(const QString& setting);
    QString toSetting() const;

    int value(int flag) const { return flag >= 0 && flag < kCount ? m_values[size_t(flag)] : 0; }
    void setValue(int flag, int value);
    bool granted(Permission p) const { return value(int(p)) == 1 || value(int(p)) == 2; }
    bool granted(int flag) const { return value(flag) == 1 || value(flag) == 2; }
    // Every flag granted.
    bool holdsAll() const;
    // Every flag granted ("2" each): the all-permissions choice.
    static PermissionFlags all();

private:
    std::array<int, kCount> m_values{};
};

// Who acts on the station: a station user and the flags they hold, and for kelvaroctl the Unix
// user running it. Core actions check the flag they need against it and write it into the audit
// trail (AuditLog).
struct Actor
{
    QString id; // the station user's id without blanks
    PermissionFlags flags;
    QString systemUser; // kelvaroctl: the Unix user; empty in the program

    bool may(Permission p) const { return flags.granted(p); }
    // As the audit trail names them.
    AuditActor audited() const { return AuditActor{id, systemUser}; }
    AuditTrail trail(const StationFolder& station, const QDateTime& now) const
    {
        return {station, audited(), now};
    }
    // What they may change in the library: audios with the importer's permission, genres with the
    // genre administrator's.
    LibraryEditor libraryEditor(const StationFolder& station, const QDateTime& now) const;
    // The program's administrator tool: acting for whoever can read the station folder.
    static Actor commandLine(const QString& systemUser, const QString& userId = {},
                             const PermissionFlags& flags = PermissionFlags::all());
};

} // namespace kelvaro
