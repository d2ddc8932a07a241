#pragma once

// How an actor's part graphics are made from its template and outfit or from an actor package,
// and the module state of the follow camera. The part-mesh builder can be replaced, so that the
// order and the stop at a failing part can be watched.
#include <array>
#include <cstdint>
#include <functional>

#include "base/math/Vector.h"
#include "geometry/Matrix.h"

class CActor;
class CStore;
class CTemplate;
struct ActorGD;
struct PartLook;

// The busy text every build shows.
inline constexpr uint32_t kResBuildingActor = 868;

using PartMeshBuilder = std::function<int(CActor* pActor, const CTemplate& tpl, int32_t nPart,
                                          ActorGD& gd, PartLook& look, CStore* pPackage)>;
// Installs a builder (empty: the chunked builder) and answers the previous one.
PartMeshBuilder SetPartMeshBuilder(PartMeshBuilder fnBuilder);

// The follow camera: what the last placement computed. Regions above 1023 are not recorded.
inline constexpr int32_t kFollowRegionWords = 32;
struct CFollowCamera {
    float fLastHeight = 0.0f;
    bool bPlaced = false;
    CVector vEye{};
    CVector vCamera{};
    CVector vUp{};
    CMatrix mView{};
    std::array<uint32_t, kFollowRegionWords> auRegions{};
    // The scene's angle (radians) and distance settings.
    float fAngle = 0.0f;
    float fDistance = 70.0f;
};
CFollowCamera& FollowCamera();
// Tilt in degrees and distance for the distance setting s.
void FollowTiltAndDistance(float s, bool bBirdsEye, float& fTiltDeg, float& fDistance);
// The yaw brought into 0..2 pi as the camera does it.
float FollowYaw(float b);
