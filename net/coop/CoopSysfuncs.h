#pragma once

// The cooperation functions of scripts: the sessions' six and the HTML dialog's three rows, with
// the dialog's named constants. The cooperation module's start registers them.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The codes of HtmlDlgPutInfo.
inline constexpr int32_t HDI_TITLE = 0;
inline constexpr int32_t HDI_URL = 1;
inline constexpr int32_t HDI_RECT = 2;

// The rows in table order.
std::span<SysfuncRecord> CoopSysfuncRows();
// Registers the rows and the constants.
void CoopSysfuncsRegister();

// The module's second start and end, after the cooperation module's: nothing to do; 1.
int CoopFuncInit();
int CoopFuncExit();

// The handlers.
CPoly SfCoopCreateSession(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCoopFindSession(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCoopCloseSession(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCoopSendCommandMng(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCoopSendCommand(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCoopLockSession(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHtmlDlgCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHtmlDlgClose(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHtmlDlgPutInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
