// The numbers that shape how an actor moves and poses, the switches of its update and the
// program-wide gravity: each getter-setter answers the old value and stores a new one when it
// is given. The per-actor values are relaxed words that the update reads at its next run.
#include <algorithm>
#include <cmath>

#include "actors/world/Actor.h"
#include "actors/world/Walking.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "script/runtime/AtomTable.h"

namespace {

// 180 / pi and pi / 180, kept as double so that a converted speed is rounded to float only once,
// when it is stored.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
// The range ActorLerpFactor stores: 0.05 becomes 0.2, 0.5 stays, 1.0 becomes 0.8.
constexpr float kMinLerpFactor = 0.2f;
constexpr float kMaxLerpFactor = 0.8f;
// A distance factor this close to 0 would make every rescaled distance vanish.
constexpr float kMinDistFactor = 0.001f;

using CFloatWord = CRelaxed<float> CInstance::*;

// ActorBirdsEyeCameraDist, ActorSpeedWalk, ActorSpeedRun, ActorSpeed: stored as given.
template <CFloatWord kMember>
CPoly SfActorFloat(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The member pointer is a template argument, so each tunable gets a handler of its own with
    // the plain handler signature. That also lets ActorNeutral below be given exactly the
    // instantiation that was called.
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorFloat<kMember>);
    CRelaxed<float>& value = pActor->*kMember;
    // Copied out before the store, because value is a reference to the actor's word and would
    // otherwise answer the new number.
    const float fOld = value;
    // NIL means a pure query. No range is applied here: 0 and negative numbers are stored too.
    if (!pArgs[1].IsNil()) value = ArgFloat(pArgs[1]);
    return CPoly::Real(double(fOld));
}

// A number out of range is pulled to the nearer limit, not refused as in SfActorDistFactor. The
// answer is the old factor, so a script sees the clamped value only with its next call.
CPoly SfActorLerpFactor(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorLerpFactor);
    const float fOld = pActor->m_fLerpFactor;
    if (!pArgs[1].IsNil())
        pActor->m_fLerpFactor = std::clamp(ArgFloat(pArgs[1]), kMinLerpFactor, kMaxLerpFactor);
    return CPoly::Real(double(fOld));
}

CPoly SfActorMaxExpr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorMaxExpr);
    const int32_t nOld = pActor->m_nMaxExpr;
    // Stored without a limit; ArgInt makes a REAL whole first.
    if (!pArgs[1].IsNil()) pActor->m_nMaxExpr = ArgInt(pArgs[1]);
    return CPoly::Int(nOld);
}

// A SYMBOL's atom, a STRING's (entered), an INT as it is, a REAL rounded.
uint32_t ArgLanguage(const CPoly& value) {
    // The caller has dealt with NIL, and the row of ActorLanguage admits only symbols, strings and
    // numbers, so the default case is left with INT and REAL. A wider argument mask in that row
    // would need a case here.
    switch (value.Tag()) {
        case kPolySymbol:
            return value.Atom();
        case kPolyString:
            // Add enters the text when it is new, so a language name need not exist as a symbol
            // beforehand.
            return Symbols.Add(value.Chars(), value.Length());
        default:
            // The number is taken as the atom itself, with no lookup that such an atom exists.
            return uint32_t(ArgInt(value));
    }
}

// The answer is a SYMBOL whatever type the language was given as, since only the atom is kept.
CPoly SfActorLanguage(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorLanguage);
    const uint32_t nOld = pActor->m_atomLanguage;
    if (!pArgs[1].IsNil()) pActor->m_atomLanguage = ArgLanguage(pArgs[1]);
    return CPoly::Symbol(nOld);
}

// A factor near 0 is refused: 0.0 answered, nothing stored. Negative ones are kept.
CPoly SfActorDistFactor(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorDistFactor);
    const float fOld = pActor->m_fDistFactor;
    // The query leaves before the test against kMinDistFactor, so it answers the stored factor.
    if (pArgs[1].IsNil()) return CPoly::Real(double(fOld));
    const float f = ArgFloat(pArgs[1]);
    // The absolute value is tested, so 0.0005 and -0.0005 are refused while -0.5 passes. The 0.0
    // answered here stands for the refusal and is not the old factor, which stays in force.
    if (std::fabs(f) < kMinDistFactor) return CPoly::Real(0.0);
    pActor->m_fDistFactor = f;
    return CPoly::Real(double(fOld));
}

