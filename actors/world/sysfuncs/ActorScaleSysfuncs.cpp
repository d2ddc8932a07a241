// Scaling an actor as a whole or part by part, its sizes and boxes, and what scripts ask of its
// skeleton: counts, numbers, names, joint angles and the head parts. Scaling works on the
// actor's own template copy; the shared template of the cache never changes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/text/Format.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

using CFactors = std::array<float, 3>;

// The tolerance is the constant that also serves as the floor in ActorScalePartToFactor. A factor
// this close to 1 counts as no scaling at all.
bool NearOne(float f) { return std::fabs(f - 1.0f) <= kMinScaleFactor; }
// One axis off by more than the tolerance is enough to let the triple through: (1, 1, 2) scales,
// and its two idle axes go along as 1.
bool AllNearOne(const CFactors& f) { return NearOne(f[0]) && NearOne(f[1]) && NearOne(f[2]); }

// The overloads for template arrays and CVector both end here, so each vector handed to a script
// is allocated in this one place.
CPoly NewVectorValue(RuntimeThread& thread, float x, float y, float z) {
    return CPoly::Vector(sim::NewVector(thread, x, y, z));
}
CPoly NewVectorValue(RuntimeThread& thread, const TemplateVec& v) {
    return NewVectorValue(thread, v[0], v[1], v[2]);
}
CPoly NewVectorValue(RuntimeThread& thread, const CVector& v) {
    return NewVectorValue(thread, v.x, v.y, v.z);
}

// Largest minus smallest corner; the zero vector for a box nothing went into.
CPoly Extent(RuntimeThread& thread, const CVector& lo, const CVector& hi) {
    // The callers start with FLT_MAX in the low corner and -FLT_MAX in the high one, so a box that
    // took in nothing is still inverted here. Subtracting it would overflow to minus infinity. One
    // inverted axis is enough for the zero vector, while a flat box with equal corners passes and
    // gives 0 on that axis.
    if (hi.x < lo.x || hi.y < lo.y || hi.z < lo.z) return NewVectorValue(thread, 0, 0, 0);
    return NewVectorValue(thread, hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

// Wraps each number in an INT cell before the array is built from the cells. An empty span is
// allowed and asks for an array of 0 elements.
CPoly IntArray(RuntimeThread& thread, std::span<const int32_t> values) {
    std::vector<CPoly> cells;
    for (int32_t n : values) cells.push_back(CPoly::Int(n));
    return ArrayBuildFrom(thread, cells.data(), uint32_t(cells.size()));
}

// Reads three arguments in a row, so the caller passes the address of the X factor: pArgs + 1 for
// the whole actor, pArgs + 2 where a part argument comes before the factors.
CFactors ArgFactors(const CPoly* pArgs) {
    return {ArgFloat(pArgs[0]), ArgFloat(pArgs[1]), ArgFloat(pArgs[2])};
}

// One refused factor refuses the triple, and the loop stops at the first, so later factors are not
// looked at. pRow is the handler of the calling sysfunc, passed on with each factor.
bool FactorsAccepted(SysfuncHandler pRow, const CFactors& f) {
    for (float fFactor : f)
        if (!ScaleFactorAccepted(pRow, fFactor)) return false;
    return true;
}

// Bounds-checked access to a part. Null stands for no template, for the negative number a failed
// part lookup gives, and for a number past the end, so callers need one test only. The pointer
// leads into the template's own array: use it while the template is held and before anything
// rescales it.
const TemplatePart* PartOf(const CTemplate* pTemplate, int32_t nPart) {
    if (!pTemplate || nPart < 0 || size_t(nPart) >= pTemplate->Arrays().parts.size()) return nullptr;
    return &pTemplate->Arrays().parts[size_t(nPart)];
}

// ---- scaling ----

CPoly SfActorScale(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScale);
    const CFactors f = ArgFactors(pArgs + 1);
    const bool bUpdate = ArgUpdate(pArgs[4]);
    // The test comes before any change, so a refused triple leaves the actor as it was and also
    // skips the update.
    if (!FactorsAccepted(SfActorScale, f)) return {};
    // The template copy changes under the instance lock as writer, inside ScaleAll.
    if (!AllNearOne(f) && pActor->CInstance::ScaleAll(f[0], f[1], f[2]))
        pActor->ScaleAllMeshes(f[0], f[1], f[2], false);
    // Reached even when the factors were all near 1 or ScaleAll reported no change, so a script
    // can pass (1, 1, 1) with bUpdate to ask for the update alone.
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// One part by relative factors; TRUE when it changed. The change flags the actor whatever
// bUpdate says.
CPoly ScaleOnePart(CActor& actor, int32_t nPart, const CFactors& f, bool bUpdate) {
    bool bChanged = false;
    // The near-one test comes first, so idle factors never reach the template.
    // ScalePartAndRemeasure decides whether the part really changed, and the flag, the mesh and
    // the return value all hang on its answer.
    if (!AllNearOne(f) && actor.ScalePartAndRemeasure(nPart, f[0], f[1], f[2])) {
        actor.Flag();
        // The mesh takes the same relative factors as the template part, and only once the part
        // has taken them. Scaling one without the other would let the drawn shape and the measured
        // size drift apart.
        actor.ScalePartMesh(nPart, f[0], f[1], f[2], false);
        bChanged = true;
    }
    // Outside the branch on purpose of the bUpdate argument: the request is passed on even when
    // the result is FALSE.
    UpdateIfAsked(actor, bUpdate);
    return CPoly::Bool(bChanged ? 1 : 0);
}

// Factors are relative to the present size and therefore add up by multiplication: nX = 2 and then
// nX = 3 make the part six times as wide as before. Wrong thread, unknown part and refused factor
// all give FALSE, the same answer as a scaling that changed nothing.
CPoly SfActorScalePart(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorScalePart)) return CPoly::Bool(0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScalePart);
    const int32_t nPart = ArgPart(*pActor, pArgs[1]);
    if (nPart < 0) return CPoly::Bool(0);
    const CFactors f = ArgFactors(pArgs + 2);
    const bool bUpdate = ArgUpdate(pArgs[5]);
    // Comes before ScaleOnePart so that a refused factor neither changes the part nor passes on
    // the update request.
    if (!FactorsAccepted(SfActorScalePart, f)) return CPoly::Bool(0);
    return ScaleOnePart(*pActor, nPart, f, bUpdate);
}

