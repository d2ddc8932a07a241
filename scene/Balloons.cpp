/*
 * Lays out balloon text into 16-bit pictures, copies those pictures into the frame and keeps the
 * fonts and switch they depend on. BuildBitmap measures the text, draws the picture and marks the
 * balloon's client entry dirty; UpdateDisplay then copies the picture and records the screen
 * rectangle it covers. RenderBalloons, ReCreateBalloons and DelAllBalloons walk the furniture
 * groups of the current space under the busy lock and leave the actors' balloons to the actors
 * port. All of them share g_module, where BalloonInit stores the font requests, SlotFont turns a
 * request into a font when it is first needed, and BalloonExit clears both.
 */
#include "scene/Balloons.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/text/FontText.h"
#include "base/world/SceneTools.h"
#include "platform/image/TextRenderer.h"
#include "rooms/PRGroup.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/Blit16.h"
#include "scene/raster/SoftRenderer.h"
#include "script/sysfuncs/shell/UISysfuncs.h"

namespace {

struct CFontSlot {
    const char* pszSetting;
    const char* pszDefault;
    int32_t nDefaultSize;
};
// The row index is the slot number in g_module.requests and g_module.fonts and the value of
// m_nFont, so the order must stay small, medium, large.
constexpr std::array<CFontSlot, kBalloonFontSlots> kFontSlots = {{
    {"BalloonSmall", "Times New Roman,8", 8},
    {"BalloonMedium", "Times New Roman,12", 12},
    {"BalloonLarge", "Arial,20", 20},
}};

struct CBalloonModule {
    bool bUse = true;
    // The fonts are made on first use: the renderer's libraries stay unloaded until a balloon
    // is drawn, and a start-up without balloons pays nothing for them.
    std::array<std::optional<platform::CFontRequest>, kBalloonFontSlots> requests;
    // An empty entry beside a request is a font still to be made; with both empty the slot has no
    // font.
    std::array<std::shared_ptr<CGdiObject>, kBalloonFontSlots> fonts;
    int32_t nLive = 0;
};
CBalloonModule g_module;

DIBHandle AllocImage(int32_t nWidth, int32_t nHeight) { return DIBCreate(nWidth, nHeight, 16); }
BalloonImageAllocator g_fnAlloc = &AllocImage;

// The font a slot number names (the medium one for a slot out of range), made when first asked
// for; null without a request or a face.
const std::shared_ptr<CGdiObject>& SlotFont(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= kBalloonFontSlots) nSlot = 1;
    size_t i = size_t(nSlot);
    if (!g_module.fonts[i] && g_module.requests[i]) {
        g_module.fonts[i] = CreateTexFont(*g_module.requests[i]);
        // Asked once: a face that cannot be had draws no text rather than being sought again.
        if (!g_module.fonts[i]) g_module.requests[i].reset();
    }
    // The reference is to the module's own entry, which empties when SetBalloonFont or BalloonExit
    // resets the slot.
    return g_module.fonts[i];
}

// Yields at least one line, even for empty text: "a\nb" gives "a" and "b", "a\n" gives "a" and "".
// The views point into the caller's text, which must stay unchanged while they are used.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = text.find('\n', nStart);
        lines.push_back(text.substr(nStart, nEnd == text.npos ? text.npos : nEnd - nStart));
        if (nEnd == text.npos) return lines;
        nStart = nEnd + 1;
    }
}

// Runs fn under the space manager's busy lock when it is free or this thread's; an exception
// is traced with the line given.
template <class F>
void UnderBusyLock(const char* pszTrace, F&& fn) {
    auto pSpaces = SpacesPort();
    // When the lock is refused fn does not run and the caller is not told, so results gathered
    // through fn's captures keep their starting values.
    if (!pSpaces->TryLockBusy()) return;
    try {
        fn(pSpaces->SpaceGroups(pSpaces->CurrentSpace()));
    } catch (...) {
        DebugLogText(pszTrace);
    }
    // Reached after an exception too, because the handler above swallows it.
    pSpaces->UnlockBusy();
}

}  // namespace

