// Posing an actor joint by joint: angles at once or turning, the stand angles, random offsets,
// arrays of joints, muscles, mixes of postures, and the pose as a string or as POSTURE source.
// Every write of the joint targets is one writer section of the instance lock, so that the
// update on the main thread, which reads them, never sees half of a change.
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/ports/ScriptPort.h"
#include "base/shell/Programs.h"
#include "base/text/Format.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Used when the range argument is no number, which includes NIL.
constexpr int32_t kDefaultRandomRange = 5;
// Offsets come from a signed byte: a larger divisor could never be reached.
constexpr int32_t kMaxRandomRange = 254;

// Marks the joint set; differing angles become its target at once.
void SetAtOnce(CActor& actor, int32_t nJoint, const CAngles& angles) {
    // The lock covers this one joint. ActorSetJointArr calls this once per group, so a reader may
    // run between two joints of an array but not between the three angles of one.
    CWriteGuard guard(actor.m_lock);
    actor.SetJointAngles(nJoint, angles[0], angles[1], angles[2]);
}

// ActorSetFlex, ActorSetTwist, ActorSetPivot (the axis), ActorSetJoint (all three).
template <int kAxis>
CPoly SfActorSetAngle(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // All four rows share this body. The axis is 0 for flex, 1 for twist and 2 for pivot, and -1
    // means that all three angles are given.
    CActor* pActor = ArgActor(pArgs[0]);
    // Each instantiation is a handler of its own, so the axis must be repeated here to reach the
    // row that was called.
    if (!pActor) return ActorNeutral(thread, SfActorSetAngle<kAxis>);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    // ArgJoint has reported the bad joint. Returning now also skips the update, so a failed call
    // leaves the actor unflagged.
    if (nJoint < 0) return {};
    // The count also places bUpdate: with one angle it is argument 3, with three angles argument
    // 5.
    const int nGiven = kAxis < 0 ? 3 : 1;
    int32_t an[3] = {};
    // The arguments are converted before the lock is taken, so a type report is made while no
    // reader is held up. A value of the wrong type counts as 0 and the call goes on.
    for (int i = 0; i < nGiven; ++i) an[i] = ArgInt(pArgs[2 + i]);
    const bool bUpdate = ArgUpdate(pArgs[2 + nGiven]);
    {
        // Reading the old angles and writing the new ones share one section. Otherwise another
        // writer could change the other two axes in between and have its change undone.
        CWriteGuard guard(pActor->m_lock);
        // The start is the joint's target, so the axes not given keep their target values.
        // ActorSetTwist with 30 on a target of {10, 0, 5} gives {10, 30, 5}.
        CAngles angles = pActor->m_pTarget[size_t(nJoint)].m_angles;
        if (kAxis < 0)
            angles = {an[0], an[1], an[2]};
        else
            angles[size_t(kAxis)] = an[0];
        pActor->SetJointAngles(nJoint, angles[0], angles[1], angles[2]);
    }
    // Called after the guard's block has ended, so the lock is already released when the actor is
    // flagged.
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Takes the same arguments as ActorSetJoint but hands them to SetJointAnglesLerp, so the turning
// is left to the actor. All three angles are needed; there is no form for a single axis.
CPoly SfActorSetJointLerp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetJointLerp);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    if (nJoint < 0) return {};
    // The order is flex, twist, pivot, as in the script's argument list and in the angle triples
    // used elsewhere here.
    const int32_t f = ArgInt(pArgs[2]), t = ArgInt(pArgs[3]), p = ArgInt(pArgs[4]);
    const bool bUpdate = ArgUpdate(pArgs[5]);
    {
        CWriteGuard guard(pActor->m_lock);
        pActor->SetJointAnglesLerp(nJoint, f, t, p);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// One body serves both stand rows: the flag chooses between jumping to the stand angles and
// turning to them. Neither takes angles from the script, so bUpdate directly follows the joint.
template <bool kLerp>
CPoly SfActorSetJointStand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetJointStand<kLerp>);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    if (nJoint < 0) return {};
    const bool bUpdate = ArgUpdate(pArgs[2]);
    {
        CWriteGuard guard(pActor->m_lock);
        kLerp ? pActor->SetJointStandLerp(nJoint) : pActor->SetJointStand(nJoint);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Only the range's low byte counts. A low byte of 0 would divide by zero: the angles stay.
template <bool kLerp>
CPoly SfActorSetJointRandom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetJointRandom<kLerp>);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    if (nJoint < 0) return {};
    // NIL means the default range, while an explicit 0 is kept and leaves the angles unchanged.
    int32_t nRange = IsNumber(pArgs[2]) ? ArgInt(pArgs[2]) : kDefaultRandomRange;
    // The mask comes first, then the cap: 260 becomes 4, 255 becomes 254, 256 becomes 0, and -1
    // becomes 255 and then 254. After this the range lies in 0..254.
    nRange = std::min(nRange & 0xFF, kMaxRandomRange);
    const bool bUpdate = ArgUpdate(pArgs[3]);
    // Skipping the call is what keeps a divisor of 0 out of SetJointRandom. The update below is
    // still requested.
    if (nRange != 0) {
        CWriteGuard guard(pActor->m_lock);
        // The offsets are applied to the target angles, copied inside the section that also writes
        // the result, so no other writer can slip in between.
        const CAngles a = pActor->m_pTarget[size_t(nJoint)].m_angles;
        pActor->SetJointRandom(nJoint, a[0], a[1], a[2], nRange, kLerp);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Groups of four {Joint, nFlex, nTwist, nPivot}. A joint name is rewritten in the caller's array
// as its number (-1 for none), so that the next call with the same array skips the lookup.
CPoly SfActorSetJointArr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetJointArr);
    // Checked here because Head() is only meaningful for an array. The handler's address and the
    // arguments let the report name the call.
    if (pArgs[1].Tag() != kPolyArray) {
        SysfuncArgTypeError(SfActorSetJointArr, pArgs, nArgs);
        return {};
    }
    const bool bUpdate = ArgUpdate(pArgs[2]);
    ArrayHead* pHead = pArgs[1].Head();
    const CTemplate* pTemplate = pActor->Template();
    const int32_t nJoints = int32_t(pActor->m_pTarget.size());
    int nCounted = 0;
    // Only complete groups are taken: an array of 10 elements gives groups at 0 and 4, and
    // elements 8 and 9 are ignored. An empty array runs no round and ends in the report below.
    for (uint32_t i = 0; i + 4 <= pHead->m_nCount; i += 4) {
        CPoly* pGroup = pHead->m_pElements + i;
        int32_t nJoint = -1;
        if (pGroup[0].Tag() == kPolySymbol) {
            // FindJoint fills nJoint on success. The reset to -1 makes a failed lookup definite,
            // whatever was left in the variable, since that value is written back to the array.
            if (!pTemplate || !pTemplate->FindJoint(pGroup[0].Atom(), nJoint)) nJoint = -1;
            pGroup[0] = CPoly::Int(nJoint);
        } else {
            nJoint = ArgInt(pGroup[0]);
        }
        // Covers both a name that was not found and a number outside this actor's joints. The
        // group is passed over before its angles are converted, so those cause no type reports.
        if (nJoint < 0 || nJoint >= nJoints) continue;
        SetAtOnce(*pActor, nJoint, {ArgInt(pGroup[1]), ArgInt(pGroup[2]), ArgInt(pGroup[3])});
        ++nCounted;
    }
    // Single bad groups are skipped silently; only an array in which no group was usable is
    // reported. One good joint out of ten is therefore enough for a quiet success.
    if (nCounted == 0) {
        char text[512];
        BufPrintFN(text, sizeof text, "ActorSetJointArr(): No valid joint given for '%s' '%s'",
                   pActor->GetName().c_str(), GetTemplateName(pTemplate).c_str());
        ScriptPort()->RunTimeError(text);
        return {};
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Clears the marks and leaves the targets alone, so no joint moves through this call itself. It
// takes no bUpdate and flags no redraw.
CPoly SfActorReSetJoints(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorReSetJoints);
    // A writer section, although only marks change: a reader would otherwise find some joints
    // already released and others still set.
    CWriteGuard guard(pActor->m_lock);
    std::fill(pActor->m_pbJointSet.begin(), pActor->m_pbJointSet.end(), 0);
    return {};
}

