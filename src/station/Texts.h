#pragma once
// The texts of one language, the one way windows and editors read them: the numbered texts of
// the text table by name (TextId, generated from resources/texts.tsv), the program's own texts
// that the table does not have (answers, refusals, checks), the locale for calendars, and the
// date and clock as the language writes them. A small value, handed to whoever shows or builds
// a message.

#include "TextTable.h"
#include "station/TextIds.h"
#include "base/Failures.h"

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
    LibraryAway,        // %1 why: the music window's line while the library database is away
    StopAirAndClose,    // %1 the window's caption
    WrongCredentials,
    SaveFailed,         // followed by a line with the description of the failure
    CloseWithoutSaving, // after a failed save
    SaveTarget,         // %1 the schedule a save question saves
    WeeklyFewerDays,    //
    FormatFull,         // %1 the format
    BlockFull,          // %1 the block's time
    NotADate,           //
    NotARealDate,       // %1 the answer
    FieldNotChosen,     // %1 the field's caption
    LoginNotRecorded,   // followed by a line with the description of the failure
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
    UserIdTooLong,      // %1 the most characters
    UserIdCharacters,   // %1 the id, %2 the characters it may not hold
    UserIdLeadingDot,   // %1 the id
    UserIdTaken,        // %1 the id
    PasswordTooLong,    // %1 the most characters
    CargoTooLong,       // %1 the most characters
    UserUnrepresentable, // %1 the text, %2 the characters
    NoSuchUser,         // %1 the id
    DeleteSelf,         //
    LastAdministrator,  //
    UsersNotSaved,      // followed by a line with the database's words
    UsersNotRead,       // followed by a line with the database's words
    // The servers page.
    ServersFull,        // %1 the most servers
    // The options dialog could not be saved; a line with the reason follows.
    OptionsNotSaved,
    LanguageNotSaved, // the language choice could not be stored
    DefaultOutput,    // the first entry of the sound-output lists
    // The weather monitor.
    NoInternet,       // the warning over the last values
    NoWeatherKey,     // no key for the weather service in kelvaro.conf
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
