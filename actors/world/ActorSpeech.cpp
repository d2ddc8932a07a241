#include "actors/world/ActorSpeech.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "base/errors/LogFile.h"
#include "base/image/TexDraw.h"
#include "base/ports/ShellPort.h"
#include "geometry/Box.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/ViewCalls.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"

namespace {

constexpr size_t kSayTextMax = 512;
// A blank this many characters after the last break, or later, breaks the line.
constexpr size_t kAutoBreakColumn = 46;
constexpr int32_t kTalkColors = 16;
// Below this |w| a point lies in the eye's plane and has no place on the screen.
constexpr double kMinW = 0.001;
constexpr double kMaxOffset = 1000.0;
constexpr int32_t kLabelGap = 5;
constexpr uint32_t kLabelText = 0x02FFFFFF;
constexpr uint32_t kLabelShadow = 0x02000000;

void BreakLines(std::string& text, bool bAutoBreak) {
    size_t nSinceBreak = 0;
    for (char& c : text) {
        ++nSinceBreak;
        if (c == '|' || (bAutoBreak && c == ' ' && nSinceBreak >= kAutoBreakColumn)) {
            c = '\n';
            nSinceBreak = 0;
        }
    }
}

// The view centre of the software renderer's target and a point's offset from it in pixels (y
// up): false without a target, for |w| below 0.001, a point before the near plane (-w > z) or
// an offset beyond ±1000.
bool ProjectToView(const CVector& point, int32_t& cx, int32_t& cy, int32_t& sx, int32_t& sy) {
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget()) return false;
    float ex, ey, ez, ew, x, y, z, w;
    pRenderer->TransformPoint(point.x, point.y, point.z, 1.0f, ex, ey, ez, ew);
    pRenderer->ProjectPoint(ex, ey, ez, ew, x, y, z, w);
    if (!(std::fabs(double(w)) >= kMinW)) return false;
    const double dx = std::nearbyint(double(x) / w), dy = std::nearbyint(double(y) / w);
    if (-w > z || !(std::fabs(dx) <= kMaxOffset) || !(std::fabs(dy) <= kMaxOffset)) return false;
    cx = pRenderer->m_nWidth / 2;
    cy = pRenderer->m_nHeight / 2;
    sx = int32_t(dx);
    sy = int32_t(dy);
    return true;
}

bool StageMode() {
    const CScene* pScene = TheScene();
    return pScene && pScene->m_bRoomCamera;
}

}  // namespace

bool SoulSaysGoOn(CPoly& result) {
    if (result.IsNil()) return true;
    if (result.Tag() == kPolyBool) return result.Word() != 0;
    // The report clears the value: its payload is read first.
    const bool bGoOn = result.m_nWord1 != 0;
    result.TypeError(kPolyBool);
    return bGoOn;
}

// ---- speech ----

void CActor::Say(std::string* pText, int32_t nStyle, bool bRedraw, bool bAutoBreak) {
    if (m_apRoutine[kRoutineSpeaking] && HasSoul()) {
        RuntimeThread& thread = CurrentRuntimeThread();
        const std::string_view text = pText ? std::string_view(*pText) : std::string_view();
        CPolyRoot line(thread, sim::NewStringCopy(thread, text.data(), uint32_t(text.size())));
        CPoly result;
        if (CallEventRoutine(kRoutineSpeaking, {line.Value()}, result) && !SoulSaysGoOn(result))
            return;
    }
    if (pText && !pText->empty() && ShellPort()->ViewMode() != kViewModeBrowser) {
        if (!m_pBalloon) m_pBalloon = std::make_unique<CSceneBalloon>();
        m_pBalloon->m_pDepthSource = this;
        BreakLines(*pText, bAutoBreak);
        std::string_view shown = *pText;
        if (shown.front() == '~') shown.remove_prefix(1);
        m_pBalloon->SetText(shown.substr(0, kSayTextMax));
        m_pBalloon->m_nColor = m_nTalkColor % kTalkColors;
        m_pBalloon->m_nStyle = nStyle;
        if (bRedraw) m_pBalloon->BuildBitmap();
        ShellPort()->StartMessageTimer();
        return;
    }
    if (!m_pBalloon) return;
    m_pBalloon.reset();
    SceneState().bBalloonRedraw = true;
    if (!bRedraw) return;
    SceneState().bBackgroundSaved = false;
    if (CScene* pScene = TheScene()) pScene->Render(0);
}

void CActor::SetTalkColor(int32_t nColor, bool bRedraw) {
    m_nTalkColor = nColor;
    if (!m_pBalloon) return;
    m_pBalloon->m_nColor = nColor % kTalkColors;
    if (bRedraw) m_pBalloon->BuildBitmap();
}