// Kept squared; a square below 1 is not stored.
template <CFloatWord kMember>
CPoly SfActorNearDist(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The script deals in plain distances while the member holds the square: 30 is stored as 900
    // and answered as 30. The sign is lost on the way, so -30 also reads back as 30.
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorNearDist<kMember>);
    CRelaxed<float>& value = pActor->*kMember;
    const float fOld = value;
    if (!pArgs[1].IsNil()) {
        // Widened first, so that the square is rounded to float once, after the multiplication.
        const double d = double(ArgFloat(pArgs[1]));
        const float fSquare = float(d * d);
        // A distance of 0.5 gives 0.25 and leaves the old value standing, without a report; 1 is
        // the smallest distance stored. A NaN fails this comparison as well and is not stored.
        if (fSquare >= 1.0f) value = fSquare;
    }
    // The root is taken of the copy made before the store, so the old distance is answered even
    // when a new one was kept.
    return CPoly::Real(std::sqrt(double(fOld)));
}

// Kept in radians per ms, given and answered in degrees per ms.
template <CFloatWord kMember>
CPoly SfActorRotateSpeed(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Converts on both ways: 0.18 degrees per ms, half a turn per second, is stored as about
    // 0.00314 radians per ms and answered as 0.18 again, up to float rounding. Code that reads the
    // member directly gets radians.
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorRotateSpeed<kMember>);
    CRelaxed<float>& value = pActor->*kMember;
    const float fOld = value;
    if (!pArgs[1].IsNil()) value = float(double(ArgFloat(pArgs[1])) * kDegToRad);
    return CPoly::Real(double(fOld) * kRadToDeg);
}

// Gravity belongs to the program and not to an actor, so the number is the first argument and
// there is no neutral answer. It goes to SetGravity as given; to learn what was kept, a script
// calls Gravity() again.
CPoly SfGravity(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const float fOld = Gravity();
    if (!pArgs[0].IsNil()) SetGravity(ArgFloat(pArgs[0]));
    return CPoly::Real(double(fOld));
}

using CSwitchWord = CRelaxed<int32_t> CInstance::*;

// NIL TRUE, a BOOL its value; another type reported and FALSE.
template <CSwitchWord kMember>
CPoly SfActorSwitch(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Unlike the getter-setters this cannot be used as a query: a call without a value switches
    // the flag on, and the old state is not answered. The flag means what the function's name
    // says, so ActorDisableAutoY(actor) stores 1 and thereby stops the height from following the
    // ground.
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSwitch<kMember>);
    pActor->*kMember = ArgUpdate(pArgs[1]) ? 1 : 0;
    return {};
}

// NIL is admitted beside the numbers because the handlers read it as "answer only, store nothing".
constexpr uint32_t kNumberOrNil = kPolyNumber | kPolyMaskNil;

// For handlers that answer a REAL and take an actor and an optional number. With min 0 both
// arguments may be left out, so such a handler must cope with a NIL number.
SysfuncRecord FloatRow(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return SysfuncMake({.name = pszName,
                        .handler = pHandler,
                        .args = {kArgActor, kNumberOrNil},
                        .result = kPolyReal,
                        .min = 0,
                        .help = pszHelp});
}

// The result is declared NIL to match the empty value SfActorSwitch returns. The handler's default
// for a missing value is TRUE, which is why min is 0 here too.
SysfuncRecord SwitchRow(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return SysfuncMake({.name = pszName,
                        .handler = pHandler,
                        .args = {kArgActor, kPolyBool},
                        .result = kPolyNil,
                        .min = 0,
                        .help = pszHelp});
}

}  // namespace

