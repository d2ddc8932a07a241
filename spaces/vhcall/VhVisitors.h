#pragma once

// Commands to one visitor of the house-and-visitor module: finding, listing and inspecting the
// visit connections, the servants, questions, boxes and pages sent to a visitor, its dismissal,
// a group's selection mark, the Escape key and the functions without effect here.
#include <cstdint>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

// The information codes of VisSockInfo.
inline constexpr int32_t VI_HOUSENAME = 0;
inline constexpr int32_t VI_ROOMNAME = 1;
inline constexpr int32_t VI_SOCKET = 2;
inline constexpr int32_t VI_TIMEOUT = 3;
inline constexpr int32_t VI_IA = 4;
inline constexpr int32_t VI_ROOMIDX = 5;
inline constexpr int32_t VI_SPACEIDX = 6;
inline constexpr int32_t VI_LASTACT = 7;
inline constexpr int32_t VI_USERNAME = 8;
inline constexpr int32_t VI_USERTPL = 9;
inline constexpr int32_t VI_USEROUTFIT = 10;
inline constexpr int32_t VI_USERSOUL = 11;
inline constexpr int32_t VI_USERPOS = 12;
inline constexpr int32_t VI_USERYROT = 13;

// The handlers, for the family's table (VhVisitorRows.cpp).
CPoly SfVisFind(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisPackCheck(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSendArt(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisCheckArt(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisAddServant(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisRemoveServant(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSWalkTo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSPutAtPos(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSSetExpr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSSetPosture(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSSay(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisDismiss(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSockInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSockList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisMsgBox(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisURLOpen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisAsk(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisAskPickList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSAsk(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisSAskPickList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFPDirList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFPAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGroupSelect(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomPickActive(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfIsEsc(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