// A muscle the part lacks changes nothing and is not reported.
CPoly SfActorSetMuscle(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetMuscle);
    // Stays 0 when the value names no muscle, and the loop condition then skips the search.
    uint32_t nMuscle = 0;
    if (pArgs[1].Tag() == kPolySymbol)
        nMuscle = pArgs[1].Atom();
    else if (pArgs[1].Tag() == kPolyString)
        nMuscle = Symbols.Add(pArgs[1].Chars(), pArgs[1].Length());
    const float fContraction = ArgFloat(pArgs[2]);
    // NIL selects the head. The part limits the search, so a muscle of the same name in another
    // part is not touched.
    const int32_t nPart = ArgPart(*pActor, pArgs[3]);
    if (nPart < 0) return {};
    const bool bUpdate = ArgUpdate(pArgs[4]);
    const CTemplate* pTemplate = pActor->Template();
    const TemplatePart& part = pTemplate->Arrays().parts[size_t(nPart)];
    const auto& muscles = pTemplate->Arrays().muscles;
    // A part's muscles lie side by side in the template's array: with nFirstMuscle 12 and
    // nMuscleCount 3, the indexes 12, 13 and 14 are tried.
    for (int32_t n = 0; nMuscle && n < part.nMuscleCount; ++n) {
        const size_t k = size_t(part.nFirstMuscle + n);
        // The index is used both in the template's list and in the actor's own array, so it has to
        // lie inside both.
        if (k >= muscles.size() || k >= pActor->m_pfMuscle.size()) break;
        if (muscles[k].nName != nMuscle) continue;
        // Locked only once the muscle is found, since the search itself changes nothing.
        CWriteGuard guard(pActor->m_lock);
        // Marked as set even when the contraction stays the same, because the mark records that a
        // script chose the value.
        pActor->m_pbMuscleSet[k] = 1;
        // The part is flagged as changed only when the value really differs, so repeating a call
        // with the same contraction does not flag it again.
        if (pActor->m_pfMuscle[k] != fContraction) {
            pActor->m_pfMuscle[k] = fContraction;
            pActor->m_pbPartChanged[size_t(nPart)] = 1;
        }
        break;
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// With two postures it mixes them; with NIL as the second it mixes the first with the stand
// angles. A posture that can't be found has been reported and leaves the joints as they are.
CPoly SfActorSetPostureMix(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureMix);
    // The shared pointers keep the compiled postures alive through the mix, even if their owner
    // drops them meanwhile.
    std::shared_ptr<const Posture> pFirst, pSecond;
    ArgPosture(SfActorSetPostureMix, pActor, pArgs[1], pFirst);
    // Separates "no second posture given" from "given but not found". Both leave pSecond null, but
    // only the first may fall back to the stand angles.
    const bool bSecond = !pArgs[2].IsNil();
    if (bSecond) ArgPosture(SfActorSetPostureMix, pActor, pArgs[2], pSecond);
    const float fAlpha = ArgFloat(pArgs[3]);
    const bool bUpdate = ArgUpdate(pArgs[4]);
    // The lookups and the conversion of alpha are finished by now, so the lock is held for the mix
    // alone.
    if (pFirst && (pSecond || !bSecond)) {
        CWriteGuard guard(pActor->m_lock);
        if (pSecond)
            pActor->MixPosturesAtOnce(*pFirst, *pSecond, fAlpha);
        else
            pActor->MixWithStand(*pFirst, fAlpha);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

template <bool kLerp>
CPoly SfActorSetPostureFromString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureFromString<kLerp>);
    // Tested before Chars() and Length() are used, which only make sense for a STRING. NIL is
    // reported too, and the joints stay.
    if (pArgs[1].Tag() != kPolyString) {
        SysfuncArgTypeError(SfActorSetPostureFromString<kLerp>, pArgs, nArgs);
        return {};
    }
    const bool bUpdate = ArgUpdate(pArgs[2]);
    // The span views the script's string without copying it. The explicit length matters because
    // records may contain zero bytes, at which a C string would end.
    const std::span<const uint8_t> records(reinterpret_cast<const uint8_t*>(pArgs[1].Chars()),
                                           pArgs[1].Length());
    {
        CWriteGuard guard(pActor->m_lock);
        // The whole string is decoded in one writer section, so a reader sees the pose before it
        // or after it, not a mixture.
        kLerp ? pActor->DecodeJointsLerp(records) : pActor->DecodeJoints(records);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Bytes, zeros included: a length-counted STRING carries them.
CPoly SfActorPostureString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPostureString);
    // Room for 5 bytes per joint: 20 joints give a buffer of 100 bytes. If the encoding changes
    // its record size, this factor must follow.
    std::vector<uint8_t> buffer(5 * pActor->m_pTarget.size());
    size_t n = 0;
    {
        CReadGuard guard(pActor->m_lock);
        n = pActor->EncodeJoints(buffer);
    }
    // Only the n bytes EncodeJoints reports are copied, not the whole buffer. The script string is
    // created after the reader section ends, so its allocation doesn't hold up writers.
    return sim::NewStringCopy(thread, reinterpret_cast<const char*>(buffer.data()), uint32_t(n));
}

