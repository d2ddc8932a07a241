// Posing an actor with whole postures: at once, turning, mixed, shaken by random amounts, back to
// the stand angles, by a wanted body height, the last declared posture, and tests of postures.
// Also the declarations the walk and the height setters read: the seven posture sets, the Lower
// and Higher lists, the stand posture, the step distances and the speed factors.
// Every write of the joint targets is one writer section of the instance lock, so that the update
// on the main thread never sees half of a pose. Names are looked up and reported before the lock
// is taken: a report may wait for the user on the main thread, which may want the lock.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/text/Format.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Used when the range argument is NIL or not a number at all.
constexpr int32_t kDefaultRandomRange = 5;
// The divisor is range + 1 in 8 bits: 255 would make it 0, so it counts as 254.
constexpr int32_t kMaxRandomRange = 254;
// Both limits are tested against the array's count before its elements are resolved; one element
// too many fails the whole declaration instead of cutting the list.
constexpr size_t kMaxSetPostures = 128;
constexpr size_t kMaxExclusions = 100;
// Joints are gathered by number in this many slots; higher joints are left to the stand pose.
constexpr int32_t kSetJointSlots = 100;
// Stands in for a declared distance of 0, which is reported.
constexpr float kDefaultPostureDist = 10.0f;
constexpr size_t kReportSize = 1024;

// The format attribute lets the compiler check the arguments against the format string. The text
// is put together in a local buffer and leaves as a std::string, so no pointer to the buffer gets
// out.
__attribute__((format(printf, 1, 2))) std::string StrPrintF(const char* pszFormat, ...) {
    char text[kReportSize];
    va_list args;
    va_start(args, pszFormat);
    VFormatN(text, sizeof text, pszFormat, args);
    va_end(args);
    return text;
}

// BOOL TRUE only; anything else counts as FALSE without a report.
bool IsTrue(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() != 0; }

// NIL FALSE, a BOOL its value; another type reported and FALSE.
bool ArgSecondLast(const CPoly& value) {
    if (value.IsNil()) return false;
    if (value.Tag() == kPolyBool) return value.Word() != 0;
    // TypeError is raised on a copy because the value comes in as const. As it reports to the
    // user, callers have to read this flag before they take the instance lock.
    CPoly flag = value;
    flag.TypeError(kPolyBool);
    return false;
}

// The text a name value carries: a symbol's name, a string as it is.
std::string NameText(const CPoly& value) {
    if (value.Tag() == kPolySymbol) return GetAtomText(value.Atom());
    // The text is taken by its length, so a NUL inside the string survives; SfPostureIsValid
    // relies on this to find and refuse such names.
    if (value.Tag() == kPolyString) return std::string(value.Chars(), value.Length());
    return value.AsText();
}

std::string JointName(const CTemplate* pTemplate, int32_t nJoint) {
    // The sign is tested before the cast to unsigned, and the number against the part count before
    // the array is indexed. Without a template or with a number out of range the name is empty,
    // which still makes a usable message.
    if (!pTemplate || nJoint < 0 || uint32_t(nJoint) >= pTemplate->PartCount()) return "";
    return GetAtomText(pTemplate->Arrays().parts[size_t(nJoint)].nJoint);
}

// ---- posture setting ----

