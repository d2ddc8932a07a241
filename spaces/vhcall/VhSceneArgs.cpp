/*
 * Turns script values into the groups, furniture, servants and numbers that scene functions work
 * on, and makes script values from C++ ones. The furniture and servant lookups answer null for
 * anything unsuitable without raising an error, so callers must test the result; VhNumber raises
 * the runtime's type error instead.
 */
#include "spaces/vhcall/VhSceneArgs.h"

#include <memory>

#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/ports/ShellPort.h"
#include "platform/process/HandleTable.h"
#include "rooms/PRGroup.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"

CPolyGroup* VhAnyGroup(const CPoly& value) {
    // A NULL pointer is answered here without an error. All other values, wrong types included,
    // are left to ArgPolyGroup.
    if (value.Tag() == kPolyPointer && value.PtrValue() == 0) return nullptr;
    return ArgPolyGroup(value);
}

CPRGroup* VhFurnArg(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrValue() == 0) return nullptr;
    platform::CHandleTable& table = platform::HandleTable();
    // The table says what the handle holds, not the class the value claims: every group's handle
    // is entered as FURNITURE, and other classes may hold other objects.
    if (table.ClassOf(value.PtrValue()) != kAtomFurniture) return nullptr;
    std::shared_ptr<CPolyGroup> pGroup = table.Get<CPolyGroup>(value.PtrValue(), kAtomFurniture);
    // The table holds groups of every kind under FURNITURE, so the cast sorts out those that are
    // not a CPRGroup.
    CPRGroup* pFurniture = pGroup ? dynamic_cast<CPRGroup*>(pGroup.get()) : nullptr;
    return pFurniture && IsValidPRGroup(pFurniture) ? pFurniture : nullptr;
}

CActor* VhServantArg(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrValue() == 0) return nullptr;
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    // A valid actor that is not a servant gets the same null as a stale handle.
    if (!pActor || !IsValidActorPtr(pActor.get()) || !pActor->m_bServant) return nullptr;
    return pActor.get();
}

double VhNumber(const CPoly& value) {
    if (value.Tag() == kPolyInt) return double(value.IntValue());
    if (value.Tag() == kPolyReal) return value.RealValue();
    if (value.IsNil()) return 0.0;
    CPoly copy = value;
    copy.TypeError(kPolyNumber);
    return 0.0;
}

CPoly VhBool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CPoly VhNewVector(RuntimeThread& thread, float x, float y, float z) {
    return CPoly::Vector(sim::NewVector(thread, x, y, z));
}

CPoly VhNewString(RuntimeThread& thread, const std::string& strText) {
    return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
}

void VhPostLogLine(const std::string& strText, uint32_t nSpeaker, int32_t nKind, int32_t nColor) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (!pShell->LogViewWindow()) return;
    // Longer text is cut to its first kVhLogLineMax bytes; shorter text passes whole.
    pShell->LogViewSendEntry(strText.substr(0, kVhLogLineMax), nSpeaker, nKind, nColor);
}
