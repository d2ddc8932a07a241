#pragma once

// The house event-handler table: for each of 21 visit events the FUNCTIONs that scripts
// registered, called in order when the event happens. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "script/runtime/Poly.h"

class AtomList;

enum EHouseHandlerRow : int32_t {
    HH_ROOM_SIG = 0,
    HH_RCV_FILE = 1,
    HH_FURN_MOV = 2,
    HH_EXIT = 3,
    HH_ENTRY = 4,
    HH_WALKTO = 5,
    HH_TELEPORT = 6,
    HH_CHAT = 7,
    HH_WHISPER = 8,
    HH_EXPNOTIFY = 9,
    HH_PSTNOTIFY = 10,
    HH_RACTORCHG = 11,
    HH_TPLINFOCHG = 12,
    HH_RENAME = 13,
    HH_SHOT = 14,
    HH_SPRITECLICK = 15,
    HH_ACTORCRE = 16,
    HH_INTERACT = 17,
    HH_FINTERACT = 18,
    HH_CONFIRM = 19,
    HH_USER_SET = 20,
};
inline constexpr int32_t kHouseHandlerRows = 21;

// The script constants of the rows, for the house functions to register.
struct CHouseHandlerName {
    const char* m_pszName;
    int32_t m_nRow;
};
extern const std::array<CHouseHandlerName, kHouseHandlerRows> kHouseHandlerNames;

// The row's atom list; null, with a trace line, for a row outside 0..20.
AtomList* GetHouseHandlers(int32_t nRow);
// 1 when the atom was appended, 0 when it was there already or the row does not exist.
int AddHouseHandler(int32_t nRow, uint32_t nAtom);
// 1 when the atom was removed (the rest keep their order), 0 when absent or no such row.
int DelHouseHandler(int32_t nRow, uint32_t nAtom);
// The row's atoms in order; empty for a row outside 0..20.
std::vector<uint32_t> HouseHandlerAtoms(int32_t nRow);
// Calls each FUNCTION of the row in order on the calling thread with the arguments followed by
// BOOL handled-so-far, which turns TRUE once a handler answered BOOL TRUE. The final handled
// state.
bool CallHouseHandlers(int32_t nRow, const std::vector<CPoly>& args);
// Frees every row's buffer (the program's exit step of the atom lists).
void FreeHouseHandlers();
