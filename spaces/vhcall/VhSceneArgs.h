#pragma once

// What the group, sprite, servant, texture, light and camera families share: the two kinds of
// group argument, numbers as coordinates, fUpdate, the results they build, and the log line a
// speaking servant or piece of furniture leaves.
#include <cstdint>
#include <string>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

class CActor;
class CPolyGroup;
class CPRGroup;

// An "any group" argument: the placeable-object conversion of the actor functions; a null
// pointer gives null without a report.
CPolyGroup* VhAnyGroup(const CPoly& value);
// A "pointer" argument: a live furniture group that the handle table names. A stale handle, a
// handle of another class or of a group that is no furniture gives null and is never touched.
CPRGroup* VhFurnArg(const CPoly& value);
// A servant argument: a live actor marked as servant; null otherwise.
CActor* VhServantArg(const CPoly& value);

// A number as a coordinate: INT or REAL, NIL 0; another type is the runtime's type error and 0.
double VhNumber(const CPoly& value);
// An optional fUpdate: TRUE when left out (the row's mask lets only BOOL through).
inline bool VhUpdate(const CPoly& value) {
    return value.Tag() == kPolyBool ? value.Word() != 0 : true;
}

CPoly VhBool(bool b);
CPoly VhNewVector(RuntimeThread& thread, float x, float y, float z);
CPoly VhNewString(RuntimeThread& thread, const std::string& strText);

// The log window's line of a speaker: at most 400 characters, sent to the log window as its
// own record (a later line never overwrites an earlier one). Nothing without a log window.
inline constexpr size_t kVhLogLineMax = 400;
inline constexpr int32_t kVhLogKindServant = 7;
inline constexpr int32_t kVhLogKindFurniture = 8;
void VhPostLogLine(const std::string& strText, uint32_t nSpeaker, int32_t nKind, int32_t nColor);
