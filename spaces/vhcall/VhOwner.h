#pragma once

// What the owner functions of the house-and-visitor module keep for the program, and the owner
// operations of the actors they forward to, which a test may replace by recording ones.
#include <cstdint>
#include <functional>
#include <string>

class CActor;
class CPolyGroup;

// The owner's climb height, 70 at start; only OwnerSetClimb sets it.
inline constexpr float kDefaultClimbHeight = 70.0f;
float VhClimbHeight();

struct CVhOwnerOps {
    std::function<int(float x, float y, float z, float fDirection, uint32_t dwStart, bool bFast)>
        m_fnWalkTo;
    std::function<int(float x, float z, float fRotX, float fRotY)> m_fnTeleportTo;
    std::function<void()> m_fnNotifyPos;
    std::function<int()> m_fnSendTplInfo;
    std::function<int(int32_t nExpression)> m_fnApplyExpression;
    std::function<int(uint32_t nInteraction, CActor* pTarget)> m_fnInteract;
    std::function<int(uint32_t nInteraction, CPolyGroup* pGroup)> m_fnFurnInteract;
    std::function<int(uint32_t nPosture)> m_fnApplyPosture;
    std::function<int(const std::string& strPath)> m_fnApplyPostureFile;
};
// The operations in use: the actors' own unless replaced.
const CVhOwnerOps& VhOwnerOps();
// Replaces them and answers the previous set; an empty set puts the actors' own back.
CVhOwnerOps SetVhOwnerOps(CVhOwnerOps ops);
