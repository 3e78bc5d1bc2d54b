#pragma once
// The library windows' own messages, which the numbered text table does not have, in both
// languages.

#include "station/Texts.h"

namespace kelvaro::ui {

enum class LibraryText
{
    GenreNameEmpty,
    GenreNameUsed,      // %1 the genre that has the name
    GenreTypeHasAudios, // %1 how many
    GenreTypeUnchecked, // %1 the database's words
    GenreNameInFormats, // %1 the old name, %2 the formats
    GenreNumbersFull,
    GenreHasAudios,   // %1 how many
    FolderUnreadable, // %1 the folder
    FilesSkipped,     // %1 how many, then a line per file
    SkipBadName,
    SkipMissing,
    SkipUnreadable,
    SkipEmpty,
    SkipNoAudio,
    SkipDamaged, // %1 the decoder's words
    SkipChanged,
    SkipInLibrary,
    SkipCancelled,
    InLibrary,  // the picker's mark of a file the library holds
    AddAgain,   // the picker's check box
    PassedOver, // %1 how many files in the library were not added
    FileNotes,  // %1 how many, then a line per file: what could not be taken from files that were
    RepeatInBatch,
    RepeatInGenre,
    ImportNotSaved,   // %1 the audio's id, %2 its file, %3 the database's words
    ImportNotStarted, // %1 the database's words
    LibraryNotReread, // %1 the database's words
    DiscardBatch,     // %1 how many audios
    Reading,          // the progress window's caption
    AudioNotRemoved,  // %1 the database's words
    AudioGone,
    SheetNotSaved,    // %1 the database's words
    TagNotWritten,    // %1 why
    CoverNotRecorded, // %1 why
    CannotReach,
    ServiceError,
    BadReply,
    BadImage,
    CoverNotSaved, // %1 why
    MissingFile,   // the pre-listen of a file that is gone
};

QString libraryText(const Texts& texts, LibraryText t);

} // namespace kelvaro::ui
