/*
 * Fills a room by name, rebuilds it from its description when its stored file is damaged, and
 * turns the filled lists into scene state. LoadRoom drives this: the spaces port fills the lists,
 * Create prepares sections, triggers, sounds, start position and renderer buffers from them, and
 * each count must match its list by then. The point lookups scan their lists in order and the
 * first match wins, so list order decides where outlines overlap. Constructor and destructor keep
 * a locked set of living rooms that IsValidRoom consults. The extern "C" callbacks take a section
 * but read its vertices from g_pCurrentRoom.
 */
#include "rooms/Room.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/ports/ScenePort.h"
#include "geometry/VectorOps.h"
#include "platform/files/ResourcePack.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "base/ports/SoundPort.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "script/compiler/Diagnostics.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"

CRoom* g_pCurrentRoom = nullptr;

namespace {

// The rooms alive, for IsValidRoom: a pointer is only trusted while its room exists.
std::mutex g_liveMutex;
std::set<const CRoom*> g_liveRooms;

std::string g_strRoomName;

// Holds the shared pointer while printing, so the object cannot go away in between. A value
// without a room object prints just the word "Room".
int DescribeRoomPtr(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<void> pRoom = handle.PtrObject(kAtomRoom);
    if (pRoom)
        BufPrintFL(pszBuf, nSize, "Room '%p'", pRoom.get());
    else
        BufPrintFL(pszBuf, nSize, "Room");
    return 1;
}

// Checks a count against its list in debug builds; with NDEBUG the assert vanishes and the void
// casts keep the parameters from being reported as unused.
template <class T>
void CheckCount(int32_t nCount, const std::vector<T>& list) {
    assert(size_t(nCount) == list.size());
    (void)nCount;
    (void)list;
}

}  // namespace

CRoom::CRoom() {
    Init();
    // Entered after Init, so a room found in the set has its fields filled with defaults already.
    std::lock_guard lock(g_liveMutex);
    g_liveRooms.insert(this);
}

CRoom::~CRoom() {
    {
        // The inner block lets go of the lock before the lists are released; from here on
        // IsValidRoom answers false for this address.
        std::lock_guard lock(g_liveMutex);
        g_liveRooms.erase(this);
    }
    // The renderer callbacks read this pointer, so it must be null before the vertices go.
    if (g_pCurrentRoom == this) g_pCurrentRoom = nullptr;
    ReleaseLists();
}

int CRoom::Init() {
    // Comes first because it gives back the texture references still held in m_anTexSlot. On
    // construction the slots are -1 from their initialisers, so nothing is released. m_strName is
    // not touched by Init, so LoadRoom can still store a rebuilt room under it.
    ReleaseLists();
    m_nFlagWord = 0;
    m_bFromDescription = 0;
    m_nDescPathLen = 0;
    m_pszDescPath.clear();
    m_atomInitFunc = m_atomExitFunc = 0;
    m_fAmbient = 0.5f;
    m_vStart = CVector{kNoStart, 0.0f, 0.0f};
    m_fStartDir = 0.0f;
    m_bFrustum = 0;
    std::fill(std::begin(m_adFrustum), std::end(m_adFrustum), 0.0);
    m_bCreated = m_bParsed = 0;
    m_fResolution = 1.0f;
    m_nLights = 0;
    std::fill(std::begin(m_afLux), std::end(m_afLux), 0.0f);
    std::fill(std::begin(m_avLight), std::end(m_avLight), CVector{});
    m_bPanorama = 0;
    m_nPanColor = 0;
    m_nPanHeight = 0;
    std::fill(std::begin(m_anPanRegions), std::end(m_anPanRegions), -1);
    std::fill(std::begin(m_aTvScreen), std::end(m_aTvScreen), CVector{});
    m_vMin = m_vMax = CVector{};
    m_nReserved0 = 0;
    m_bModified = 0;
    m_bExitRun = 0;
    m_nParseWord = 50;
    return 1;
}

// Unlike Init this leaves the values alone: m_bCreated, lights, start and frustum keep what they
// had.
void CRoom::Reset() {
    ScenePort()->SetOwnerRegion(-1);
    ReleaseLists();
}

