#pragma once
// kelvaroctl's administration commands: the options, the servers, the users, the activity log and
// the weather, each by the same rules as the options dialog, the users page and the audit viewer.
// kelvaroctl is the administrator's tool: no login. Passwords are read from standard input and
// never printed; neither is their hash.

#include "Commands.h"

namespace kelvaro::cli {

int options(Context& c, const QStringList& args);
int servers(Context& c, const QStringList& args);
int users(Context& c, const QStringList& args);
int audit(Context& c, const QStringList& args);
int weather(Context& c, const QStringList& args);

// The usage lines of these commands.
extern const char* const kAdminUsage;

} // namespace kelvaro::cli
