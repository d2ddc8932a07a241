#pragma once

// The actor and group timers (ActorSetTimer, GroupSetTimer) on the main frame's window timers,
// keyed by the actor's and the group's handle, never by an address. Their routines run through
// the one timer gate of the script timers: a firing while a timer routine runs is dropped.
#include <cstdint>
#include <string>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

class CInstance;

// The kinds of the actor and group timers in platform::MainTimers().
inline constexpr uint32_t kActorTimerKind = 10;
inline constexpr uint32_t kGroupTimerKind = 11;

// ActorSetTimer ([Actor], [nMs]) and GroupSetTimer ([Group], [nMs]): TRUE when a timer was
// started, or when one ran that was stopped.
CPoly SfActorSetTimer(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGroupSetTimer(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// The FUNCTION a group's timer runs: the first five characters of its name text, then the rest
// up to, not including, the next "_" ("Chair_1_2" gives "Chair", "Desk01_3" "Desk01").
inline constexpr size_t kGroupNameKept = 5;
std::string GroupRoutineName(const std::string& strGroupName);

// Stops the timer of an instance that ends; from another thread the kill goes to the main
// thread. What the instance destructor calls (SetActorTimerStop).
void StopActorTimer(const CInstance& instance);
// Kills every actor and group timer. Main thread.
void ActorTimersExit();