// The factors are multiples of the shared template's size: against a private copy they become
// relative to the part's present size first.
CPoly SfActorScalePartToFactor(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorScalePartToFactor)) return CPoly::Bool(0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScalePartToFactor);
    const int32_t nPart = ArgPart(*pActor, pArgs[1]);
    if (nPart < 0) return CPoly::Bool(0);
    CFactors f = ArgFactors(pArgs + 2);
    const bool bUpdate = ArgUpdate(pArgs[5]);
    // Factors that are too small, zero or negative are raised to the floor here, where
    // ActorScalePart would put them to FactorsAccepted. It must happen before the conversion
    // below: the floor applies to the multiple of the shared size, not to the relative factor,
    // which may well come out smaller.
    for (float& fFactor : f) fFactor = std::max(fFactor, kMinScaleFactor);
    // m_pBase is the shared template and Template() the one the actor uses now. When both are the
    // same, the sizes cancel out and the factors pass through unchanged.
    const TemplatePart* pShared = PartOf(pActor->m_templates.m_pBase.get(), nPart);
    const TemplatePart* pOwn = PartOf(pActor->Template(), nPart);
    // With a shared size of 10, a present size of 20 and a requested factor of 3, the relative
    // factor is 3 * 10 / 20 = 1.5, and 20 * 1.5 gives 30, three times the shared size. An axis
    // whose present size is 0 keeps its factor as given, which avoids dividing by zero. If either
    // part is missing, the factors are used as relative ones.
    if (pShared && pOwn) {
        for (size_t a = 0; a < 3; ++a)
            if (pOwn->size[a] != 0.0f) f[a] = f[a] * pShared->size[a] / pOwn->size[a];
    }
    // Asking for the size the part already has gives relative factors of 1, for example 2 * 10 /
    // 20, so ScaleOnePart leaves it alone and returns FALSE. Repeating the same call therefore
    // does not scale twice.
    return ScaleOnePart(*pActor, nPart, f, bUpdate);
}

