/*
 * Builds the refusals that station writers and the station opener report, and words them in
 * English. Each SaveError factory sets the kind, the field and only the data that kind needs;
 * checkStorable chooses between the two text refusals. toString joins the noun phrase from
 * fieldName, capitalised when it starts the sentence, to the message for the kind. For
 * NotWritable, the cause that notWritable decided when it built the error picks the wording.
 * OpenFailure::toString words each opening failure around its path, and around detail where the
 * kind carries one.
 */
#include "Failures.h"

#include "Cp1252.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {

namespace {
// Indexed by SaveError::day, with 0 for Monday; fieldName uses "a day" for any index outside 0..6.
const char* const kDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Upper-cases only the first character, so "the genre name" becomes "The genre name"; an empty
// text is returned as it is.
QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}
} // namespace

SaveError SaveError::unrepresentable(StoredField field, const QString& text, const QString& owner)
{
    SaveError e;
    e.kind = Kind::Unrepresentable;
    e.field = field;
    e.owner = owner;
    e.text = text;
    // Each character is tested on its own, so characters holds only those the code page lacks,
    // each once, in the order they first appear: a text with three snowmen lists one snowman.
    for (QChar c : text)
        if (!cp1252::representable(QStringView(&c, 1)) && !e.characters.contains(c))
            e.characters += c;
    return e;
}

SaveError SaveError::forbidden(StoredField field, const QString& text, const QString& characters,
                               const QString& owner)
{
    SaveError e;
    e.kind = Kind::ForbiddenCharacter;
    e.field = field;
    e.owner = owner;
    e.text = text;
    e.characters = characters;
    return e;
}

SaveError SaveError::tooLong(StoredField field, int bytes, int limit, const QString& owner)
{
    SaveError e;
    e.kind = Kind::TooLong;
    e.field = field;
    e.owner = owner;
    e.bytes = bytes;
    e.limit = limit;
    return e;
}

SaveError SaveError::notWritable(const QString& path, const QString& detail, StoredField field)
{
    SaveError e;
    e.kind = Kind::NotWritable;
    e.field = field;
    e.path = path;
    e.detail = detail;
    // The file is blamed when it exists but is a folder or read-only. Otherwise the folder is
    // blamed when it is missing or not writable. Only when both look fine is the write itself
    // blamed, with the system's detail. The disk is checked at this call, not at the moment the
    // write failed.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        e.cause = Cause::File;
    else if (!folder.isDir() || !folder.isWritable())
        e.cause = Cause::Folder;
    else
        e.cause = Cause::Write;
    return e;
}

std::optional<SaveError> checkStorable(const QString& text, StoredField field, const QString& forbidden,
                                       const QString& owner)
{
    // Representability is tested first, so a text with both an unrepresentable and a forbidden
    // character is reported only as Unrepresentable.
    if (!cp1252::representable(text))
        return SaveError::unrepresentable(field, text, owner);
    QString found;
    // found follows the order of forbidden, not of text: with forbidden "&," the text "a,b&c"
    // gives "&,".
    for (QChar c : forbidden)
        if (text.contains(c))
            found += c;
    if (!found.isEmpty())
        return SaveError::forbidden(field, text, found, owner);
    return std::nullopt;
}

QString fieldName(const SaveError& e)
{
    // Only ServerTexts, GenreTexts, FormatGenres, HourBlock and ScheduleCommercials use owner, and
    // only WeeklyEntry uses day; the other fields ignore both.
    switch (e.field) {
    case StoredField::Text:
        return QStringLiteral("the text");
    case StoredField::MainServerCode:
        return QStringLiteral("the main server code");
    case StoredField::JingleGenre:
        return QStringLiteral("the jingle genre");
    case StoredField::PlayOverGenre:
        return QStringLiteral("the play-over genre");
    case StoredField::ReservedField:
        return QStringLiteral("a reserved field of the settings");
    case StoredField::WeekdaySchedule:
        return QStringLiteral("the Monday-Friday schedule");
    case StoredField::WeekendSchedule:
        return QStringLiteral("the Saturday-Sunday schedule");
    case StoredField::ServerCode:
        return QStringLiteral("the server code");
    case StoredField::ServerName:
        return QStringLiteral("the server name");
    case StoredField::ServerDescription:
        return QStringLiteral("the server description");
    case StoredField::ServerPath:
        return QStringLiteral("the server path");
    case StoredField::ServerTexts:
        return QStringLiteral("the texts of the server %1").arg(e.owner);
    case StoredField::WeatherLocation:
        return QStringLiteral("the weather location code");
    case StoredField::GenreCode:
        return QStringLiteral("the genre code");
    case StoredField::GenreName:
        return QStringLiteral("the genre name");
    case StoredField::GenreDescription:
        return QStringLiteral("the genre description");
    case StoredField::GenreTexts:
        return QStringLiteral("the name and description of the genre %1").arg(e.owner);
    case StoredField::FormatName:
        return QStringLiteral("the format name");
    case StoredField::FormatGenres:
        return QStringLiteral("the genre list of the format \"%1\"").arg(e.owner);
    case StoredField::HourBlock:
        return QStringLiteral("the hour block %1").arg(e.owner);
    case StoredField::WeeklyEntry:
        // A day outside 0..6, including the default -1, gives "the entry for a day".
        return QStringLiteral("the entry for %1")
            .arg(e.day >= 0 && e.day < 7 ? QLatin1String(kDays[e.day]) : QLatin1String("a day"));
    case StoredField::WeeklyProgramme:
        return QStringLiteral("the weekly programme");
    case StoredField::ScheduleCommercials:
        return QStringLiteral("the commercials of the block %1").arg(e.owner);
    case StoredField::BlockTime:
        return QStringLiteral("the block time");
    case StoredField::CommercialName:
        return QStringLiteral("the commercial name");
    case StoredField::ScheduleName:
        return QStringLiteral("the schedule name");
    case StoredField::ActivityLog:
        return QStringLiteral("the activity log");
    }
    // Reached only when field holds a value that is not one of the enumerators.
    return QStringLiteral("the text");
}