void CRoom::ReleaseLists() {
    m_pVertices.clear();
    m_Materials.clear();
    m_pWalls.clear();
    m_pCeilings.clear();
    m_pFloors.clear();
    m_pWalk.clear();
    m_pSounds.clear();
    // The list and m_pActiveTrigger hold plain pointers without ownership; both are emptied before
    // the trigger areas are destroyed.
    m_ppTriggerList.clear();
    m_pActiveTrigger = nullptr;
    m_pTriggers.clear();
    m_pBarriers.clear();
    m_pRegions.clear();
    m_pCameras.clear();
    m_GroupDescs.clear();
    // A slot is set to -1 once released, so a second call, such as the destructor's after a Reset,
    // does not release the same reference twice.
    for (int32_t& nSlot : m_anTexSlot) {
        if (nSlot >= 0) ScenePort()->ReleaseTexRef(nSlot);
        nSlot = -1;
    }
    m_nWalls = m_nCeilings = m_nFloors = m_nWalk = m_nSounds = 0;
    m_nTriggerList = m_nTriggerCap = m_nTriggers = m_nBarriers = m_nRegions = m_nCameras = 0;
    m_nGroupDescs = 0;
}

bool IsValidRoom(const CRoom* pRoom) {
    if (!pRoom) return false;
    {
        // The set is searched by address alone. Only after the pointer is found are the room's
        // fields read, so a pointer to a destroyed room is turned away without being followed.
        std::lock_guard lock(g_liveMutex);
        if (!g_liveRooms.count(pRoom)) return false;
    }
    if (pRoom->m_nFlagWord >= 2) return false;
    if (pRoom->m_atomInitFunc > Symbols.Count() + 1) return false;
    // The name is owned by the room; what can still be wrong with it is its length.
    return pRoom->m_strName.size() <= size_t(kRoomMaxName);
}

// Each round ends in Create, in a return of 0, or in a rebuilt room being stored and loaded again.
// Only a damaged file with a description behind it can lead to another round; a file that cannot
// be opened ends the loop at once.
int CRoom::LoadRoom(const std::string& strName) {
    for (;;) {
        ERoomLoad nLoad = SpacesPort()->LoadRoom(this, strName, SpacesPort()->VisitedSpace() == nullptr);
        if (nLoad == ERoomLoad::Loaded) return Create();
        DebugLogF("Bad .ROM '%s'\n", strName.c_str());
        if (nLoad == ERoomLoad::NotOpenable) {
            ProblemDlg(kStrRoomNotOpenable, strName.c_str());
            return 0;
        }
        // Read as the failed load left it, which is why Init must not run before this test.
        if (!m_bFromDescription) {
            ProblemDlg(kStrRoomDamaged);
            return 0;
        }
        CRoomRebuildDlg dlg;
        // The path has to be copied into the dialog now, since Init clears m_pszDescPath below.
        // The user may change it, so the parse uses the dialog's copy.
        dlg.m_strDescriptionFile = m_pszDescPath;
        if (dlg.DoModal() != kDlgOK) return 0;
        // The damaged load may have filled lists and values; the parse needs an empty room.
        Init();
        std::string strRoomName;
        uint32_t atomPath = 0;
        if (!LoadDescription(dlg.m_strDescriptionFile, nullptr, 1, strRoomName,
                             size_t(kRoomMaxName), &atomPath))
            return 0;
        // Empty file lists mean that the room's own lists are written. The next round then reads
        // the stored file back rather than creating the parsed room directly.
        SpacesPort()->StoreRoom(m_strName, *this, CRoomFileLists{});
    }
}