// ---- the balloon ----

CSceneBalloon::CSceneBalloon(bool bDetached) : m_bDetached(bDetached) {
    if (!m_bDetached) ++g_module.nLive;
}

CSceneBalloon::~CSceneBalloon() {
    // This comes before the detached check because BuildBitmap makes a text object for detached
    // balloons as well.
    if (const CRendererExports* pPlugin = RendererPlugin(); pPlugin && m_hText)
        pPlugin->DelText(m_hText);
    if (m_bDetached) return;
    CScene* pScene = TheScene();
    SceneClient* pClient = pScene && m_nClient >= 0 ? pScene->Client(m_nClient) : nullptr;
    // A scene made after this balloon's holds none of its entries.
    if (pClient && pClient->owner == this) pScene->RemoveClient(m_nClient);
    if (--g_module.nLive < 0) {
        DebugLogText("NegBal!\n");
        g_module.nLive = 0;
    }
}

void CSceneBalloon::SetText(std::string_view text) {
    // The picture still shows the old text until BuildBitmap runs.
    m_strText.assign(text.substr(0, kSceneBalloonTextMax));
}

const uint16_t* CSceneBalloon::Pixels() const {
    if (!m_hBitmap) return nullptr;
    return reinterpret_cast<const uint16_t*>(DIBBits(m_hBitmap.Lock()));
}

int CSceneBalloon::BuildBitmap() {
    // While balloons are off this counts as success, and an earlier picture, its size and the
    // client entry stay as they were.
    if (!g_module.bUse) return 1;
    // The plug-in draws its own text object; the picture below is built all the same.
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        // The old object has to go first, since its handle is overwritten just below.
        if (m_hText) pPlugin->DelText(m_hText);
        const int32_t nScheme = std::clamp(m_nColor, 0, 15);
        m_hText = pPlugin->AddText(1, m_strText.c_str(), BalloonTextColor(nScheme),
                                   BalloonBoxColor(nScheme), 0);
    }
    CScene* pScene = TheScene();
    // The entry is asked for once and kept through later rebuilds; without a scene the number
    // stays negative and the next build tries again.
    if (!m_bDetached && m_nClient < 0 && pScene)
        m_nClient = pScene->AddClient(this, kBalloonClientKind, 1, 0);

    const CGdiObject* pFont = SlotFont(m_nFont).get();
    std::vector<std::string_view> lines = SplitLines(m_strText);
    int32_t nWidest = 0;
    size_t nLongest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        nWidest = std::max(nWidest, TexTextExtent(pFont, lines[i]).nWidth);
        // Only a longer line replaces the choice, so the first of equals wins. Length here is in
        // characters and just picks the line whose height stands for all; the width comes from
        // measuring each line.
        if (lines[i].size() > lines[nLongest].size()) nLongest = i;
    }
    int32_t h = TexTextExtent(pFont, lines[nLongest]).nHeight;
    // Ten pixels on either side leave room for the rounded ends. Text 100 wide gives W = 120; two
    // lines of height 16 give H = (16 + 2) * 2 + 32 = 68. The height is summed in 64 bits before
    // it is capped.
    int32_t W = std::min(nWidest + 20, kBalloonMaxWidth);
    int64_t nHeight = (int64_t(h) + 2) * int64_t(lines.size()) + kBalloonTail;
    int32_t H = int32_t(std::min<int64_t>(nHeight, kBalloonMaxHeight));

    // A 130 x 70 picture serves a need of 120 x 68, being 10 and 2 larger; one 150 wide does not,
    // as 30 exceeds the slack. A reused picture keeps its own size, so the drawing below works
    // from m_nWidth and m_nHeight, not W and H.
    bool bReuse = m_hBitmap && m_nWidth >= W && m_nHeight >= H &&
                  m_nWidth - W <= kBalloonReuseSlack && m_nHeight - H <= kBalloonReuseSlack;
    if (!bReuse) {
        m_hBitmap = g_fnAlloc(W, H);
        // The old picture is already gone, so the size must not outlive it if the allocation
        // failed.
        m_nWidth = m_nHeight = 0;
        if (!m_hBitmap) {
            // A peer's speech must not end the program: reported, and the balloon stays blank.
            DebugLogF("Balloon: no %d x %d picture\n", int(W), int(H));
            AppError(__FILE__, __LINE__, kErrorBalloonBitmap);
            return 0;
        }
        m_nWidth = W;
        m_nHeight = H;
    }
    uint8_t* pBits = DIBBits(m_hBitmap.Lock());
    int32_t nStride = int32_t(DIBRowBytes(m_nWidth, 16));
    // Value 0 is what the copy leaves out, so this makes everything outside the box and tail
    // transparent and wipes the former drawing from a reused picture.
    std::memset(pBits, 0, size_t(nStride) * size_t(m_nHeight));

    CTexPixels px{pBits, nStride, m_nWidth, m_nHeight, 16, true};
    CTexDrawState dc;
    int32_t nScheme = std::clamp(m_nColor, 0, 15);
    dc.Select(CreateTexBrush(BalloonBoxColor(nScheme)));
    // Without an outline the two ellipses and the rectangle join into one box with no seams.
    dc.Select(CreateTexPen(PS_NULL, 1, 0));
    if (SlotFont(m_nFont)) dc.Select(SlotFont(m_nFont));
    dc.SetTextColor(BalloonTextColor(nScheme));
    dc.SetBkOpaque(false);
    // For a picture 120 x 68 the box ends at 36 and r is 110: ellipses span 0 to 20 and 100 to
    // 120, the rectangle 10 to 110, and the tail is centred at c = 60.
    int32_t nBottom = m_nHeight - kBalloonTail;
    int32_t r = m_nWidth - 10;
    dc.Ellipse(px, 0, 0, 20, nBottom);
    dc.Ellipse(px, r - 10, 0, r + 10, nBottom);
    dc.Rectangle(px, 10, 0, r, nBottom);
    int32_t c = (r - 10) / 2 + 10;
    const CTexPoint tail[3] = {{c - 3, nBottom - 1}, {c, nBottom + kBalloonTail}, {c + 3, nBottom - 1}};
    dc.Polygon(px, tail, 3);
    dc.DrawText(px, 10, 0, r, nBottom, m_strText, kTexTextCenter);

    if (!m_bDetached && pScene && m_nClient >= 0) {
        // Without this mark an unforced UpdateDisplay would skip the new picture.
        if (SceneClient* pClient = pScene->Client(m_nClient)) pClient->dirty = 1;
        SceneState().bBalloonRedraw = true;
    }
    return 1;
}