// Undoes all scaling of the actor in one step through ResetScales, with no result for the script
// to tell whether there was anything to undo.
CPoly SfActorScaleInit(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorScaleInit)) return {};
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScaleInit);
    const bool bUpdate = ArgUpdate(pArgs[1]);
    // When nothing was reset, the function leaves without flagging and without the update, even if
    // bUpdate asks for one. The other scaling sysfuncs pass the request on in that case.
    if (!pActor->ResetScales()) return {};
    pActor->Flag();
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// The counterpart of ActorScalePartToFactor: it reports present size over shared size for each
// axis, the factors that function would need to arrive at the present size. A wrong thread or an
// unknown part gives an empty array, so scripts should check the length before indexing.
CPoly SfActorPartScaleInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorPartScaleInfo)) return NewArray(thread, 0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPartScaleInfo);
    const int32_t nPart = ArgPart(*pActor, pArgs[1]);
    if (nPart < 0) return NewArray(thread, 0);
    // 1.0 is the answer for an axis that cannot be measured, either because the shared size is 0
    // or because one of the two parts is missing. Otherwise a present size of 15 against a shared
    // 10 gives 1.5.
    CPoly ratios[3] = {CPoly::Real(1.0), CPoly::Real(1.0), CPoly::Real(1.0)};
    const TemplatePart* pShared = PartOf(pActor->m_templates.m_pBase.get(), nPart);
    const TemplatePart* pOwn = PartOf(pActor->Template(), nPart);
    if (pShared && pOwn) {
        for (size_t a = 0; a < 3; ++a)
            if (pShared->size[a] != 0.0f)
                ratios[a] = CPoly::Real(double(pOwn->size[a]) / double(pShared->size[a]));
    }
    return ArrayBuildFrom(thread, ratios, 3);
}

// The scale record is bytes, zeros included: a length-counted STRING carries it.
CPoly SfActorScaleString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScaleString);
    // Room for four bytes per part and four more, so 84 bytes for an actor of 20 parts.
    // EncodeScales returns how much it used, and only those n bytes go into the string.
    std::vector<uint8_t> buffer(4 * size_t(pActor->m_nParts) + 4);
    const size_t n = pActor->EncodeScales(buffer);
    return sim::NewStringCopy(thread, reinterpret_cast<const char*>(buffer.data()), uint32_t(n));
}

CPoly SfActorScaleFromString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorScaleFromString);
    // The type has to be settled before Chars() and Length() are read below. A wrong type is
    // reported and leaves the actor untouched, with no update.
    if (pArgs[1].Tag() != kPolyString) {
        SysfuncArgTypeError(SfActorScaleFromString, pArgs, nArgs);
        return {};
    }
    const bool bUpdate = ArgUpdate(pArgs[2]);
    const auto* pBytes = reinterpret_cast<const uint8_t*>(pArgs[1].Chars());
    // The bytes go in together with their length, never as a zero-terminated text, because a zero
    // inside the record would otherwise cut it short. The update request below is passed on
    // whatever ApplyScales makes of the record.
    pActor->ApplyScales({pBytes, pArgs[1].Length()});
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// ---- sizes and boxes ----

template <bool kExtent>
CPoly SfActorSize(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // One body serves two rows: kExtent true answers ActorSizeDist from m_vExtent, false answers
    // ActorSize from m_vSize.
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSize<kExtent>);
    CVector v;
    {
        // Scaling remeasures under the lock as writer.
        CReadGuard guard(pActor->m_lock);
        // Copied out under the guard so that the three components belong to the same measurement.
        // The script vector is allocated only after the guard is gone, which keeps the lock short.
        v = kExtent ? pActor->m_vExtent : pActor->m_vSize;
    }
    return NewVectorValue(thread, v);
}

