#pragma once

// Script timers (SetTimerCode, SetTimerFunction) on the main frame's window timers, the shell's
// progress dialog (ProgressDlgStart, ProgressDlgSet, ProgressDlgClose) and MessageBox.
#include <cstdint>
#include <functional>
#include <span>

#include "script/runtime/Instructions.h"
#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> TimerSysfuncTable();

// The kind of the main frame's window timers in platform::MainTimers().
inline constexpr uint32_t kMainFrameTimerKind = 1;

// The program-wide timer gate, shared by the script timers and the actor and group timers: runs
// fn with the gate closed and answers true, or drops fn and answers false while another timer
// routine runs. Main thread.
bool RunThroughTimerGate(const std::function<void()>& fn);
// Timers are not started while the program shuts down or has no main frame.
bool ScriptTimersRefused();

// Kills the timer of the code block, whose code is being freed; from another thread the kill is
// handed to the main thread. The timer's share keeps the code alive until then.
void KillCodeTimer(const CCell* pCode);
// Kills every script timer, so that no timer outlives the code and the machine (the main
// frame's end, and the script system's).
void ScriptTimersExit();