template <bool kLerp>
CPoly SfActorSetPosture(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    // Each instantiation of the template is a function of its own, and the handler is what a row
    // is found by. Passing the instantiation with the same kLerp therefore lets a report name the
    // function the script called.
    if (!pActor) return ActorNeutral(thread, SfActorSetPosture<kLerp>);
    std::shared_ptr<const Posture> pPosture;
    ArgPosture(SfActorSetPosture<kLerp>, pActor, pArgs[1], pPosture);
    // The flag is read whether or not the posture was found, and the update below is asked for in
    // both cases; a missing posture just leaves the targets as they were.
    const bool bUpdate = ArgUpdate(pArgs[2]);
    if (pPosture) {
        // The guard ends with this block, so the update runs without the write lock being held by
        // this function.
        CWriteGuard guard(pActor->m_lock);
        kLerp ? pActor->ApplyPostureLerp(*pPosture) : pActor->ApplyPosture(*pPosture);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Mixes two postures, or one posture with the stand angles when the second argument is NIL. All
// arguments are resolved first, since they may report, then one writer section sets the targets.
CPoly SfActorSetPostureMixLerp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureMixLerp);
    std::shared_ptr<const Posture> pFirst, pSecond;
    ArgPosture(SfActorSetPostureMixLerp, pActor, pArgs[1], pFirst);
    // Whether a second posture was asked for is remembered apart from whether it was found.
    // Otherwise a misspelt second name would look like NIL and mix the first posture with the
    // stand angles.
    const bool bSecond = !pArgs[2].IsNil();
    if (bSecond) ArgPosture(SfActorSetPostureMixLerp, pActor, pArgs[2], pSecond);
    const float fAlpha = ArgFloat(pArgs[3]);
    const bool bUpdate = ArgUpdate(pArgs[4]);
    // Nothing is set unless the first posture was found and the second was either found or not
    // asked for. Inside, a null pSecond can then mean nothing but the mixture with the stand
    // angles.
    if (pFirst && (pSecond || !bSecond)) {
        CWriteGuard guard(pActor->m_lock);
        if (pSecond)
            pActor->MixPostures(*pFirst, *pSecond, fAlpha);
        else
            pActor->MixWithStandLerp(*pFirst, fAlpha);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// A posture that is reported missing still shakes: the current angles then.
template <bool kLerp>
CPoly SfActorSetPostureRandom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureRandom<kLerp>);
    int32_t nRange = IsNumber(pArgs[2]) ? ArgInt(pArgs[2]) : kDefaultRandomRange;
    // The range is taken in its low 8 bits and then limited: 300 becomes 44, 256 becomes 0, and -1
    // becomes 255 and so 254. The divisor range + 1 thus stays between 1 and 255.
    nRange = std::min(nRange & 0xFF, kMaxRandomRange);
    std::shared_ptr<const Posture> pPosture;
    const int32_t nAtom = ArgPosture(SfActorSetPostureRandom<kLerp>, pActor, pArgs[1], pPosture);
    const bool bUpdate = ArgUpdate(pArgs[3]);
    {
        CWriteGuard guard(pActor->m_lock);
        // The atom and the compiled posture are both needed. NIL and a posture that could not be
        // had take the same other way, which shakes the angles the joints have now.
        if (nAtom > 0 && pPosture)
            pActor->SetPostureRandom(*pPosture, nRange, kLerp);
        else
            pActor->SetJointsRandom(nRange, kLerp);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Handles all joints, where the StandSet pair below works on the joints that count as set. There
// is no name to resolve, so the writer section follows right after the flag.
template <bool kLerp>
CPoly SfActorSetPostureStand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureStand<kLerp>);
    const bool bUpdate = ArgUpdate(pArgs[1]);
    {
        CWriteGuard guard(pActor->m_lock);
        kLerp ? pActor->SetAllJointsStandLerp() : pActor->ResetJoints();
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

template <bool kLerp>
CPoly SfActorSetPostureStandSet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureStandSet<kLerp>);
    // A wrong type for the reset flag is taken as FALSE without a report, unlike the second-last
    // flag of the posture functions further down.
    const bool bReset = IsTrue(pArgs[1]);
    const bool bUpdate = ArgUpdate(pArgs[2]);
    {
        CWriteGuard guard(pActor->m_lock);
        kLerp ? pActor->SetJointsStandLerp(bReset) : pActor->SetJointsStand(bReset);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

template <bool kLerp>
CPoly SfActorSetPostureHeight(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureHeight<kLerp>);
    const float fHeight = ArgFloat(pArgs[1]);
    const bool bUpdate = ArgUpdate(pArgs[2]);
    // Declared outside the locked block, so that the reached height outlives the guard and can be
    // returned after the update.
    float fReached = 0.0f;
    {
        CWriteGuard guard(pActor->m_lock);
        fReached = pActor->SetPostureHeight(fHeight, kLerp);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return CPoly::Real(double(fReached));
}

// The owner keeps copies of the postures; every other actor their records, in the buffers that
// hold what its peer sent.
CPoly SfActorPostureLast(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPostureLast);
    std::shared_ptr<const Posture> pPosture;
    // Resolved before the thread check and well before the lock, because a missing posture is
    // reported. NIL and an unknown name both leave pPosture null, which clears the slot below.
    ArgPosture(SfActorPostureLast, pActor, pArgs[1], pPosture);
    // Off the main thread the call ends here with NIL, and neither the owner's slots nor the
    // records are touched.
    if (!SysfuncOnMainThread(SfActorPostureLast)) return {};
    const bool bSecondLast = ArgSecondLast(pArgs[2]);
    // The slots are replaced under the lock: a script thread may be reading them.
    CWriteGuard guard(pActor->m_lock);
    if (pActor == OwnerActor()) {
        // The second-last posture lives in m_pPostureLast and the last one in m_pPostureCurrent.
        // SfActorSetPostureLastLerp picks by the same rule, so the two choices must be changed
        // together.
        std::unique_ptr<Posture>& pSlot =
            bSecondLast ? pActor->m_pPostureLast : pActor->m_pPostureCurrent;
        // The old copy goes first, so a call without a posture leaves the slot empty. A new one is
        // a full copy of the cached posture and belongs to the actor alone.
        pSlot.reset();
        if (pPosture) pSlot = std::make_unique<Posture>(*pPosture);
        return {};
    }
    std::vector<uint8_t>& buffer = bSecondLast ? pActor->m_pRecvJoints2 : pActor->m_pRecvJoints;
    uint32_t& nLength = bSecondLast ? pActor->m_nRecvJoints2 : pActor->m_nRecvJoints;
    // The length says whether there is a record. Setting it to 0 first means that a call without a
    // posture clears the record, while the buffer keeps its memory for the next one.
    nLength = 0;
    if (!pPosture) return {};
    // The buffer grows to the size needed for all target joints and never shrinks here. With room
    // for 20 joints and an actor of 15 it stays as it is; it has to be large enough before
    // EncodePosture writes into it.
    buffer.resize(std::max(buffer.size(), pActor->m_pTarget.size() * kRecvBytesPerJoint));
    // The encoded length is usually not the buffer size, so readers have to go by this number; the
    // bytes behind it may be left from an earlier record.
    nLength = uint32_t(pActor->EncodePosture(*pPosture, buffer));
    return {};
}

CPoly SfActorSetPostureLastLerp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetPostureLastLerp);
    // Read before the lock is taken, since a wrong type is reported.
    const bool bSecondLast = ArgSecondLast(pArgs[1]);
    CWriteGuard guard(pActor->m_lock);
    // The copy is looked for first and the record second, without asking whether the actor is the
    // owner. The plain pointer is good while the lock is held, because SfActorPostureLast replaces
    // the slot under the same lock.
    const Posture* pCopy = (bSecondLast ? pActor->m_pPostureLast : pActor->m_pPostureCurrent).get();
    // With a copy at hand the answer is that of ApplyPostureLerp, so it can be FALSE although a
    // posture was declared.
    if (pCopy) return CPoly::Bool(pActor->ApplyPostureLerp(*pCopy));
    const std::vector<uint8_t>& buffer =
        bSecondLast ? pActor->m_pRecvJoints2 : pActor->m_pRecvJoints;
    const uint32_t nLength = bSecondLast ? pActor->m_nRecvJoints2 : pActor->m_nRecvJoints;
    // A length of 0 means that no posture was declared or that it was cleared; the targets stay as
    // they are.
    if (nLength == 0) return CPoly::Bool(0);
    // The length is kept apart from the buffer, so the smaller of the two bounds the span and
    // decoding cannot be given bytes behind the buffer's end.
    pActor->DecodeJointsLerp(std::span(buffer.data(), std::min<size_t>(nLength, buffer.size())));
    return CPoly::Bool(1);
}