// Extent of a box in the present posture. A negative nPart means the whole actor, and bChunk
// chooses between the chunk boxes and the instance's own boxes. Both ways start from an inverted
// box, so a call that adds nothing ends as the zero vector in Extent.
CPoly BoxExtent(RuntimeThread& thread, CActor& actor, int32_t nPart, bool bChunk) {
    if (bChunk) {
        // The smallest corner is in the first three places and the largest in the last three, the
        // order in which the return below takes them apart.
        std::array<float, 6> box{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        if (nPart < 0)
            actor.GetBBox(box);
        else
            actor.GetPartChunkBBox(box, nPart);
        return Extent(thread, {box[0], box[1], box[2]}, {box[3], box[4], box[5]});
    }
    CBounds box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    // The qualified name is needed: CActor has a GetBBox of its own, used above with the float
    // array, and this call wants the base class's version for CBounds.
    if (nPart < 0)
        actor.CInstance::GetBBox(box);
    else if (!actor.GetPartBBox(box, nPart))
        return NewVectorValue(thread, 0, 0, 0);
    return Extent(thread, box.min, box.max);
}

// Only a BOOL that is TRUE turns the chunk boxes on. Nil or a value of another type reads as
// FALSE.
bool ArgChunk(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() != 0; }

// Passes -1 as the part, which BoxExtent takes as the whole actor.
CPoly SfActorDim(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorDim)) return NewVectorValue(thread, 0, 0, 0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorDim);
    return BoxExtent(thread, *pActor, -1, ArgChunk(pArgs[1]));
}

CPoly SfActorPartDim(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorPartDim)) return NewVectorValue(thread, 0, 0, 0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPartDim);
    const int32_t nPart = ArgPart(*pActor, pArgs[1]);
    // A failed lookup must stop here. Passed on, the negative number would make BoxExtent measure
    // the whole actor and return that as the size of the part.
    if (nPart < 0) return NewVectorValue(thread, 0, 0, 0);
    return BoxExtent(thread, *pActor, nPart, ArgChunk(pArgs[2]));
}

// Selects at compile time what SfActorPartVector returns, so three rows share the lookup of actor
// and part while each still has a handler of its own.
enum class EPartVector { Size, SizeDist, Origin };

template <EPartVector kWhat>
CPoly SfActorPartVector(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPartVector<kWhat>);
    const int32_t nPart = ArgPart(*pActor, pArgs[1]);
    // PartOf also takes the negative number of a failed ArgPart, so this one null test covers an
    // unknown part and a missing template.
    const TemplatePart* pPart = PartOf(pActor->Template(), nPart);
    if (!pPart) return NewVectorValue(thread, 0, 0, 0);
    if constexpr (kWhat == EPartVector::Size) return NewVectorValue(thread, pPart->size);
    // Size less centre, axis by axis: a size of 4 with a centre of 1 gives 3.
    if constexpr (kWhat == EPartVector::SizeDist) {
        return NewVectorValue(thread, pPart->size[0] - pPart->centre[0],
                              pPart->size[1] - pPart->centre[1], pPart->size[2] - pPart->centre[2]);
    }
    // Only Origin gets this far. The matrices are kept in an array apart from the template's
    // parts, so a number that is valid there still has to be checked against this one.
    if (size_t(nPart) >= pActor->m_pPartMatrix.size()) return NewVectorValue(thread, 0, 0, 0);
    const CMatrix& m = pActor->m_pPartMatrix[size_t(nPart)];
    // Elements 9 to 11 of the part's matrix are its position. Unlike the two cases above, this
    // follows the actor's posture and not the template.
    return NewVectorValue(thread, m.m[9], m.m[10], m.m[11]);
}

CPoly SfTemplatePartSize(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The shared pointer is held to the end of the function because pPart below points into the
    // template. The null test must come before ArgTemplatePart, which takes the template by
    // reference.
    std::shared_ptr<const CTemplate> pTemplate = ArgTemplate(SfTemplatePartSize, pArgs[0]);
    if (!pTemplate) return NewVectorValue(thread, 0, 0, 0);
    const TemplatePart* pPart = PartOf(pTemplate.get(), ArgTemplatePart(*pTemplate, pArgs[1]));
    return pPart ? NewVectorValue(thread, pPart->size) : NewVectorValue(thread, 0, 0, 0);
}

// ---- skeleton queries ----

// A joint per part: the joint and part rows differ only in the handler that names them.
template <bool kJoint>
CPoly SfActorPartCount(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPartCount<kJoint>);
    return CPoly::Int(int32_t(pActor->m_nParts));
}

