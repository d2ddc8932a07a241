#pragma once

// The actor table's functions for the program as a whole: the master tick's intervals, the log
// window's flushing, the installation drive's root, the voice contact, and the text of ACTOR
// values.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "script/runtime/Poly.h"

// The master tick's intervals in milliseconds, program-wide: the one the tick runs with now
// (40), while the application is active (40), while it is inactive (200), and the slow one
// (500). The shell copies the fast or medium one into the current one when the application is
// activated or deactivated, then restarts the tick.
enum EMasterTick : int { kTickCurrent, kTickFast, kTickMedium, kTickSlow, kTickModes };
// The interval of the mode; 0 for another mode.
uint32_t MasterTickInterval(int nMode);
// Stores the interval as it is; nothing for another mode. The tick is not touched.
void SetMasterTickInterval(int nMode, uint32_t nMs);

// Test seams of VoiceContact: the folder the voice program is taken from (empty: beside the
// executable) and how long each listener has for its answer. Each returns the previous value.
std::filesystem::path SetVoiceProgramFolder(std::filesystem::path folder);
std::chrono::milliseconds SetVoiceAnswerWait(std::chrono::milliseconds wait);

// The text of an ACTOR value: "Actor" for none, "Actor (invalid)" for one that is no longer live
// (never read), else "Actor '<qualified name>' (<template>, <outfit>)", cut with ">\n".
int DescribeActorPtr(const CPoly& value, uint32_t nClassAtom, char* pszBuf, size_t nSize);
