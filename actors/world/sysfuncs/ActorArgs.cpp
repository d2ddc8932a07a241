/*
 * Turns raw script arguments into what actor system functions work with: actors, numbers, flags,
 * joint and part indices, postures, templates and polygon groups. A converter tests the value's
 * tag, converts it or looks it up, and signals failure by a neutral result such as null, -1, 0 or
 * false, in many cases after a report. Joint and part names share one search, which has a quiet
 * form. Pointers are resolved through the platform's handle table, so the script's number is
 * looked up rather than used as an address. Conversions that may change or zero a value run on a
 * copy.
 */
#include "actors/world/sysfuncs/ActorArgs.h"

#include <array>
#include <optional>
#include <string>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/text/Format.h"
#include "platform/process/HandleTable.h"
#include "rooms/PolyGroup.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

constexpr size_t kReportSize = 512;

void Report(const std::string& strText) { ScriptPort()->RunTimeError(strText.c_str()); }

// The runtime's report of a POINTER of another class, for a copy: the report zeroes its value.
void PtrClassReport(CPoly value, uint32_t nExpectedClass) { value.PtrClassError(nExpectedClass); }

std::string TemplateNameOf(const CActor& actor) { return GetTemplateName(actor.Template()); }

enum class EWhat { Joint, Part };

// What one search needs. A null template is allowed and behaves like one with no parts.
struct CNameLookup {
    const CTemplate* pTemplate = nullptr;
    EWhat what = EWhat::Joint;
    bool bQuiet = false;
};

int32_t Fail(const CNameLookup& lookup, const std::string& strText) {
    if (!lookup.bQuiet) Report(strText);
    return -1;
}

// Steps 2 to 5 of the joint and part lookup; NIL has been dealt with by the caller.
int32_t LookUpName(const CNameLookup& lookup, const CPoly& value) {
    const char* pszWhat = lookup.what == EWhat::Joint ? "Joint" : "Part";
    const std::string strTemplate = GetTemplateName(lookup.pTemplate);
    const uint32_t nCount = lookup.pTemplate ? lookup.pTemplate->PartCount() : 0;
    char text[kReportSize];
    uint32_t nAtom = 0;
    switch (value.Tag()) {
        case kPolyInt:
        case kPolyReal: {
            CPoly number = value;
            const int32_t n = number.GetInt();
            // With 3 parts, 0 to 2 are returned unchanged and 3 is refused. -1 is refused too and
            // shows in the report as 4294967295, since it is printed unsigned.
            if (n >= 0 && uint32_t(n) < nCount) return n;
            BufPrintFN(text, sizeof text, "%s nr '%u' is out of range for '%s'", pszWhat,
                       uint32_t(n), strTemplate.c_str());
            return Fail(lookup, text);
        }
        case kPolySymbol:
            nAtom = value.Atom();
            break;
        case kPolyString:
            // Find, unlike the Add in NameAtom, creates no symbol for unknown text, so a mistyped
            // name leaves the symbol table as it was.
            nAtom = Symbols.Find(value.Chars(), value.Length());
            break;
        default:
            BufPrintFN(text, sizeof text, "Invalid type %s instead of NUM/SYMBOL/STRING for %s",
                       PolyTypeName(value.Tag()), pszWhat);
            return Fail(lookup, text);
    }
    if (nAtom && lookup.pTemplate) {
        const auto& parts = lookup.pTemplate->Arrays().parts;
        for (size_t i = 0; i < parts.size(); ++i) {
            // Joint and part names sit in the same records, so both searches return an index into
            // parts. The first match wins when a name occurs twice.
            const uint32_t nName = lookup.what == EWhat::Joint ? parts[i].nJoint : parts[i].nName;
            if (nName == nAtom) return int32_t(i);
        }
    }
    // A text that never became a symbol cannot name anything and is shown as "#".
    const char* pszName = nAtom ? GetAtomText(nAtom) : "#";
    BufPrintFN(text, sizeof text, "Invalid %s '%s' for '%s'",
               lookup.what == EWhat::Joint ? "joint" : "part", pszName, strTemplate.c_str());
    return Fail(lookup, text);
}