template <bool kJoint>
CPoly SfTemplatePartCount(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<const CTemplate> pTemplate =
        ArgTemplate(SfTemplatePartCount<kJoint>, pArgs[0]);
    // A template that was not found counts as 0, so a script cannot tell it from a template
    // without parts.
    return CPoly::Int(pTemplate ? int32_t(pTemplate->PartCount()) : 0);
}

// Turns a name or number into the number of a part or joint. The result of the quiet lookup goes
// to the script as it is, so a failed search shows as a negative number.
template <bool kJoint>
CPoly SfActorNumber(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorNumber<kJoint>);
    return CPoly::Int(kJoint ? ArgJointQuiet(*pActor, pArgs[1]) : ArgPartQuiet(*pActor, pArgs[1]));
}

// The number is used directly as an index, for joints as for parts: entry n holds the name of the
// part in nName and that of its joint in nJoint. A missing template or a number out of range gives
// symbol 0.
CPoly NameOf(const CTemplate* pTemplate, const CPoly& number, bool bJoint) {
    const TemplatePart* pPart = PartOf(pTemplate, ArgInt(number));
    if (!pPart) return CPoly::Symbol(0);
    return CPoly::Symbol(bJoint ? pPart->nJoint : pPart->nName);
}

template <bool kJoint>
CPoly SfActorName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorName<kJoint>);
    return NameOf(pActor->Template(), pArgs[1], kJoint);
}

// NameOf accepts the null pointer of a template that was not found, so no test is needed here. The
// shared pointer keeps the template in place while the name is read.
template <bool kJoint>
CPoly SfTemplateName(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<const CTemplate> pTemplate = ArgTemplate(SfTemplateName<kJoint>, pArgs[0]);
    return NameOf(pTemplate.get(), pArgs[1], kJoint);
}

CPoly SfActorJointInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorJointInfo)) return NewArray(thread, 0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorJointInfo);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    // The targets have an array of their own, so the joint number is checked against its size as
    // well. An unknown joint gives an empty array, not three zeros, which would look like a real
    // position.
    if (nJoint < 0 || size_t(nJoint) >= pActor->m_pTarget.size()) return NewArray(thread, 0);
    CAngles angles;
    {
        CReadGuard guard(pActor->m_lock);
        // These are the angles stored in the joint's target, copied as a set so that a writer
        // cannot change one in between. The array is built after the guard is released.
        angles = pActor->m_pTarget[size_t(nJoint)].m_angles;
    }
    return IntArray(thread, angles);
}

// A joint that does not exist answers FALSE, the same as one that is not set.
CPoly SfActorIsJointSet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsJointSet);
    const int32_t nJoint = ArgJoint(*pActor, pArgs[1]);
    if (nJoint < 0 || size_t(nJoint) >= pActor->m_pbJointSet.size()) return CPoly::Bool(0);
    CReadGuard guard(pActor->m_lock);
    return CPoly::Bool(pActor->m_pbJointSet[size_t(nJoint)] != 0 ? 1 : 0);
}

