/*
 * Turns a LibraryText value into its message in the language the station's texts use: Spanish
 * unless Texts reports English. Each case hands both wordings to one small picker, so every
 * message stays a pair side by side and the language test lives in one place. Placeholders such as
 * %1 stay in the returned string for the caller to fill with QString::arg, and a value outside the
 * enumeration gives an empty string.
 */
#include "LibraryTexts.h"

namespace kelvaro::ui {

QString libraryText(const Texts& texts, LibraryText t)
{
    // Read once and captured by value into pick; the Texts object is not consulted again in this
    // call.
    const bool en = texts.english();
    const auto pick = [en](const char* es, const char* english) {
        // fromUtf8 reads each literal as UTF-8, which keeps non-ASCII characters such as the
        // opening ¿ of the DiscardBatch question intact.
        return QString::fromUtf8(en ? english : es);
    };
    // There is no default, so each enumerator needs its own case here; one without a case drops
    // through to the empty return at the end.
    switch (t) {
    case LibraryText::GenreNameEmpty:
        return pick("El genero necesita un nombre.", "The genre needs a name.");
    case LibraryText::GenreNameUsed:
        // The escaped quotes put the name inside quotation marks, e.g. arg("Rock") in English
        // gives There is already a genre called "Rock".
        return pick("Ya hay un genero llamado \"%1\".", "There is already a genre called \"%1\".");
    case LibraryText::GenreHasAudios:
        // %1 is a count: arg(12) in English yields The genre holds 12 audios: remove them before
        // removing it.
        return pick("El genero tiene %1 audios: quitelos antes de borrarlo.",
                    "The genre holds %1 audios: remove them before removing it.");
    case LibraryText::GenreTypeHasAudios:
        return pick(
            "El tipo no puede cambiar: el genero tiene %1 audios en la base de datos, que dejarian de "
            "encontrarse.",
            "The type cannot change: the genre has %1 audios in the database, which would no longer be "
            "found.");
    case LibraryText::GenreTypeUnchecked:
        // The \n puts the database's own words on a line beneath the sentence; every message here
        // that ends in \n%1 has this layout.
        return pick("El tipo no puede cambiar: no se pudo saber si el genero tiene audios.\n%1",
                    "The type cannot change: it could not be told whether the genre has audios.\n%1");
    case LibraryText::GenreNameInFormats:
        return pick("Estos formatos musicales todavia nombran \"%1\": %2",
                    "These music formats still name \"%1\": %2");
    case LibraryText::GenreNumbersFull:
        return pick("El catalogo no admite mas generos.", "The catalogue holds no more genres.");
    case LibraryText::FolderUnreadable:
        return pick("No se puede leer la carpeta %1.", "The folder %1 cannot be read.");
    case LibraryText::FilesSkipped:
        // Only the heading; the per-file lines under it are added by the caller.
        return pick("%1 archivos no se agregaron:", "%1 files were not added:");
    // The Skip reasons are lowercase phrases without a full stop, each the reason given for one
    // file under the FilesSkipped heading.
    case LibraryText::SkipBadName:
        return pick("nombre no valido en el sistema", "name not valid in the system");
    case LibraryText::SkipMissing:
        return pick("ya no existe", "no longer there");
    case LibraryText::SkipUnreadable:
        return pick("no se puede leer", "cannot be read");
    case LibraryText::SkipEmpty:
        return pick("vacio", "empty");
    case LibraryText::SkipNoAudio:
        return pick("no es un archivo de audio", "not an audio file");
    case LibraryText::SkipDamaged:
        // The only reason with a placeholder: arg("bad header") in English gives cannot be decoded
        // (bad header).
        return pick("no se puede decodificar (%1)", "cannot be decoded (%1)");
    case LibraryText::SkipChanged:
        return pick("cambio mientras se leia", "changed while it was read");
    case LibraryText::SkipInLibrary:
        return pick("ya esta en la biblioteca", "already in the library");
    case LibraryText::SkipCancelled:
        return pick("lectura cancelada", "reading cancelled");
    case LibraryText::InLibrary:
        // Capitalised, unlike SkipInLibrary, because the picker uses it on its own as the tooltip
        // of a held file.
        return pick("Ya esta en la biblioteca", "Already in the library");
    case LibraryText::AddAgain:
        return pick("Agregar tambien los que ya estan en la biblioteca",
                    "Also add the files already in the library");
    case LibraryText::PassedOver:
        return pick("%1 archivos ya estan en la biblioteca y no se agregaron.",
                    "%1 files are already in the library and were not added.");
    case LibraryText::FileNotes:
        return pick("De %1 archivos no se pudo tomar todo:", "Not everything could be taken from %1 files:");
    case LibraryText::RepeatInBatch:
        return pick("Este archivo ya se agrego a este genero.", "This file was already added to this genre.");
    case LibraryText::RepeatInGenre:
        return pick("Este archivo ya esta en este genero de la biblioteca.",
                    "This file is already in this genre of the library.");
    case LibraryText::ImportNotSaved:
        // Three placeholders, in order: the failed audio's id, its file and the database's words.
        return pick("No se guardo nada: el audio %1 (%2) no pudo escribirse.\n%3",
                    "Nothing was saved: the audio %1 (%2) could not be written.\n%3");
    case LibraryText::ImportNotStarted:
        return pick("No se guardo nada.\n%1", "Nothing was saved.\n%1");
    case LibraryText::LibraryNotReread:
        return pick("Los audios se guardaron, pero la biblioteca no pudo leerse de nuevo.\n%1",
                    "The audios were saved, but the library could not be read again.\n%1");
    case LibraryText::DiscardBatch:
        // A yes/no question; %1 is the number of unsaved audios that answering yes would drop.
        return pick("Hay %1 audios agregados sin guardar. ¿Cerrar y descartarlos?",
                    "%1 added audios are not saved. Close and discard them?");
    case LibraryText::Reading:
        return pick("Leyendo archivos...", "Reading files...");
    case LibraryText::AudioNotRemoved:
        return pick("El audio no se quito.\n%1", "The audio was not removed.\n%1");
    case LibraryText::AudioGone:
        return pick("El audio ya no esta en la biblioteca.", "The audio is no longer in the library.");
    case LibraryText::SheetNotSaved:
        return pick("Los cambios no se guardaron.\n%1", "The changes were not saved.\n%1");
    case LibraryText::TagNotWritten:
        return pick("La etiqueta del archivo no pudo escribirse.\n%1",
                    "The file's tag could not be written.\n%1");
    case LibraryText::CoverNotRecorded:
        return pick("La caratula no pudo registrarse.\n%1", "The cover could not be recorded.\n%1");
    case LibraryText::CannotReach:
        return pick("No se puede contactar el servicio de caratulas", "Cannot reach the cover service");
    case LibraryText::ServiceError:
        return pick("Respuesta inesperada del servicio", "Unexpected answer from the service");
    case LibraryText::BadReply:
        return pick("La respuesta del servicio no se puede leer", "The service's answer cannot be read");
    case LibraryText::BadImage:
        return pick("La caratula no es una imagen utilizable", "The cover is not a usable picture");
    case LibraryText::CoverNotSaved:
        return pick("La caratula no pudo guardarse", "The cover could not be saved");
    case LibraryText::MissingFile:
        return pick("El archivo ya no existe.", "The file no longer exists.");
    }
    // Reached only for a value outside the enumeration, e.g. one cast from an integer; the caller
    // then gets an empty QString.
    return {};
}

} // namespace kelvaro::ui
