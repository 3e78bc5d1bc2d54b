#pragma once
// The permission flags live with the user table in storage/ (Permissions.h there), so that every
// core folder can check them; this header keeps the users' include working.

#include "storage/Permissions.h"
