#pragma once

// Script dialogs of the house-and-visitor module: the script side of the room dialogs (opened,
// filled, run and stopped through the room-dialog manager of the shell port), the position
// queries, the chat window's message and the problem box.
#include <cstdint>
#include <memory>

#include "base/ports/RoomDlgRecords.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

// The dialog a ROOMDIALOG handle names while the manager still holds it; null for NIL, another
// type, a closed, stale or forged handle.
std::shared_ptr<CRoomDlgRecord> VhDialogArg(const CPoly& value);
// A script value kept for a dialog: NIL is null; a value with heap parts is held as a root of the
// main thread (a script thread's text or vector copied there), any other heap value of a script
// thread as a root of that thread.
CRoomDlgValue VhKeepValue(const CPoly& value);

// The handlers, for the family's table (VhDialogRows.cpp).
CPoly SfDlgOpen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgRun(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgStop(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgClose(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgRedraw(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgGetHWND(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgGetPos(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetMainWndPos(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddText(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddExitButton(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddExecButton(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddHotSpot(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddFigure(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddSel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddValSel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddExecSel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddCheckBox(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddSlider(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddComboBox(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddListBox(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddExitGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddGetToVar(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddGetToVarFilter(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddPicture(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddHTOutput(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgAddRichEdit(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgChgText(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetSlider(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgChangeFigure(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgChgPicture(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgClearAllItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgClearItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSelectItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetItemHelp(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetItemConfirm(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetBKPal(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetBKTex(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSay(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgSetHTColor(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgLBAddItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgLBDelItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgLBSelItem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDlgLBGetCurSel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfChatSay(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfProblem(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