// A floor, ceiling or trigger area that fails turns the answer to 0 but does not stop the work, so
// m_bCreated still becomes 1. An exception also answers 0, but skips the remaining steps and
// leaves m_bCreated as it was.
int CRoom::Create() {
    try {
        ShellPort()->FreePaneBackground();

        // A room parsed from its description, not read back from a room file, still holds
        // palette indices where its materials and its groups' give colours.
        auto resolve = [](const std::unique_ptr<CMaterial>& pMaterial) {
            if (pMaterial && pMaterial->m_bPaletteIndex) pMaterial->ResolvePaletteColor();
        };
        std::ranges::for_each(m_Materials, resolve);
        for (const auto& [nKey, pDesc] : m_GroupDescs)
            if (pDesc) std::ranges::for_each(pDesc->m_pMaterials, resolve);

        // A palette index of 0 or more wins over a texture, and 0 is a real index. Whichever kind
        // is chosen, the other is switched off: an empty texture name or index -1.
        if (m_bPanorama) {
            if (m_nPanColor >= 0) {
                ScenePort()->SetBackgroundIndex(m_nPanColor);
                ScenePort()->SetBackground("", 0.0);
            } else if (!m_strPanTexture.empty()) {
                ScenePort()->SetBackgroundIndex(-1);
                ScenePort()->SetBackground(m_strPanTexture, double(m_nPanHeight));
            }
        } else {
            ScenePort()->SetBackground("", 0.0);
            ScenePort()->SetBackgroundIndex(-1);
        }

        std::array<double, 6> frustum = ScenePort()->DefaultFrustum();
        if (m_bFrustum) std::copy(std::begin(m_adFrustum), std::end(m_adFrustum), frustum.begin());
        ShellPort()->SetProjectionFrustum(frustum, 1);

        ScenePort()->ClearSceneParts(1, 0);

        // Far-away helper vertices must not stretch the room's bounds; y is not tested.
        m_vMin = CVector{FLT_MAX, FLT_MAX, FLT_MAX};
        // Minimum and maximum start inverted, so the first vertex that counts sets both.
        m_vMax = CVector{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        CheckCount(VertexCount(), m_pVertices);
        // A vertex beyond the limit is left out whole, its y included. One at x = 95000 exactly
        // still counts, as the comparison is strict.
        for (const CVector& v : m_pVertices) {
            if (v.x > kRoomBoundsLimit || v.x < -kRoomBoundsLimit || v.z > kRoomBoundsLimit ||
                v.z < -kRoomBoundsLimit)
                continue;
            m_vMin = CVector{std::min(m_vMin.x, v.x), std::min(m_vMin.y, v.y),
                             std::min(m_vMin.z, v.z)};
            m_vMax = CVector{std::max(m_vMax.x, v.x), std::max(m_vMax.y, v.y),
                             std::max(m_vMax.z, v.z)};
        }

        CheckCount(m_nWalls, m_pWalls);
        for (size_t i = 0; i < m_pWalls.size(); ++i)
            if (m_pWalls[i]->Build(0, this, int32_t(i)) < 0)
                DebugLogF("Vis failed for wall %d room %s\n", int(i), m_strName.c_str());

        // Declared after the walls on purpose of the result: a wall that fails to build is only
        // traced and does not lower it, while a floor or ceiling does.
        int nResult = 1;
        CheckCount(m_nFloors, m_pFloors);
        for (size_t i = 0; i < m_pFloors.size(); ++i)
            if (m_pFloors[i]->Build(0, this, int32_t(i)) < 0) nResult = 0;
        CheckCount(m_nCeilings, m_pCeilings);
        for (size_t i = 0; i < m_pCeilings.size(); ++i)
            if (m_pCeilings[i]->Build(0, this, int32_t(i)) < 0) nResult = 0;

        CheckCount(m_nTriggers, m_pTriggers);
        // The bitwise AND still calls Register on each area after an earlier one failed, where &&
        // would stop. It looks at bit 0, so Register has to answer 1 for success.
        for (const auto& pTrigger : m_pTriggers) nResult &= pTrigger->Register(*this);

        ScenePort()->FreeUnusedTex();

        CheckCount(m_nSounds, m_pSounds);
        for (const auto& pSound : m_pSounds) {
            // A sound outside every region gets -1.
            pSound->m_nRegion = FindRegion(pSound->m_vPos, -1);
            // A second Create must not leave the first sound looping without an owner.
            if (pSound->m_hSound) SoundPort()->SoundFXDeleteSound(pSound->m_hSound);
            pSound->m_hSound = SoundPort()->SoundFXCreateSound(pSound->m_pszFile, 1, 0, 1.0f);
            pSound->Play();
        }

        // Only x tells whether a start exists, so kNoStart is tested before the lookup. A start
        // outside every region moves to the first region's centre on the ground: with a centre of
        // x 100 and z 200 it becomes (100, 0, 200). Without regions the room is left with no
        // start.
        if (m_vStart.x != kNoStart && FindRegion(m_vStart, -1) < 0) {
            DebugLogText("Illegal start pos!\n");
            if (m_pRegions.empty())
                m_vStart.x = kNoStart;
            else
                m_vStart = CVector{m_pRegions[0].m_fCenterX, 0.0f, m_pRegions[0].m_fCenterZ};
        }

        // The entry counts are read here, after all sections were built, so the renderer gets the
        // buffers at their final length.
        if (ScenePort()->RendererBound()) {
            ScenePort()->RendererDelSide(0);
            ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Back,
                                               ScenePort()->EntryCount(ESceneBuffer::Back));
            ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Fore,
                                               ScenePort()->EntryCount(ESceneBuffer::Fore));
        }

        m_bCreated = 1;
        return nResult;
    } catch (const std::exception&) {
        DebugLogText("C CRoom::Create\n");
        return 0;
    }
}

