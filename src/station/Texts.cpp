#include "Texts.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {

namespace {
struct Pair
{
    const char* es;
    const char* en;
};

Pair own(OwnText t)
{
    switch (t) {
    case OwnText::Yes:
        return {"Sí", "Yes"};
    case OwnText::No:
        return {"No", "No"};
    case OwnText::OnAirTab:
        return {"Al aire", "On air"};
    case OwnText::HistoryTab:
        return {"Historial", "History"};
    case OwnText::CueListen:
        return {"Pre-escucha de audio", "Pre-listen"};
    case OwnText::RemoveFromList:
        return {"Eliminar de la Pauta", "Remove from the list"};
    case OwnText::RandomFormat:
        return {"Aleatorio", "Random"};
    case OwnText::NoPlayOverAttached:
        return {"No hay audio asociado", "No play-over attached"};
    case OwnText::NoCueDevice:
        return {"No se encontro o configuro un segundo dispositivo para realizar pre-escuchas",
                "No second output device was found or configured for pre-listening"};
    case OwnText::LibraryAway:
        return {"La base de datos no responde; el aire sigue con la biblioteca en memoria. %1",
                "The library database is not answering; the air goes on from the library in memory. %1"};
    case OwnText::StopAirAndClose:
        return {"%1 está al aire. ¿Detenerlo y cerrar la ventana?",
                "%1 is on air. Stop it and close the window?"};
    case OwnText::WrongCredentials:
        return {"Usuario o clave incorrectos.", "Wrong user id or password."};
    case OwnText::SaveFailed:
        return {"No se pudo guardar.", "Could not save."};
    case OwnText::CloseWithoutSaving:
        return {"¿Cerrar sin guardar? Los cambios se perderán.",
                "Close without saving? The changes will be lost."};
    case OwnText::SaveTarget:
        return {"Pauta: %1", "Schedule: %1"};
    case OwnText::WeeklyFewerDays:
        return {"La programación semanal guardada tiene menos de siete días.",
                "The stored weekly programme holds fewer than seven days."};
    case OwnText::FormatFull:
        return {"El formato \"%1\" no admite más géneros.", "The format \"%1\" cannot hold more genres."};
    case OwnText::BlockFull:
        return {"El bloque de las %1 no admite más comerciales.",
                "The block at %1 cannot hold more commercials."};
    case OwnText::NotADate:
        return {"Escriba la fecha como día-mes-año: 24-12-24, 1/2/24 o 24.12.2024.",
                "Write the date as day-month-year: 24-12-24, 1/2/24 or 24.12.2024."};
    case OwnText::NotARealDate:
        return {"\"%1\" no es una fecha real.", "\"%1\" is not a real date."};
    case OwnText::FieldNotChosen:
        return {"Falta elegir \"%1\".", "\"%1\" has not been chosen."};
    case OwnText::LoginNotRecorded:
        return {"No se entró al sistema: la entrada no se pudo anotar en el registro de actividad.",
                "You have not been logged in: the login could not be written to the activity log."};
    case OwnText::TextUnrepresentable:
        return {"%1 «%2» no se puede guardar: los archivos de la emisora (Windows-1252) no admiten los "
                "caracteres «%3».",
                "%1 \"%2\" cannot be saved: the station's files (Windows-1252) cannot hold the characters "
                "\"%3\"."};
    case OwnText::TextForbidden:
        return {"%1 «%2» no puede contener «%3».", "%1 \"%2\" cannot contain \"%3\"."};
    case OwnText::TextTooLong:
        return {"%1 no cabe en su registro: ocupa %2 bytes y el registro admite %3.",
                "%1 does not fit its record: it takes %2 bytes, the record holds %3."};
    case OwnText::FileNotWritable:
        return {"No se puede escribir el archivo %1.", "The file %1 cannot be written."};
    case OwnText::FolderNotWritable:
        return {"No se puede escribir en la carpeta %1.", "Nothing can be written in the folder %1."};
    case OwnText::WriteFailed:
        return {"No se pudo escribir el archivo %1 (%2).", "Writing the file %1 failed (%2)."};
    case OwnText::ActivityLogNotWritten:
        return {"No se pudo escribir en el registro de actividad.", "The activity log could not be written."};
    case OwnText::NoStation:
        return {"No hay ninguna emisora en %1. Créela con «kelvaroctl init».",
                "There is no station in %1. Create one with \"kelvaroctl init\"."};
    case OwnText::ConfigUnreadable:
        return {"La configuración de la emisora %1 no es un archivo normal de un tamaño legible. Restáurela "
                "desde una copia de seguridad, o bórrela para usar los valores por omisión.",
                "The station's configuration %1 is not a regular file of a readable size. Restore it from a "
                "backup, or remove it to use the defaults."};
    case OwnText::DatabaseMissing:
        return {"Falta la base de datos de la biblioteca %1. Restáurela desde una copia de seguridad, o cree "
                "una nueva y vacía con «kelvaroctl init».",
                "The library database %1 is missing. Restore it from a backup, or create a new, empty one "
                "with \"kelvaroctl init\"."};
    case OwnText::NotADatabase:
        return {
            "La base de datos de la biblioteca %1 no es una base de datos, o está dañada. Restáurela "
            "desde una copia de seguridad; para empezar con una biblioteca nueva y vacía, apártela primero "
            "y ejecute «kelvaroctl init».",
            "The library database %1 is not a database, or is damaged. Restore it from a backup; to start "
            "a new, empty library, move it away first and run \"kelvaroctl init\"."};
    case OwnText::NoStationTables:
        return {"La base de datos de la biblioteca %1 no contiene las tablas de la emisora. Restáurela desde "
                "una copia de seguridad, o cree una nueva y vacía con «kelvaroctl init».",
                "The library database %1 holds no station tables. Restore it from a backup, or create a "
                "new, empty one with \"kelvaroctl init\"."};
    case OwnText::DatabaseUnavailable:
        return {"No se puede abrir la base de datos de la biblioteca %1: %2",
                "The library database %1 cannot be opened: %2"};
    case OwnText::UserIdTooLong:
        return {"El Id de usuario admite como máximo %1 caracteres.",
                "A user id holds at most %1 characters."};
    case OwnText::UserIdCharacters:
        return {"El Id de usuario «%1» no puede contener «%2».", "The user id \"%1\" cannot contain \"%2\"."};
    case OwnText::UserIdLeadingDot:
        return {"El Id de usuario «%1» no puede empezar con un punto.",
                "The user id \"%1\" cannot start with a dot."};
    case OwnText::UserIdTaken:
        return {"Ya existe un usuario «%1».", "There is a user \"%1\" already."};
    case OwnText::PasswordTooLong:
        return {"La clave admite como máximo %1 caracteres.", "A password holds at most %1 characters."};
    case OwnText::CargoTooLong:
        return {"El cargo admite como máximo %1 caracteres.", "A position holds at most %1 characters."};
    case OwnText::UserUnrepresentable:
        return {"«%1» no se puede guardar: los archivos de la emisora (Windows-1252) no admiten los "
                "caracteres «%2».",
                "\"%1\" cannot be saved: the station's files (Windows-1252) cannot hold the characters "
                "\"%2\"."};
    case OwnText::NoSuchUser:
        return {"No existe el usuario «%1».", "There is no user \"%1\"."};
    case OwnText::DeleteSelf:
        return {"No puede borrar su propio usuario.", "You cannot remove your own user."};
    case OwnText::LastAdministrator:
        return {"Debe quedar al menos un usuario que pueda administrar usuarios.",
                "At least one user must be left who may manage users."};
    case OwnText::UsersNotSaved:
        return {"Los cambios de los usuarios no se pudieron guardar.",
                "The changes to the users were not saved."};
    case OwnText::UsersNotRead:
        return {"No se pudo leer la tabla de usuarios.", "The user table could not be read."};
    case OwnText::NoInternet:
        return {"¡No se encontró conexión a Internet!", "No internet connection found!!"};
    case OwnText::NoWeatherKey:
        return {"Falta la clave del servicio del clima (services/weatherKey en data/kelvaro.conf).",
                "The weather service key is missing (services/weatherKey in data/kelvaro.conf)."};
    case OwnText::WebServerNotStarted:
        return {"El servidor web no arrancó; la emisora sigue al aire sin él.",
                "The web server did not start; the station stays on air without it."};
    case OwnText::RemoteMessage:
        return {"Mensaje de %1", "Message from %1"};
    case OwnText::ServersFull:
        return {"No se pueden tener más de %1 servidores.", "There cannot be more than %1 servers."};
    case OwnText::LanguageNotSaved:
        return {"No se pudo guardar la elección del idioma.", "The language choice could not be stored."};
    case OwnText::DefaultOutput:
        return {"Salida predeterminada", "Default output"};
    case OwnText::OptionsNotSaved:
        return {"Las opciones no se pudieron guardar; la ventana queda abierta.",
                "The options were not saved; the window stays open."};
    }
    return {"", ""};
}
Pair field(StoredField f)
{
    switch (f) {
    case StoredField::Text:
        return {"el texto", "the text"};
    case StoredField::MainServerCode:
        return {"el código del servidor principal", "the main server code"};
    case StoredField::JingleGenre:
        return {"el género de identificaciones", "the jingle genre"};
    case StoredField::PlayOverGenre:
        return {"el género de pisadores", "the play-over genre"};
    case StoredField::ReservedField:
        return {"un campo reservado de la configuración", "a reserved field of the settings"};
    case StoredField::WeekdaySchedule:
        return {"la pauta de lunes a viernes", "the Monday-Friday schedule"};
    case StoredField::WeekendSchedule:
        return {"la pauta de sábado y domingo", "the Saturday-Sunday schedule"};
    case StoredField::ServerCode:
        return {"el código del servidor", "the server code"};
    case StoredField::ServerName:
        return {"el nombre del servidor", "the server name"};
    case StoredField::ServerDescription:
        return {"la descripción del servidor", "the server description"};
    case StoredField::ServerPath:
        return {"la carpeta del servidor", "the server path"};
    case StoredField::ServerTexts:
        return {"los textos del servidor %1", "the texts of the server %1"};
    case StoredField::WeatherLocation:
        return {"el código de la ciudad del clima", "the weather location code"};
    case StoredField::GenreCode:
        return {"el código del género", "the genre code"};
    case StoredField::GenreName:
        return {"el nombre del género", "the genre name"};
    case StoredField::GenreDescription:
        return {"la descripción del género", "the genre description"};
    case StoredField::GenreTexts:
        return {"el nombre y la descripción del género %1", "the name and description of the genre %1"};
    case StoredField::FormatName:
        return {"el nombre del formato", "the format name"};
    case StoredField::FormatGenres:
        return {"la lista de géneros del formato «%1»", "the genre list of the format \"%1\""};
    case StoredField::HourBlock:
        return {"el bloque %1", "the hour block %1"};
    case StoredField::WeeklyEntry:
        return {"la entrada del %1", "the entry for %1"};
    case StoredField::WeeklyProgramme:
        return {"la programación semanal", "the weekly programme"};
    case StoredField::ScheduleCommercials:
        return {"los comerciales del bloque de las %1", "the commercials of the block %1"};
    case StoredField::BlockTime:
        return {"la hora del bloque", "the block time"};
    case StoredField::CommercialName:
        return {"el nombre del comercial", "the commercial name"};
    case StoredField::ScheduleName:
        return {"el nombre de la pauta", "the schedule name"};
    case StoredField::ActivityLog:
        return {"el registro de actividad", "the activity log"};
    }
    return {"el texto", "the text"};
}

QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}
} // namespace