CPoly SfActorIsPosture(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsPosture);
    std::shared_ptr<const Posture> pPosture;
    ArgPosture(SfActorIsPosture, pActor, pArgs[1], pPosture);
    if (!pPosture) return CPoly::Bool(0);
    // Comparing changes nothing, so a read lock will do; it keeps writers out until all angles
    // have been compared.
    CReadGuard guard(pActor->m_lock);
    return CPoly::Bool(pActor->IsPosture(*pPosture));
}

// Muscle entries are not asked about.
CPoly SfActorCheckPosture(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorCheckPosture);
    std::shared_ptr<const Posture> pPosture;
    ArgPosture(SfActorCheckPosture, pActor, pArgs[1], pPosture);
    if (!pPosture) return CPoly::Bool(0);
    const CTemplate* pTemplate = pActor->Template();
    const CPosture& joints = pPosture->Joints();
    // The first joint the template does not know settles the answer. A posture without joint
    // entries passes with TRUE, even for an actor without a template; with entries, a missing
    // template gives FALSE at the first one.
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        int32_t nJoint = -1;
        if (!pTemplate || !pTemplate->FindJoint(joints.m_pJoints[i].m_nAtom, nJoint))
            return CPoly::Bool(0);
    }
    return CPoly::Bool(1);
}

// The name rule first: a name that could not be stored never reaches the store.
CPoly SfPostureIsValid(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // A question and not an action: a value of another type is answered with FALSE here instead of
    // being reported.
    const CPoly& value = pArgs[0];
    if (value.Tag() != kPolySymbol && value.Tag() != kPolyString) return CPoly::Bool(0);
    const std::string strName = NameText(value);
    // The NUL test has to come first. The name rule is given a C string and would see just the
    // part before the NUL, so a bad name could pass by its good beginning.
    if (strName.find('\0') != std::string::npos || !IsValidNameText(strName.c_str()))
        return CPoly::Bool(0);
    // A string becomes a symbol after it has passed the name rule, so refused names do not fill
    // the symbol table.
    const uint32_t nAtom = value.Tag() == kPolySymbol ? value.Atom() : Symbols.Add(strName.c_str());
    if (nAtom == 0) return CPoly::Bool(0);
    // Asking the cache for the posture is the test itself: a null pointer means it cannot be had,
    // so the call can cost a compilation.
    return CPoly::Bool(PostureCache::Get(nAtom) ? 1 : 0);
}

// ---- posture sets and height lists ----

// One run-time error per failed declaration: the row, the message, the actor, its template and
// the row's help text.
void ReportDeclaration(SysfuncHandler pRow, const CActor& actor, const std::string& strMessage) {
    // The row is found by its handler. If there is none, the help text is left empty and the rest
    // of the message is still reported.
    const SysfuncRecord* pRecord = SysfuncFindByHandlerInTables(pRow);
    const char* pszHelp = pRecord && pRecord->m_pszHelp ? pRecord->m_pszHelp : "";
    char text[kReportSize];
    BufPrintFN(text, sizeof text, "%s(): %s for '%s' '%s'\n%s", SysfuncName(pRow),
               strMessage.c_str(), actor.GetName().c_str(),
               GetTemplateName(actor.Template()).c_str(), pszHelp);
    // The report may wait for the user, so this function must be called without the instance lock;
    // both callers do so after their locked block has ended.
    ScriptPort()->RunTimeError(text);
}

// An array element naming a posture: the compiled posture, or the failure text.
std::shared_ptr<const Posture> ElementPosture(const CPoly& element, size_t nIndex,
                                              std::string& strFailure) {
    char text[kReportSize];
    uint32_t nAtom = 0;
    if (element.Tag() == kPolySymbol) {
        nAtom = element.Atom();
    } else if (element.Tag() == kPolyString) {
        // A string element becomes a symbol here, because the posture cache is asked by atom.
        nAtom = Symbols.Add(element.Chars(), element.Length());
    } else {
        // The index is the position in the script's array and not the number of the posture. In a
        // list of pairs the third posture is reported as [4], where the script writer will find
        // it.
        BufPrintFN(text, sizeof text,
                   "Invalid type %s instead of SYMBOL/STRING\nin posture array [%d]",
                   PolyTypeName(element.Tag()), int(nIndex));
        strFailure = text;
        return nullptr;
    }
    // Atom 0 is not looked up; it ends in the same message as a name the cache has no posture for.
    // strFailure is written on failure alone, so a text already in it would survive a success.
    std::shared_ptr<const Posture> pPosture = nAtom ? PostureCache::Get(nAtom) : nullptr;
    if (!pPosture) {
        BufPrintFN(text, sizeof text, "Invalid posture '%s' in array [%d]",
                   NameText(element).c_str(), int(nIndex));
        strFailure = text;
    }
    return pPosture;
}

