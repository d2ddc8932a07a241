#pragma once

// The application object's own steps around the modules' start, without windows: the program's
// paths in the settings, the base folder's "Temp\", the source store file's reset, the host and
// installation identifiers, the last user-interface style and the start's action lists. The
// application object calls them in its order.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/crypto/Guid.h"

// The single-instance probe: the endpoint at the path is asked 0x4A3 with the identifying
// value, then 0x4A5; its identity when it answers both as a running client does, nothing
// otherwise (no listener, a hung one, or another program's answers).
std::optional<std::string> FindRunningInstance(const std::filesystem::path& endpoint,
                                               std::chrono::milliseconds limit);
// Asks the client at the endpoint (one that answered both probes) to bring its main frame to the
// front; whether it did.
bool RaiseRunningInstance(const std::filesystem::path& endpoint, std::chrono::milliseconds limit);

// "ExeToStartQ7" (kept while it names an existing folder) and "ExeToStart2" of "Directories",
// product-wide: the running program's file, and the base folder with the program's file name.
void WriteProgramPaths();
// The base folder's "Temp\"; a folder that cannot be made is left to the modules that use it.
void MakeTempFolder();

// The reset level of the source store file: below it the file is deleted once.
inline constexpr int32_t kSourceStoreResetLevel = 11;
// Deletes "TARN2.AKA" of the base folder while "AkashaUpdate" is below the reset level, then
// stores the level; with "AlwaysDelAka" "1" deletes it again when the shipped sources changed.
// The store builds itself anew from the sources when its file is missing.
void ResetSourceStore();
// Whether a "*.uni" file of "TROLM\" was added, changed or removed since the last call: each
// file's last-write time is kept in the product-wide section "UNITimes" under its name, and a
// kept time whose file is gone is deleted. A walk of more than 50000 kept values counts as a
// change.
bool UniSourcesChanged();

// The host identifier of "HostID": its first 38 characters as a GUID, else a new one stored.
platform::GUID ReadHostID();
// The identifier read by the last ReadHostID.
const platform::GUID& HostID();
// "InstallID" made once, when it is empty.
void MakeInstallID();

// The user-interface style named by "LastStyle" of "Selections" (product-wide), else the
// default one.
void LoadLastStyle();
// The after-update, first-start and post-init lists, the chat line's atom "OwnerTagHook" and the
// pending source imports, in that order.
void RunStartActionLists();
