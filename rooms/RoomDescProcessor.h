#pragma once

// The room-description processor that the shell's hook runs unless the shell replaces it: a
// description file compiled into a stored room.
#include <string>

// Loads the file (host path) into a new room, with the shadow maps when bRecalcShadows, stores
// it in the agency, registers the room's name under the atom of strPlace and, with
// bRebuildCurrent, has the scene build the current room again. A description that cannot be
// loaded (reported by the loader) stores and registers nothing, so a good stored room of that
// name survives. 1.
int ProcessRoomDescriptionFile(const std::string& strFile, const std::string& strPlace,
                               bool bRecalcShadows, bool bRebuildCurrent);
