#pragma once
// The names of the station's windows, spelled here only: a window's object name, the name a
// layout file stores (data/<user>.ini) and the name the window catalogue opens it by.

#include <QLatin1String>
#include <QStringList>

namespace kelvaro::windowname {

// Working windows, opened in a desktop.
inline constexpr QLatin1String frmAire1{"frmAire1"};               // commercial player
inline constexpr QLatin1String frmAire2{"frmAire2"};               // music player
inline constexpr QLatin1String OpcGenerales{"OpcGenerales"};       // options dialog
inline constexpr QLatin1String frmGeneros{"frmGeneros"};           // genre administrator
inline constexpr QLatin1String mp3Import{"mp3Import"};             // music importer
inline constexpr QLatin1String frmAuditor{"frmAuditor"};           // audit viewer
inline constexpr QLatin1String frmFmtMusik{"frmFmtMusik"};         // music formats
inline constexpr QLatin1String frmGuide{"frmGuide"};               // operator's guide
inline constexpr QLatin1String frmMp3Browser{"frmMp3Browser"};     // audio browser
inline constexpr QLatin1String frmPrgComercial{"frmPrgComercial"}; // commercial schedules
inline constexpr QLatin1String frmPrgDiaria{"frmPrgDiaria"};       // weekly programme
inline constexpr QLatin1String frmPrgMus{"frmPrgMus"};             // hour blocks
inline constexpr QLatin1String frmWeather{"frmWeather"};           // weather monitor
inline constexpr QLatin1String frmMixer{"frmMixer"};               // mixer
inline constexpr QLatin1String frmQuickPlay{"frmQuickPlay"};       // QuickPlay (never in a layout)
inline constexpr QLatin1String frmCue{"frmCue"};                   // pre-listen, opened by the music window

// The windows a layout file may name; a layout entry naming any other is skipped.
inline QStringList inLayouts()
{
    return {frmAire1, frmAire2,      OpcGenerales,    frmGeneros,   mp3Import, frmAuditor, frmFmtMusik,
            frmGuide, frmMp3Browser, frmPrgComercial, frmPrgDiaria, frmPrgMus, frmWeather, frmMixer};
}

// Windows of their own, never in a desktop or a layout.
inline constexpr QLatin1String frmMain{"frmMain"};       // the main window
inline constexpr QLatin1String frmLogin{"frmLogin"};     // the login window
inline constexpr QLatin1String frmLang{"frmLang"};       // the language question of the first start
inline constexpr QLatin1String frmBloques{"frmBloques"}; // the block-time chooser

} // namespace kelvaro::windowname
