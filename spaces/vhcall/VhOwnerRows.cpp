// The owner functions of the house-and-visitor module: their handlers and the family's rows in
// table order. Most forward to the owner operations of the actors, which tell the peers.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <memory>
#include <string>
#include <utility>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "net/wire/VisitPayloads.h"
#include "platform/process/HandleTable.h"
#include "rooms/PolyGroup.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/KeywordAtoms.h"
#include "spaces/SpaceMan.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhOwner.h"
#include "ui/toolkit/controls/ChatEntry.h"

namespace {

// Marks a coordinate or angle that was not given. Zero could not do this, being a valid position
// and a valid direction.
constexpr float kMissing = FLT_MAX;
// Pi / 180. Scripts give angles in degrees, while the owner operations and the shell get radians.
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr int32_t kLogKindWhisper = 1;

// Atomic, so that VhClimbHeight can read it from a thread other than the one running the script.
std::atomic<float> g_fClimbHeight{kDefaultClimbHeight};

CVhOwnerOps ActorsOwnOps() {
    // The members are filled by position, so this order must follow CVhOwnerOps. Swapping
    // OwnerApplyExpression and OwnerApplyPosture would still compile, because std::function
    // converts between their integer arguments.
    return {OwnerStartWalkTo,        OwnerTeleportTo,  OwnerNotifyPos,
            OwnerSendTplInfo,        OwnerApplyExpression, OwnerRunInteraction,
            OwnerRunFurnInteraction, OwnerApplyPosture, OwnerApplyPostureFile};
}
CVhOwnerOps g_ops = ActorsOwnOps();

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// Lets a caller tell a missing number from 0, which Number alone cannot do because it turns NIL
// into 0.
bool IsNumber(const CPoly& value) {
    return value.Tag() == kPolyInt || value.Tag() == kPolyReal;
}

// INT or REAL as a double, NIL 0; another type is the runtime's type error and 0.
double Number(CPoly value) {
    // The cast to int32_t restores the sign: the word 0xFFFFFFFF becomes -1.0, not 4294967295.0.
    if (value.Tag() == kPolyInt) return double(int32_t(value.Word()));
    if (value.Tag() == kPolyReal) return value.RealValue();
    if (!value.IsNil()) value.TypeError(kPolyNumber);
    return 0.0;
}

// 90 gives about 1.5708. A NIL argument gives 0 without an error, so handlers use this directly
// for optional angles.
float Radians(const CPoly& value) { return float(Number(value) * kRadiansPerDegree); }

// A BOOL argument that may be left out; another type is the runtime's type error.
void CheckOptBool(CPoly value) {
    // Checks the type only and hands nothing back; the value itself is for the caller to read or
    // ignore.
    if (!value.IsNil() && value.Tag() != kPolyBool) value.TypeError(kPolyBool);
}

// The live actor a POINTER names; null for NULL, a stale handle or an actor no holder keeps.
CActor* LiveActor(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrValue() == 0) return nullptr;
    // The handle table is asked first, then the found actor is checked again, because an entry in
    // the table alone does not make it a valid actor.
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    return pActor && IsValidActorPtr(pActor.get()) ? pActor.get() : nullptr;
}

// Both the point and the angle may be left out. Without a vector, x stays kMissing and the zeros
// in y and z carry no meaning.
CPoly SfOwnerWalkTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    float x = kMissing, y = 0.0f, z = 0.0f;
    if (pArgs[0].Tag() == kPolyVector) {
        const float* p = pArgs[0].VectorData();
        x = p[0], y = p[1], z = p[2];
    }
    // Anything but a number counts as no angle here and raises no type error, unlike in
    // SfOwnerSetDir, where the angle is the point of the call.
    const float fAngle = IsNumber(pArgs[1]) ? Radians(pArgs[1]) : kMissing;
    VhOwnerOps().m_fnWalkTo(x, y, z, fAngle, 0, VhOptBool(pArgs[2]));
    return CPoly::Nil();
}

CPoly SfOwnerSetDir(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const float fAngle = Radians(pArgs[0]);
    // The second argument is checked for its type but has no influence on the turn.
    CheckOptBool(pArgs[1]);
    // Turning is a walk without a point: kMissing as x leaves only the angle to act on.
    VhOwnerOps().m_fnWalkTo(kMissing, 0.0f, 0.0f, fAngle, 0, false);
    return CPoly::Nil();
}

CPoly SfOwnerSyncPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (VhOptBool(pArgs[0]))
        if (CActor* pOwner = OwnerActor()) {
            // Stopping means making the present position and direction the walk target. This has
            // to happen before the notification, so that the position is sent after the stop.
            // Without an owner actor only the stop is skipped.
            pOwner->SetWalkTarget(pOwner->m_vPos, pOwner->m_fRotY, 0, false);
        }
    VhOwnerOps().m_fnNotifyPos();
    return CPoly::Nil();
}