bool CActor::GetBalloonAnchor(float& x, float& y, float& z) {
    if (m_nBalloonPart < 0) m_nBalloonPart = 0;
    CBounds box;
    if (!GetPartBBox(box, m_nBalloonPart)) return false;
    x = (box.min.x + box.max.x) * 0.5f;
    y = box.max.y;
    z = (box.min.z + box.max.z) * 0.5f;
    return true;
}

// The software path: with the renderer plug-in bound there is no software target and nothing
// is placed here.
int CActor::RenderBalloon(int bForce, int bClean) {
    if (!m_pBalloon) return 0;
    CVector anchor;
    if (!GetBalloonAnchor(anchor.x, anchor.y, anchor.z)) return 0;
    int32_t cx, cy, sx, sy;
    if (!ProjectToView(anchor, cx, cy, sx, sy)) return 0;
    m_pBalloon->m_x = cx + sx;
    m_pBalloon->m_y = cy + sy;
    return m_pBalloon->UpdateDisplay(bForce, bClean);
}

int CActor::DeleteBalloon() {
    if (!m_pBalloon) return 0;
    m_pBalloon.reset();
    return 1;
}

int CActor::PaintLabel(CTexDrawState& dc, const CTexPixels& pixels, int32_t nViewX,
                       int32_t nViewY) {
    CVector anchor;
    if (!GetBalloonAnchor(anchor.x, anchor.y, anchor.z)) return 0;
    int32_t cx, cy, sx, sy;
    if (!ProjectToView(anchor, cx, cy, sx, sy)) return 0;
    const std::string strName = GetName();
    const CTexTextSize size = TexTextExtent(dc.Font(), strName);
    const int32_t nLeft = cx + sx + nViewX - size.nWidth / 2;
    const int32_t nTop = cy + nViewY - sy - size.nHeight - kLabelGap;
    return DrawLabelText(dc, pixels, nLeft, nTop, strName, kLabelText, kLabelShadow, -1, nullptr) !=
                   0
               ? 1
               : 0;
}

uint16_t CActor::BalloonDepth() const { return uint16_t(const_cast<CActor*>(this)->GetDepthKey()); }

// ---- talk windows ----

int32_t CActor::BeginTalk(bool bFlag) {
    if (bFlag) return -1;
    const std::function<void*(CActor*)> fnCreate = ActorWindowHooks().m_fnCreateTalkWindow;
    if (!fnCreate) return -1;
    void* pWindow = nullptr;
    try {
        pWindow = fnCreate(this);
    } catch (...) {
        DebugLogText("throw in CActor::BeginTalk\n");
        return -1;
    }
    if (!pWindow) return -1;
    auto it = std::find(m_TalkWnds.begin(), m_TalkWnds.end(), nullptr);
    const size_t nSlot = size_t(it - m_TalkWnds.begin());
    if (it == m_TalkWnds.end())
        m_TalkWnds.push_back(pWindow);
    else
        *it = pWindow;
    if (const auto fnSlot = ActorWindowHooks().m_fnSetTalkSlot) fnSlot(pWindow, int32_t(nSlot));
    return int32_t(nSlot);
}

bool CActor::EndTalk(int32_t nSlot) {
    if (nSlot < 0 || size_t(nSlot) >= m_TalkWnds.size() || !m_TalkWnds[size_t(nSlot)]) return false;
    m_TalkWnds[size_t(nSlot)] = nullptr;
    return true;
}

void CActor::DispInfo() {
    const std::function<void(CActor*)> fnOpen = ActorWindowHooks().m_fnOpenInfoCard;
    if (!fnOpen) return;
    try {
        fnOpen(this);
    } catch (...) {
        DebugLogText("C CActor::DispInfo\n");
    }
}

// ---- the scene's balloon passes ----

int32_t RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean) {
    int32_t nDrawn = 0;
    if (CActor* pOwner = OwnerActor(); pOwner && (StageMode() || bStudio))
        nDrawn += pOwner->RenderBalloon(nForce, nClean) ? 1 : 0;
    for (EActorHolder holder : {EActorHolder::Puppet, EActorHolder::Servant})
        for (CActor* pActor : LiveActorsOf(holder))
            nDrawn += pActor->RenderBalloon(nForce, nClean) ? 1 : 0;
    return nDrawn;
}

void ReCreateActorBalloons() {
    for (EActorHolder holder : {EActorHolder::Puppet, EActorHolder::Servant})
        for (CActor* pActor : LiveActorsOf(holder))
            if (pActor->m_pBalloon) pActor->m_pBalloon->BuildBitmap();
}

int32_t DeleteActorBalloons() {
    int32_t nDeleted = 0;
    if (CActor* pOwner = OwnerActor(); pOwner && StageMode()) nDeleted += pOwner->DeleteBalloon();
    for (EActorHolder holder : {EActorHolder::Puppet, EActorHolder::Servant})
        for (CActor* pActor : LiveActorsOf(holder)) nDeleted += pActor->DeleteBalloon();
    return nDeleted;
}