int CSceneBalloon::UpdateDisplay(int bForce, int bClean) {
    if (RendererPlugin()) return 1;
    CScene* pScene = TheScene();
    if (m_bDetached || m_nClient < 0 || !pScene) return 0;
    SceneClient* pClient = pScene->Client(m_nClient);
    // The number may belong to another owner's entry in a newer scene, so it is trusted only if
    // the entry names this balloon.
    if (!pClient || pClient->owner != this) return 0;
    if (!bForce && !pClient->dirty) return 0;
    if (!m_hBitmap) return 0;
    // Owners may place a balloon anywhere: the edges are worked out in 64 bits and held to
    // 32, where anything that far lies off screen anyway.
    auto Held = [](int64_t n) {
        return int32_t(std::clamp<int64_t>(n, INT32_MIN / 2, INT32_MAX / 2));
    };
    // With m_x = 100 and a width of 120 the left edge is 40.
    int32_t nLeft = Held(int64_t(m_x) - m_nWidth / 2);
    CSoftRenderer* pTarget = TheSoftRenderer();
    bool bCopied = false;
    // The copy routines write 16-bit pixels, so a target of another depth gets nothing and ends in
    // the trace below.
    if (pTarget && pTarget->HasTarget() && pTarget->m_nBitCount == 16) {
        auto* pDst = reinterpret_cast<uint16_t*>(pTarget->m_pBits);
        if (m_pDepthSource && pTarget->m_pDepth)
            bCopied = BlitKeyDepth16(Pixels(), m_nWidth, m_nHeight, nLeft, m_y, pDst,
                                     pTarget->m_nWidth, pTarget->m_nHeight, pTarget->m_pDepth,
                                     m_pDepthSource->BalloonDepth());
        else
            bCopied = BlitKey16(Pixels(), m_nWidth, m_nHeight, nLeft, m_y, pDst,
                                pTarget->m_nWidth, pTarget->m_nHeight);
    }
    if (!bCopied)
        DebugLogF("CBalloon::UpdateDisplay TranspBlt failed for %d %d , %d %d\n", int(m_nWidth),
                  int(m_nHeight), int(nLeft), int(m_y));
    int32_t nFrameHeight = pTarget && pTarget->HasTarget() ? pTarget->m_nHeight : 0;
    // m_y counts up from the bottom while the client rectangle counts down from the top: in a
    // frame 480 high, m_y = 50 and a height of 68 give bottom 430 and top 362.
    int64_t nBottom = int64_t(nFrameHeight) - m_y;
    CViewRect rect{nLeft, Held(nBottom - m_nHeight), Held(int64_t(nLeft) + m_nWidth), Held(nBottom)};
    ClampRectToView(rect);
    pClient->left = rect.nLeft;
    pClient->top = rect.nTop;
    pClient->right = rect.nRight;
    pClient->bottom = rect.nBottom;
    if (bClean) pClient->dirty = 0;
    // ClampRectToView signals a rectangle with nothing on screen through this mark in nLeft.
    return rect.nLeft != kEmptyRectMark ? 1 : 0;
}