// The name is the value's own text: a symbol without its mark, a string as it is.
std::string PostureName(const CPoly& value) {
    // AsText is left for the other types; symbols and strings are handled before it to get their
    // bare text. The string is built with its length, so a zero byte inside doesn't cut it short.
    if (value.Tag() == kPolySymbol) return GetAtomText(value.Atom());
    if (value.Tag() == kPolyString) return std::string(value.Chars(), value.Length());
    return value.AsText();
}

CPoly SfActorPostureToSource(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPostureToSource);
    // Read without the lock: the store's lock is held while the text is stored.
    pActor->PostureToSource(PostureName(pArgs[1]));
    return {};
}

CPoly SfActorPostureToClipboard(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPostureToClipboard);
    std::string strText;
    {
        // The text is made under the reader lock but copied to the clipboard after its release, so
        // a slow clipboard can't block the writers of the joints.
        CReadGuard guard(pActor->m_lock);
        strText = pActor->PostureText();
    }
    // The template is tested first, so an actor without one gives FALSE and leaves the clipboard
    // as it was.
    return CPoly::Bool(pActor->Template() && CopyToClipboard(strText.c_str(), strText.size()) ? 1 : 0);
}

constexpr uint32_t kNumber = kPolyNumber;
// Numbers are included because joints and parts can be given by index as well as by name.
constexpr uint32_t kName = kPolyNumber | kPolySymbol | kPolyString;

}  // namespace