// The joints a posture drives in a set: known to the template, not the root, not excluded, the
// last entry of a joint winning, by ascending number.
std::vector<CPostureSetEntry> SetEntries(const CTemplate& tpl, const Posture& posture,
                                         const std::vector<int32_t>& exclusions,
                                         bool& bBeyondSlots) {
    // The slot index is the joint number, which sorts the entries and drops repeated joints in one
    // go. Entries for the joints 7, 3 and 7 fill the slots 3 and 7, and slot 7 holds the angles of
    // the last entry.
    std::array<std::optional<CPostureSetEntry>, kSetJointSlots> slots;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        const CPostureJoint& e = joints.m_pJoints[i];
        int32_t nJoint = -1;
        // Joints the template does not know are passed over without a report, so one posture can
        // serve templates with different joints. Number 0, the root, is left out by the same test.
        if (!tpl.FindJoint(e.m_nAtom, nJoint) || nJoint <= 0) continue;
        if (std::find(exclusions.begin(), exclusions.end(), nJoint) != exclusions.end()) continue;
        // Tested after the exclusions, so that an excluded joint with a high number raises no
        // note. The flag is set and never cleared here, which lets the caller collect it over all
        // postures of a set.
        if (nJoint >= kSetJointSlots) {
            bBeyondSlots = true;
            continue;
        }
        slots[size_t(nJoint)] =
            CPostureSetEntry{nJoint, e.m_nValues[0], e.m_nValues[1], e.m_nValues[2]};
    }
    // Walking the slots from the start gives ascending joint numbers. DeclareSet needs this order,
    // as it compares two lists position by position.
    std::vector<CPostureSetEntry> entries;
    for (const auto& slot : slots)
        if (slot) entries.push_back(*slot);
    return entries;
}

// What a set declaration stores, worked out before the lock is taken.
struct CSetDeclaration {
    // One list for each posture, all with the same joints at the same positions. After a failure
    // it is empty, so a half-built set is never stored.
    std::vector<std::vector<CPostureSetEntry>> postures;
    std::string strFailure;  // a reported failure: the set stays empty, offset and distance kept
    // Set when there is no template or when a posture drives no joint of it. The set is emptied as
    // for a reported failure, but the script gets no message.
    bool bSilentFailure = false;
};

// Resolves the posture names, then the joints to leave out, then builds and compares the entry
// lists. It does not touch the stored set, so it can report and compile without the lock; StoreSet
// takes over the result. The caller has made sure that both values are NIL or arrays.
CSetDeclaration DeclareSet(SysfuncHandler pRow, CActor& actor, const CPoly& postures,
                           const CPoly& joints) {
    CSetDeclaration out;
    // NIL and an empty array are no failure: the declaration comes back empty, and StoreSet then
    // clears the set and takes over the offset and the distance.
    if (postures.IsNil() || postures.Head()->m_nCount == 0) return out;
    const ArrayHead* pHead = postures.Head();
    char text[kReportSize];
    if (pHead->m_nCount > kMaxSetPostures) {
        BufPrintFN(text, sizeof text, "Max posture count is %d", int(kMaxSetPostures));
        out.strFailure = text;
        return out;
    }
    std::vector<std::shared_ptr<const Posture>> resolved;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
        std::shared_ptr<const Posture> p = ElementPosture(pHead->m_pElements[i], i, out.strFailure);
        // The first bad element ends the declaration, so a script sees one message for each call,
        // with the text ElementPosture has written.
        if (!p) return out;
        resolved.push_back(std::move(p));
        // Kept in step with resolved, so that names[i] is the name of resolved[i] when a mismatch
        // is reported.
        names.push_back(NameText(pHead->m_pElements[i]));
    }
    std::vector<int32_t> exclusions;
    if (!joints.IsNil()) {
        const ArrayHead* pJoints = joints.Head();
        if (pJoints->m_nCount > kMaxExclusions) {
            BufPrintFN(text, sizeof text, "Max Joint count is %d", int(kMaxExclusions));
            out.strFailure = text;
            return out;
        }
        for (uint32_t i = 0; i < pJoints->m_nCount; ++i) {
            const int32_t nJoint = ArgJoint(actor, pJoints->m_pElements[i]);
            // An element that gives no joint of the actor excludes nothing, and the other elements
            // still count.
            if (nJoint >= 0) exclusions.push_back(nJoint);
        }
    }
    // The template is asked for after the names were resolved, so a bad posture name is reported
    // even for an actor without one.
    const CTemplate* pTemplate = actor.Template();
    if (!pTemplate) {
        out.bSilentFailure = true;
        return out;
    }
    bool bBeyondSlots = false;
    for (size_t i = 0; i < resolved.size(); ++i) {
        std::vector<CPostureSetEntry> entries =
            SetEntries(*pTemplate, *resolved[i], exclusions, bBeyondSlots);
        // A posture with no joint left makes the whole set useless, because all postures of a set
        // must drive the same joints. The lists built before it are dropped too.
        if (entries.empty()) {
            out.postures.clear();
            out.bSilentFailure = true;
            return out;
        }
        // Each posture is compared with the first alone. That is enough: those accepted before are
        // equal to the first in their joints, and so to each other.
        if (i > 0) {
            const std::vector<CPostureSetEntry>& first = out.postures[0];
            // k runs to the first position where the joints differ. With 2, 5, 9 first and 2, 9
            // now, k stops at 1 and joint 5 is named. With 2, 5 first and 2, 5, 9 now, k ends at
            // 2, behind the first list, and joint 9 of the new one is named.
            size_t k = 0;
            while (k < first.size() && k < entries.size() &&
                   first[k].m_nJoint == entries[k].m_nJoint)
                ++k;
            if (k < first.size() || k < entries.size()) {
                const int32_t nJoint = k < first.size() ? first[k].m_nJoint : entries[k].m_nJoint;
                BufPrintFN(text, sizeof text,
                           "Posture '%s' has mismatch\nwith previous postures for joint '%s'",
                           names[i].c_str(), JointName(pTemplate, nJoint).c_str());
                out.postures.clear();
                out.strFailure = text;
                return out;
            }
        }
        out.postures.push_back(std::move(entries));
    }
    // Left-out joints are no failure. The note goes to the log once for the whole set, after all
    // postures have been worked through, and not once for each joint.
    if (bBeyondSlots)
        DebugLogF("%s(): joints from %d on are left out of the set for '%s' '%s'\n",
                  SysfuncName(pRow), int(kSetJointSlots), actor.GetName().c_str(),
                  GetTemplateName(pTemplate).c_str());
    return out;
}