QString SaveError::toString() const
{
    const QString name = fieldName(*this);
    switch (kind) {
    case Kind::Unrepresentable:
        // The refused text is quoted in full together with the characters collected by
        // unrepresentable, so the operator sees which characters to replace.
        return QStringLiteral("%1 \"%2\" cannot be saved: the station's files (Windows-1252) cannot hold the "
                              "characters \"%3\".")
            .arg(capitalised(name), text, characters);
    case Kind::ForbiddenCharacter:
        return QStringLiteral("%1 \"%2\" cannot contain \"%3\".").arg(capitalised(name), text, characters);
    case Kind::TooLong:
        // bytes and limit are set only by tooLong; for other kinds they stay 0.
        return QStringLiteral("%1 does not fit its record: it takes %2 bytes, the record holds %3.")
            .arg(capitalised(name), QString::number(bytes), QString::number(limit));
    case Kind::NotWritable: {
        // Only the activity log gets a prefix; for every other field a write failure names just
        // the file.
        const QString where =
            field == StoredField::ActivityLog ? QStringLiteral("The activity log: ") : QString();
        switch (cause) {
        case Cause::File:
            return where +
                   QStringLiteral("the file %1 cannot be written.").arg(QDir::toNativeSeparators(path));
        case Cause::Folder:
            // Names the folder that notWritable tested, the absolute folder of the file, not the
            // file.
            return where + QStringLiteral("nothing can be written in the folder %1.")
                               .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        case Cause::Write:
            return where + QStringLiteral("writing the file %1 failed (%2).")
                               .arg(QDir::toNativeSeparators(path), detail);
        }
    }
    }
    // Reached only when kind or cause holds a value outside its enumeration; the message is then
    // empty.
    return {};
}

// path is shown as stored. detail appears only for DatabaseUnavailable and UnknownSchemaVersion,
// whose messages need the driver's words or the version read.
QString OpenFailure::toString() const
{
    switch (kind) {
    case Kind::NoStation:
        return QStringLiteral("There is no station in %1. Create one with \"kelvaroctl init\", or name the "
                              "station's folder with --station.")
            .arg(path);
    case Kind::ConfigUnreadable:
        return QStringLiteral("The station's configuration %1 is not a regular file of a readable size. "
                              "Restore it from a backup, or remove it to use the defaults.")
            .arg(path);
    case Kind::DatabaseMissing:
        return QStringLiteral("The library database %1 is missing. Restore it from a backup, or create a "
                              "new, empty one with \"kelvaroctl init\".")
            .arg(path);
    case Kind::NotADatabase:
        return QStringLiteral("The library database %1 is not a database, or is damaged. Restore it from a "
                              "backup; to start a new, empty library, move it away first and run "
                              "\"kelvaroctl init\".")
            .arg(path);
    case Kind::NoStationTables:
        return QStringLiteral("The library database %1 holds no station tables. Restore it from a backup, or "
                              "create a new, empty one with \"kelvaroctl init\".")
            .arg(path);
    case Kind::DatabaseUnavailable:
        return QStringLiteral("The library database %1 cannot be opened: %2").arg(path, detail);
    case Kind::UnknownSchemaVersion:
        return QStringLiteral("The library database %1 says its tables are of version %2, which this program "
                              "does not know: it is not opened, so that nothing in it is misread or changed. "
                              "Use the program that made it, or restore a backup.")
            .arg(path, detail);
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

} // namespace kelvaro