// Rows that differ only in axis or in Lerp point at different instantiations of one handler, so
// the template argument decides what a row does. The minimum counts the actor's place:
// ActorSetJoint needs 5 for the actor, the joint and three angles. The array is static because the
// returned span doesn't own it.
std::span<SysfuncRecord> ActorJointRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorSetFlex",
                     .handler = SfActorSetAngle<0>,
                     .args = {kArgActor, kName, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 3,
                     .help = "([Actor], Joint, nRot, [bUpdate]) sets the flex angle of the joint\n"
                             "see ActorSetTwist(), ActorSetPivot(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetTwist",
                     .handler = SfActorSetAngle<1>,
                     .args = {kArgActor, kName, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 3,
                     .help = "([Actor], Joint, nRot, [bUpdate]) sets the twist angle of the joint\n"
                             "see ActorSetFlex(), ActorSetPivot(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetPivot",
                     .handler = SfActorSetAngle<2>,
                     .args = {kArgActor, kName, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 3,
                     .help = "([Actor], Joint, nRot, [bUpdate]) sets the pivot angle of the joint\n"
                             "see ActorSetFlex(), ActorSetTwist(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetJoint",
                     .handler = SfActorSetAngle<-1>,
                     .args = {kArgActor, kName, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 5,
                     .help = "([Actor], Joint, nRotFlex, nRotTwist, nRotPivot, [bUpdate]) sets the "
                             "three angles of the joint\nsee ActorSetJointLerp(), "
                             "ActorSetJointArr(), ActorJointInfo()"}),
        SysfuncMake({.name = "ActorSetJointLerp",
                     .handler = SfActorSetJointLerp,
                     .args = {kArgActor, kName, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 5,
                     .help = "([Actor], Joint, nRotFlex, nRotTwist, nRotPivot, [bUpdate]) the "
                             "joint is Lerped to the angles\nsee ActorSetJoint(), "
                             "ActorLerpFactor()"}),
        SysfuncMake({.name = "ActorSetJointStand",
                     .handler = SfActorSetJointStand<false>,
                     .args = {kArgActor, kName, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Joint, [bUpdate]) sets the joint to its stand angles\n"
                             "see ActorSetJointLerpStand(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetJointLerpStand",
                     .handler = SfActorSetJointStand<true>,
                     .args = {kArgActor, kName, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Joint, [bUpdate]) the joint is Lerped to its stand "
                             "angles\nsee ActorSetJointStand(), ActorSetJointLerp()"}),
        SysfuncMake({.name = "ActorSetJointRandom",
                     .handler = SfActorSetJointRandom<false>,
                     .args = {kArgActor, kName, kNumber | kPolyMaskNil, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Joint, [nRandomRange], [bUpdate]) moves each angle of the "
                             "joint by a random\namount below <nRandomRange> (5)\n"
                             "see ActorSetJointRandomLerp(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetJointRandomLerp",
                     .handler = SfActorSetJointRandom<true>,
                     .args = {kArgActor, kName, kNumber | kPolyMaskNil, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Joint, [nRandomRange], [bUpdate]) the joint is Lerped by a "
                             "random amount\nsee ActorSetJointRandom(), ActorSetJointLerp()"}),
        SysfuncMake({.name = "ActorSetJointArr",
                     .handler = SfActorSetJointArr,
                     .args = {kArgActor, kPolyArray, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Array, [bUpdate]) ActorSetJoint() for each group "
                             "{Joint, nRotFlex, nRotTwist, nRotPivot}\nof <Array>\n"
                             "see ActorSetJoint(), PostureToJointArr()"}),
        SysfuncMake({.name = "ActorReSetJoints",
                     .handler = SfActorReSetJoints,
                     .args = {kArgActor},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor]) no joint counts as set: the walk's postures take effect "
                             "again\nsee ActorIsJointSet(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetMuscle",
                     .handler = SfActorSetMuscle,
                     .args = {kArgActor, kPolySymbolString, kNumber, kName | kPolyMaskNil,
                              kPolyBool},
                     .result = kPolyNil,
                     .min = 3,
                     .help = "([Actor], Muscle, nContraction, [Part], [bUpdate]) sets the "
                             "contraction of a muscle\nof the part (the head)\n"
                             "see ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetPostureMix",
                     .handler = SfActorSetPostureMix,
                     .args = {kArgActor, kPolySymbolString, kPolySymbolString | kPolyMaskNil,
                              kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 4,
                     .help = "([Actor], Posture1, [Posture2], nAlpha, [bUpdate]) sets the joints "
                             "to the mixture of\nthe postures, or of <Posture1> and the stand "
                             "angles\nsee ActorSetPosture(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetPostureFromString",
                     .handler = SfActorSetPostureFromString<false>,
                     .args = {kArgActor, kPolyString, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], sPosture, [bUpdate]) sets the joints from a string of "
                             "ActorPostureString()\nsee ActorPostureString(), "
                             "ActorSetPostureFromStringLerp()"}),
        SysfuncMake({.name = "ActorSetPostureFromStringLerp",
                     .handler = SfActorSetPostureFromString<true>,
                     .args = {kArgActor, kPolyString, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], sPosture, [bUpdate]) the joints are Lerped to a string "
                             "of ActorPostureString()\nsee ActorSetPostureFromString()"}),
        SysfuncMake({.name = "ActorPostureString",
                     .handler = SfActorPostureString,
                     .args = {kArgActor},
                     .result = kPolyString,
                     .min = 0,
                     .help = "([Actor]) the angles of all joints as a string\n"
                             "see ActorSetPostureFromString(), ActorPostureToSource()"}),
        SysfuncMake({.name = "ActorPostureToSource",
                     .handler = SfActorPostureToSource,
                     .args = {kArgActor, kPolySymbolString},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Posture) stores the pose as the POSTURE <Posture>\n"
                             "see ActorPostureToClipboard(), ActorPostureString()"}),
        SysfuncMake({.name = "ActorPostureToClipboard",
                     .handler = SfActorPostureToClipboard,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) the joint lines of the pose on the clipboard\n"
                             "see ActorPostureToSource(), ActorTemplateToClipboard()"}),
    };
    return rows;
}
