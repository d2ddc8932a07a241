#pragma once

// House signals, house event handlers, messages to one peer, the furniture menus and flags, and
// the program states of the house-and-visitor module.
#include <cstdint>
#include <vector>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

#include "script/sysfuncs/shell/PopupMenuHost.h"

// The default flags of a furniture menu entry.
inline constexpr uint32_t kFurnMenuDefaultFlags = DM_LOCAL_EXF | DM_PASS_OWNER | DM_PASS_ID;
static_assert(kFurnMenuDefaultFlags == 73);

// The menu FurnMenu gave furniture of that name atom in the current space; false for none. The
// furniture context menu shows it instead of its own.
bool VhFurnMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu);

// The program states of QueryState and SetState.
inline constexpr int32_t STATE_FURNADD = 1;
inline constexpr int32_t STATE_PERM_TE = 4;
inline constexpr int32_t STATE_ROOM_MODE = 7;
inline constexpr int32_t STATE_COMM_LOGIN = 8;
inline constexpr int32_t STATE_IN_REM_TRANSIT = 9;
inline constexpr int32_t STATE_NET_LOGIN = 10;
inline constexpr int32_t STATE_NET = 11;
inline constexpr int32_t STATE_CLEAR_CACHE = 12;
inline constexpr int32_t STATE_MAXIMIZE = 13;
inline constexpr int32_t STATE_MINIMIZE = 14;
inline constexpr int32_t STATE_COMM_IN = 15;
inline constexpr int32_t STATE_USER_SET = 16;
inline constexpr int32_t STATE_OFFLINE = 17;
inline constexpr int32_t STATE_SHOW_HASH = 18;
inline constexpr int32_t STATE_DUMP = 19;
inline constexpr int32_t STATE_HW_RENDERER = 20;
inline constexpr int32_t STATE_USER = 21;
inline constexpr int32_t STATE_USER_PATH = 22;
inline constexpr int32_t STATE_IN_ACTSTUDIO = 23;

// The handlers, for the family's table (VhHouseRows.cpp).
CPoly SfHouseSignal(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHoSigHandAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHoSigHandDel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHouseHandAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHouseHandDel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisCall(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisRoomSig(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfShotDescSend(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFurnMenu(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFurnCheckFlag(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfNoFurnAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// VhStates.cpp
CPoly SfQueryState(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSetState(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFireEvent(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