// Steps 2 to 5 under the lock: the set emptied, then filled; the failure found on storing.
std::string StoreSet(CPostureSet& set, CSetDeclaration& decl, uint32_t nOffset, float fDistance) {
    // The set is emptied before anything else, so a failed declaration also removes the one before
    // it. The counts are cleared with the lists, because the counts and lists have to agree
    // whenever the lock is free.
    set.m_postures.clear();
    set.m_nPostures = 0;
    set.m_nJoints = 0;
    // A failed declaration returns here with its text, or with an empty one if it is to stay
    // silent. The cycle start and the distance have not been written yet and keep their old
    // values.
    if (!decl.strFailure.empty() || decl.bSilentFailure) return decl.strFailure;
    // Both counts are taken before the lists are moved, since decl.postures must not be relied on
    // afterwards. One joint count serves all postures, as DeclareSet accepts just lists with equal
    // joints.
    set.m_nPostures = uint32_t(decl.postures.size());
    set.m_nJoints = decl.postures.empty() ? 0 : uint32_t(decl.postures[0].size());
    set.m_postures = std::move(decl.postures);
    set.m_nCycleStart = nOffset;
    set.m_fDistance = fDistance;
    // An empty set has no posture an offset could point to, so the offset and the distance are
    // stored unchecked and nothing is reported.
    if (set.m_nPostures == 0) return {};
    // A valid offset is 0 to count - 1; with 4 postures an offset of 4 is reported and replaced by
    // 0. The postures stay stored in this case, so the actor can still use the set.
    if (nOffset >= set.m_nPostures) {
        set.m_nCycleStart = 0;
        return StrPrintF("Offset %u for array of size %u", nOffset, set.m_nPostures);
    }
    // A distance of 0 is replaced by the default and reported; the set itself remains in use.
    if (fDistance == 0.0f) {
        set.m_fDistance = kDefaultPostureDist;
        return "PostureDist must not be 0";
    }
    return {};
}

// One body serves all seven posture sets; the template argument picks the slot in m_aSets. The
// order is check, resolve, store under the lock, report after it.
template <EPostureSet kSet>
CPoly SfActorPostures(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    constexpr SysfuncHandler kRow = SfActorPostures<kSet>;
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, kRow);
    // NIL is let through for both arrays: without postures the set is cleared, and without joints
    // nothing is excluded. The check has to come before DeclareSet, which reads any other value as
    // an array.
    const bool bPosturesFit = pArgs[3].IsNil() || pArgs[3].Tag() == kPolyArray;
    const bool bJointsFit = pArgs[4].IsNil() || pArgs[4].Tag() == kPolyArray;
    if (!bPosturesFit || !bJointsFit) {
        SysfuncArgTypeError(kRow, pArgs, nArgs);
        return {};
    }
    // The cast makes a negative offset a very large one: -1 becomes 4294967295. The upper bound
    // test in StoreSet thus refuses negative offsets as well.
    const uint32_t nOffset = uint32_t(ArgInt(pArgs[1]));
    const float fDistance = ArgFloat(pArgs[2]);
    CSetDeclaration decl = DeclareSet(kRow, *pActor, pArgs[3], pArgs[4]);
    std::string strFailure;
    {
        CWriteGuard guard(pActor->m_lock);
        strFailure = StoreSet(pActor->m_aSets[kSet], decl, nOffset, fDistance);
    }
    // Failures found while resolving and those found while storing come back in one string, so
    // there is a single report, made after the lock is free.
    if (!strFailure.empty()) ReportDeclaration(kRow, *pActor, strFailure);
    return {};
}

// The box of the targets as they are now: the pose is computed again, the cached box dropped.
float MeasuredHeight(CActor& actor) {
    // The corners have to be computed from the new targets first and the box marked stale second;
    // otherwise GetBBox could answer with the box of the pose before. Both steps write to the
    // actor, so the caller must hold the write lock.
    actor.UpdatePartCorners();
    actor.m_bBoxStale = 1;
    CBounds box;
    actor.GetBBox(box);
    return box.max.y - box.min.y;
}