// The function gets the INT 0 and the visitor number. The flag is set even when the source store
// does not hold the function, so a later call will not try again; Init clears it. Clearing the
// modified flag and releasing the sprites happen on each call.
int CRoom::RunExitFunc() {
    if (!m_bExitRun && m_atomExitFunc) {
        if (ScriptPort()->IsSource(kSourceFunction, m_atomExitFunc, nullptr)) {
            CPoly args[2] = {CPoly::Int(0), CPoly::Int(SpacesPort()->GetNrVisitor(nullptr))};
            CPoly result;
            ScriptPort()->CallFunction(m_atomExitFunc, result, 2, args);
        }
        m_bExitRun = 1;
    }
    m_bModified = 0;
    if (ScenePort()->RendererBound()) ScenePort()->ReleaseAllSprites();
    return 1;
}

// Nothing here remembers the run, unlike m_bExitRun in RunExitFunc: a second call runs the
// function again.
void CRoom::RunInitFunc() {
    if (m_atomInitFunc && ScriptPort()->IsSource(kSourceFunction, m_atomInitFunc, nullptr)) {
        const CPoly arg = CPoly::Int(0);
        CPoly result;
        ScriptPort()->CallFunction(m_atomInitFunc, result, 1, &arg);
    }
    m_bModified = 0;
}

// Does not check nRegion; callers must pass an index inside m_pRegions.
bool CRoom::TestRegion(size_t nRegion, const CVector& p) {
    return m_pRegions[nRegion].TestPoint(p) != 0;
}

// The hint keeps a point in its region where regions overlap: for a point in regions 1 and 3, hint
// 3 answers 3 and hint -1 answers 1. A hint outside the table is ignored.
int32_t CRoom::FindRegion(const CVector& p, int32_t nHint) {
    if (ScenePort()->InArcRoom()) return 0;
    CheckCount(m_nRegions, m_pRegions);
    if (m_pRegions.empty()) return -1;
    if (nHint >= 0 && size_t(nHint) < m_pRegions.size()) {
        // A region without an outline cannot hold a point; it is reported and the scan follows.
        if (m_pRegions[size_t(nHint)].m_pOutline2D.empty())
            DebugLogF("C1 CRoom::FindRegion %.2f %.2f %.2f, %d\n", double(p.x), double(p.y),
                      double(p.z), int(nHint));
        else if (TestRegion(size_t(nHint), p))
            return nHint;
    }
    for (size_t i = 0; i < m_pRegions.size(); ++i) {
        if (m_pRegions[i].m_pOutline2D.empty()) {
            DebugLogF("C2 CRoom::FindRegion %.2f %.2f %.2f\n", double(p.x), double(p.y),
                      double(p.z));
            continue;
        }
        if (TestRegion(i, p)) return int32_t(i);
    }
    return -1;
}

// Also drops FindRegion's look at the outline: each region goes straight to TestPoint, and no
// trace line is written.
int32_t CRoom::FindRegionNoHintCheck(const CVector& p, int32_t nHint) {
    if (m_pRegions.empty()) return -1;
    if (nHint >= 0 && size_t(nHint) < m_pRegions.size() && TestRegion(size_t(nHint), p))
        return nHint;
    for (size_t i = 0; i < m_pRegions.size(); ++i)
        if (TestRegion(i, p)) return int32_t(i);
    return -1;
}

// Works on whole-number coordinates through ContainsXZ and, like FindRegionNoHintCheck, has no
// archive-room rule.
int32_t CRoom::FindRegionXZ(int32_t x, int32_t z, int32_t nHint) {
    if (m_pRegions.empty()) return -1;
    if (nHint >= 0 && size_t(nHint) < m_pRegions.size() &&
        m_pRegions[size_t(nHint)].ContainsXZ(x, z))
        return nHint;
    for (size_t i = 0; i < m_pRegions.size(); ++i)
        if (m_pRegions[i].ContainsXZ(x, z)) return int32_t(i);
    return -1;
}