// Returns the head parts as they were on entry and then, if an array is given, adds to or replaces
// them. With old parts 3 and 4, the array (4, 0, 5, 5) leaves 3, 4, 5, or with bReplace 4, 5. The
// script receives 3, 4 both times.
CPoly SfActorHeadParts(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorHeadParts);
    CActor& actor = *pActor;
    std::vector<int32_t> old(actor.m_abHeadPart.begin(),
                             actor.m_abHeadPart.begin() + std::min<size_t>(actor.m_nHeadParts, kMaxHeadParts));
    // Built before anything changes, so every way out can return the old list, and a script can
    // keep it to restore the parts later.
    CPoly result = IntArray(thread, old);
    // Without an array the call is a plain query. The list stays as it is, even when bReplace is
    // TRUE.
    if (pArgs[1].IsNil()) return result;
    if (pArgs[1].Tag() != kPolyArray) {
        SysfuncArgTypeError(SfActorHeadParts, pArgs, nArgs);
        return result;
    }
    const ArrayHead* pHead = pArgs[1].Head();
    uint32_t nCount = pHead->m_nCount;
    if (nCount > kMaxHeadParts) {
        char text[128];
        BufPrintFN(text, sizeof text, "ActorHeadParts(): Max HeadPart count is %d",
                   int(kMaxHeadParts));
        ScriptPort()->RunTimeError(text);
        // Too long an array is reported but not thrown away: the first kMaxHeadParts entries are
        // still worked through.
        nCount = kMaxHeadParts;
    }
    const bool bReplace = pArgs[2].Tag() == kPolyBool && pArgs[2].Word() != 0;
    // Starting from an empty list is what makes it a replacement, so an empty array with bReplace
    // clears all head parts, while without bReplace it changes nothing.
    std::vector<int32_t> list = bReplace ? std::vector<int32_t>{} : old;
    for (uint32_t i = 0; i < nCount; ++i) {
        const int32_t nPart = ArgPartQuiet(actor, pHead->m_pElements[i]);
        // Part 0 is dropped along with failed lookups and cannot be made a head part through this
        // call. The limit is tested again because it holds for old and new parts together: the
        // array alone may fit and the sum may not. Surplus parts are skipped without a message.
        if (nPart <= 0 || list.size() >= kMaxHeadParts) continue;
        // The search covers the old parts as well as those just added, so no number enters twice
        // and the order of first appearance is kept.
        if (std::find(list.begin(), list.end(), nPart) != list.end()) continue;
        list.push_back(nPart);
    }
    actor.m_nHeadParts = uint32_t(list.size());
    for (size_t i = 0; i < list.size(); ++i) actor.m_abHeadPart[i] = uint8_t(list[i]);
    return result;
}

CPoly SfActorTemplateToClipboard(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorTemplateToClipboard);
    const CTemplate* pTemplate = pActor->Template();
    // FALSE stands both for an actor without a template and for a failed copy. The text comes from
    // the template the actor uses now, which is its private copy once it has one.
    return CPoly::Bool(pTemplate && pTemplate->ToClipboard() ? 1 : 0);
}

constexpr uint32_t kNumber = kPolyNumber;
// Type masks are joined bit by bit. A part or joint may be given by number, symbol or string,
// whereas kTemplateName below leaves numbers out.
constexpr uint32_t kName = kPolyNumber | kPolySymbol | kPolyString;
constexpr uint32_t kTemplateName = kPolySymbol | kPolyString;

}  // namespace

