#pragma once
// Who changes the library and what their permissions let them change: the audit trail of the
// change and the two permissions the library's own actions check (audios: editing, covers and
// removing; genres: the catalogues). Nothing is allowed unless granted; the users' side fills it
// in from whoever acts (Actor::libraryEditor).

#include "storage/AuditLog.h"

namespace kelvaro {

struct LibraryEditor
{
    AuditTrail trail;
    bool mayChangeAudios = false;
    bool mayChangeGenres = false;
};

} // namespace kelvaro
