#pragma once

// A trigger area: an outline on the ground plane that runs a script FUNCTION when the own actor
// walks in (and follows its link, when it has one) and another when it walks out.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/Vector.h"
#include "rooms/RoomLink.h"

class CRoom;

// A point of the ground plane as walk areas and trigger outlines keep it.
struct CGroundPoint {
    double x = 0.0;
    double z = 0.0;
};

// What the room's trigger tests call.
class CTrigger {
public:
    virtual ~CTrigger() = default;
    virtual void OnEnter() = 0;
    virtual void OnLeave() = 0;
    // The outline from the x and z of four corners.
    virtual void SetQuad(const CVector* pCorners) = 0;
};

class CTriggerArea : public CTrigger {
public:
    // Function names are cut at 32 characters.
    static constexpr int kNameSize = 33;

    void OnEnter() override;
    void OnLeave() override;
    void SetQuad(const CVector* pCorners) override;
    // Adds the area to the room's trigger list; 1.
    int Register(CRoom& room);

    int32_t m_bInside = 0;
    int32_t m_nPoints = 0;
    std::vector<CGroundPoint> m_pPoints;
    char m_szOnFunc[kNameSize] = {};
    uint32_t m_atomOnFunc = 0;  // 0 when the name is empty
    char m_szOffFunc[kNameSize] = {};
    uint32_t m_atomOffFunc = 0;
    std::unique_ptr<CRoomLink> m_pLink;
};
