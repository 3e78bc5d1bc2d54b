#pragma once
// The texts of one language, the one way windows and editors read them: the numbered texts of
// the text table by name (TextId, generated from resources/texts.tsv), the program's own texts
// that the table does not have (answers, refusals, checks), the locale for calendars, and the
// date and clock as the language writes them. A small value, handed to whoever shows or builds
// a message.

#include "TextTable.h"
#include "base/Failures.h"
#include "station/TextIds.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kelvaro {

// Texts of this program that are not in the numbered table, in both languages.
enum class OwnText
{
    Yes,
    No,
    // The on-air windows.
    OnAirTab,           // the music window's tab of coming rows
    HistoryTab,         // its history tab
    CueListen,          // "Pre-escucha de audio"
    RemoveFromList,     // "Eliminar de la Pauta"
    RandomFormat,       // "Aleatorio"
    NoPlayOverAttached, // "No hay audio asociado"
    NoCueDevice,        // the cue window without a second output
    CueCaption,         // the cue window's title
    CueName,            // %1 the artist, %2 the title
    CueLength,          // %1 mm:ss
    TotalAudio,         // %1 how many rows the music list holds
    LibraryAway,        // %1 why: the music window's line while the library database is away
    StopAirAndClose,    // %1 the window's caption
    WrongCredentials,
    SaveFailed,           // followed by a line with the description of the failure
    CloseWithoutSaving,   // after a failed save
    SaveTarget,           // %1 the schedule a save question saves
    WeeklyFewerDays,      //
    FormatFull,           // %1 the format
    BlockFull,            // %1 the block's time
    NotADate,             //
    NotARealDate,         // %1 the answer
    FieldNotChosen,       // %1 the field's caption
    LoginNotRecorded,     // followed by a line with the description of the failure
    EnteringSystem,       // the login window's large label once a login succeeded
    PickMusicFolder,      // the folder browser's title
    AutoManualPermission, // the users page's ninth box
    // The genre kinds in the genre administrator's list.
    GenreKindMusic,
    GenreKindCommercials,
    GenreKindSingles,
    GenreKindOther,
    // The file picker of the importer.
    PickerCaption, // %1 the genre
    PercentDone,   // %1 the percentage
    SaveEllipsis,  // the server page's button while a server is edited
    // A text a file cannot hold (SaveError): %1 the field, %2 the text, %3 the characters.
    TextUnrepresentable,
    TextForbidden,
    TextTooLong, // %1 the field, %2 its bytes, %3 what the record holds
    FileNotWritable,
    FolderNotWritable,
    WriteFailed, // %1 the file, %2 the system's words
    ActivityLogNotWritten,
    // Why the station cannot be opened (OpenFailure): %1 the folder or file.
    NoStation,
    ConfigUnreadable,
    DatabaseMissing,
    NotADatabase,
    NoStationTables,
    DatabaseUnavailable, // %2 the driver's words
    // The users page.
    UserIdTooLong,       // %1 the most characters
    UserIdCharacters,    // %1 the id, %2 the characters it may not hold
    UserIdLeadingDot,    // %1 the id
    UserIdTaken,         // %1 the id
    PasswordTooLong,     // %1 the most characters
    CargoTooLong,        // %1 the most characters
    UserUnrepresentable, // %1 the text, %2 the characters
    NoSuchUser,          // %1 the id
    DeleteSelf,          //
    LastAdministrator,   //
    UsersNotSaved,       // followed by a line with the database's words
    UsersNotRead,        // followed by a line with the database's words
    PasswordTooShort,    // %1 the fewest characters
    PasswordBuiltIn,     //
    NotAllowed,          // the acting user may not do that
    NotTheirPermission,  // %1 the permission's caption
    UserOutranks,        // %1 the id
    WrongPresentPassword,
    AuditNotWritten, // followed by a line with the reason
    // Logging in and passwords.
    LoginWait,         // %1 seconds
    NewPasswordNeeded, //
    ChangePassword,    // the menu entry and the window's title
    PresentPassword,   //
    NewPassword,       //
    RepeatPassword,    //
    PasswordsDiffer,   //
    PasswordChanged,   //
    // The property sheet.
    RemoveCover, // the link
    AlbumField,
    IntroField,
    OutroField,
    AudioInfo, // the lower frame
    CoverTip,
    CoverLooking,
    CoverDownloading,
    CoverAlbumsFound, // %1 how many
    CoverNotFound,
    CoverNoAlbum,
    AlbumsCaption, // the page of albums found: its title and heading
    SetCover,      // the page's link under each album
    AlbumArtist,   // the page's captions
    AlbumTitle,
    AskRemoveCover, //
    // The audit viewer.
    AuditCaption,
    AuditModule,
    AuditTime,
    AuditAction,
    AuditUser,
    AllUsers,
    // The options dialog.
    ServersPage,         // the tree's first entry
    ServerFolderMissing, // %1 the folder
    DatabaseKind,
    DatabaseWhere,
    DatabaseState,
    DatabaseCheck,
    DatabaseAnswers, // %1 how many audios
    DatabaseSilent,  // %1 the database's words
    // The browser.
    NotFound,     // %1 what was searched
    PreListening, // %1 the audio
    // The servers page.
    ServersFull, // %1 the most servers
    // The options dialog could not be saved; a line with the reason follows.
    OptionsNotSaved,
    LanguageNotSaved, // the language choice could not be stored
    DefaultOutput,    // the first entry of the sound-output lists
    // The air.
    DeadAirAlarm,     // the music window's and the top bar's alarm while nothing sounds
    QuitWhileOnAir,   // the question before quitting with the station on air
    AirHeldElsewhere, // %1 program, %2 pid, %3 since: an on-air window watching another's air
    AirNowFree,       // the same window once that process has let the air go
    NothingOnAirNow,  // the same window while nothing of its kind plays
    AirDeviceMissing, // %1 the output's name: the chosen air output is not there
    CueDeviceMissing, // %1 the output's name: the chosen pre-listen output is not there
    BreakLeft,        // %1 "mm:ss": what is left of the break on air
    WaitForSongEnd,   // the options' caption of the wait before a break
    DeadAirTakeover,  // the options' caption of the time after which automatic takes the air
    SecondsUnit,      // "s"
    QuickPlayStop,    // QuickPlay's stop button
    // The weather monitor.
    NoInternet,         // the warning over the last values
    NoWeatherKey,       // no key for the weather service in kelvaro.conf
    WeatherServiceDown, // the connection is there, the weather service does not answer
    NoWeatherPlace,     // the chosen city has no coordinates for the keyless service
    // The sky by WMO weather code, and the wind (keyless weather service).
    SkyClear,
    SkyMainlyClear,
    SkyPartlyCloudy,
    SkyOvercast,
    SkyFog,
    SkyDrizzle,
    SkyFreezingDrizzle,
    SkyRain,
    SkyHeavyRain,
    SkyFreezingRain,
    SkySnow,
    SkyHeavySnow,
    SkySnowGrains,
    SkyShowers,
    SkyHeavyShowers,
    SkySnowShowers,
    SkyThunderstorm,
    SkyHail,
    WindFrom, // %1 the compass point, %2 the speed with its unit
    WindCalm,
    NotAvailable, // a value not known yet
    // A library whose tables are of a version this program does not know: %1 the database, %2
    // the version it says.
    UnknownSchemaVersion,
    // What a reader passed over: %1 the file or table, %2 its first problem, %3 the station log.
    DamagedFile,
    // Settings used brought into range: %1 the file, %2 the first value, %3 the station log.
    SettingsOutOfRange,
    // The web server.
    WebServerNotStarted, // followed by a line with why
    RemoteMessage,       // %1 who sent it: the title of a message from a web page or script
};

class Texts
{
public:
    explicit Texts(int languageBase = TextTable::kSpanish) : m_base(languageBase) {}

    int base() const { return m_base; }
    bool english() const { return m_base == TextTable::kEnglish; }

    QString operator()(TextId id) const { return TextTable::builtIn().text(m_base, int(id)); }
    // The text offset places after first, for texts numbered in a row (the days from Monday,
    // the two desktops).
    QString operator()(TextId first, int offset) const
    {
        return TextTable::builtIn().text(m_base, int(first) + offset);
    }
    QString operator()(OwnText t) const;
    // A refused save, and a station that cannot be opened, in this language.
    QString operator()(const SaveError& e) const;
    QString operator()(const OpenFailure& f) const;
    // The field a refusal names, with its article ("el nombre del formato").
    QString fieldName(const SaveError& e) const;

    // Month and day names of calendars and dates.
    QLocale locale() const;
    // The date in the pattern of TextId::DatePattern: "25-dic-2007" or "Dec-25-2007".
    QString dateText(const QDate& d) const;
    // The clock's text: the time and the date ("14:05:09 Dec-25-2007").
    QString clockText(const QDateTime& now) const;

private:
    int m_base;
};

} // namespace kelvaro