CPoly SfOwnerSyncSize(RuntimeThread&, CPoly*, uint32_t) {
    VhOwnerOps().m_fnSendTplInfo();
    return CPoly::Nil();
}

CPoly SfOwnerSetExpr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Bool(VhOwnerOps().m_fnApplyExpression(VhInt(pArgs[0])) != 0);
}

CPoly SfOwnerInteract(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    // The partner stays null when it was left out and also when its handle is stale; the
    // interaction is run in both cases. Only a wrong type or class ends the call before that.
    CActor* pPartner = nullptr;
    if (!pArgs[1].IsNil()) {
        if (pArgs[1].Tag() != kPolyPointer) {
            pArgs[1].TypeError(kPolyPointer);
            return CPoly::Nil();
        }
        // This looks at the class the value claims, so a wrong one is reported as a class error.
        // LiveActor then looks the handle up as an actor.
        if (pArgs[1].PtrClass() != kAtomActor) {
            pArgs[1].PtrClassError(kAtomActor);
            return CPoly::Nil();
        }
        pPartner = LiveActor(pArgs[1]);
    }
    VhOwnerOps().m_fnInteract(nAtom, pPartner);
    return CPoly::Nil();
}

CPoly SfOwnerFurnInteract(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    // Unlike the partner in SfOwnerInteract, the furniture is required, so NIL is a type error
    // here.
    if (pArgs[1].Tag() != kPolyPointer) {
        pArgs[1].TypeError(kPolyPointer);
        return CPoly::Nil();
    }
    if (pArgs[1].PtrClass() != kAtomFurniture) {
        pArgs[1].PtrClassError(kAtomFurniture);
        return CPoly::Nil();
    }
    // The shared pointer keeps the group alive while the interaction runs. If no object is found,
    // nothing is run and no error is raised.
    std::shared_ptr<CPolyGroup> pGroup = pArgs[1].PtrObject<CPolyGroup>(kAtomFurniture);
    if (pGroup) VhOwnerOps().m_fnFurnInteract(nAtom, pGroup.get());
    return CPoly::Nil();
}

// Takes any arguments and ignores them, so scripts that call a function bound to it, such as
// OwnerSetNickName, carry on undisturbed.
CPoly SfNoEffect(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

CPoly SfOwnerSetHeight(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Called only for its type check: a wrong argument still raises the runtime's error, while the
    // number is dropped.
    Number(pArgs[0]);
    return CPoly::Nil();
}

CPoly SfOwnerSetTurnAngle(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The limits apply after the conversion to radians: 270 degrees become about 4.712 and are cut
    // to pi, and -10 degrees become 0.
    const double dRadians = std::clamp(Number(pArgs[0]) * kRadiansPerDegree, 0.0, kPi);
    ShellPort()->SetTurnStep(float(dRadians));
    return CPoly::Nil();
}

CPoly SfOwnerSetClimb(RuntimeThread&, CPoly* pArgs, uint32_t) {
    g_fClimbHeight = float(Number(pArgs[0]));
    return CPoly::Nil();
}

// Posted, the values travel with the message itself, so that two posts before the main frame
// handles the first keep their own places.
CPoly SfOwnerPutAtPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const float x = float(Number(pArgs[0]));
    const float z = float(Number(pArgs[1]));
    // Only x and z are required. A rotation left out arrives as NIL and becomes 0.
    const float fRotX = Radians(pArgs[2]);
    const float fRotY = Radians(pArgs[3]);
    // The posted message has room for x, z and fRotY; fRotX goes only with the direct teleport.
    if (VhOptBool(pArgs[4]))
        ShellPort()->PostUserMessage(kMsgOwnerPutDown, x, z, fRotY);
    else
        VhOwnerOps().m_fnTeleportTo(x, z, fRotX, fRotY);
    return CPoly::Nil();
}

CPoly SfOwnerGetInput(RuntimeThread& thread, CPoly*, uint32_t) {
    const std::string strLine = LastInputLine();
    // The length is passed along, so the copy does not depend on a terminating zero.
    return sim::NewStringCopy(thread, strLine.data(), uint32_t(strLine.size()));
}

CPoly SfOwnerSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strText = VhText(pArgs[0]).value_or("");
    try {
        ShellPort()->HandleChatLine(strText);
    } catch (...) {
        // A failure in handling the line is logged and goes no further. The script gets NIL either
        // way and cannot tell the difference.
        DebugLogText("C VH_SysOwnerSay\n");
    }
    return CPoly::Nil();
}

