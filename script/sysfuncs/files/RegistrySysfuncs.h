#pragma once

// The registry functions of scripts: keys and values inside the program's own tree, relative
// to the settings layer's base path or below the product key as given. Writes and deletes of
// protected settings (base/settings/ProtectedSettings.h) are refused.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> RegistrySysfuncTable();
