#pragma once

// What the client's start asks of the modules beyond the tools': the program's source store. A
// first start builds it from the script files of the base folder's "TROLM\", or, while the base
// folder has none, from the scripts shipped with the program; with neither a store nor scripts
// the client starts without one.
#include <filesystem>

#include "app/Startup.h"

CStartupOptions ClientStartupOptions();
// The folder a new store's script files come from.
std::filesystem::path ClientScriptFolder();

// The program's own "ART" resources written as agency items at every start: the default body's
// outfit "Mark@Red" and part picture "__Mark_part_red", and the picture "Missing"; then the
// agency hears of the changed files. A resource the pack lacks or an item that cannot be
// written is traced and skipped. The number of items written.
int WriteArtItems();
