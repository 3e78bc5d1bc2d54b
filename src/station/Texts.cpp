/*
 * Turns the program's own message ids, save errors and open failures into text in the station's
 * current language. Each own text is a Spanish–English pair, and english() picks the half to use.
 * Placeholders %1 to %3 are filled by the callers, or, for SaveError and OpenFailure, by the
 * operator()s here, which first name the field concerned and then choose the message by the
 * error's kind and cause. Dates and clock times follow the numbered DatePattern text, with month
 * names from two fixed tables.
 */
#include "Texts.h"

#include <QDir>
#include <QFileInfo>

namespace kelvaro {

namespace {
// Both halves are UTF-8 literals and are turned into QString with fromUtf8 at use, so accented
// letters and the «» quotes of the Spanish come through intact.
struct Pair
{
    const char* es;
    const char* en;
};

// Every enumerated value returns from inside the switch; the empty pair after it serves any value
// outside the enumeration.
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
    case OwnText::EnteringSystem:
        return {"ENTRANDO AL SISTEMA", "LOGGING IN"};
    case OwnText::PickMusicFolder:
        return {"Seleccione la carpeta de música", "Choose the music folder"};
    case OwnText::AutoManualPermission:
        return {"Cambiar entre Manual/Automatico", "Switch between Manual/Automatic"};
    case OwnText::GenreKindMusic:
        return {"[Musica]", "[Music]"};
    case OwnText::GenreKindCommercials:
        return {"[Comerciales]", "[Commercials]"};
    case OwnText::GenreKindSingles:
        return {"[Singles]", "[Singles]"};
    case OwnText::GenreKindOther:
        return {"[Varios]", "[Other]"};
    case OwnText::PickerCaption:
        return {"Buscando mp3's para agregar en...%1", "Looking for MP3s to add in...%1"};
    // arg replaces only the %1; the % after it stays literal, so 40 gives "40% done.".
    case OwnText::PercentDone:
        return {"%1% terminado.", "%1% done."};
    case OwnText::SaveEllipsis:
        return {"Salvar...", "Save..."};
    case OwnText::CueCaption:
        return {"Pre-escucha...", "Cueing..."};
    // Two placeholders, filled in order by the caller.
    case OwnText::CueName:
        return {"Nombre: %1  %2", "Name: %1  %2"};
    case OwnText::CueLength:
        return {"Duracion: %1", "Length: %1"};
    case OwnText::TotalAudio:
        return {"Total de audios: %1", "Total Audio: %1"};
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
    // The message does not say whether the user or the password was wrong.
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
    // Filled by operator()(SaveError) with the capitalised field name, the text that was refused
    // and the characters the Windows-1252 files cannot hold.
    case OwnText::TextUnrepresentable:
        return {"%1 «%2» no se puede guardar: los archivos de la emisora (Windows-1252) no admiten los "
                "caracteres «%3».",
                "%1 \"%2\" cannot be saved: the station's files (Windows-1252) cannot hold the characters "
                "\"%3\"."};
    // Takes the same three values as TextUnrepresentable: field name, text, and the characters
    // that are not allowed.
    case OwnText::TextForbidden:
        return {"%1 «%2» no puede contener «%3».", "%1 \"%2\" cannot contain \"%3\"."};
    // Field name, bytes taken and record limit: a 42-byte genre name in a 30-byte record reads
    // "The genre name does not fit its record: it takes 42 bytes, the record holds 30.".
    case OwnText::TextTooLong:
        return {"%1 no cabe en su registro: ocupa %2 bytes y el registro admite %3.",
                "%1 does not fit its record: it takes %2 bytes, the record holds %3."};
    // Used for SaveError::Cause::File with the file path in native separators.
    case OwnText::FileNotWritable:
        return {"No se puede escribir el archivo %1.", "The file %1 cannot be written."};
    // Used for Cause::Folder with the folder that holds the file, not the file itself.
    case OwnText::FolderNotWritable:
        return {"No se puede escribir en la carpeta %1.", "Nothing can be written in the folder %1."};
    // Used for Cause::Write: the file, then the error detail the save reported.
    case OwnText::WriteFailed:
        return {"No se pudo escribir el archivo %1 (%2).", "Writing the file %1 failed (%2)."};
    // Put on a line of its own before the cause when the activity log is the field that failed.
    case OwnText::ActivityLogNotWritten:
        return {"No se pudo escribir en el registro de actividad.", "The activity log could not be written."};
    // This and the open failures that follow receive the path in native separators from
    // operator()(OpenFailure).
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
    // %2 is the failure's detail, here the version the database claims for its tables.
    case OwnText::UnknownSchemaVersion:
        return {
            "La base de datos de la biblioteca %1 dice que sus tablas son de la versión %2, que este "
            "programa "
            "no conoce: no se abre, para no leer mal ni cambiar nada de ella. Use el programa que la creó, o "
            "restaure una copia de seguridad.",
            "The library database %1 says its tables are of version %2, which this program does not know: "
            "it is not opened, so that nothing in it is misread or changed. Use the program that made it, "
            "or restore a backup."};
    // Filled by DamageNotes::noticeText with the damaged file, the first note's place and problem,
    // and the station log's path.
    case OwnText::DamagedFile:
        return {
            "%1 está dañado: se pasó por alto lo que no se puede leer (%2) y el aire sigue con el resto. "
            "Los detalles están en %3.",
            "%1 is damaged: what cannot be read was passed over (%2) and the air goes on with the rest. The "
            "details are in %3."};
    // Chosen instead of DamagedFile when the first note's kind is Corrected, with the same three
    // values.
    case OwnText::SettingsOutOfRange:
        return {"%1 tiene valores fuera de los rangos de las opciones; se usan dentro de ellos (%2). Los "
                "detalles están en %3.",
                "%1 holds values outside the options' ranges; they are used brought into them (%2). The "
                "details are in %3."};
    case OwnText::NoStationTables:
        return {"La base de datos de la biblioteca %1 no contiene las tablas de la emisora. Restáurela desde "
                "una copia de seguridad, o cree una nueva y vacía con «kelvaroctl init».",
                "The library database %1 holds no station tables. Restore it from a backup, or create a "
                "new, empty one with \"kelvaroctl init\"."};
    // %2 is the failure's detail, the reason the database could not be opened.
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
    case OwnText::PasswordTooShort:
        return {"La clave necesita al menos %1 caracteres.", "A password needs at least %1 characters."};
    case OwnText::PasswordBuiltIn:
        return {"La clave de fábrica no se puede conservar: elija otra.",
                "The built-in password cannot be kept: choose another one."};
    case OwnText::NotAllowed:
        return {"Su usuario no tiene permiso para hacer esto.", "Your user is not allowed to do this."};
    case OwnText::NotTheirPermission:
        return {"Nadie puede dar ni quitar un permiso que no tiene: «%1».",
                "Nobody can grant or take a permission they do not hold: \"%1\"."};
    case OwnText::UserOutranks:
        return {"El usuario «%1» tiene permisos que usted no tiene; no puede cambiarlo.",
                "The user \"%1\" holds permissions you do not hold; you cannot change it."};
    case OwnText::WrongPresentPassword:
        return {"La clave actual no es correcta.", "The present password is not right."};
    case OwnText::AuditNotWritten:
        return {"El cambio se hizo, pero no se pudo anotar en el registro de auditoría.",
                "The change was made, but it could not be written to the audit log."};
    // %1 takes a count of seconds, the unit written after it in both languages.
    case OwnText::LoginWait:
        return {"Demasiados intentos fallidos. Espere %1 s.", "Too many failed tries. Wait %1 s."};
    case OwnText::NewPasswordNeeded:
        return {"Es la clave de fábrica: escriba una clave nueva para entrar.",
                "This is the built-in password: write a new one to log in."};
    case OwnText::ChangePassword:
        return {"Cambiar clave", "Change password"};
    case OwnText::PresentPassword:
        return {"Clave actual", "Present password"};
    case OwnText::NewPassword:
        return {"Clave nueva", "New password"};
    case OwnText::RepeatPassword:
        return {"Repita la clave", "Repeat it"};
    case OwnText::PasswordsDiffer:
        return {"Las dos claves nuevas no son iguales.", "The two new passwords differ."};
    case OwnText::PasswordChanged:
        return {"La clave se cambió.", "The password was changed."};
    case OwnText::AlbumField:
        return {"Album:", "Album:"};
    case OwnText::IntroField:
        return {"Intro:", "Intro:"};
    case OwnText::OutroField:
        return {"Outro:", "Outro:"};
    case OwnText::AudioInfo:
        return {"Info. Audio", "Audio Info"};
    case OwnText::CoverTip:
        return {"Carátula del álbum", "Album cover"};
    case OwnText::CoverLooking:
        return {"Buscando el álbum...", "Looking for album..."};
    case OwnText::CoverDownloading:
        return {"Descargando la carátula, espere...", "Downloading Cover Please Wait!!"};
    case OwnText::CoverAlbumsFound:
        // The \n splits the notice over two lines, with the count on the first.
        return {"Álbumes encontrados: %1\nHaga clic aquí para elegir uno",
                "Albums found %1\nClick here to pick one"};
    case OwnText::CoverNotFound:
        return {"¡No se encontró el artista o el álbum!", "Artist/Album Not Found!"};
    case OwnText::CoverNoAlbum:
        return {"No se encontró ningún álbum", "No album found"};
    case OwnText::AlbumsCaption:
        return {"Álbumes encontrados", "Albums found"};
    case OwnText::SetCover:
        return {"Usar esta carátula", "Set cover"};
    case OwnText::AlbumArtist:
        return {"Artista", "Artist"};
    case OwnText::AlbumTitle:
        return {"Álbum", "Album"};
    case OwnText::RemoveCover:
        return {"Quitar Caratula", "Remove Cover"};
    case OwnText::AskRemoveCover:
        return {"¿Quitar la carátula de este audio?", "Remove this audio's cover?"};
    case OwnText::AuditCaption:
        return {"Auditoria", "Audit"};
    case OwnText::AuditModule:
        return {"Modulo", "Module"};
    case OwnText::AuditTime:
        return {"Hora", "Time"};
    case OwnText::AuditAction:
        return {"Accion", "Action"};
    case OwnText::AuditUser:
        return {"Usuario", "User"};
    case OwnText::AllUsers:
        return {"(Todos los usuarios)", "(All users)"};
    case OwnText::ServersPage:
        return {"Servidores", "Servers"};
    case OwnText::ServerFolderMissing:
        return {
            "La carpeta «%1» no existe (o no se puede leer). El servidor se guarda igual; sus audios no se "
            "encontrarán hasta que la carpeta esté.",
            "The folder \"%1\" does not exist (or cannot be read). The server is kept; its audios will not "
            "be found until the folder is there."};
    case OwnText::DatabaseKind:
        return {"Tipo", "Kind"};
    case OwnText::DatabaseWhere:
        return {"Ubicación", "Where"};
    case OwnText::DatabaseState:
        return {"Estado", "State"};
    case OwnText::DatabaseCheck:
        return {"Comprobar", "Check"};
    case OwnText::DatabaseAnswers:
        // %1 is the number of audios the database answered with; DatabaseSilent takes the reason
        // it did not answer.
        return {"Responde: %1 audios.", "Answers: %1 audios."};
    case OwnText::DatabaseSilent:
        return {"No responde: %1", "Does not answer: %1"};
    case OwnText::NotFound:
        return {"No se encontró «%1».", "\"%1\" was not found."};
    case OwnText::PreListening:
        return {"Pre-escucha: %1", "Pre-listening: %1"};
    case OwnText::NoInternet:
        return {"¡No se encontró conexión a Internet!", "No internet connection found!!"};
    case OwnText::WeatherServiceDown:
        return {"El servicio del clima no responde.", "The weather service does not answer."};
    case OwnText::NoWeatherPlace:
        return {"No se conoce la ubicación de la ciudad elegida.",
                "The chosen city's location is not known."};
    case OwnText::SkyClear:
        return {"Despejado", "Clear"};
    case OwnText::SkyMainlyClear:
        return {"Mayormente despejado", "Mainly clear"};
    case OwnText::SkyPartlyCloudy:
        return {"Parcialmente nublado", "Partly cloudy"};
    case OwnText::SkyOvercast:
        return {"Cubierto", "Overcast"};
    case OwnText::SkyFog:
        return {"Niebla", "Fog"};
    case OwnText::SkyDrizzle:
        return {"Llovizna", "Drizzle"};
    case OwnText::SkyFreezingDrizzle:
        return {"Llovizna helada", "Freezing drizzle"};
    case OwnText::SkyRain:
        return {"Lluvia", "Rain"};
    case OwnText::SkyHeavyRain:
        return {"Lluvia fuerte", "Heavy rain"};
    case OwnText::SkyFreezingRain:
        return {"Lluvia helada", "Freezing rain"};
    case OwnText::SkySnow:
        return {"Nieve", "Snow"};
    case OwnText::SkyHeavySnow:
        return {"Nevada fuerte", "Heavy snow"};
    case OwnText::SkySnowGrains:
        return {"Cinarra", "Snow grains"};
    case OwnText::SkyShowers:
        return {"Chubascos", "Showers"};
    case OwnText::SkyHeavyShowers:
        return {"Chubascos fuertes", "Heavy showers"};
    case OwnText::SkySnowShowers:
        return {"Chubascos de nieve", "Snow showers"};
    case OwnText::SkyThunderstorm:
        return {"Tormenta", "Thunderstorm"};
    case OwnText::SkyHail:
        return {"Tormenta con granizo", "Thunderstorm with hail"};
    case OwnText::WindFrom:
        return {"Del %1 a %2", "From %1 at %2"};
    case OwnText::WindCalm:
        return {"Calma", "Calm"};
    case OwnText::NotAvailable:
        return {"N/D", "N/A"};
    // Names the key and the file where the weather service key is set, so the operator knows where
    // to put it.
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
    case OwnText::DeadAirAlarm:
        return {"¡AIRE MUERTO! Nada suena", "DEAD AIR! Nothing is playing"};
    case OwnText::AirHeldElsewhere:
        // Three placeholders: the program holding the air, its process id, and since when it has
        // held it.
        return {"%1 (pid %2) tiene el aire desde %3: esta ventana solo lo muestra.",
                "%1 (pid %2) has held the air since %3: this window only shows it."};
    case OwnText::AirNowFree:
        return {"El aire quedó libre: cierre esta ventana y ábrala de nuevo para tomarlo.",
                "The air is free now: close this window and open it again to take it."};
    case OwnText::NothingOnAirNow:
        return {"Nada al aire ahora", "Nothing on air now"};
    case OwnText::QuitWhileOnAir:
        // The \n puts what happens to the audio on a second line of the question.
        return {
            "La emisora está al aire. ¿Detener el aire y salir?\nLo que suena se corta y queda registrado.",
            "The station is on air. Stop the air and quit?\nWhat plays is cut, and logged as cut."};
    case OwnText::AirDeviceMissing:
        return {
            "La salida de aire \"%1\" no está: el aire sale por la salida predeterminada. Elija otra en las "
            "opciones.",
            "The air output \"%1\" is not there: the air goes out through the default output. Choose another "
            "in the options."};
    case OwnText::CueDeviceMissing:
        return {"La salida de pre-escucha \"%1\" no está; la pre-escucha queda desactivada.",
                "The pre-listen output \"%1\" is not there; pre-listening is off."};
    case OwnText::BreakLeft:
        return {"Tanda: quedan %1", "Break: %1 left"};
    // The option's label itself states that 0 turns the wait off; DeadAirTakeover says the same
    // for its own setting.
    case OwnText::WaitForSongEnd:
        return {"Esperar el final del tema si termina a menos de (s) de la tanda (0: no esperar)",
                "Wait for the song's end when it ends within (s) of the break (0: never)"};
    case OwnText::DeadAirTakeover:
        return {"En manual, el automático retoma el aire tras (s) de silencio (0: nunca)",
                "In manual, automatic takes the air back after (s) of silence (0: never)"};
    case OwnText::SecondsUnit:
        return {"s", "s"};
    case OwnText::QuickPlayStop:
        return {"Detener", "Stop"};
    }
    // Reached only for a value outside the enumeration; both halves are empty.
    return {"", ""};
}
// The field names are written in lower case with an article so they can sit in the middle of a
// sentence; capitalised raises the first letter when a message starts with one.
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
        // %1 is the SaveError's owner, the server whose texts failed; the other names with a %1
        // take the owner the same way, except WeeklyEntry.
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
        // %1 is a day name, filled by fieldName from the error's day rather than from its owner.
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
    // A field outside the enumeration still reads as a sentence, named like StoredField::Text.
    return {"el texto", "the text"};
}