CPoly SfOwnerWhisper(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyPointer) {
        pArgs[0].TypeError(kPolyPointer);
        return Bool(false);
    }
    CActor* pTarget = LiveActor(pArgs[0]);
    // Refuses a stale or NULL actor, and the owner itself as the target of its own whisper.
    if (!pTarget || pTarget == OwnerActor()) return Bool(false);
    // Without a string the user is to write the text, so the dialog hook is called if one is set.
    // The answer is true even when none is.
    if (pArgs[1].Tag() != kPolyString) {
        if (const auto& fnDialog = ActorWindowHooks().m_fnWhisperDlg) fnDialog(pTarget);
        return Bool(true);
    }
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    const bool bVisiting = pPeer->Visiting();
    // A host with no current space has no visitors to send to.
    if (!bVisiting && !CurrentSpaceRecord()) return Bool(false);
    const std::string strText = VhText(pArgs[1]).value_or("");
    uint8_t* pFrame = nullptr;
    // The target's address travels in the record because the frame does not go down the target's
    // own connection: it goes to the host or to the visitors of the space.
    const size_t nLength = VhBuildFrame(wire::CWhisper{pTarget->m_dwIPAddr, strText}, pFrame);
    // Tested before the log is written, so a whisper that could not be built leaves no line there.
    if (nLength == 0) return Bool(false);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // The sender's own log gets the line only while its window exists. It is written before the
    // frame is sent, so it does not confirm delivery.
    if (pShell->LogViewWindow())
        pShell->LogViewAddLines("[" + pTarget->GetName() + "] " + strText, kLogKindWhisper);
    if (bVisiting) {
        pPeer->VisSockSendMsg(pFrame, nLength);
    } else if (CSpaceMan* pMan = TheSpaceMan()) {
        pMan->SendToSpaceVisitors(pFrame, nLength, nullptr, CurrentSpaceRecord());
    }
    return Bool(true);
}

CPoly SfOwnerGetActor(RuntimeThread&, CPoly*, uint32_t) {
    CActor* pOwner = OwnerActor();
    // With no owner the result is a null pointer of the actor class, so scripts still receive a
    // POINTER and not NIL.
    return pOwner ? pOwner->SelfValue() : CPoly::Pointer(0, kAtomActor);
}

CPoly SfOwnerZombie(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // A BOOL switches the mode and answers the state before the switch, in one atomic step, so a
    // script can put it back later. Without a BOOL the state is only read.
    if (pArgs[0].Tag() == kPolyBool) return Bool(ZombieMode.exchange(pArgs[0].Word() != 0) != 0);
    return Bool(ZombieMode.load() != 0);
}

CPoly SfOwnerSetPosture(RuntimeThread&, CPoly* pArgs, uint32_t) {
    VhOwnerOps().m_fnApplyPosture(VhRoutineAtom(pArgs[0]));
    return CPoly::Nil();
}

// The file is read from where the path guard lets scripts read; another path raises its error.
CPoly SfOwnerSetPostureFromFile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPath = VhText(pArgs[0]).value_or("");
    // The guard has to run before the path reaches the posture operation, which is given the file
    // name as it stands.
    VhGuardPath(strPath);
    return Bool(VhOwnerOps().m_fnApplyPostureFile(strPath) != 0);
}

}  // namespace

float VhClimbHeight() { return g_fClimbHeight.load(); }

// A reference to the live set, not a copy: it shows the new operations after SetVhOwnerOps. The
// set has no lock, so it must not be replaced while one of its operations is running.
const CVhOwnerOps& VhOwnerOps() { return g_ops; }

CVhOwnerOps SetVhOwnerOps(CVhOwnerOps ops) {
    // Only m_fnWalkTo decides whether a set counts as empty. A replacement should fill all the
    // members, since calling an empty std::function throws std::bad_function_call.
    if (!ops.m_fnWalkTo) ops = ActorsOwnOps();
    // The previous set is moved out to the caller, who can hand it back later to restore it.
    return std::exchange(g_ops, std::move(ops));
}