// The table of sizes and scaling. The seven handlers in both tables that ask SysfuncOnMainThread
// are the ones whose rows carry CAP_MAINTHREAD, and the two should be kept in step. The min value
// counts the actor too: 4 for ActorScale means the actor and three factors, with only bUpdate left
// to omit.
std::span<SysfuncRecord> ActorScaleRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorScale",
                     .handler = SfActorScale,
                     .args = {kArgActor, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 4,
                     .help = "([Actor], nX, nY, nZ, [bUpdate]) multiplies the size of every part "
                             "by the factors\nsee ActorScalePart(), ActorScaleInit(), "
                             "ActorScaleString()"}),
        SysfuncMake({.name = "ActorScalePart",
                     .handler = SfActorScalePart,
                     .args = {kArgActor, kName, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyBool,
                     .cls = CAP_MAINTHREAD,
                     .min = 5,
                     .help = "([Actor], Part, nX, nY, nZ, [bUpdate]) multiplies the size of the "
                             "part by the factors;\nTRUE when it changed\n"
                             "see ActorScalePartToFactor(), ActorScale(), ActorPartScaleInfo()"}),
        SysfuncMake({.name = "ActorScalePartToFactor",
                     .handler = SfActorScalePartToFactor,
                     .args = {kArgActor, kName, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyBool,
                     .cls = CAP_MAINTHREAD,
                     .min = 5,
                     .help = "([Actor], Part, nX, nY, nZ, [bUpdate]) the part becomes the factors "
                             "times its size\nin the template; TRUE when it changed\n"
                             "see ActorScalePart(), ActorPartScaleInfo()"}),
        SysfuncMake({.name = "ActorScaleInit",
                     .handler = SfActorScaleInit,
                     .args = {kArgActor, kPolyBool},
                     .result = kPolyNil,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [bUpdate]) every part back to the template's size\n"
                             "see ActorScale(), ActorScalePart()"}),
        SysfuncMake({.name = "ActorPartScaleInfo",
                     .handler = SfActorPartScaleInfo,
                     .args = {kArgActor, kName},
                     .result = kPolyArray,
                     .cls = CAP_MAINTHREAD,
                     .min = 2,
                     .help = "([Actor], Part) an array of the part's three scale factors against "
                             "the template\nsee ActorScalePartToFactor(), ActorPartSize()"}),
        SysfuncMake({.name = "ActorScaleString",
                     .handler = SfActorScaleString,
                     .args = {kArgActor},
                     .result = kPolyString,
                     .min = 0,
                     .help = "([Actor]) the scale factors of all parts as a string\n"
                             "see ActorScaleFromString(), ActorScale()"}),
        SysfuncMake({.name = "ActorScaleFromString",
                     .handler = SfActorScaleFromString,
                     .args = {kArgActor, kPolyString, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], sScale, [bUpdate]) scales the parts as the string of "
                             "ActorScaleString() says\nsee ActorScaleString(), ActorScaleInit()"}),
        SysfuncMake({.name = "ActorSize",
                     .handler = SfActorSize<false>,
                     .args = {kArgActor},
                     .result = kPolyVector,
                     .min = 0,
                     .help = "([Actor]) the size of the actor, dependend on first posture\n"
                             "see ActorSizeDist(), ActorDim()"}),
        SysfuncMake({.name = "ActorSizeDist",
                     .handler = SfActorSize<true>,
                     .args = {kArgActor},
                     .result = kPolyVector,
                     .min = 0,
                     .help = "([Actor]) the vector from the actor's position to the largest "
                             "corner of its box\nsee ActorSize(), ActorDim()"}),
        SysfuncMake({.name = "ActorDim",
                     .handler = SfActorDim,
                     .args = {kArgActor, kPolyBool},
                     .result = kPolyVector,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [bChunk]) the extent of the actor's box in its present "
                             "posture\nsee ActorPartDim(), ActorSize()"}),
        SysfuncMake({.name = "ActorPartDim",
                     .handler = SfActorPartDim,
                     .args = {kArgActor, kName | kPolyMaskNil, kPolyBool},
                     .result = kPolyVector,
                     .cls = CAP_MAINTHREAD,
                     .min = 2,
                     .help = "([Actor], Part, [bChunk]) the extent of the part's box in the "
                             "present posture\nsee ActorDim(), ActorPartSize()"}),
        SysfuncMake({.name = "ActorPartSize",
                     .handler = SfActorPartVector<EPartVector::Size>,
                     .args = {kArgActor, kName},
                     .result = kPolyVector,
                     .min = 2,
                     .help = "([Actor], Part) the size of the part in the actor's template\n"
                             "see ActorPartSizeDist(), TemplatePartSize(), ActorPartDim()"}),
        SysfuncMake({.name = "ActorPartSizeDist",
                     .handler = SfActorPartVector<EPartVector::SizeDist>,
                     .args = {kArgActor, kName},
                     .result = kPolyVector,
                     .min = 2,
                     .help = "([Actor], Part) the size of the part less its origin\n"
                             "see ActorPartSize(), ActorPartOrigin()"}),
        SysfuncMake({.name = "ActorPartOrigin",
                     .handler = SfActorPartVector<EPartVector::Origin>,
                     .args = {kArgActor, kName},
                     .result = kPolyVector,
                     .min = 2,
                     .help = "([Actor], Part) the position of the part\n"
                             "see ActorPartSize(), ActorOrigin()"}),
        SysfuncMake({.name = "TemplatePartSize",
                     .handler = SfTemplatePartSize,
                     .args = {kTemplateName, kName},
                     .result = kPolyVector,
                     .help = "(TemplateName, Part) the size of the part in the template\n"
                             "see ActorPartSize(), TemplatePartCount()"}),
    };
    // The table is static, so it is built on the first call and the span stays valid afterwards.
    // The records are not const, and every caller gets the same ones.
    return rows;
}