// Only the first character changes: "the genre name" gives "The genre name", "el texto" gives "El
// texto"; an empty text is returned as it is.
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
    // The check keeps arg away from names that have no placeholder.
    return name.contains(QLatin1String("%1")) ? name.arg(e.owner) : name;
}

QString Texts::operator()(const SaveError& e) const
{
    // Each save message opens with the field's name, so it is capitalised once here for every
    // kind.
    const QString name = capitalised(fieldName(e));
    switch (e.kind) {
    case SaveError::Kind::Unrepresentable:
        // The multi-argument arg fills %1, %2 and %3 in a single pass, so a refused text that
        // itself contains "%2" is not substituted again.
        return (*this)(OwnText::TextUnrepresentable).arg(name, e.text, e.characters);
    case SaveError::Kind::ForbiddenCharacter:
        return (*this)(OwnText::TextForbidden).arg(name, e.text, e.characters);
    case SaveError::Kind::TooLong:
        return (*this)(OwnText::TextTooLong).arg(name, QString::number(e.bytes), QString::number(e.limit));
    case SaveError::Kind::NotWritable: {
        // Native separators give the path in the platform's own form, with backslashes on Windows.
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
        // For the activity log the general heading comes first and the cause on the next line;
        // every other field gets only the cause.
        return e.field == StoredField::ActivityLog
                   ? (*this)(OwnText::ActivityLogNotWritten) + QLatin1Char('\n') + why
                   : why;
    }
    }
    // Reached only for a kind outside the enumeration, which gives the empty text.
    return {};
}

