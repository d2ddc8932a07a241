/*
 * Runs the script function stored for entering or leaving, skipping atom 0, and follows the link
 * only after the entering function was run.
 */
#include "rooms/TriggerArea.h"

#include "base/ports/ScenePort.h"
#include "rooms/Room.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"

void CTriggerArea::OnEnter() {
    CPoly result;
    if (m_atomOnFunc) ScriptPort()->RunFunction(m_atomOnFunc, result);
    if (m_pLink) ScenePort()->FollowLink(m_pLink.get());
}

void CTriggerArea::OnLeave() {
    CPoly result;
    if (m_atomOffFunc) ScriptPort()->RunFunction(m_atomOffFunc, result);
}

void CTriggerArea::SetQuad(const CVector* pCorners) {
    m_pPoints.assign(4, CGroundPoint{});
    // Height is dropped; pCorners must point to at least four vectors.
    for (size_t i = 0; i < 4; ++i) m_pPoints[i] = {pCorners[i].x, pCorners[i].z};
    m_nPoints = 4;
}

int CTriggerArea::Register(CRoom& room) {
    room.RegisterTrigger(this);
    return 1;
}
