#pragma once

// What every row of the actor table shares: how it takes the actor, numbers, bUpdate and
// vectors, the lookups of joints, parts, postures, templates and polygon groups with their
// reports, and the scale-factor check. A lookup that fails has reported; the handler then
// returns its neutral result (ActorNeutral) and changes nothing.
#include <cstdint>
#include <memory>

#include "base/math/Vector.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

class CActor;
class CTemplate;
class CPolyGroup;
class Posture;

// Argument masks of the rows.
inline constexpr uint32_t kArgActor = kPolyPointer | kPolyMaskNil;  // [Actor]
inline constexpr uint32_t kArgNumberOrNil = kPolyNumber | kPolyMaskNil;

// The actor an `Actor` argument names: NIL the owner actor (null without one, silently), a
// POINTER of class ACTOR whose handle is live and whose actor some holder keeps. Anything else
// gets the runtime's pointer-class report and null. With bNilIsOwner false NIL is refused too.
CActor* ArgActor(const CPoly& value, bool bNilIsOwner = true);
// The neutral result of the row: FALSE, 0, 0.0, symbol 0, "", a new zero vector, a new empty
// array, NIL for setters.
CPoly ActorNeutral(RuntimeThread& thread, SysfuncHandler pRow);

// INT as it is, REAL rounded, NIL 0; another type gets the type report and counts as 0.
int32_t ArgInt(const CPoly& value);
// INT widened, REAL narrowed to float, NIL 0; another type reported, 0.
float ArgFloat(const CPoly& value);
// Whether the value is INT or REAL.
bool IsNumber(const CPoly& value);
// bUpdate: NIL TRUE, a BOOL its value; another type is reported and counts as FALSE.
bool ArgUpdate(const CPoly& value);
// TRUE flags the actor and the program-wide state; nothing is drawn here.
void UpdateIfAsked(CActor& actor, bool bUpdate);
// The three floats of a VECTOR argument, written in place; null for another type.
float* ArgVector(const CPoly& value);

// Joints and parts by number (REAL rounded), SYMBOL or STRING (looked up without adding it).
// -1 after the range, name or type report; the quiet forms report nothing. ArgPart takes NIL as
// the head.
int32_t ArgJoint(const CActor& actor, const CPoly& value);
int32_t ArgJointQuiet(const CActor& actor, const CPoly& value);
int32_t ArgPart(const CActor& actor, const CPoly& value);
int32_t ArgPartQuiet(const CActor& actor, const CPoly& value);
int32_t ArgTemplatePart(const CTemplate& tpl, const CPoly& value);

// The posture a value names for the row: NIL -1 without a report, the symbol 0 gives 0, a
// STRING is entered as a symbol. Otherwise the atom with the compiled posture in pPosture, or
// -1 after "%s(): Posture '%s' is missing or invalid[ for '%s' '%s']" (pActor may be null).
int32_t ArgPosture(SysfuncHandler pRow, const CActor* pActor, const CPoly& value,
                   std::shared_ptr<const Posture>& pPosture);
// The compiled template a SYMBOL or STRING names; null for the symbol 0 (silently) and, after
// the trace line "%s(): Template '%s' invalid\n" only, for anything else that names none.
std::shared_ptr<const CTemplate> ArgTemplate(SysfuncHandler pRow, const CPoly& value);
// The group of a live POINTER of class POLYGROUP, FURNITURE, THING, CONTAINER or VIRCONTAINER;
// null after the pointer-class report naming POLYGROUP.
CPolyGroup* ArgPolyGroup(const CPoly& value);

// Relative scale factors must exceed 0.001: false after "Sysfunc '%s' got scaling factor < %f".
inline constexpr float kMinScaleFactor = 0.001f;
bool ScaleFactorAccepted(SysfuncHandler pRow, float fFactor);
