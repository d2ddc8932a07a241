// The scene's sprite table, named sprites, the selection mark and the 3D view's mouse and
// cursor hooks.
#include <algorithm>

#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "platform/threads/Clock.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneViewAccess.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"

namespace {

// A full table grows by this many records at once; AddSprite looks for a free record before it
// grows the table.
constexpr int32_t kSpriteTableStep = 10;
// A sprite not stepped for this long (a paused view) moves on by one phase only.
constexpr uint32_t kSpriteMaxElapsed = 10000;
constexpr int32_t kHouseEventSpriteClick = 15;
constexpr int32_t kSelectionKindGroup = 2;
constexpr char kSelectionSpriteName[] = "__SELECT";
constexpr char kSelectionSetName[] = "ARRO";
constexpr size_t kSelectionNameMax = 64;

// A name atom as the owner of a client entry.
const void* AtomOwner(uint32_t nAtom) {
    // The atom is widened through uintptr_t, so casting the owner back to uint32_t, as
    // DeleteNamedSprite and OnLButtonDown do, yields the same atom.
    return reinterpret_cast<const void*>(uintptr_t(nAtom));
}

}  // namespace

// ---- one sprite ----

void CSceneSprite::Mark(CScene& scene) {
    // The client lookup may find nothing, but the scene is still told that its sprites changed.
    if (SceneClient* pClient = scene.Client(m_nClient)) pClient->dirty = 1;
    scene.m_bSpritesChanged = true;
}

int CSceneSprite::Animate(CScene& scene, uint32_t nNow, bool bMark) {
    if (m_nPhaseCount <= 0) return 0;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps past zero.
    uint32_t nElapsed = nNow - m_nLastStep;
    if (m_nFrameTime >= 0 && uint32_t(m_nFrameTime) >= nElapsed) return 0;
    // A frame time of 0 (a cycle time of 0) would never use the time up: one step then.
    uint32_t nFrame = m_nFrameTime > 0 ? uint32_t(m_nFrameTime) : nElapsed;
    // Setting the elapsed time to one frame makes the loop below run exactly once.
    if (nElapsed > kSpriteMaxElapsed) nElapsed = nFrame;
    // Elapsed time is above one frame on entry, so the subtraction cannot go below zero. With 100
    // ms frames, 250 ms gives two steps and 200 ms only one, because a remainder equal to a frame
    // does not step again.
    do {
        m_nListPos = (m_nListPos + 1) % m_nPhaseCount;
        nElapsed -= nFrame;
    } while (nElapsed > nFrame);
    m_nPhase = m_anPhases[size_t(m_nListPos)];
    // The unused remainder is dropped: after 250 ms at 100 ms a frame, the last 50 ms do not count
    // towards the next step.
    m_nLastStep = nNow;
    if (bMark) Mark(scene);
    return 1;
}

// Steps without looking at the clock and leaves m_nLastStep alone, so the timing of Animate is not
// shifted.
void CSceneSprite::NextFrame(CScene& scene, bool bMark) {
    if (m_nPhaseCount <= 0) return;
    m_nListPos = (m_nListPos + 1) % m_nPhaseCount;
    m_nPhase = m_anPhases[size_t(m_nListPos)];
    if (bMark) Mark(scene);
}

void CSceneSprite::ReleasePlugin() {
    // With the plug-in bound each load made a set of its own for this sprite.
    if (m_pSet && ScenePort()->RendererBound()) m_pSet->Release();
    m_pSet.reset();
}

void CSceneSprite::ReleaseClient(CScene& scene) {
    scene.RemoveClient(m_nClient);
    // Forgetting the index keeps later marks through this record away from an entry it no longer
    // owns.
    m_nClient = -1;
}

// ---- the table ----