// NIL depends on the kind asked for: a part lookup takes it as part 0 without looking at the
// template, a quiet joint lookup returns -1, and a loud joint lookup goes on to LookUpName, whose
// default case reports the type.
int32_t ActorLookup(const CActor& actor, const CPoly& value, EWhat what, bool bQuiet) {
    CNameLookup lookup{actor.Template(), what, bQuiet};
    if (value.IsNil()) {
        if (what == EWhat::Part) return 0;
        if (bQuiet) return -1;
    }
    return LookUpName(lookup, value);
}

// The classes a polygon group reaches scripts under.
constexpr std::array<uint32_t, 5> kGroupClasses = {kAtomPolygroup, kAtomFurniture, kAtomThing,
                                                   kAtomContainer, kAtomVircontainer};

// The atom a name argument gives: a SYMBOL's, or a STRING's added; none for another type.
std::optional<uint32_t> NameAtom(const CPoly& value) {
    if (value.Tag() == kPolySymbol) return value.Atom();
    if (value.Tag() == kPolyString) return Symbols.Add(value.Chars(), value.Length());
    return std::nullopt;
}

}  // namespace

// NIL stands for the owner only when the caller allows it; otherwise it is reported like any other
// value that is not an actor pointer.
CActor* ArgActor(const CPoly& value, bool bNilIsOwner) {
    if (value.IsNil() && bNilIsOwner) return OwnerActor();
    if (value.Tag() != kPolyPointer || value.PtrClass() != kAtomActor) {
        PtrClassReport(value, kAtomActor);
        return nullptr;
    }
    platform::CHandleTable& table = platform::HandleTable();
    // The class is checked again by the table, because the one carried in the script value may no
    // longer match the handle. The caller gets a plain pointer that does not keep the actor alive,
    // since this shared pointer ends with the function.
    std::shared_ptr<CActor> pActor = table.Get<CActor>(value.PtrValue(), kAtomActor);
    if (pActor && IsValidActorPtr(pActor.get())) return pActor.get();
    // A stale or forged number is reported with the class it has now, never read.
    PtrClassReport(CPoly::Pointer(value.PtrValue(), table.ClassOf(value.PtrValue())), kAtomActor);
    return nullptr;
}

CPoly ActorNeutral(RuntimeThread& thread, SysfuncHandler pRow) {
    return SysfuncNeutralResult(thread, pRow);
}

int32_t ArgInt(const CPoly& value) {
    CPoly number = value;
    return number.GetInt();
}

// NIL gives 0 without a report, while other non-numeric types give 0 after a type error.
float ArgFloat(const CPoly& value) {
    switch (value.Tag()) {
        case kPolyInt:
            return float(value.IntValue());
        case kPolyReal:
            return float(value.RealValue());
        case kPolyNil:
            return 0.0f;
        default: {
            CPoly number = value;
            number.TypeError(kPolyNumber);
            return 0.0f;
        }
    }
}

bool IsNumber(const CPoly& value) { return value.Tag() == kPolyInt || value.Tag() == kPolyReal; }

// NIL counts as true, so the update happens unless the script passes false. A value of a wrong
// type is reported and gives false.
bool ArgUpdate(const CPoly& value) {
    if (value.IsNil()) return true;
    if (value.Tag() == kPolyBool) return value.Word() != 0;
    CPoly flag = value;
    flag.TypeError(kPolyBool);
    return false;
}

void UpdateIfAsked(CActor& actor, bool bUpdate) {
    if (bUpdate) actor.Flag();
}

// A value that is not a vector gives null with no report, so the caller must test the result and
// do its own reporting.
float* ArgVector(const CPoly& value) {
    return value.Tag() == kPolyVector ? value.VectorData() : nullptr;
}

int32_t ArgJoint(const CActor& actor, const CPoly& value) {
    return ActorLookup(actor, value, EWhat::Joint, false);
}

