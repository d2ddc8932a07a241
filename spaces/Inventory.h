#pragma once

// The inventory: a folder of the user's own files outside every house. A thing dropped on it
// leaves a copy of its file there: copied at once from the own house, fetched from the host
// while visiting. Main thread; the fetch runs on a transfer of its own.
#include <string>

class CPolyGroup;
class CThing;

inline constexpr int32_t kStrInventoryFolder = 942;
inline constexpr int32_t kStrNoInventoryRight = 944;

// The folder from "Directories" / "Inventory", else the base folder and string 942; made unless
// "Settings" / "CDMode" is "1". Always 1.
int InitInventory();
int ExitInventory();
// The folder as InitInventory set it (a host path); empty before.
std::string InventoryFolder();

// A thing dropped on the inventory: 1 when the copy was made or started. Refused (0, message 944)
// while visiting a space that does not grant the inventory right.
int InventoryItemAction(CPolyGroup* pThing);
// 1 when the copy was made or started. A remote thing's name comes from the host: one that is not
// a plain file name is refused and nothing is fetched.
int CopyToInventory(CThing& thing);
// The folder handed to the desktop's file manager, as one argument; 1 when it was started.
int OpenInventoryFolder();
// The drag source over a window other than the 3D view: nothing to do.
int InventoryDropHook();