int32_t CScene::AddSprite(std::shared_ptr<CSpriteSet> pSet, int32_t nKind, const void* pOwner,
                          const CVector& position, float fHeight, int32_t nPhase,
                          const uint16_t* pPhases, float fCycleTime, int32_t nFlags) {
    if (!pSet) return -1;
    // The first free record is taken, so the index of a deleted sprite can come back for a
    // different one. Callers must drop an index once its sprite is gone.
    auto it = std::find_if(m_sprites.begin(), m_sprites.end(),
                           [](const CSceneSprite& s) { return !s.InUse(); });
    size_t nIndex = size_t(it - m_sprites.begin());
    if (it == m_sprites.end()) {
        uint32_t nNow = platform::TickCount();
        m_sprites.resize(m_sprites.size() + kSpriteTableStep);
        // New records start at the current tick, so their first Animate does not measure from
        // zero.
        for (size_t i = nIndex; i < m_sprites.size(); ++i) m_sprites[i].m_nLastStep = nNow;
    }
    CSceneSprite& s = m_sprites[nIndex];
    s.m_vPosition = position;
    s.m_fHeight = fHeight;
    s.m_pOwner = pOwner;
    s.m_pSet = std::move(pSet);
    s.m_nPhase = nPhase;
    s.m_nKind = nKind;
    s.m_nFlags = nFlags;
    s.m_fFacing = 0.0f;
    s.m_nDirection = 0;
    s.m_nAttachedClient = -1;
    s.m_nShown = 1;
    s.m_nClient = AddClient(pOwner, nKind, 1, 0);

    s.m_nPhaseCount = s.m_nListPos = s.m_nFrameTime = 0;
    s.m_fCycleTime = 0.0f;
    s.m_anPhases.fill(kSpritePhaseEnd);
    // Without a phase list, or with an empty image set, the phase count stays 0 and the sprite
    // stands still on nPhase.
    if (pPhases && !s.m_pSet->Empty()) {
        int32_t n = 0;
        // The list ends at the end mark or after 16 entries, so a full list needs no end mark.
        while (n < kSpritePhaseListSize && pPhases[n] != kSpritePhaseEnd) {
            s.m_anPhases[size_t(n)] = pPhases[n];
            ++n;
        }
        s.m_nPhaseCount = n;
        s.m_fCycleTime = fCycleTime;
        // The cycle is in seconds and the frame in whole milliseconds: 0.6 s over 6 phases gives
        // 100 ms. An empty list gives 0 instead of dividing by zero.
        s.m_nFrameTime = n ? int32_t(fCycleTime * 1000.0f / float(n)) : 0;
    }
    s.m_nRegion = m_pRoom ? m_pRoom->FindRegion(position, -1) : -1;
    m_bSpritesChanged = true;
    return int32_t(nIndex);
}

int32_t CScene::AddNamedSprite(const std::string& strName, std::shared_ptr<CSpriteSet> pSet,
                               const CVector& position, float fHeight, int32_t nPhase,
                               const uint16_t* pPhases, float fCycleTime, int32_t nFlags) {
    uint32_t nAtom = Symbols.Add(strName.c_str(), uint32_t(strName.size()));
    if (!nAtom) return -1;
    int32_t nIndex = AddSprite(std::move(pSet), kSpriteKindNamed, AtomOwner(nAtom), position,
                               fHeight, nPhase, pPhases, fCycleTime, nFlags);
    // A second sprite of the same name takes over the map entry; the earlier one stays in the
    // table and is reachable by index only.
    if (nIndex >= 0) m_namedSprites[nAtom] = nIndex;
    return nIndex;
}

// Leaves the name map untouched, so a named sprite has to go through DeleteNamedSprite. Returns 0
// only for an index outside the table.
int CScene::DeleteSprite(int32_t nIndex) {
    CSceneSprite* pSprite = Sprite(nIndex);
    if (!pSprite) return 0;
    pSprite->ReleasePlugin();
    pSprite->ReleaseClient(*this);
    ScenePort()->Render(0);
    return 1;
}

int CScene::DeleteNamedSprite(int32_t nIndex) {
    CSceneSprite* pSprite = Sprite(nIndex);
    if (!pSprite) return 0;
    uint32_t nAtom = uint32_t(reinterpret_cast<uintptr_t>(pSprite->m_pOwner));
    auto it = m_namedSprites.find(nAtom);
    // The name is removed only if it still leads to this sprite. If a name was added at 3 and then
    // at 5, deleting 3 keeps the entry for 5.
    if (it != m_namedSprites.end() && it->second == nIndex) m_namedSprites.erase(it);
    return DeleteSprite(nIndex);
}

void CScene::ReleaseAllSprites() {
    for (CSceneSprite& s : m_sprites) {
        s.ReleasePlugin();
        s.ReleaseClient(*this);
    }
    // The names and the mark would otherwise point at records that the next add reuses.
    m_namedSprites.clear();
    m_nSelSprite = -1;
}

// Drops the image sets alone; client entries, names and the selection index stay as they are.
void CScene::ReleaseSpritePlugins() {
    for (CSceneSprite& s : m_sprites) s.ReleasePlugin();
}

int32_t CScene::FindNamedSprite(uint32_t nAtom) const {
    auto it = m_namedSprites.find(nAtom);
    return it == m_namedSprites.end() ? -1 : it->second;
}

// The record returned may be a free one, so a caller that needs a live sprite also checks InUse,
// as MoveSelectionMark does.
CSceneSprite* CScene::Sprite(int32_t nIndex) {
    if (nIndex < 0 || size_t(nIndex) >= m_sprites.size()) return nullptr;
    return &m_sprites[size_t(nIndex)];
}

// ---- the selection mark ----