std::span<SysfuncRecord> VhOwnerRows() {
    // Each start of the module begins with the start value.
    g_fClimbHeight = kDefaultClimbHeight;
    constexpr uint32_t N = kPolyNumber;
    constexpr uint32_t SY = kPolySymbolString;
    // Static because the returned span only points at the rows. They are built on the first call
    // and reused afterwards, while the climb height above is reset on each call. The order in args
    // is the order in which a handler indexes pArgs, so a change to one needs a change to the
    // other.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "OwnerWalkTo",
                     .handler = SfOwnerWalkTo,
                     .args = {kPolyVector, N, kPolyBool},
                     .result = 0,
                     .min = 0,
                     .help = "([vector, nRotY, fFast]) walks the owner to the point, turning to "
                             "the angle in degrees"}),
        SysfuncMake({.name = "OwnerSetDir",
                     .handler = SfOwnerSetDir,
                     .args = {N, kPolyBool},
                     .result = 0,
                     .min = 1,
                     .help = "(nRotY, [BOOL]) turns the owner on the spot"}),
        SysfuncMake({.name = "OwnerSyncPos",
                     .handler = SfOwnerSyncPos,
                     .args = {kPolyBool},
                     .result = 0,
                     .min = 0,
                     .help = "([bStop]) sends the owner's position to the peers; bStop stops it "
                             "first"}),
        SysfuncMake({.name = "OwnerSyncSize",
                     .handler = SfOwnerSyncSize,
                     .args = {},
                     .result = 0,
                     .help = "() sends the owner's size to the peers"}),
        SysfuncMake({.name = "OwnerSetExpr",
                     .handler = SfOwnerSetExpr,
                     .args = {N},
                     .result = kPolyBool,
                     .help = "(nExpr) the owner's expression, told to the peers"}),
        SysfuncMake({.name = "OwnerInteract",
                     .handler = SfOwnerInteract,
                     .args = {SY, kPolyPointer},
                     .result = 0,
                     .min = 1,
                     .help = "(atom, [pActor]) runs the owner's interaction"}),
        SysfuncMake({.name = "OwnerFurnInteract",
                     .handler = SfOwnerFurnInteract,
                     .args = {SY, kPolyPointer},
                     .result = 0,
                     .help = "(atom, pGroup) runs the owner's interaction with furniture"}),
        SysfuncMake({.name = "OwnerSetHeight",
                     .handler = SfOwnerSetHeight,
                     .args = {N, kPolyMaskAny},
                     .result = 0,
                     .min = 1,
                     .help = "(number, [any]) no effect"}),
        SysfuncMake({.name = "OwnerSetTurnAngle",
                     .handler = SfOwnerSetTurnAngle,
                     .args = {N},
                     .result = 0,
                     .help = "(dAngle) the turn keys' step in degrees, 0..180"}),
        SysfuncMake({.name = "OwnerSetClimb",
                     .handler = SfOwnerSetClimb,
                     .args = {N},
                     .result = 0,
                     .help = "(dClimb) the owner's climb height"}),
        SysfuncMake({.name = "OwnerPutAtPos",
                     .handler = SfOwnerPutAtPos,
                     .args = {N, N, N, N, kPolyBool},
                     .result = 0,
                     .min = 2,
                     .help = "(dX, dZ, [dXRot, dYRot, fPerMsg]) teleports the owner; fPerMsg "
                             "leaves it to the main thread"}),
        SysfuncMake({.name = "OwnerGetInput",
                     .handler = SfOwnerGetInput,
                     .args = {},
                     .result = kPolyString,
                     .help = "() the last line typed in the chat entry"}),
        SysfuncMake({.name = "OwnerSay",
                     .handler = SfOwnerSay,
                     .args = {kPolyString},
                     .result = 0,
                     .help = "(sText) as if the user typed the line in the chat entry"}),
        SysfuncMake({.name = "OwnerWhisper",
                     .handler = SfOwnerWhisper,
                     .args = {kPolyPointer, kPolyString},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(pActor, [sText]) whispers to the actor; without text the "
                             "whisper dialog"}),
        SysfuncMake({.name = "OwnerGetActor",
                     .handler = SfOwnerGetActor,
                     .args = {},
                     .result = kPolyPointer,
                     .help = "() the owner actor"}),
        SysfuncMake({.name = "OwnerSetNickName",
                     .handler = SfNoEffect,
                     .args = {kPolyString},
                     .result = 0,
                     .min = 0,
                     .help = "([sName]) no effect"}),
        SysfuncMake({.name = "OwnerZombie",
                     .handler = SfOwnerZombie,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .cls = 0x20,
                     .min = 0,
                     .help = "([fOn]) zombie mode: boxes logged and answered Yes; the previous "
                             "state"}),
        SysfuncMake({.name = "OwnerSetPosture",
                     .handler = SfOwnerSetPosture,
                     .args = {SY},
                     .result = 0,
                     .help = "(atomPosture) applies the stored posture to the owner"}),
        SysfuncMake({.name = "OwnerSetPostureFromFile",
                     .handler = SfOwnerSetPostureFromFile,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .help = "(sPostureFileName) applies a posture file to the owner"}),
    };
    return rows;
}
