/*
 * Turns a received shot message into script values and passes them to the handlers of the house
 * event. The message is decoded only when a handler exists, and nothing is allocated until it has
 * been read. The new vectors and the target are kept in roots on the current runtime thread until
 * the call.
 */
#include "actors/world/ShotHooks.h"

#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "base/ports/PeerPort.h"
#include "net/wire/ShotPayloads.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"

void CallMsgHook(CVisSock* pSock, CActor* pActor, std::span<const uint8_t> message) {
    if (HouseHandlerAtoms(HH_SHOT).empty()) return;
    wire::CShotDesc shot;
    if (!wire::Read(message, shot)) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly who;
    if (pSock)
        who = CPoly::Pointer(PeerPort()->VisSockHandle(*pSock), kAtomVissock);
    else if (pActor)
        who = pActor->SelfValue();
    // Each new value is rooted before the next allocation may move it.
    CPolyRoot from(thread,
                   CPoly::Vector(sim::NewVector(thread, shot.vFrom.x, shot.vFrom.y, shot.vFrom.z)));
    CPolyRoot to(thread, CPoly::Vector(sim::NewVector(thread, shot.vTo.x, shot.vTo.y, shot.vTo.z)));
    CPolyRoot target(thread, CPoly::Nil());
    if (shot.nTargetType == wire::CT_ACTOR)
        target = CPoly::Int(int32_t(shot.dwTarget));
    else if (shot.nTargetType == wire::CT_GROUP)
        target = sim::NewStringCopy(thread, shot.strGroup.data(), uint32_t(shot.strGroup.size()));
    // The values are taken out of their roots only here, after the last allocation above, so a
    // vector that was moved is passed at its new place.
    CallHouseHandlers(HH_SHOT, {who, CPoly::Int(int32_t(shot.nId)), from.Value(), to.Value(),
                                CPoly::Int(shot.nTargetType), CPoly::Int(shot.nTargetData),
                                CPoly::Int(shot.nFlags), target.Value()});
}