// Declares the lower or the higher list. Each posture is put on the actor, measured and stored
// with its height relative to the stand posture. The whole measuring is one writer section, so the
// update never sees the poses tried out in between.
template <bool kHigher>
CPoly SfActorPosturesHeight(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    constexpr SysfuncHandler kRow = SfActorPosturesHeight<kHigher>;
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, kRow);
    const CPoly& list = pArgs[1];
    if (!list.IsNil() && list.Tag() != kPolyArray) {
        SysfuncArgTypeError(kRow, pArgs, nArgs);
        return {};
    }
    // Without a stand posture there is no height to measure against; the call ends and the list
    // keeps what it had, even for NIL.
    if (!pActor->m_pPostureStand) return {};
    std::vector<CPostureListEntry>& entries = kHigher ? pActor->m_higher : pActor->m_lower;
    const uint32_t nCount = list.IsNil() ? 0 : list.Head()->m_nCount;
    // The element pointer is taken just for a non-empty array, and the pair test reads element 1
    // only when there are at least two.
    const CPoly* pElements = nCount ? list.Head()->m_pElements : nullptr;
    // [posture, factor, ...] when the second element is no name; the factors are measured.
    const bool bPairs =
        nCount > 1 && pElements[1].Tag() != kPolySymbol && pElements[1].Tag() != kPolyString;
    // The list A, 0.5, B, 0.7 has a number at index 1, so the step is 2 and there are two
    // postures, at 0 and 2. The list A, B, C is read with step 1 as three postures. The numbers in
    // a list of pairs are skipped and not used.
    const uint32_t nStep = bPairs ? 2 : 1;
    const uint32_t nPostures = bPairs ? nCount / 2 : nCount;
    std::string strFailure;
    std::vector<const Posture*> resolved;
    // Too long a list fails before any name is looked up, and the actor is not posed for it.
    if (nPostures > kMaxPostureList) {
        strFailure = StrPrintF("Max posture count is %d", int(kMaxPostureList));
    } else {
        // Resolving may report or compile, so it is done before the lock. It stops at the first
        // bad element, and the postures found before that one are still tried on the actor below.
        for (uint32_t i = 0; i < nPostures; ++i) {
            std::shared_ptr<const Posture> p =
                ElementPosture(pElements[i * nStep], i * nStep, strFailure);
            if (!p) break;
            // The cache keeps every posture it handed out until the program ends.
            resolved.push_back(p.get());
        }
    }
    {
        CWriteGuard guard(pActor->m_lock);
        // The old list is dropped in every case, so a failed declaration leaves an empty list and
        // not the earlier one.
        entries.clear();
        // For an empty or an overlong list the clearing was all there is to do, and the targets of
        // the actor stay untouched.
        if (nPostures > 0 && nPostures <= kMaxPostureList) {
            // The stand posture is measured first, on the same actor and in the same way as the
            // others, so that the factors compare like with like.
            pActor->SetPostureTargets(*pActor->m_pPostureStand);
            const float fReference = MeasuredHeight(*pActor);
            std::vector<CPostureListEntry> measured;
            for (const Posture* p : resolved) {
                pActor->SetPostureTargets(*p);
                const float fHeight = MeasuredHeight(*pActor);
                // The factor is the height divided by the stand height: 0.9 against 1.8 gives 0.5.
                // A stand height of 0 or less gives the factor 0 instead of a division.
                measured.push_back({p, fReference > 0.0f ? fHeight / fReference : 0.0f});
            }
            // A failure leaves the pose of that moment.
            if (strFailure.empty()) {
                // The list is taken over in one step when all names were resolved. The actor then
                // leaves the last pose it was measured in, and the box is marked stale because it
                // still belongs to that pose.
                entries = std::move(measured);
                pActor->ResetJoints();
                pActor->m_bBoxStale = 1;
            }
        }
    }
    if (!strFailure.empty()) ReportDeclaration(kRow, *pActor, strFailure);
    return {};
}

// Answers the name of the stand posture and, with a posture given, makes that one the new stand
// posture. The value returned is the name from before the call, so a script can keep it and put it
// back later.
CPoly SfActorPostureStand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorPostureStand);
    // Taken at the start, because the member is overwritten further down.
    const CPoly old = CPoly::Symbol(pActor->m_atomPostureStand);
    std::shared_ptr<const Posture> pPosture;
    const int32_t nAtom = ArgPosture(SfActorPostureStand, pActor, pArgs[1], pPosture);
    // This is the way of a plain query: NIL ends here with the current name. A name that could not
    // be resolved does the same, so the actor is left unchanged.
    if (nAtom <= 0 || !pPosture) return old;
    // A change asked for off the main thread answers 0 and not the old name, which tells it from
    // the other ways out.
    if (!SysfuncOnMainThread(SfActorPostureStand)) return CPoly::Symbol(0);
    CWriteGuard guard(pActor->m_lock);
    // If the actor does not take the posture, its targets and the stored name are left alone, so
    // the name always belongs to a posture that was accepted.
    if (!pActor->SetStandPosture(*pPosture)) return old;
    // The joints are moved to the new stand pose at once, in the same writer section that changes
    // the stand angles.
    pActor->SetPostureTargets(*pPosture);
    pActor->m_atomPostureStand = uint32_t(nAtom);
    // The cache keeps the posture until the program ends.
    if (!pActor->m_pPostureStand) pActor->m_pPostureStand = pPosture.get();
    return old;
}

CPoly SfActorIsPostureStand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsPostureStand);
    if (!SysfuncOnMainThread(SfActorIsPostureStand)) return CPoly::Bool(0);
    // A read lock is enough for a comparison, and it is taken after the thread check, so a call
    // from another thread never waits for it.
    CReadGuard guard(pActor->m_lock);
    return CPoly::Bool(pActor->IsPostureStand());
}

// Exactly N numbers; NIL counts as 0, another type is reported and counts as 0. Negative
// values are kept as given.
template <size_t N>
bool ArgFloats(SysfuncHandler pRow, CPoly* pArgs, uint32_t nArgs, const char* pszMessage,
               std::array<float, N>& values) {
    if (pArgs[1].Tag() != kPolyArray) {
        SysfuncArgTypeError(pRow, pArgs, nArgs);
        return false;
    }
    const ArrayHead* pHead = pArgs[1].Head();
    // The count must match exactly; a longer array is refused and not cut. On this and the type
    // failure the values are not written, so callers have to stop on false.
    if (pHead->m_nCount != N) {
        ScriptPort()->RunTimeError(pszMessage);
        return false;
    }
    // All elements are converted before the caller takes the lock, since an element of a wrong
    // type is reported.
    for (size_t i = 0; i < N; ++i) values[i] = ArgFloat(pHead->m_pElements[i]);
    return true;
}

CPoly SfActorStepDistances(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorStepDistances);
    std::array<float, 6> steps{};
    if (!ArgFloats(SfActorStepDistances, pArgs, nArgs,
                   "ActorStepDistances(): <aStepDistances> needs 6 Elements >= 0", steps))
        return {};
    // The six distances are replaced together in one writer section, so whoever reads them under
    // the lock never gets a mixture of old and new ones.
    CWriteGuard guard(pActor->m_lock);
    pActor->m_afStep = steps;
    return {};
}