CSceneBalloon* DrawnBalloon(const CBalloon& balloon, bool bCreate) {
    if (!balloon.m_pDrawn && bCreate) balloon.m_pDrawn = std::make_shared<CSceneBalloon>();
    return static_cast<CSceneBalloon*>(balloon.m_pDrawn.get());
}

// ---- the scene's passes ----

void CScene::RenderBalloons(int nForce, int nClean) {
    if (SceneState().bInArcRoom) return;
    int64_t nDrawn = 0;
    // With no furniture balloons the lock is not even tried.
    if (m_nFurnBalloons > 0)
        UnderBusyLock("C RenderBalloons\n", [&](const std::vector<CPRGroup*>& groups) {
            for (CPRGroup* pGroup : groups)
                if (pGroup && pGroup->m_Placement.m_bVisible && pGroup->m_pBalloon &&
                    pGroup->PlaceBalloon(nForce, nClean))
                    ++nDrawn;
        });
    nDrawn += ActorsPort()->RenderActorBalloons(m_bStudioRoom, nForce, nClean);
    BalloonsDrawn() += nDrawn;
    SceneState().bBalloonRedraw = false;
}

void CScene::ReCreateBalloons() {
    if (!m_pRoom) return;
    UnderBusyLock("C ReCreateBalloons\n", [](const std::vector<CPRGroup*>& groups) {
        // Passing false keeps this from creating pictures: only balloons already drawn once are
        // laid out again.
        for (CPRGroup* pGroup : groups)
            if (pGroup && pGroup->m_pBalloon)
                if (CSceneBalloon* pDrawn = DrawnBalloon(*pGroup->m_pBalloon, false))
                    pDrawn->BuildBitmap();
    });
    ActorsPort()->ReCreateActorBalloons();
}

// ---- the module ----

int SetBalloonFont(int32_t nSlot, const std::string& strText) {
    if (nSlot < 0 || nSlot >= kBalloonFontSlots) return 0;
    CLogFont font = ParseFontText(strText, platform::DisplayDpiY());
    platform::CFontRequest request;
    request.strFace = font.m_strFace;
    request.nHeight = font.m_nHeight;
    request.nWeight = font.m_nWeight;
    request.bItalic = font.m_bItalic;
    request.bUnderline = font.m_bUnderline;
    // The made font must be dropped before the rebuild below, or SlotFont would keep returning it
    // and ignore the new request.
    g_module.fonts[size_t(nSlot)].reset();
    // The plug-in keeps one balloon font of its own.
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        pPlugin->SetFont(1, strText.c_str());
        return 1;
    }
    g_module.requests[size_t(nSlot)] = std::move(request);
    if (CScene* pScene = TheScene()) pScene->ReCreateBalloons();
    return 1;
}

