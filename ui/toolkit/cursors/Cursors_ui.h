#pragma once

// The cursors of the user-interface functions on wxWidgets: each loaded once and kept in the
// handle table for the program's life, so that the same cursor is always the same handle.
// Main thread only.
#include <cstdint>
#include <string>

// A cursor of the resource pack (bin/CURSOR/<name>, any picture format the toolkit reads), 0
// when it is missing or cannot be read.
uint32_t LoadNamedCursorHandle(const std::string& strName);
// The toolkit's stock cursor of the IDC_ number.
uint32_t LoadStockCursorHandle(uint32_t nId);
// Makes the cursor of the handle the program's cursor (an unknown handle: the default one);
// the previous current cursor's handle, 0 for the default.
uint32_t SetCurrentCursorHandle(uint32_t nHandle);
// Frees the handles and puts the default cursor back (the windows' end).
void ReleaseCursorHandles();