namespace {

// Shared search for floors and ceilings. The point's y plays no part, so of two sections above
// each other the earlier in the list is found. Both outputs are written on a miss too, and the
// pointer given out stays owned by the list.
template <class Section>
int FindSectionAt(const std::vector<std::unique_ptr<Section>>& list, const CVector& p,
                  int32_t& nIndex, Section*& pSection) {
    int32_t x = TruncFloat(p.x);
    int32_t z = TruncFloat(p.z);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->m_nReserved2 != 0) continue;
        if (list[i]->PointInside(x, z)) {
            nIndex = int32_t(i);
            pSection = list[i].get();
            return 1;
        }
    }
    nIndex = -1;
    pSection = nullptr;
    return 0;
}

}  // namespace

int CRoom::FindFloorAt(const CVector& p, int32_t& nIndex, CFloor*& pFloor) {
    return FindSectionAt(m_pFloors, p, nIndex, pFloor);
}

int CRoom::FindCeilingAt(const CVector& p, int32_t& nIndex, CCeiling*& pCeiling) {
    return FindSectionAt(m_pCeilings, p, nIndex, pCeiling);
}

bool CRoom::RefusesLayerValue(const CRoomSurface& surface) const {
    return m_bPanorama && dynamic_cast<const CCeiling*>(&surface) != nullptr;
}

// The id's range tells the kind. A wall is searched by its stored m_nIndex, which need not be its
// place in the list; for floors and ceilings the rest of the id is the place, so kFloorIdBase + 2
// is m_pFloors[2].
CRoomSurface* CRoom::FindSurfaceById(int32_t nId) {
    if (nId < 0) return nullptr;
    if (nId < kFloorIdBase) {
        for (const auto& pWall : m_pWalls)
            if (pWall->m_nIndex == nId) return pWall.get();
        return nullptr;
    }
    if (nId < kCeilingIdBase) {
        size_t n = size_t(nId - kFloorIdBase);
        return n < m_pFloors.size() ? m_pFloors[n].get() : nullptr;
    }
    size_t n = size_t(nId - kCeilingIdBase);
    return n < m_pCeilings.size() ? m_pCeilings[n].get() : nullptr;
}

int32_t CRoom::CalcBrightness(int32_t nPoints, const CVector* pPoints) {
    // A normal needs three points.
    if (nPoints < 3 || !pPoints) return 0;
    CVector normal;
    TriangleNormal(pPoints[1], pPoints[0], pPoints[2], normal);
    // The light is measured at the middle between point 0 and point 3, or between points 0 and 1
    // for a triangle.
    const CVector& far = nPoints >= 4 ? pPoints[3] : pPoints[1];
    CVector mid = MakeVector((double(pPoints[0].x) + far.x) / 2, (double(pPoints[0].y) + far.y) / 2,
                             (double(pPoints[0].z) + far.z) / 2);
    CVector toLight;
    VecSub(mid, m_avLight[0], toLight);
    toLight.Normalize();
    double d = VecDot(normal, toLight);
    if (d < 0) return 0;
    // The cosine is scaled by the light's strength and cut to 0..1 before it becomes a step. A
    // cosine of 0.5 at strength 1 gives 15.5, cut to 15; at strength 4 it gives 2, held at 1, so
    // step 31. A strength of 0, as after Init, gives 0.
    d = std::clamp(d * m_afLux[0], 0.0, 1.0);
    return int32_t(d * 31);
}

std::string CRoom::MapName() const { return "__MAP_" + m_strName; }

// Only a real append marks the room modified; a reused material leaves the flag alone. New
// materials go to the end, so indices already handed out stay good. With bReuse set, pMaterial
// must not be null, as it is compared.
int32_t CRoom::AddMaterial(std::unique_ptr<CMaterial> pMaterial, int32_t bReuse, int32_t nMode) {
    if (bReuse)
        for (size_t i = 0; i < m_Materials.size(); ++i)
            if (m_Materials[i]->Equals(*pMaterial, nMode)) return int32_t(i);
    m_bModified = 1;
    m_Materials.push_back(std::move(pMaterial));
    return int32_t(m_Materials.size() - 1);
}

