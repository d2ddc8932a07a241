/*
 * Turns script values into the C++ values the module's handlers work with. The text, routine and
 * space readers settle NIL themselves before any conversion runs. The functions keep no state of
 * their own: spaces, visitors, actors and handles are looked up afresh on each call.
 */
#include "spaces/vhcall/VhArgs.h"

#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/SpaceMan.h"
#include "spaces/VisSockBase.h"

bool VhOptBool(const CPoly& value, bool bDefault) {
    return value.Tag() == kPolyBool ? value.Word() != 0 : bDefault;
}

int32_t VhInt(CPoly value) { return value.AsInt(); }

std::optional<std::string> VhText(const CPoly& value) {
    if (value.IsNil()) return std::nullopt;
    CStringSpan span = value.AsStringSpan();
    // Copies by explicit length, so zero characters inside the text survive and the result does
    // not depend on the span's memory.
    return std::string(span.m_pChars, span.m_nLength);
}

uint32_t VhRoutineAtom(CPoly value) {
    if (value.IsNil()) return 0;
    return value.AsSymbolOrInt();
}

void VhAssertMainThread(int nLine) {
    if (platform::IsMainThread()) return;
    AppMessageBox(".Wrong Thread", kVhSource, nLine);
    RaiseScriptException(kVhSource, nLine);
}

std::filesystem::path VhGuardPath(const std::string& strPath) {
    return CheckPathAccess(strPath.c_str());
}

std::filesystem::path VhGuardWritePath(const std::string& strPath) {
    return CheckWriteAccess(strPath.c_str());
}

CSpaceRecord* VhSpaceArg(const CPoly& value) {
    // NIL and INT 0 therefore name the same space.
    if (value.IsNil()) return SpaceOfHandle(0);
    return SpaceOfHandle(VhInt(value));
}

std::shared_ptr<CVisSockBase> VhPeerArg(const CPoly& value) {
    CSpaceMan* pMan = TheSpaceMan();
    if (value.Tag() != kPolyPointer || !pMan) return nullptr;
    platform::CHandleTable& table = platform::HandleTable();
    if (value.PtrClass() == kAtomActor) {
        // Doors and stale numbers carry the class too: only a live actor has an address.
        std::shared_ptr<CActor> pActor = table.Get<CActor>(value.PtrValue(), kAtomActor);
        // The shared pointer holds the actor until its address has been read.
        if (!pActor || !IsValidActorPtr(pActor.get())) return nullptr;
        return pMan->FindVisitor(pActor->m_dwIPAddr);
    }
    // The class is not compared here; the lookup asks for a VISSOCK whatever class the POINTER
    // carries.
    std::shared_ptr<CVisSockBase> pSock = table.Get<CVisSockBase>(value.PtrValue(), kAtomVissock);
    // A connection the manager let go keeps its object alive in the caller only.
    if (!pSock || pMan->FindVisitorBySocket(pSock->m_nSocket) != pSock) return nullptr;
    // The check above compares objects, not socket numbers, so a number now registered to another
    // connection yields null.
    return pSock;
}

CPoly VhOwnActorValue() {
    CActor* pOwner = OwnerActor();
    return pOwner ? pOwner->SelfValue() : CPoly::Nil();
}