QString Texts::fieldName(const SaveError& e) const
{
    const Pair p = field(e.field);
    const QString name = QString::fromUtf8(english() ? p.en : p.es);
    if (e.field == StoredField::WeeklyEntry)
        return name.arg(e.day >= 0 && e.day < 7 ? (*this)(TextId::Monday, e.day) : QString());
    return name.contains(QLatin1String("%1")) ? name.arg(e.owner) : name;
}

QString Texts::operator()(const SaveError& e) const
{
    const QString name = capitalised(fieldName(e));
    switch (e.kind) {
    case SaveError::Kind::Unrepresentable:
        return (*this)(OwnText::TextUnrepresentable).arg(name, e.text, e.characters);
    case SaveError::Kind::ForbiddenCharacter:
        return (*this)(OwnText::TextForbidden).arg(name, e.text, e.characters);
    case SaveError::Kind::TooLong:
        return (*this)(OwnText::TextTooLong).arg(name, QString::number(e.bytes), QString::number(e.limit));
    case SaveError::Kind::NotWritable: {
        const QString file = QDir::toNativeSeparators(e.path);
        QString why;
        switch (e.cause) {
        case SaveError::Cause::File:
            why = (*this)(OwnText::FileNotWritable).arg(file);
            break;
        case SaveError::Cause::Folder:
            why = (*this)(OwnText::FolderNotWritable)
                      .arg(QDir::toNativeSeparators(QFileInfo(e.path).absolutePath()));
            break;
        case SaveError::Cause::Write:
            why = (*this)(OwnText::WriteFailed).arg(file, e.detail);
            break;
        }
        return e.field == StoredField::ActivityLog
                   ? (*this)(OwnText::ActivityLogNotWritten) + QLatin1Char('\n') + why
                   : why;
    }
    }
    return {};
}