// The table of skeleton queries. Where a joint row and a part row share a handler template, the
// argument true belongs to the joint and false to the part. Swapping them would still compile, and
// for the name rows it would return the wrong kind of name.
std::span<SysfuncRecord> ActorSkeletonRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorJointCount",
                     .handler = SfActorPartCount<true>,
                     .args = {kArgActor},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor]) the number of joints of the actor\n"
                             "see ActorPartCount(), TemplateJointCount()"}),
        SysfuncMake({.name = "ActorPartCount",
                     .handler = SfActorPartCount<false>,
                     .args = {kArgActor},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor]) the number of parts of the actor\n"
                             "see ActorJointCount(), TemplatePartCount()"}),
        SysfuncMake({.name = "TemplateJointCount",
                     .handler = SfTemplatePartCount<true>,
                     .args = {kTemplateName},
                     .result = kPolyInt,
                     .help = "(TemplateName) the number of joints of the template\n"
                             "see TemplatePartCount(), ActorJointCount()"}),
        SysfuncMake({.name = "TemplatePartCount",
                     .handler = SfTemplatePartCount<false>,
                     .args = {kTemplateName},
                     .result = kPolyInt,
                     .help = "(TemplateName) the number of parts of the template\n"
                             "see TemplateJointCount(), ActorPartCount()"}),
        SysfuncMake({.name = "ActorPart",
                     .handler = SfActorNumber<false>,
                     .args = {kArgActor, kName},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "([Actor], Part) the number of the part, -1 when there is none\n"
                             "see ActorJoint(), ActorPartName()"}),
        SysfuncMake({.name = "ActorJoint",
                     .handler = SfActorNumber<true>,
                     .args = {kArgActor, kName},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "([Actor], Joint) the number of the joint, -1 when there is none\n"
                             "see ActorPart(), ActorJointName()"}),
        SysfuncMake({.name = "ActorPartName",
                     .handler = SfActorName<false>,
                     .args = {kArgActor, kNumber},
                     .result = kPolySymbol,
                     .min = 2,
                     .help = "([Actor], nPart) the name of the part\n"
                             "see ActorJointName(), ActorPart()"}),
        SysfuncMake({.name = "ActorJointName",
                     .handler = SfActorName<true>,
                     .args = {kArgActor, kNumber},
                     .result = kPolySymbol,
                     .min = 2,
                     .help = "([Actor], nJoint) the name of the joint\n"
                             "see ActorPartName(), ActorJoint()"}),
        SysfuncMake({.name = "TemplatePartName",
                     .handler = SfTemplateName<false>,
                     .args = {kTemplateName, kNumber},
                     .result = kPolySymbol,
                     .help = "(TemplateName, nPart) the name of the part of the template\n"
                             "see TemplateJointName(), ActorPartName()"}),
        SysfuncMake({.name = "TemplateJointName",
                     .handler = SfTemplateName<true>,
                     .args = {kTemplateName, kNumber},
                     .result = kPolySymbol,
                     .help = "(TemplateName, nJoint) the name of the joint of the template\n"
                             "see TemplatePartName(), ActorJointName()"}),
        SysfuncMake({.name = "ActorJointInfo",
                     .handler = SfActorJointInfo,
                     .args = {kArgActor, kName},
                     .result = kPolyArray,
                     .cls = CAP_MAINTHREAD,
                     .min = 2,
                     .help = "([Actor], Joint) an array of the joint's flex, twist and pivot\n"
                             "see ActorSetJoint(), ActorIsJointSet()"}),
        SysfuncMake({.name = "ActorIsJointSet",
                     .handler = SfActorIsJointSet,
                     .args = {kArgActor, kName},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "([Actor], Joint) TRUE when a script or a posture has set the joint\n"
                             "see ActorReSetJoints(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorHeadParts",
                     .handler = SfActorHeadParts,
                     .args = {kArgActor, kPolyArray, kPolyBool},
                     .result = kPolyArray,
                     .min = 0,
                     .help = "([Actor], [aParts], [bReplace]) the head parts; <aParts> are added "
                             "or replace them\nsee ActorPart(), ActorPartCount()"}),
        SysfuncMake({.name = "ActorTemplateToClipboard",
                     .handler = SfActorTemplateToClipboard,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) the actor's template as text on the clipboard\n"
                             "see ActorPostureToClipboard()"}),
    };
    return rows;
}
