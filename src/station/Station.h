#pragma once
// The state one running station shares across its parts: its folder and configuration, its
// clock, the language, the settings records, the server table and the library in memory. One
// Station is built at start-up and handed to whoever needs it; tests build one on a temporary
// folder. What keeps it on air lives beside it, in the OnAirRuntime. UI thread.

#include "Clock.h"
#include "DamageNotes.h"
#include "TextTable.h"
#include "Texts.h"

#include "library/LibraryModel.h"
#include "storage/SettingsFiles.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <memory>

namespace kelvaro {

class Station
{
public:
    explicit Station(const QString& root, const Clock* clock = nullptr);

    const StationFolder& folder() const { return m_folder; }
    const StationConfig& config() const { return m_config; }
    // The options dialog's choices for the air (its outputs by name, the dead-air and break waits),
    // in force from now on; the dialog writes them to kelvaro.conf.
    void setAirConfig(const AirConfig& air) { m_config.air = air; }
    const Clock& clock() const { return *m_clock; }

    int LanguageBase = 0;
    Settings settings;
    ServerTable servers;
    WeatherSettings weather;
    std::unique_ptr<clsBiblio> Biblio;

    // The texts of the current language, numbered and the program's own.
    Texts texts() const { return Texts(LanguageBase); }

    // The start-up loader: weather record, settings record, server table, then the library.
    // False (error set) when the library database could not be opened: every genre is then
    // there, without audios. What the readers passed over goes to damage when given, else to
    // damageNotes().
    bool LoadAll(QString* error = nullptr, ReadDamage* damage = nullptr);
    // Just the library part, as after an import. When the database cannot be opened, a library
    // already loaded stays as it is.
    bool loadLibrary(QString* error = nullptr, ReadDamage* damage = nullptr);

    // Where the parts of a running station name what they found damaged (once per run).
    DamageNotes& damageNotes() const { return *m_damageNotes; }
    // damage to the caller's report when there is one, else to damageNotes().
    void noteDamage(const ReadDamage& damage, ReadDamage* callers = nullptr) const;

    // Creates data/ with the database, ops.dat with its defaults and kelvaro.conf. The only place
    // a database is ever created.
    bool initialise(QString* error = nullptr);
    // Whether the station can be opened: its folder, its configuration and its database; nothing
    // when it can. The program and every command on a station check this first.
    std::optional<OpenFailure> check() const;

private:
    StationFolder m_folder;
    StationConfig m_config;
    SystemClock m_systemClock;
    const Clock* m_clock;
    std::unique_ptr<DamageNotes> m_damageNotes;
};

} // namespace kelvaro