int32_t ArgJointQuiet(const CActor& actor, const CPoly& value) {
    return ActorLookup(actor, value, EWhat::Joint, true);
}

int32_t ArgPart(const CActor& actor, const CPoly& value) {
    return ActorLookup(actor, value, EWhat::Part, false);
}

int32_t ArgPartQuiet(const CActor& actor, const CPoly& value) {
    return ActorLookup(actor, value, EWhat::Part, true);
}

// Goes straight to LookUpName, so NIL is not part 0 here as it is in ArgPart but a reported type
// error giving -1.
int32_t ArgTemplatePart(const CTemplate& tpl, const CPoly& value) {
    return LookUpName({&tpl, EWhat::Part, false}, value);
}

// Returns the posture's atom with pPosture filled, 0 for atom 0, or -1 for NIL and for failure;
// only failure is reported. pPosture is cleared first, so whenever the result is 0 or -1 it is
// empty and holds nothing from an earlier call.
int32_t ArgPosture(SysfuncHandler pRow, const CActor* pActor, const CPoly& value,
                   std::shared_ptr<const Posture>& pPosture) {
    pPosture.reset();
    if (value.IsNil()) return -1;
    const std::optional<uint32_t> nAtom = NameAtom(value);
    // True only when an atom exists and is 0. A value that is neither symbol nor string has no
    // atom, fails this test and ends in the report below.
    if (nAtom == 0u) return 0;
    if (nAtom) pPosture = PostureCache::Get(*nAtom);
    if (pPosture) return int32_t(*nAtom);
    char text[kReportSize];
    const std::string strValue = value.AsText();
    if (pActor) {
        BufPrintFN(text, sizeof text, "%s(): Posture '%s' is missing or invalid for '%s' '%s'",
                   SysfuncName(pRow), strValue.c_str(), pActor->GetName().c_str(),
                   TemplateNameOf(*pActor).c_str());
    } else {
        BufPrintFN(text, sizeof text, "%s(): Posture '%s' is missing or invalid", SysfuncName(pRow),
                   strValue.c_str());
    }
    Report(text);
    return -1;
}

// Atom 0 gives null silently; NIL, other wrong types and unknown names give null with a line in
// the debug log, not a script error. The shared result keeps the template alive for the caller.
std::shared_ptr<const CTemplate> ArgTemplate(SysfuncHandler pRow, const CPoly& value) {
    const std::optional<uint32_t> nAtom = NameAtom(value);
    if (nAtom == 0u) return nullptr;
    std::shared_ptr<const CTemplate> pTemplate;
    if (nAtom) pTemplate = TemplateCache::Get(*nAtom);
    if (!pTemplate) {
        const std::string strValue = value.AsText();
        DebugLogF("%s(): Template '%s' invalid\n", SysfuncName(pRow), strValue.c_str());
    }
    return pTemplate;
}

CPolyGroup* ArgPolyGroup(const CPoly& value) {
    if (value.Tag() == kPolyPointer) {
        for (uint32_t nClass : kGroupClasses) {
            // The handle is fetched under the very class the value carries, so a furniture pointer
            // must still be furniture in the table. If it is not, the report names the class the
            // table has now.
            if (value.PtrClass() != nClass) continue;
            if (auto pGroup = platform::HandleTable().Get<CPolyGroup>(value.PtrValue(), nClass))
                return pGroup.get();
            PtrClassReport(
                CPoly::Pointer(value.PtrValue(), platform::HandleTable().ClassOf(value.PtrValue())),
                kAtomPolygroup);
            return nullptr;
        }
    }
    PtrClassReport(value, kAtomPolygroup);
    return nullptr;
}

// The limit itself is refused, as is NaN, because the comparison must be strictly true.
bool ScaleFactorAccepted(SysfuncHandler pRow, float fFactor) {
    if (fFactor > kMinScaleFactor) return true;
    char text[kReportSize];
    BufPrintFN(text, sizeof text, "Sysfunc '%s' got scaling factor < %f", SysfuncName(pRow),
               double(kMinScaleFactor));
    Report(text);
    return false;
}