CPoly SfActorSpeedFactors(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSpeedFactors);
    std::array<float, 2> factors{};
    if (!ArgFloats(SfActorSpeedFactors, pArgs, nArgs,
                   "ActorSpeedFactors(): <aSpeedFactors> needs 2 Elements >= 0", factors))
        return {};
    CWriteGuard guard(pActor->m_lock);
    // The order in the script's array is fixed: element 0 is the factor for backward, element 1
    // the one for sideward.
    pActor->m_fFactorBack = factors[0];
    pActor->m_fFactorSide = factors[1];
    return {};
}

// Short names for the argument masks of the rows below. A mask is the union of the types an
// argument may have, and kPolyMaskNil added to it lets NIL through as well.
constexpr uint32_t kNumber = kPolyNumber;
constexpr uint32_t kPosture = kPolySymbolString;
constexpr uint32_t kPostureOrNil = kPolySymbolString | kPolyMaskNil;
constexpr uint32_t kArrayOrNil = kPolyArray | kPolyMaskNil;

// The seven posture sets take the same arguments and differ in name, handler and help text, so
// their signature is kept in one place. A minimum of 4 makes the joints to leave out optional.
SysfuncRecord SetRow(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return SysfuncMake(
        {.name = pszName,
         .handler = pHandler,
         .args = {kArgActor, kNumber | kPolyMaskNil, kNumber, kArrayOrNil, kArrayOrNil},
         .result = kPolyNil,
         .min = 4,
         .help = pszHelp});
}

}  // namespace

// The rows for posing and testing. Where a function comes as a pair, the plain name has the
// handler with false and the Lerp name the one with true. The pairing matters beyond the call
// itself, because reports find their row by the handler.
std::span<SysfuncRecord> ActorPostureRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorSetPosture",
                     .handler = SfActorSetPosture<false>,
                     .args = {kArgActor, kPosture, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Posture, [bUpdate]) sets the joints to the posture\n"
                             "see ActorSetPostureLerp(), ActorSetPostureMix(), ActorSetJoint()"}),
        SysfuncMake({.name = "ActorSetPostureLerp",
                     .handler = SfActorSetPosture<true>,
                     .args = {kArgActor, kPosture, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], Posture, [bUpdate]) the joints are Lerped to the posture\n"
                             "see ActorSetPosture(), ActorLerpFactor()"}),
        SysfuncMake({.name = "ActorSetPostureMixLerp",
                     .handler = SfActorSetPostureMixLerp,
                     .args = {kArgActor, kPosture, kPostureOrNil, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 4,
                     .help = "([Actor], Posture1, [Posture2], nAlpha, [bUpdate]) the joints are "
                             "Lerped to the mixture\nof the postures, or of <Posture1> and the "
                             "stand angles\nsee ActorSetPostureMix(), ActorSetPostureLerp()"}),
        SysfuncMake({.name = "ActorSetPostureRandom",
                     .handler = SfActorSetPostureRandom<false>,
                     .args = {kArgActor, kPostureOrNil, kNumber | kPolyMaskNil, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [Posture], [nRandomRange], [bUpdate]) sets the joints to "
                             "the posture (or their\nangles) moved by random amounts up to "
                             "<nRandomRange> (5)\nsee ActorSetPostureRandomLerp(), "
                             "ActorSetJointRandom()"}),
        SysfuncMake({.name = "ActorSetPostureRandomLerp",
                     .handler = SfActorSetPostureRandom<true>,
                     .args = {kArgActor, kPostureOrNil, kNumber | kPolyMaskNil, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [Posture], [nRandomRange], [bUpdate]) the joints are "
                             "Lerped to the posture\n(or their angles) moved by random amounts\n"
                             "see ActorSetPostureRandom(), ActorSetJointRandomLerp()"}),
        SysfuncMake({.name = "ActorSetPostureStand",
                     .handler = SfActorSetPostureStand<false>,
                     .args = {kArgActor, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [bUpdate]) sets every joint to its stand angles\n"
                             "see ActorSetPostureLerpStand(), ActorPostureStand()"}),
        SysfuncMake({.name = "ActorSetPostureLerpStand",
                     .handler = SfActorSetPostureStand<true>,
                     .args = {kArgActor, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [bUpdate]) every joint is Lerped to its stand angles\n"
                             "see ActorSetPostureStand(), ActorPostureStand()"}),
        SysfuncMake({.name = "ActorSetPostureStandSet",
                     .handler = SfActorSetPostureStandSet<false>,
                     .args = {kArgActor, kPolyBool, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [bReset], [bUpdate]) sets every set joint to its stand "
                             "angles; with <bReset>\nthe joints count as set no more\n"
                             "see ActorSetPostureLerpStandSet(), ActorReSetJoints()"}),
        SysfuncMake({.name = "ActorSetPostureLerpStandSet",
                     .handler = SfActorSetPostureStandSet<true>,
                     .args = {kArgActor, kPolyBool, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [bReset], [bUpdate]) every set joint is Lerped to its "
                             "stand angles\nsee ActorSetPostureStandSet()"}),
        SysfuncMake({.name = "ActorSetPostureHeight",
                     .handler = SfActorSetPostureHeight<false>,
                     .args = {kArgActor, kNumber, kPolyBool},
                     .result = kPolyReal,
                     .min = 2,
                     .help = "([Actor], nHeight, [bUpdate]) sets the postures of the height lists "
                             "that give\n<nHeight>; the height reached\n"
                             "see ActorSetPostureLerpHeight(), ActorPosturesLower(), "
                             "ActorPosturesHigher()"}),
        SysfuncMake({.name = "ActorSetPostureLerpHeight",
                     .handler = SfActorSetPostureHeight<true>,
                     .args = {kArgActor, kNumber, kPolyBool},
                     .result = kPolyReal,
                     .min = 2,
                     .help = "([Actor], nHeight, [bUpdate]) the joints are Lerped to the postures "
                             "that give <nHeight>;\nthe height reached\n"
                             "see ActorSetPostureHeight()"}),
        SysfuncMake({.name = "ActorPostureLast",
                     .handler = SfActorPostureLast,
                     .args = {kArgActor, kPostureOrNil, kPolyBool},
                     .result = kPolyNil,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [Posture], [bSecondLast]) declares (or clears) the last "
                             "posture of the actor\nsee ActorSetPostureLastLerp()"}),
        SysfuncMake({.name = "ActorSetPostureLastLerp",
                     .handler = SfActorSetPostureLastLerp,
                     .args = {kArgActor, kPolyBool},
                     .result = kPolyBool,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [bSecondLast]) the joints are Lerped to the last declared "
                             "posture;\nFALSE when none\nsee ActorPostureLast()"}),
        SysfuncMake({.name = "ActorIsPosture",
                     .handler = SfActorIsPosture,
                     .args = {kArgActor, kPosture},
                     .result = kPolyBool,
                     .cls = CAP_MAINTHREAD,
                     .min = 2,
                     .help = "([Actor], Posture) TRUE when the joints but the root have the "
                             "angles of the posture\nsee ActorCheckPosture(), "
                             "ActorIsPostureStand()"}),
        SysfuncMake({.name = "ActorCheckPosture",
                     .handler = SfActorCheckPosture,
                     .args = {kArgActor, kPosture},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "([Actor], Posture) TRUE when the actor has every joint of the "
                             "posture\nsee ActorIsPosture(), PostureIsValid()"}),
        SysfuncMake({.name = "PostureIsValid",
                     .handler = SfPostureIsValid,
                     .args = {kPosture},
                     .result = kPolyBool,
                     .help = "(Posture) TRUE when the posture exists and compiles\n"
                             "see ActorCheckPosture()"}),
    };
    return rows;
}