// A further float tunable needs only a row here, as long as its CInstance member is a
// CRelaxed<float>: the template argument picks the member, and the handler picks the treatment,
// which is plain, squared or degrees. ActorMaxExpr and ActorLanguage are written out because they
// do not answer a REAL, and Gravity because it takes no actor. The array is static since the
// returned span only points into it.
std::span<SysfuncRecord> ActorTunableRows() {
    static SysfuncRecord rows[] = {
        FloatRow("ActorLerpFactor", SfActorLerpFactor,
                 "([Actor], [nLerpFactor]) the old Lerp factor; sets the new one (0.2 .. 0.8)\n"
                 "see ActorSetJointLerp(), ActorSetPostureLerp()"),
        SysfuncMake({.name = "ActorMaxExpr",
                     .handler = SfActorMaxExpr,
                     .args = {kArgActor, kNumberOrNil},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor], [nMaxExpr]) the old highest expression number; sets the "
                             "new one\nsee ActorOnExpr()"}),
        SysfuncMake({.name = "ActorLanguage",
                     .handler = SfActorLanguage,
                     .args = {kArgActor, kPolySymbolString | kPolyNumber | kPolyMaskNil},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Actor], [symLanguage]) the old language of the actor; sets the "
                             "new one\nsee ActorName()"}),
        FloatRow("ActorDistFactor", SfActorDistFactor,
                 "([Actor], [nDistFactor]) the old distance factor; sets the new one unless "
                 "it is near 0\nsee ActorScale()"),
        FloatRow("ActorNearDistWalk", SfActorNearDist<&CInstance::m_fNear2Walk>,
                 "([Actor], [nNearDist]) the old distance before the target at which walking "
                 "slows;\nsets the new one\nsee ActorNearDistRun(), ActorNearDist()"),
        FloatRow("ActorNearDistRun", SfActorNearDist<&CInstance::m_fNear2Run>,
                 "([Actor], [nNearDist]) the old distance before the target at which running "
                 "slows;\nsets the new one\nsee ActorNearDistWalk(), ActorNearDist()"),
        FloatRow("ActorNearDist", SfActorNearDist<&CInstance::m_fNear2>,
                 "([Actor], [nNearDist]) the old near distance of the walk under way; sets the "
                 "new one\nsee ActorNearDistWalk(), ActorNearDistRun()"),
        FloatRow("ActorBirdsEyeCameraDist", SfActorFloat<&CInstance::m_fBirdsEyeDist>,
                 "([Actor], [nBirdsEyeCameraDist]) the old height of the bird's eye camera "
                 "above the actor;\nsets the new one\nsee ActorGetView()"),
        FloatRow("ActorSpeedWalk", SfActorFloat<&CInstance::m_fSpeedWalk>,
                 "([Actor], [nSpeed]) the old walking speed in cm per ms; sets the new one\n"
                 "see ActorSpeedRun(), ActorSpeed()"),
        FloatRow("ActorSpeedRun", SfActorFloat<&CInstance::m_fSpeedRun>,
                 "([Actor], [nSpeed]) the old running speed in cm per ms; sets the new one\n"
                 "see ActorSpeedWalk(), ActorSpeed()"),
        FloatRow("ActorSpeed", SfActorFloat<&CInstance::m_fSpeed>,
                 "([Actor], [nSpeed]) the old speed of the walk under way; sets the new one\n"
                 "see ActorSpeedWalk(), ActorSpeedRun()"),
        FloatRow("ActorRotateSpeedWalk", SfActorRotateSpeed<&CInstance::m_fRotWalk>,
                 "([Actor], [nRotateSpeed]) the old walking rotate speed in degrees per ms; "
                 "sets the new one\nsee ActorRotateSpeedRun()"),
        FloatRow("ActorRotateSpeedRun", SfActorRotateSpeed<&CInstance::m_fRotRun>,
                 "([Actor], [nRotateSpeed]) the old running rotate speed in degrees per ms; "
                 "sets the new one\nsee ActorRotateSpeedWalk()"),
        SysfuncMake({.name = "Gravity",
                     .handler = SfGravity,
                     .args = {kNumberOrNil},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([nGravity]) the old gravity; sets the new one (not below 0)\n"
                             "see ActorDisableFallingRoutine(), ActorOnFalling()"}),
        SwitchRow("ActorEnableCollideRoutine", SfActorSwitch<&CInstance::m_bCollideCheck>,
                  "([Actor]) switches the test of the actor's moves against other actors on "
                  "or off\nsee ActorOnCollide(), ActorEnableHitRoutine()"),
        SwitchRow("ActorEnableHitRoutine", SfActorSwitch<&CInstance::m_bHitCheck>,
                  "([Actor]) switches the test of other actors' moves against the actor on or "
                  "off\nsee ActorOnHit(), ActorEnableCollideRoutine()"),
        SwitchRow("ActorDisableFallingRoutine", SfActorSwitch<&CInstance::m_bNoFallRoutine>,
                  "([Actor], [bDisable]) the falling routine is not called up to the next "
                  "ActorWalkTo()\nsee ActorOnFalling(), Gravity()"),
        SwitchRow("ActorDisableAutoY", SfActorSwitch<&CInstance::m_bNoAutoY>,
                  "([Actor], [bDisable]) the height does not follow the ground up to the next "
                  "ActorWalkTo()\nsee ActorGroundHeight()"),
    };
    return rows;
}
