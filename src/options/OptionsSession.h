#pragma once
// OpcGenerales's logic: one opening of the options dialog over the station. Every control's
// change goes into the station's settings at once (only the operator's changes: showing the
// stored values and filling the lists store nothing); the servers page, the weather page and the
// users page have their own parts. Closing writes, in this order: the language, the server table
// when it changed, the settings record when it differs from the file, the users page, the
// weather page when it changed. A write that fails stops there and is told; the previous file
// stays, and closing may be tried again. Everything but the users page needs the general-options
// permission of the acting user, checked here; what closing wrote goes into the audit trail.
// UI thread.

#include "OptionControls.h"
#include "ServerList.h"
#include "WeatherChoice.h"

#include "station/Texts.h"
#include "storage/StationConfig.h"
#include "users/UserAdmin.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kelvaro {

class Station;

// Why closing stopped.
struct OptionsFailure
{
    enum class Kind
    {
        Language,
        File,       // save: which file, and why
        Users,      // users: why
        NotAllowed, // changes the acting user may not make
        Audit,      // written, but the audit line was not (detail)
    };
    Kind kind;
    SaveError save;
    std::optional<UserProblem> users;
    QString detail;

    QString toString() const;
    QString toText(const Texts& texts) const;
};

class OptionsSession
{
public:
    // outputs: the names of the sound outputs (without the default one); actor: who uses the
    // dialog (the users page is there when they may manage users).
    OptionsSession(Station& station, const QStringList& outputs, const Actor& actor);
    ~OptionsSession();

    Station& station() { return m_station; }
    Texts texts() const;
    const Actor& actor() const { return m_actor; }
    // Whether the station's options (every page but users) may be changed.
    bool mayChange() const { return m_actor.may(Permission::GeneralOptions); }

    // Spinners
    options::SpinnerValue spinnerValue(const options::Spinner& s) const;
    // Stores a valid value; false (nothing stored) otherwise.
    bool setSpinner(const options::Spinner& s, int value);

    // Check boxes
    bool checked(const options::CheckBox& c) const;
    void setChecked(const options::CheckBox& c, bool on);

    // Lists: the entries, the position of the stored value (-1: none matches), choosing one.
    QStringList entries(const options::ListControl& l) const;
    int position(const options::ListControl& l) const;
    bool choose(const options::ListControl& l, int position);
    // The position of the entry whose stored value is value (a number, a code or a name); -1: none.
    int positionOf(const options::ListControl& l, const QString& value) const;
    // The pre-listen output can be chosen only with two outputs or more.
    bool cueAvailable() const { return m_outputs.size() > 1; }

    // The air's choices kept in kelvaro.conf (AirConfig): the outputs chosen above, kept by name
    // as well, and the music page's two waits, in seconds.
    const AirConfig& air() const { return m_air; }
    bool setDeadAirTakeover(int seconds);
    bool setWaitForSongEnd(int seconds);

    // Languages: 1000 or 2000, applied when the dialog closes.
    int language() const { return m_language; }
    void chooseLanguage(int base);

    ServerList& servers() { return m_servers; }
    WeatherChoice& weather() { return *m_weather; }
    // The users page, when the user may manage users (nullptr otherwise); its problem when the
    // user table could not be read.
    UserAdmin* users() { return m_users.get(); }
    const std::optional<UserProblem>& usersNotRead() const { return m_usersNotRead; }

    // Whether closing has anything to write.
    bool pending() const;
    // Writes what closing writes, in its order; the failure when a write failed.
    std::optional<OptionsFailure> close();

private:
    Station& m_station;
    Actor m_actor;
    // What was stored when the dialog opened (or last closed), for the audit trail.
    Settings m_settingsBefore;
    ServerTable m_serversBefore;
    QString m_mainBefore;
    QStringList m_outputs;
    int m_language;
    // The type-2 genres of the main server's catalogue: (code, name), read once at opening.
    QList<QPair<QString, QString>> m_genres;
    QStringList m_schedules;
    ServerList m_servers;
    std::unique_ptr<WeatherChoice> m_weather;
    QString m_weatherBefore; // the weather choice as stored when opened (or last closed)
    std::unique_ptr<UserAdmin> m_users;
    std::optional<UserProblem> m_usersNotRead;
    AirConfig m_air;
    bool m_airChanged = false;
};

} // namespace kelvaro
