/*
 * Holds the scene's lifetime, room builds, panorama and client table, plus the program-wide frame
 * state and master tick that other code reaches through free functions. A room build empties the
 * buffers and camera first, publishes a fresh room through g_pCurrentRoom, loads it and then notes
 * where later fore records start. Clients are addressed by index, and entries are freed in place,
 * so an index keeps its meaning until its client is removed. The state behind SceneState is
 * separate from the scene object and is still there after Exit.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/sync/DisplayUpdated.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "rooms/Room.h"

CSceneState& SceneState() {
    static CSceneState state;
    return state;
}

namespace {

// strtoull stops at the first non-digit, so text without a leading number gives a limit of 0.
size_t ReadLimit(const char* pszName, const char* pszDefault) {
    std::string str = SettingsRead("Settings", pszName, pszDefault);
    return size_t(std::strtoull(str.c_str(), nullptr, 10));
}

}  // namespace

CScene::CScene() {
    m_freeView.Init();
    std::string strCamMove = SettingsRead("Settings", "CamMove", "1");
    // Only the first character counts here, so "10" also turns smooth moves on, while AccelBlt and
    // ShowNames below need exactly "1".
    SceneState().dCamMove = !strCamMove.empty() && strCamMove[0] == '1' ? 1.0 : 0.0;
    m_back.nLimit = ReadLimit("PolyBufLimitBack", "3932160");
    m_fore.nLimit = ReadLimit("PolyBufLimitFore", "8388608");
    m_temp.nLimit = ReadLimit("PolyBufLimitTemp", "3932160");
    m_back.pszName = "m_pBPolyBuf";
    m_fore.pszName = "m_nFPolyBuf";
    m_temp.pszName = "m_nTPolyBuf";
    m_back.pszAppend = "AddBPolygon";
    m_fore.pszAppend = "AddFPolygon";
    m_temp.pszAppend = "AddTempPolygon";
    // The limit and the names must be set before this call, which reserves by the limit and
    // reports failure by name. The fore and temporary buffers get only their limits here.
    Reserve(m_back);
    m_bAccelBlt = SettingsRead("Settings", "AccelBlt", "0") == "1";
    m_bShowNames = SettingsRead("Settings", "ShowNames", "0") == "1";
}

CScene::~CScene() {
    // A scene dropped without Exit must not leave the current room pointing at its room.
    if (g_pCurrentRoom && g_pCurrentRoom == m_pRoom.get()) g_pCurrentRoom = nullptr;
}

void CScene::Exit() {
    // The guard goes up before anything is torn down, and nothing here lowers it again. The room
    // is then marked unmodified so that LeaveSpace meets it in that state.
    SceneState().nRenderGuard = 1;
    if (m_pRoom) m_pRoom->m_bModified = 0;
    LeaveSpace();
    for (CPolyBuffer* p : {&m_back, &m_fore, &m_temp}) {
        p->range.Release();
        p->nCount = 0;
        p->nCommitted = 0;
    }
    ReleaseAllSprites();
    m_sprites.clear();
    m_objects.clear();
    ReleaseRoom();
    m_pSelObject = nullptr;
    m_nSelPhaseCount = 0;
    FreeChunks();
    m_clients.clear();
    m_nClients = 0;
    if (m_nPanTex >= 0) ScenePort()->ReleaseTexRef(m_nPanTex);
    m_nPanTex = -1;
    m_pPanPixels = nullptr;
    if (m_nPackTex > 0) ScenePort()->ReleaseTexRef(m_nPackTex);
    m_nPackTex = -2;
    m_savedBackground.clear();
}

// ---- the room ----

void CScene::ReleaseRoom() {
    if (!m_pRoom) return;
    // The global pointer is cleared before Reset, so code reached from the teardown cannot find a
    // half-emptied room through it.
    if (g_pCurrentRoom == m_pRoom.get()) g_pCurrentRoom = nullptr;
    m_bStudioRoom = false;
    m_pRoom->Reset();
    m_pRoom.reset();
}

// Both room builds start from an empty scene: no back polygons, fore parts, sprite plug-in
// objects, camera or group link, and a fresh room.
void CScene::StartRoomBuild() {
    ClearBPolygons();
    ClearSceneParts(kForeBuffer, 0);
    ReleaseSpritePlugins();
    // Number and view pointer are reset together and before the room is released, since the
    // pointer may refer to a camera view of that room.
    m_nCurCamera = -1;
    m_pCurCameraView = nullptr;
    ActorsPort()->OwnerClearGroupLink();
    ReleaseRoom();
    m_pRoom = std::make_unique<CRoom>();
}

int CScene::BuildRoom(const std::string& strName) {
    StartRoomBuild();
    // The miniature shows the room that was: it is made again at the next switch to the browser.
    ShellPort()->DiscardScopePicture();
    // Set before LoadRoom so that code run by the load already sees the new room as current; on
    // failure ReleaseRoom clears it again.
    g_pCurrentRoom = m_pRoom.get();
    m_pRoom->m_strName = strName.substr(0, size_t(kRoomMaxName - 1));
    if (!m_pRoom->LoadRoom(m_pRoom->m_strName)) {
        ReleaseRoom();
        return 0;
    }
    // Fore records after this belong to the groups built next, each cut into its chunk.
    NoteForeChunkStart();
    return 1;
}

// Reloads into the same CRoom object, unlike BuildRoom, so pointers to the room itself stay valid.
// The tick is stopped meanwhile and started afterwards even when the load throws, or when it was
// not running before.
void CScene::RebuildRoom() {
    if (!m_pRoom || g_pCurrentRoom != m_pRoom.get()) return;
    SetMainTick(0);
    try {
        SceneState().nOwnerRegion = -1;
        ClearBPolygons();
        ClearSceneParts(kForeBuffer, 0);
        ReleaseSpritePlugins();
        m_nCurCamera = -1;
        m_pCurCameraView = nullptr;
        ActorsPort()->OwnerClearGroupLink();
        // A copy, so the name handed to LoadRoom does not alias the member that the load may
        // overwrite.
        std::string strName = m_pRoom->m_strName;
        m_pRoom->LoadRoom(strName);
        NoteForeChunkStart();
        ActorsPort()->OwnerGoToEntry();
        ActorsPort()->OwnerFindRegion(1);
        ShellPort()->UpdateMainCaption();
        if (m_bRoomCamera && m_nCameraKind == kStageRoomCamera)
            SetCamera(FindBestCamera(nullptr), true, false);
    } catch (...) {
        DebugLogText("C ScRB\n");
    }
    SetMainTick(1);
}

// ---- the panorama ----

void CScene::SetBackground(const char* pszName, int32_t nOffset) {
    std::shared_ptr<IScenePort> pPort = ScenePort();
    if (m_nPanTex >= 0) pPort->ReleaseTexRef(m_nPanTex);
    if (!pszName) {
        m_nPanTex = -1;
        return;
    }
    // Runs after the old panorama's reference is dropped and before the new image is loaded, so
    // the old one can be freed first if nobody else holds it.
    pPort->FreeUnusedTex();
    m_nPanTex = pPort->AccessTex16(pszName);
    CTexSlot slot;
    if (m_nPanTex < 0 || !pPort->TexSlot(m_nPanTex, slot)) {
        ErrorStr(pszName, 201);
        m_nPanTex = -1;
        m_pPanPixels = nullptr;
        m_nPanWidth = m_nPanHeight = 0;
    } else {
        // This reference is the one given back by the next SetBackground or by Exit.
        pPort->AddTexRef(m_nPanTex);
        m_pPanPixels = slot.m_pPixels;
        m_nPanWidth = slot.m_nWidth;
        m_nPanHeight = slot.m_nHeight;
    }
    m_nPanOffset = nOffset;
}

// ---- the client table ----

int32_t CScene::AddClient(const void* pOwner, int32_t nKind, int16_t nDirty, int16_t nExtra) {
    // Takes the lowest free entry, else appends. With 10 entries in use and 10 allocated, the
    // table grows to 20, the count becomes 11 and the answer is 10. Growth moves the entries, so
    // pointers obtained from Client must not be kept across this call.
    int32_t n = 0;
    while (n < m_nClients && m_clients[size_t(n)].owner) ++n;
    if (n == m_nClients) {
        if (m_nClients == int32_t(m_clients.size()))
            m_clients.resize(m_clients.size() + size_t(kClientTableStep));
        ++m_nClients;
    }
    SceneClient& c = m_clients[size_t(n)];
    c = SceneClient{};
    c.owner = pOwner;
    c.kind = nKind;
    c.dirty = nDirty;
    c.extra = nExtra;
    return n;
}

int CScene::RemoveClient(int32_t nIndex) {
    // An index the table never handed out would write outside it.
    if (nIndex < 0 || nIndex >= m_nClients) return 0;
    // The count is not lowered and nothing is shifted, so the other clients' indices stay right;
    // AddClient reuses the entry later.
    m_clients[size_t(nIndex)].owner = nullptr;
    m_clients[size_t(nIndex)].left = INT_MAX;
    return 1;
}

int CScene::CopyClient(int32_t nIndex, int32_t* pHolder) {
    if (!pHolder || nIndex < 0 || nIndex >= m_nClients) return 0;
    // Copied by value because AddClient may reallocate the table, which would leave a reference
    // dangling.
    SceneClient from = m_clients[size_t(nIndex)];
    if (*pHolder < 0) {
        *pHolder = AddClient(from.owner, from.kind, from.dirty, from.extra);
        return 1;
    }
    if (*pHolder >= m_nClients) return 0;
    SceneClient& to = m_clients[size_t(*pHolder)];
    to.owner = from.owner;
    to.kind = from.kind;
    to.dirty = from.dirty;
    to.extra = from.extra;
    // The rectangle is not copied: the target counts as having none until it is given one.
    to.left = INT_MAX;
    return 1;
}

// A removed entry within the count is returned too, so callers must check its owner for null.
SceneClient* CScene::Client(int32_t nIndex) {
    if (nIndex < 0 || nIndex >= m_nClients) return nullptr;
    return &m_clients[size_t(nIndex)];
}

// ---- small services ----

const char* GetCurrentRoomName() {
    // The text belongs to the room: the pointer is good only until the room is renamed or
    // released.
    return g_pCurrentRoom ? g_pCurrentRoom->m_strName.c_str() : nullptr;
}

int SetMainTick(int nOn) {
    CSceneState& state = SceneState();
    if (nOn != 0 && !state.bMasterTick) {
        uint32_t nInterval = ActorsPort()->MainTickInterval();
        if (!platform::MainTimers().SetTimer(kViewTimerKind, kMasterTickTimer, nInterval,
                                             // The view's tick pulses the frame
                                             // event once a frame is drawn.
                                             [](uint32_t, int64_t) {
                                                 ShellPort()->ViewMasterTick();
                                             }))
            return 0;
        // Set only after the timer exists, so a failed start can be tried again, while a repeated
        // start or stop falls through to 0.
        state.bMasterTick = true;
        return int(kMasterTickTimer);
    }
    if (nOn == 0 && state.bMasterTick) {
        platform::MainTimers().KillTimer(kViewTimerKind, kMasterTickTimer);
        state.bMasterTick = false;
        return 1;
    }
    return 0;
}

bool MainTickRunning() { return SceneState().bMasterTick; }

namespace {
// Script threads read it while the main thread steps the actors.
std::atomic<uint32_t> g_dwFrameClock{0};
}  // namespace

// The acquire load pairs with the release store in SetFrameClock, so a thread that sees a new
// clock also sees what was written before it.
uint32_t FrameClock() { return g_dwFrameClock.load(std::memory_order_acquire); }
void SetFrameClock(uint32_t dwClock) { g_dwFrameClock.store(dwClock, std::memory_order_release); }

void BeginActorsStep() {
    // The time is taken once here, so actors reading FrameClock during the step share one time
    // instead of each sampling its own.
    SetFrameClock(platform::TickCount());
    ActorsPort()->ClearActorsFlagged();
}

// The mask keeps bits 4 to 12, so the caller's bits cannot set a kind bit. Kind 2 with bits
// 0x1FFF, 20 visitors and 12 puppet slots gives 0x1FF0 + 0xC0000 + 0x8 = 0xC1FF8. Other kinds than
// 1 to 4 add no bit.
uint32_t MakeSpaceFlags(int32_t nKind, uint32_t nBits, int32_t nMaxVisitors) {
    uint32_t nFlags = nBits & 0x1FF0u;
    int32_t nMax = std::min(nMaxVisitors, ActorsPort()->PuppetSlotCount());
    nFlags |= (uint32_t(nMax) & 0xFFu) << 16;
    switch (nKind) {
    case 1: nFlags |= 0x80000000u; break;
    case 2: nFlags |= 0x8u; break;
    case 3: nFlags |= 0x4u; break;
    case 4: nFlags |= 0x1u; break;
    default: break;
    }
    return nFlags;
}

int SceneSnapshot(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
