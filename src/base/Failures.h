#pragma once
// Why a station file was not written, or a station cannot be opened, in a form a window words in
// the interface's language (Texts does) and the command line and the logs read in English
// (toString). Writers fill a SaveError and keep the previous file; opening a station's folder,
// configuration or database fills an OpenFailure.

#include <QString>

#include <optional>

namespace kelvaro {

// Sets *error (when asked for) and returns false: the tail of a refused call.
inline bool failWith(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// A stored text a writer may refuse, named so the operator is told which.
enum class StoredField
{
    Text, // no name of its own
    // ops.dat
    MainServerCode,
    JingleGenre,
    PlayOverGenre,
    ReservedField,
    WeekdaySchedule,
    WeekendSchedule,
    // dtsrv.dat and weather.dat
    ServerCode,
    ServerName,
    ServerDescription,
    ServerPath,
    ServerTexts, // the four texts of a server together; owner: its code
    WeatherLocation,
    // a server's genre catalogue
    GenreCode,
    GenreName,
    GenreDescription,
    GenreTexts, // name and description together; owner: the genre's code
    // the programme files
    FormatName,
    FormatGenres, // owner: the format's name
    HourBlock,    // owner: the block's span
    WeeklyEntry,  // day: 0 = Monday … 6 = Sunday
    WeeklyProgramme,
    ScheduleCommercials, // owner: the block's time
    BlockTime,
    CommercialName,
    ScheduleName,
    ActivityLog,
};

struct SaveError
{
    enum class Kind
    {
        Unrepresentable,    // characters Windows-1252 cannot hold
        ForbiddenCharacter, // a character that separates the file's fields ("&", ",")
        TooLong,            // more bytes than the field's record holds
        NotWritable,        // the file could not be written
    };
    // What could not be written: the file itself, the folder it goes in, or the writing.
    enum class Cause
    {
        File,
        Folder,
        Write,
    };

    Kind kind = Kind::NotWritable;
    StoredField field = StoredField::Text;
    QString owner;      // what the field belongs to (see StoredField)
    int day = -1;       // WeeklyEntry
    QString text;       // the text refused
    QString characters; // the characters refused, each once
    int bytes = 0;      // TooLong: what the text needs
    int limit = 0;      //          and what the record holds
    QString path;       // NotWritable
    Cause cause = Cause::Write;
    QString detail; // NotWritable: the system's own words

    static SaveError unrepresentable(StoredField field, const QString& text, const QString& owner = {});
    static SaveError forbidden(StoredField field, const QString& text, const QString& characters,
                               const QString& owner = {});
    static SaveError tooLong(StoredField field, int bytes, int limit, const QString& owner = {});
    // Looks at the file and its folder to tell the cause.
    static SaveError notWritable(const QString& path, const QString& detail,
                                 StoredField field = StoredField::Text);

    // The reason in English, for the logs and kelvaroctl.
    QString toString() const;
};

// Nothing when text can go into field; otherwise the refusal: characters Windows-1252 cannot
// hold, or one of the characters in forbidden (which would split the file's fields).
std::optional<SaveError> checkStorable(const QString& text, StoredField field, const QString& forbidden = {},
                                       const QString& owner = {});
// The English name of a field, with its owner ("the genre list of the format "Mix"").
QString fieldName(const SaveError& e);

// Why a station cannot be opened: its folder, its configuration or its library database.
struct OpenFailure
{
    enum class Kind
    {
        NoStation,        // the folder does not exist or is no folder
        ConfigUnreadable, // kelvaro.conf is no regular file, or far too large
        DatabaseMissing,
        NotADatabase,    // the database file holds something else, or is damaged
        NoStationTables, // a database without the station's tables
        DatabaseUnavailable,
        UnknownSchemaVersion, // detail: the version the library says it has
    };
    Kind kind = Kind::DatabaseUnavailable;
    QString path;   // the folder, the file, or the database's name
    QString detail; // DatabaseUnavailable: the driver's own words

    QString toString() const;
};

} // namespace kelvaro
