#pragma once

// Profiling of script routines: per-thread counts of calls and ticks per routine, kept by the
// profile instructions that the compiler inserts while any thread profiles.
#include <cstdint>

struct RuntimeThread;
struct CProfileTables;

// The tick reading of the profile instructions: the low 32 bits of the time-stamp counter, or
// of the clock installed instead (tests). SetProfileClock(nullptr) puts the counter back;
// answers the clock it replaces.
using ProfileClock = uint64_t (*)();
ProfileClock SetProfileClock(ProfileClock fnClock);
uint32_t ProfileTicks();

// The thread starts profiling with empty tables, ending a profile it already runs; the count of
// profiling threads goes up.
void SimProfileStart(RuntimeThread& thread);
// The thread's tables are deleted and the count goes down; a thread that does not profile
// changes nothing, so that it cannot end another thread's profile in the count.
void SimProfileEnd(RuntimeThread& thread);
// Threads profiling now: the compiler inserts the profile instructions while this is not 0.
int32_t ProfilingThreads();

// What the profile instructions add at a routine's key (the atom of its name).
// Entry: one call, and the entry reading taken off the tick sum.
void ProfileEnter(CProfileTables& tables, uint32_t nKey, uint32_t nTicks);
// Before a return or a call of another routine: the reading added.
void ProfileLeave(CProfileTables& tables, uint32_t nKey, uint32_t nTicks);
// Back from a call: the reading taken off again, so that the callee's ticks are not counted.
void ProfileResume(CProfileTables& tables, uint32_t nKey, uint32_t nTicks);