int CScene::LoadSelectionSprite(const std::string& strName, int32_t nCount, float fCycleTime) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // The old set is given back and its number cleared before the load, so a failed load leaves no
    // number that would be released twice.
    if (m_nSelSetNumber >= 0) pSpaces->ReleaseSprite(m_nSelSetNumber);
    m_nSelSetNumber = -1;
    m_pSelSet.reset();
    m_strSelName = strName.substr(0, kSelectionNameMax);
    int32_t nSet = pSpaces->LoadSprite(m_strSelName);
    std::shared_ptr<CSpriteSet> pSet = SpriteSetByNumber(nSet);
    if (!pSet) return 0;
    m_nSelSetNumber = nSet;
    m_pSelSet = std::move(pSet);
    // Up and back: 0, 1, .., count - 1, .., 1.
    int32_t n = std::clamp(2 * nCount - 2, 0, kSpritePhaseListSize);
    m_anSelPhases.fill(kSpritePhaseEnd);
    // A count of 4 gives 6 phases: 0, 1, 2, 3, 2, 1. The ends are not doubled, so the cycle
    // repeats smoothly. A count of 1 gives none, and above 9 the way back is cut at 16 entries.
    for (int32_t i = 0; i < n; ++i)
        m_anSelPhases[size_t(i)] = uint16_t(i < nCount ? i : 2 * nCount - 2 - i);
    m_nSelPhaseCount = n;
    m_fSelCycle = fCycleTime;
    return 1;
}

int CScene::SetSelection(const CVector& point, float fSize, int32_t nKind, void* pObject,
                         int32_t nClient) {
    // With the plug-in bound, deleting the last mark released its set: load it again.
    if ((!m_pSelSet || m_pSelSet->Empty()) && !LoadSelectionSprite(kSelectionSetName, 4, 0.6f))
        return 0;
    // The old group's flag must be cleared before the pointer is replaced. The object is held as a
    // plain pointer and written through here, so a selected group must stay alive until the
    // selection changes or is cleared.
    if (m_nSelKind == kSelectionKindGroup && m_pSelObject)
        static_cast<CPolyGroup*>(m_pSelObject)->m_bSelected = 0;
    m_pSelObject = pObject;
    m_nSelKind = nKind;
    if (m_nSelSprite >= 0) DeleteNamedSprite(m_nSelSprite);
    m_nSelSprite = AddNamedSprite(kSelectionSpriteName, m_pSelSet, point, fSize * 7.0f,
                                  m_nSelPhaseCount, m_anSelPhases.data(), m_fSelCycle, 0);
    if (CSceneSprite* pMark = Sprite(m_nSelSprite)) pMark->m_nAttachedClient = nClient;
    ScenePort()->Render(0);
    return 1;
}

// Only marks the change; unlike SetSelection and ClearSelection it draws no frame itself.
int CScene::MoveSelectionMark(const CVector& point) {
    CSceneSprite* pMark = Sprite(m_nSelSprite);
    if (!pMark || !pMark->InUse()) return 0;
    pMark->m_vPosition = point;
    if (SceneClient* pClient = Client(pMark->m_nClient)) pClient->dirty = 1;
    m_bSpritesChanged = true;
    return 1;
}

// The loaded image set is kept, so the next SetSelection can use it again unless it has become
// empty.
int CScene::ClearSelection() {
    if (m_nSelKind == kSelectionKindGroup && m_pSelObject)
        static_cast<CPolyGroup*>(m_pSelObject)->m_bSelected = 0;
    m_pSelObject = nullptr;
    if (m_nSelSprite >= 0) DeleteNamedSprite(m_nSelSprite);
    m_nSelSprite = -1;
    ScenePort()->Render(0);
    return 1;
}

// ---- the view's hooks ----

int CScene::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!m_pRoom) return 1;
    std::vector<uint32_t> handlers = ActorsPort()->HouseHandlers(kHouseEventSpriteClick);
    if (handlers.empty()) return 0;
    // With the plug-in bound the software depth buffer is not consulted, and any client with a
    // nonzero lowDepth passes the test below.
    uint16_t nDepth = ScenePort()->RendererBound() ? 1 : SceneDepthAt(x, y);
    const SceneClient* pHit = nullptr;
    for (int32_t i = 0; i < m_nClients && !pHit; ++i) {
        const SceneClient& c = m_clients[size_t(i)];
        // The first match in client order wins, not the nearest one. Right and bottom edges are
        // exclusive: a box from 10 to 20 takes x from 10 to 19.
        if (c.kind == kSpriteKindNamed && c.owner && c.left != INT_MAX && x >= c.left &&
            x < c.right && y >= c.top && y < c.bottom && c.lowDepth >= nDepth)
            pHit = &c;
    }
    if (!pHit) return 0;
    uint32_t nName = uint32_t(reinterpret_cast<uintptr_t>(pHit->owner));
    bool bAnswered = false;
    std::shared_ptr<IScriptPort> pScript = ScriptPort();
    // Every handler runs, even after one has answered; the second argument tells it whether an
    // earlier one returned true. The answers do not change this method's return value.
    for (uint32_t nHandler : handlers) {
        CPoly args[2] = {CPoly::Symbol(nName), CPoly::Bool(bAnswered ? 1 : 0)};
        CPoly result;
        pScript->CallFunction(nHandler, result, 2, args);
        if (result.Tag() == kPolyBool && result.Word() != 0) bAnswered = true;
    }
    return 0;
}

int CScene::OnSetCursor() { return ShellPort()->SetStageCursor() ? 1 : 0; }