// The rows for the declarations. Each set name must go with its own set constant, since that
// argument alone decides which slot is overwritten. Like the other table it is static, so the span
// returned stays valid and later calls hand out the same records.
std::span<SysfuncRecord> ActorPostureSetRows() {
    static SysfuncRecord rows[] = {
        SetRow("ActorPosturesWalk", SfActorPostures<kSetWalk>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of walking,\none each <nPostureDist>, the cycle restarting at "
               "<nArrOffset>; <arrJoints> are left out\nsee ActorPosturesRun(), "
               "ActorPostureStand(), ActorStepDistances()"),
        SetRow("ActorPosturesRun", SfActorPostures<kSetRun>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of running\nsee ActorPosturesWalk()"),
        SetRow("ActorPosturesBack", SfActorPostures<kSetBack>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of walking\nbackwards\nsee ActorPosturesWalk()"),
        SetRow("ActorPosturesLeft", SfActorPostures<kSetLeft>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of stepping\nto the left\nsee ActorPosturesRight(), "
               "ActorPosturesWalk()"),
        SetRow("ActorPosturesRight", SfActorPostures<kSetRight>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of stepping\nto the right\nsee ActorPosturesLeft(), "
               "ActorPosturesWalk()"),
        SetRow("ActorPosturesRotateLeft", SfActorPostures<kSetRotateLeft>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of turning\nleft, one each <nPostureDist> degrees\n"
               "see ActorPosturesRotateRight(), ActorPosturesWalk()"),
        SetRow("ActorPosturesRotateRight", SfActorPostures<kSetRotateRight>,
               "([Actor], nArrOffset, nPostureDist, arrPostures, [arrJoints]) declares the "
               "postures of turning\nright, one each <nPostureDist> degrees\n"
               "see ActorPosturesRotateLeft(), ActorPosturesWalk()"),
        SysfuncMake({.name = "ActorPosturesLower",
                     .handler = SfActorPosturesHeight<false>,
                     .args = {kArgActor, kArrayOrNil},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], arrPosturesFactors) declares the postures lower than "
                             "standing, lowest first\nsee ActorPosturesHigher(), "
                             "ActorSetPostureHeight()"}),
        SysfuncMake({.name = "ActorPosturesHigher",
                     .handler = SfActorPosturesHeight<true>,
                     .args = {kArgActor, kArrayOrNil},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], arrPosturesFactors) declares the postures higher than "
                             "standing, lowest first\nsee ActorPosturesLower(), "
                             "ActorSetPostureHeight()"}),
        SysfuncMake({.name = "ActorPostureStand",
                     .handler = SfActorPostureStand,
                     .args = {kArgActor, kPostureOrNil},
                     .result = kPolySymbol,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [Posture]) the name of the stand posture; <Posture> "
                             "becomes the new one\nsee ActorIsPostureStand(), "
                             "ActorSetPostureStand()"}),
        SysfuncMake({.name = "ActorIsPostureStand",
                     .handler = SfActorIsPostureStand,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor]) TRUE when every joint but the root has its stand angles\n"
                             "see ActorPostureStand(), ActorIsPosture()"}),
        SysfuncMake({.name = "ActorStepDistances",
                     .handler = SfActorStepDistances,
                     .args = {kArgActor, kPolyArray},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], aStepDistances) sets the six step distances: forward, "
                             "fast forward,\nbackward, fast backward, sideward, fast sideward\n"
                             "see ActorSpeedFactors(), ActorPosturesWalk()"}),
        SysfuncMake({.name = "ActorSpeedFactors",
                     .handler = SfActorSpeedFactors,
                     .args = {kArgActor, kPolyArray},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], aSpeedFactors) sets the speed factors of walking "
                             "backward and sideward\nsee ActorStepDistances(), ActorSpeed()"}),
    };
    return rows;
}