void DelAllBalloons(bool bRedraw) {
    CScene* pScene = TheScene();
    int32_t nFurniture = pScene ? pScene->m_nFurnBalloons : 0;
    // Both counts are checked because a furniture balloon record may exist before its drawn form,
    // which is what nLive counts.
    if (g_module.nLive == 0 && nFurniture == 0) return;
    int32_t nDeleted = 0;
    UnderBusyLock("C DelAllBalloons\n", [&](const std::vector<CPRGroup*>& groups) {
        for (CPRGroup* pGroup : groups)
            if (pGroup && pGroup->m_pBalloon) {
                pGroup->RemoveBalloon();
                ++nDeleted;
            }
    });
    nDeleted += ActorsPort()->DeleteActorBalloons();
    SceneState().bBalloonRedraw = false;
    if (bRedraw && nDeleted > 0) {
        SceneState().bFullFramePending = true;
        SceneState().bRedrawNeeded = true;
    }
}

bool UseBalloons() { return g_module.bUse; }
void SetUseBalloons(bool bUse) { g_module.bUse = bUse; }
int32_t LiveBalloonCount() { return g_module.nLive; }

std::shared_ptr<CGdiObject> BalloonFont(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= kBalloonFontSlots) return nullptr;
    return SlotFont(nSlot);
}

int64_t& BalloonsDrawn() {
    static int64_t nDrawn = 0;
    return nDrawn;
}

BalloonImageAllocator SetBalloonImageAllocator(BalloonImageAllocator fn) {
    // Null brings back AllocImage, so g_fnAlloc can be called without a check; the previous
    // allocator is returned so that it can be restored.
    return std::exchange(g_fnAlloc, fn ? fn : &AllocImage);
}

// ---- start and end ----

int BalloonModuleHook() { return 1; }
int BalloonModuleExitHook() { return 1; }

int BalloonInit() {
    // The count starts anew: a balloon older than this start that ends later is traced.
    g_module.nLive = 0;
    g_module.bUse = SettingsRead("Settings", "UseBalloons", "1") == "1";
    if (RendererPlugin()) return 1;
    for (size_t i = 0; i < kFontSlots.size(); ++i) {
        const CFontSlot& slot = kFontSlots[i];
        std::string strText = SettingsRead("Fonts", slot.pszSetting, slot.pszDefault);
        size_t nComma = strText.find(',');
        // Slots handled before the faulty one keep their new requests.
        if (nComma == std::string::npos) return 0;
        // Text that is no number parses as 0, and negative values are clamped to 0; both then take
        // the slot's default, so "Arial,abc" in the large slot gives 20.
        long nParsed = std::strtol(strText.c_str() + nComma + 1, nullptr, 10);
        int32_t nSize = int32_t(std::clamp<long>(nParsed, 0, INT32_MAX));
        if (nSize <= 0) nSize = slot.nDefaultSize;
        platform::CFontRequest request;
        request.strFace = strText.substr(0, nComma);
        // The size is stored negated, "Arial,20" as -20, without the display resolution that
        // SetBalloonFont passes to ParseFontText.
        request.nHeight = -nSize;
        request.nWeight = 400;
        g_module.requests[i] = std::move(request);
        g_module.fonts[i].reset();
    }
    // This replaces the medium request made in the loop with one parsed by ParseFontText, and
    // rebuilds balloons if a scene exists.
    return SetBalloonFont(1, SettingsRead("Fonts", "BalloonMedium", "Arial,12"));
}

void BalloonExit() {
    for (auto& pFont : g_module.fonts) pFont.reset();
    // Requests go too, otherwise the next SlotFont call would make the fonts again.
    for (auto& request : g_module.requests) request.reset();
}