QString Texts::operator()(const OpenFailure& f) const
{
    const QString where = QDir::toNativeSeparators(f.path);
    switch (f.kind) {
    case OpenFailure::Kind::NoStation:
        return (*this)(OwnText::NoStation).arg(where);
    case OpenFailure::Kind::ConfigUnreadable:
        return (*this)(OwnText::ConfigUnreadable).arg(where);
    case OpenFailure::Kind::DatabaseMissing:
        return (*this)(OwnText::DatabaseMissing).arg(where);
    case OpenFailure::Kind::NotADatabase:
        return (*this)(OwnText::NotADatabase).arg(where);
    case OpenFailure::Kind::NoStationTables:
        return (*this)(OwnText::NoStationTables).arg(where);
    case OpenFailure::Kind::DatabaseUnavailable:
        return (*this)(OwnText::DatabaseUnavailable).arg(where, f.detail);
    }
    return {};
}

QString Texts::operator()(OwnText t) const
{
    const Pair p = own(t);
    return QString::fromUtf8(english() ? p.en : p.es);
}

QLocale Texts::locale() const
{
    return english() ? QLocale(QLocale::English, QLocale::UnitedStates)
                     : QLocale(QLocale::Spanish, QLocale::Spain);
}

QString Texts::clockText(const QDateTime& now) const
{
    return now.time().toString(QStringLiteral("HH:mm:ss ")) + dateText(now.date());
}

QString Texts::dateText(const QDate& d) const
{
    static const char* const es[12] = {"ene", "feb", "mar", "abr", "may", "jun",
                                       "jul", "ago", "sep", "oct", "nov", "dic"};
    static const char* const en[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "dd-mmm-yyyy" or "mmm-dd-yyyy".
    QString pattern = (*this)(TextId::DatePattern);
    if (pattern.isEmpty())
        pattern = QStringLiteral("dd-mmm-yyyy");
    pattern.replace(QStringLiteral("yyyy"), QString::number(d.year()));
    pattern.replace(QStringLiteral("mmm"),
                    QLatin1String((m_base == TextTable::kSpanish ? es : en)[d.month() - 1]));
    pattern.replace(QStringLiteral("dd"), QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
    return pattern;
}

} // namespace kelvaro