QString Texts::operator()(const OpenFailure& f) const
{
    // Every failure quotes its path; DatabaseUnavailable and UnknownSchemaVersion also quote the
    // failure's detail.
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
    case OpenFailure::Kind::UnknownSchemaVersion:
        return (*this)(OwnText::UnknownSchemaVersion).arg(where, f.detail);
    }
    return {};
}

QString Texts::operator()(OwnText t) const
{
    const Pair p = own(t);
    // english() picks the half; the Spanish half is used otherwise.
    return QString::fromUtf8(english() ? p.en : p.es);
}

QLocale Texts::locale() const
{
    // English texts get United States conventions and Spanish texts get those of Spain.
    return english() ? QLocale(QLocale::English, QLocale::UnitedStates)
                     : QLocale(QLocale::Spanish, QLocale::Spain);
}

QString Texts::clockText(const QDateTime& now) const
{
    // The time always comes first, as 24-hour HH:mm:ss, followed by a space and the date in the
    // language's pattern.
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
    // An empty pattern text falls back to day-month-year.
    if (pattern.isEmpty())
        pattern = QStringLiteral("dd-mmm-yyyy");
    // With "mmm-dd-yyyy" in English, 5 March 2024 becomes "Mar-05-2024"; with "dd-mmm-yyyy" in
    // Spanish it becomes "05-mar-2024". The day is padded to two digits, the year is not padded.
    pattern.replace(QStringLiteral("yyyy"), QString::number(d.year()));
    // Spanish month names only for the Spanish base; any other base gets the English names.
    pattern.replace(QStringLiteral("mmm"),
                    QLatin1String((m_base == TextTable::kSpanish ? es : en)[d.month() - 1]));
    pattern.replace(QStringLiteral("dd"), QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
    return pattern;
}

} // namespace kelvaro
