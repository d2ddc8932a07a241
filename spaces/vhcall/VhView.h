#pragma once

// The view, screen and rendering functions of the house-and-visitor module: what their rows share
// with the main frame (the view record of a render from another eye point, the current-view
// record) and the parts the tests reach without a script.
#include <array>
#include <cstdint>

#include "base/math/Vector.h"
#include "rooms/SceneView.h"
#include "script/runtime/Poly.h"

class CRoom;
struct RuntimeThread;
struct CScenePickResult;

// The main frame's user message that renders a view record on the main thread.
inline constexpr uint32_t kMsgRenderView = 1211;
// The line the module's main-thread check names for RenderView.
inline constexpr int kRenderViewLine = 364;

// The eye, target and up of the last view RenderView or RenderViewMsg rendered.
struct CVhCurrentView {
    CVector m_vEye;
    CVector m_vTarget;
    CVector m_vUp;
};
CVhCurrentView VhCurrentView();

// The region set of a view from the eye point: an ARRAY sets each element's bit, a number n >= 0
// bit n, -1 every region of the room, -2 the eye's region and every region it sees (every region
// when the eye is in none), anything else (NIL too) the eye's region.
std::array<uint8_t, 32> VhViewRegions(CRoom& room, const CVector& vFrom, CPoly regions);

// The view of the scene from vFrom towards vTo with the near plane and the region set; the
// current-view record takes its eye, target and up.
SceneView VhBuildView(const CVector& vFrom, const CVector& vTo, double dNear,
                      const std::array<uint8_t, 32>& regions);

// One full frame of the view, with the scene's own view put back after it. Main thread; the
// main frame's handler of kMsgRenderView.
void VhRenderViewRecord(const SceneView& view);

// A pick written into a script array: kind, x, y, z; the data word from five elements on, the
// object from six, a wall's facing in whole degrees from seven. False, arr unchanged, below four.
bool VhFillPick(RuntimeThread& thread, const CScenePickResult& pick, CPoly arr);
// A wall's facing in whole degrees from its direction components, 0 .. 360 (a facing just
// below a whole turn rounds up to 360).
int32_t VhWallFacing(float fDX, float fDZ);