void CRoom::ShiftPolyRanges(int32_t nBuffer, int32_t nFirst, int32_t nDelta, int32_t nSection,
                            int32_t nKind) {
    // The back buffer holds the sections drawn without depth test.
    bool bBack = nBuffer != 0;
    // Kind and number must both match to leave out the changed section, since wall 2 and floor 2
    // share a number. If a section starting at 10 grows by 2, a range 15..20 in the same buffer
    // becomes 17..22, while one starting at 10 or before stays.
    auto shift = [&](CRoomSurface& s, size_t i) {
        if (s.m_nType == nKind && int32_t(i) == nSection) return;
        if ((s.m_bZBuf == 0) != bBack) return;
        if (s.m_nFirstPoly <= nFirst) return;
        s.m_nFirstPoly += nDelta;
        s.m_nLastPoly += nDelta;
    };
    for (size_t i = 0; i < m_pWalls.size(); ++i) shift(*m_pWalls[i], i);
    for (size_t i = 0; i < m_pFloors.size(); ++i) shift(*m_pFloors[i], i);
    for (size_t i = 0; i < m_pCeilings.size(); ++i) shift(*m_pCeilings[i], i);
}

// The number returned is the entry's place and holds until ReleaseLists empties the list. Entries
// 0 to 9 fill the first step; the eleventh call raises the capacity to 20 and answers 10. The
// pointer is stored without ownership.
int32_t CRoom::RegisterTrigger(CTrigger* pTrigger) {
    if (m_nTriggerList == m_nTriggerCap) {
        m_nTriggerCap += kTriggerListStep;
        m_ppTriggerList.resize(size_t(m_nTriggerCap), nullptr);
    }
    m_ppTriggerList[size_t(m_nTriggerList)] = pTrigger;
    return m_nTriggerList++;
}

int CRoom::StartSoundSources() {
    for (const auto& pSound : m_pSounds) pSound->Play();
    return 1;
}

namespace {

// The section's vertex number k, or null when the section or the room does not have it.
const CVector* SectionVertex(const CRoomSurface& s, int32_t k) {
    if (!g_pCurrentRoom || k < 0 || size_t(k) >= s.m_pnVertex.size()) return nullptr;
    // Two indices are checked in turn: k into the section's own list, then the room vertex number
    // found there.
    int32_t n = s.m_pnVertex[size_t(k)];
    const std::vector<CVector>& vertices = g_pCurrentRoom->m_pVertices;
    if (n < 0 || size_t(n) >= vertices.size()) return nullptr;
    return &vertices[size_t(n)];
}

}  // namespace

extern "C" {

int32_t SurfaceVertexCountCB(const CRoomSurface* pSurface) {
    if (!pSurface) return 0;
    return pSurface->m_nType == kSurfaceWall ? 2 * pSurface->VertexCount()
                                             : pSurface->VertexCount();
}

// A wall stores its base corners only, and numbers from n on mean the same corners again as the
// top edge. With n = 2, i = 0 and 1 are the base, 2 and 3 the top of corners 0 and 1, and 4
// answers 0. On failure pOut is not written. The section must belong to the current room, whose
// vertex table is used.
int32_t SurfaceVertexCB(const CRoomSurface* pSurface, int32_t i, CVector* pOut) {
    if (!pSurface || !pOut || !g_pCurrentRoom) return 0;
    int32_t n = pSurface->VertexCount();
    bool bTop = pSurface->m_nType == kSurfaceWall && i >= n;
    const CVector* pVertex = SectionVertex(*pSurface, bTop ? i - n : i);
    if (!pVertex) return 0;
    *pOut = *pVertex;
    // The stored y is a wall's top height, so it is kept for the top edge and for ceilings and
    // flattened for the rest.
    if (pSurface->m_nType == kSurfaceFloor || (pSurface->m_nType == kSurfaceWall && !bTop))
        pOut->y = 0.0f;
    return 1;
}

int32_t SurfaceFlagsCB(const CRoomSurface* pSurface) {
    if (!pSurface) return 0;
    switch (pSurface->m_nType) {
    case kSurfaceWall: return pSurface->m_nPolyFlags | 0x10000;
    case kSurfaceFloor: return pSurface->m_nPolyFlags | 0x20000;
    case kSurfaceCeiling: return pSurface->m_nPolyFlags | 0x40000;
    default: return pSurface->m_nPolyFlags;
    }
}

}  // extern "C"

const std::string& RoomDisplayName() { return g_strRoomName; }

// A missing string leaves the name empty and is not treated as a failure.
int RoomInit() {
    g_strRoomName = platform::ResourceString(uint32_t(kStrRoomName)).value_or("");
    RegisterPtrDescriber({DescribeRoomPtr, uint16_t(kAtomRoom)});
    return 1;
}

void RoomExit() { g_strRoomName.clear(); }
