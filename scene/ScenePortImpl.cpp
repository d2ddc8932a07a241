/*
 * Carries the scene port's calls to the texture manager, the current scene, the software renderer
 * and the renderer plug-in, turning vectors, enums and records into the plain arrays and numbers
 * those sides take. Calls through m_pTexMan hold m_mutex, while scene calls fetch TheScene()
 * afresh and run unlocked on the main thread. When the scene or plug-in a call needs is absent,
 * the call does nothing, returns a fixed or empty value, or hands over to CNullScenePort. Flags in
 * SceneState() are read and written without asking for a scene. Handles and numbers returned by
 * the create calls are what the later set, move and delete calls take.
 */
#include "scene/ScenePortImpl.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/world/SceneItems.h"
#include "scene/SceneInit.h"
#include "geometry/Box.h"
#include "geometry/Geometry2D.h"
#include "geometry/Matrix.h"
#include "rooms/PRGroup.h"
#include "rooms/Props.h"
#include "rooms/RoomSurface.h"
#include "scene/Balloons.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneEntries.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"

// The texture manager is shared, so it lives at least as long as this port. The methods use
// m_pTexMan without a null check, so the pointer given here must not be null.
CScenePortImpl::CScenePortImpl(std::shared_ptr<CTexMan> pTexMan) : m_pTexMan(std::move(pTexMan)) {}

int32_t CScenePortImpl::TexSlotCount() {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->Count();
}

// Fills one record from the manager's parallel tables under a single lock, so that its fields
// describe the same moment. An invalid slot number returns false and leaves the caller's record as
// it was; a valid but unoccupied slot still returns true, with m_bUsed false.
bool CScenePortImpl::TexSlot(int32_t nSlot, CTexSlot& slot) {
    std::lock_guard lock(m_mutex);
    const CTexMan& tm = *m_pTexMan;
    if (!tm.Valid(nSlot)) return false;
    // Cleared first because the header fields are set only for an occupied slot with an image; a
    // reused record would otherwise keep the header of an earlier slot.
    slot = CTexSlot{};
    slot.m_pPixels = tm.BitsTable()[nSlot];
    slot.m_nStride = tm.StrideTable()[nSlot];
    slot.m_nWidth = tm.WidthTable()[nSlot];
    slot.m_nHeight = tm.HeightTable()[nSlot];
    slot.m_nKind = tm.Kind(nSlot);
    slot.m_bUsed = tm.Occupied(nSlot);
    // A section has no header field, but its image still carries the header the readers need;
    // a plug-in's texture has no image here at all.
    if (const uint8_t* pImage = tm.Handle(nSlot).Lock(); slot.m_bUsed && pImage) {
        // m_pHeader points into the image itself, while m_header is the header as read from it
        // now.
        slot.m_pHeader = pImage;
        slot.m_header = CDIBInfoHeader::Read(pImage);
    }
    return true;
}

int32_t CScenePortImpl::FindTex(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->FindTex(strName);
}

bool CScenePortImpl::EnsureDibSection(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->EnsureDibSection(nSlot) != 0;
}

int32_t CScenePortImpl::AccessTex16(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex16(strName);
}

int32_t CScenePortImpl::AccessTex8(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex8(strName);
}

int32_t CScenePortImpl::AccessTex24(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex24(strName);
}

// The last argument is accepted for the port's interface but has no effect on the result.
int32_t CScenePortImpl::AccessAgencyTex(int32_t nBits, const std::string& strName, int32_t) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessAgencyTex(nBits, strName);
}

// The colour changes type but not its bits: -1 reaches the manager as 0xFFFFFFFF.
int32_t CScenePortImpl::AccessTintedTex(const std::string& strName, int32_t nKeyColour) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTintedTex(strName, uint32_t(nKeyColour));
}

void CScenePortImpl::FreeTexByName(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->FreeTexByName(strName);
}

void CScenePortImpl::FreeUnusedTex() {
    std::lock_guard lock(m_mutex);
    m_pTexMan->FreeUnusedTex();
}

int32_t CScenePortImpl::GetLitTex(int32_t nSlot, double dBrightness) {
    return CTexMan::AdaptTex(nSlot, dBrightness, 0.0);
}

int32_t CScenePortImpl::GetMissingTex(int32_t nBits) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->GetMissingTex(nBits);
}

int32_t CScenePortImpl::GetTex(const std::string& strName, bool bQuiet) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->GetTex(strName, bQuiet);
}

int32_t CScenePortImpl::LoadPluginTex(const std::string& strFile) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->LoadPluginTex(strFile, false, 0);
}

// The variant is passed as unsigned, so a negative number arrives as a very large one.
int32_t CScenePortImpl::LoadPluginTexVariant(const std::string& strName, int32_t nVariant) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->LoadPluginTexVariant(strName, uint32_t(nVariant));
}

void CScenePortImpl::AddTexRef(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->AddRefTex(nSlot);
}

void CScenePortImpl::ReleaseTexRef(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->ReleaseTex(nSlot);
}

// A null pData gives an empty buffer whatever nLength says: null with a length of 16 stores 0
// bytes. The leading :: on the inner call picks the global function; without it the name would
// resolve to this method.
void CScenePortImpl::AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                                         size_t nLength) {
    // The cache scrambles what it stores in place; the caller's bytes stay its own.
    std::vector<uint8_t> bytes(pData, pData + (pData ? nLength : 0));
    ::AddBinToRemoteCache(pszInfo, nType, bytes.data(), bytes.size());
}

// ---- the scene: main thread only, so no lock (the room code it calls comes back here) ----

namespace {

// Maps the port's buffer names to the scene's own numbers. Temp leaves the switch by break, so it
// shares the final return with any value outside the enum.
int32_t BufferNumber(ESceneBuffer nBuffer) {
    switch (nBuffer) {
    case ESceneBuffer::Back: return kBackBuffer;
    case ESceneBuffer::Fore: return kForeBuffer;
    case ESceneBuffer::Temp: break;
    }
    return kTempBuffer;
}

// Copies at most four points into rows of three floats. Rows past nCount are not touched, so
// callers pass a zeroed array: with three points the fourth row stays 0, 0, 0. A count of zero or
// less copies nothing.
void Corners(const CVector* pPoints, int32_t nCount, float (&af)[4][3]) {
    for (int32_t i = 0; i < nCount && i < 4; ++i) {
        af[i][0] = pPoints[i].x;
        af[i][1] = pPoints[i].y;
        af[i][2] = pPoints[i].z;
    }
}

}  // namespace

// Unpacks the polygon into plain arrays and flags once, then picks the scene call by buffer. Back
// and Fore return from inside the switch; Temp falls out of it to the last call.
int32_t CScenePortImpl::AddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly) {
    CScene* pScene = TheScene();
    if (!pScene) return CNullScenePort::AddPolygon(nBuffer, poly);
    float afPoints[4][3] = {};
    Corners(poly.m_points.data(), poly.m_nVertices, afPoints);
    float afUV[4][2] = {};
    // The scene takes the texture coordinates as one run of floats, two per corner, so all four
    // pairs are laid out in order even for a triangle.
    for (size_t i = 0; i < 4; ++i) {
        afUV[i][0] = poly.m_uv[i][0];
        afUV[i][1] = poly.m_uv[i][1];
    }
    // A polygon without coordinates passes null rather than the array, so that the copied values
    // are not taken for real coordinates.
    const float* pUV = poly.m_bHasUV ? &afUV[0][0] : nullptr;
    // Each flag bit becomes a bool of its own. bTransp2 carries the kPolyDistLight bit and goes
    // last among the arguments the three calls share.
    bool bFShorten = poly.m_nFlags & kPolyFShorten, bTransp = poly.m_nFlags & kPolyTransp;
    bool bTextured = poly.m_nFlags & kPolyTextured, bTransp2 = poly.m_nFlags & kPolyDistLight;
    switch (nBuffer) {
    case ESceneBuffer::Back:
        return pScene->AddBPolygon(poly.m_nVertices, &afPoints[0][0], bFShorten, bTransp,
                                   bTextured, poly.m_nTexOrColor, pUV, poly.m_nBrightness,
                                   poly.m_nOpacity, bTransp2);
    // Only this call takes m_nReflection; for the other two buffers the value is dropped.
    case ESceneBuffer::Fore:
        return pScene->AddFPolygon(poly.m_nVertices, &afPoints[0][0], bFShorten, bTransp,
                                   bTextured, poly.m_nTexOrColor, pUV, poly.m_nBrightness,
                                   poly.m_nOpacity, bTransp2, uint32_t(poly.m_nReflection));
    case ESceneBuffer::Temp: break;
    }
    return pScene->AddTempPolygon(poly.m_nVertices, &afPoints[0][0], bFShorten, bTransp,
                                  bTextured, poly.m_nTexOrColor, pUV, poly.m_nBrightness,
                                  poly.m_nOpacity, bTransp2);
}

// The begin and end marks are separate calls told apart by bBegin. Without a scene the answer is
// -1, not an entry number.
int32_t CScenePortImpl::AddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) {
    CScene* pScene = TheScene();
    return pScene ? pScene->AddBoundsMarker(BufferNumber(nBuffer), pProp, bBegin) : -1;
}

int32_t CScenePortImpl::AddCustomPolygon(ESceneBuffer nBuffer, const void* pClient,
                                         int32_t nVertices, const CVector* pPoints) {
    CScene* pScene = TheScene();
    if (!pScene) return -1;
    float af[4][3] = {};
    Corners(pPoints, nVertices, af);
    return pScene->AddCustomPolygon(BufferNumber(nBuffer), pClient, nVertices, &af[0][0]);
}

// Without a scene the count is 0, so a loop over the entries simply does not run.
int32_t CScenePortImpl::EntryCount(ESceneBuffer nBuffer) {
    CScene* pScene = TheScene();
    return pScene ? pScene->PolyCount(BufferNumber(nBuffer)) : 0;
}

int32_t CScenePortImpl::AddSectionMarker(ESceneBuffer nBuffer, const void* pSection,
                                         bool bBegin) {
    CScene* pScene = TheScene();
    return pScene ? pScene->AddSectionMarker(BufferNumber(nBuffer), pSection, bBegin) : -1;
}

int32_t CScenePortImpl::AddCullMarker(ESceneBuffer nBuffer, bool bCull) {
    CScene* pScene = TheScene();
    return pScene ? pScene->AddCullMarker(BufferNumber(nBuffer), bCull) : -1;
}

// The 5 is the length of the array in the signature; the two must change together, as the scene
// sees only a pointer and a count.
int32_t CScenePortImpl::BeginRegions(ESceneBuffer nBuffer,
                                     const std::array<int32_t, 5>& anRegion) {
    CScene* pScene = TheScene();
    return pScene ? pScene->BeginRegionGroup(BufferNumber(nBuffer), 5, anRegion.data()) : -1;
}

// The scene's call takes no buffer, so the argument is unused. Without a scene this gives 0,
// unlike BeginRegions and EndBound, which give -1.
int32_t CScenePortImpl::EndRegions(ESceneBuffer) {
    CScene* pScene = TheScene();
    return pScene ? pScene->EndRegionGroup() : 0;
}

// The quad always has four corners, so the whole array is filled before the scene gets it.
int32_t CScenePortImpl::BeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) {
    CScene* pScene = TheScene();
    if (!pScene) return -1;
    float af[4][3] = {};
    Corners(quad.data(), 4, af);
    return pScene->BeginPortalGroup(BufferNumber(nBuffer), af);
}

int32_t CScenePortImpl::EndBound(ESceneBuffer) {
    CScene* pScene = TheScene();
    return pScene ? pScene->EndPortalGroup() : -1;
}

// Converts the temporary buffer's records one by one, in buffer order, into a list of the port's
// own entries. No scene and an empty buffer both give an empty list.
std::vector<CSceneEntry> CScenePortImpl::TempEntries() {
    std::vector<CSceneEntry> entries;
    CScene* pScene = TheScene();
    if (!pScene) return entries;
    const ScenePolygon* pRec = pScene->Polygons(kTempBuffer);
    for (int32_t i = 0; i < pScene->PolyCount(kTempBuffer); ++i)
        entries.push_back(RecordEntry(pRec[i]));
    return entries;
}

void CScenePortImpl::EmptyTemp() {
    if (CScene* pScene = TheScene()) pScene->ClearTempPolygons();
}

// The scene's call takes bShow before the range, whereas the port takes it last.
void CScenePortImpl::SetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd,
                                         bool bShow) {
    if (CScene* pScene = TheScene())
        pScene->SetPolygonRangeFlag(BufferNumber(nBuffer), bShow, nFirst, nEnd);
}

// Goes the opposite way to TempEntries: entries are turned back into scene records, which then
// take the place of the given range.
void CScenePortImpl::ReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                                         const CSceneEntry* pEntries, int32_t nCount,
                                         int32_t nSection, int32_t nKind) {
    CScene* pScene = TheScene();
    if (!pScene) return;
    std::vector<ScenePolygon> records;
    // An entry that EntryRecord cannot turn into a record is left out, and a null pEntries yields
    // no records at all.
    for (int32_t i = 0; pEntries && i < nCount; ++i)
        if (std::optional<ScenePolygon> rec = EntryRecord(pEntries[i])) records.push_back(*rec);
    // The count is that of the converted records, not nCount: five entries of which two were left
    // out pass 3. With no records the call is still made, with a count of 0.
    pScene->ReplacePolygonRange(BufferNumber(nBuffer), nFirst, nLast, records.data(),
                                int32_t(records.size()), nSection, nKind);
}

void CScenePortImpl::SetBackground(const std::string& strTexture, double dScale) {
    if (CScene* pScene = TheScene())
        pScene->SetBackground(strTexture.empty() ? nullptr : strTexture.c_str(), int32_t(dScale));
}

void CScenePortImpl::SetBackgroundIndex(int32_t nIndex) {
    if (CScene* pScene = TheScene()) pScene->m_nPlainColour = nIndex;
}

bool CScenePortImpl::PanoramaFixed() {
    CScene* pScene = TheScene();
    return pScene && pScene->m_bPanoramaFixed;
}

void CScenePortImpl::SetPanoramaFixed(bool bFixed) {
    if (CScene* pScene = TheScene()) pScene->m_bPanoramaFixed = bFixed;
}

bool CScenePortImpl::NoBackPolygons() {
    CScene* pScene = TheScene();
    return pScene && pScene->m_bNoBackPolygons;
}

void CScenePortImpl::SetNoBackPolygons(bool bNone) {
    if (CScene* pScene = TheScene()) pScene->m_bNoBackPolygons = bNone;
}

// The room name is ignored; the scene rebuilds the room it already holds.
void CScenePortImpl::RebuildCurrentRoom(const std::string&) {
    if (CScene* pScene = TheScene()) pScene->RebuildRoom();
}

// Unlike the calls that take an ESceneBuffer, this one gets the scene's own buffer number and
// passes it on unchanged.
void CScenePortImpl::ClearSceneParts(int32_t nBuffer, uint32_t nMask) {
    if (CScene* pScene = TheScene()) pScene->ClearSceneParts(nBuffer, nMask);
}

void CScenePortImpl::RemoveClient(int32_t nClient) {
    if (CScene* pScene = TheScene()) pScene->RemoveClient(nClient);
}

void CScenePortImpl::Render(int32_t nMode) {
    if (CScene* pScene = TheScene()) pScene->Render(nMode);
}

void CScenePortImpl::SetDirty(bool bDirty) { SceneState().bRedrawNeeded = bDirty; }
// PendingBuild, SetPendingBuild and ClearPartialRedraw share the one flag bBackgroundSaved, so a
// change through any of them shows in the others.
bool CScenePortImpl::PendingBuild() { return SceneState().bBackgroundSaved; }
void CScenePortImpl::SetPendingBuild(bool bPending) { SceneState().bBackgroundSaved = bPending; }
bool CScenePortImpl::InArcRoom() { return SceneState().bInArcRoom; }
int32_t CScenePortImpl::OwnerRegion() { return SceneState().nOwnerRegion; }
void CScenePortImpl::SetOwnerRegion(int32_t nRegion) { SceneState().nOwnerRegion = nRegion; }
// Has the same effect as SetPendingBuild(false), so it also ends a pending build.
void CScenePortImpl::ClearPartialRedraw() { SceneState().bBackgroundSaved = false; }

bool CScenePortImpl::RendererBound() { return RendererPlugin() != nullptr; }

// Needs both sides: the scene makes the call, but only while a plug-in is bound.
void CScenePortImpl::RenderExternal() {
    if (CScene* pScene = TheScene(); pScene && RendererPlugin()) pScene->RenderExternal(0);
}

void CScenePortImpl::RendererDelSide(int32_t nSide) {
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->DelSide(nSide);
}

// Passes the scene's own record array, not a copy, so the count must fit it: with 120 records
// held, a request for 500 passes 120 and one for -3 passes 0.
void CScenePortImpl::RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries) {
    const CRendererExports* pPlugin = RendererPlugin();
    CScene* pScene = TheScene();
    if (!pPlugin || !pScene) return;
    // Nothing hands the temporary buffer to the plug-in, which numbers the others 1 back, 0 fore.
    if (nBuffer == ESceneBuffer::Temp) return;
    const int32_t nBufferNumber = BufferNumber(nBuffer);
    // The plug-in reads the records it is told of: never more than the buffer holds.
    nEntries = std::clamp(nEntries, 0, pScene->PolyCount(nBufferNumber));
    pPlugin->AddPolyBuffer(nBuffer == ESceneBuffer::Back ? 1 : 0, pScene->Polygons(nBufferNumber),
                           nEntries);
}

namespace {

// The array is taken by reference with its size, so a field that does not hold exactly three
// floats fails to compile. TakeVector is the way back.
void PutVector(const CVector& v, float (&af)[3]) {
    af[0] = v.x;
    af[1] = v.y;
    af[2] = v.z;
}

CVector TakeVector(const float (&af)[3]) { return CVector{af[0], af[1], af[2]}; }

}  // namespace

// Repacks the port's record into the plug-in's plain structure and returns the plug-in's handle,
// which PluginSetFurnData and PluginDelFurn take later.
PluginHandle CScenePortImpl::PluginCreateFurn(const CPluginFurnRecord& record) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return CNullScenePort::PluginCreateFurn(record);
    // Zeroed, so that a field not set below goes over as 0 rather than as stray memory.
    TessFurnRecord furn{};
    // The group's address is passed as an integer handle.
    furn.hGroup = reinterpret_cast<uintptr_t>(record.m_pGroup);
    furn.nTexture = record.m_nTexture;
    // Borrowed from the record's string: the pointer holds only while the record lives and its
    // string is unchanged.
    furn.pszSurface = record.m_strSurface.c_str();
    furn.nShader = record.m_nShader;
    PutVector(record.m_vScale, furn.afScale);
    PutVector(record.m_vRotation, furn.afRotation);
    PutVector(record.m_vZero, furn.afZero);
    furn.nFlags = record.m_nFlags;
    return pPlugin->CreateFurn(&furn);
}

// Works in both directions: data goes out whole, m_nWhat tells the plug-in which part is meant,
// and for Bounds and Height the answer is written back into data. With no plug-in or a zero handle
// data stays as the caller filled it, so a question then leaves its old values.
void CScenePortImpl::PluginSetFurnData(PluginHandle h, CPluginFurnData& data) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin || !h) return;
    TessFurnData furn{};
    furn.nWhat = static_cast<int32_t>(data.m_nWhat);
    PutVector(data.m_vPosition, furn.afPosition);
    furn.dAngle = data.m_dAngle;
    PutVector(data.m_vMin, furn.afMin);
    PutVector(data.m_vMax, furn.afMax);
    pPlugin->SetFurnData(h, &furn);
    // Only the answers of a question come back.
    if (data.m_nWhat == EFurnData::Bounds) {
        data.m_vMin = TakeVector(furn.afMin);
        data.m_vMax = TakeVector(furn.afMax);
    } else if (data.m_nWhat == EFurnData::Height) {
        // Only y is replaced: a position of (3, 0, 7) answered with a height of 1.5 becomes (3,
        // 1.5, 7).
        data.m_vPosition.y = furn.afPosition[1];
    }
}

void CScenePortImpl::PluginDelFurn(PluginHandle h) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (pPlugin && h) pPlugin->DelFurn(h);
}

// Creates a furniture group. The final 0 is the place where PluginCreateThingGroup passes its
// texture.
PluginHandle CScenePortImpl::PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                               const std::vector<CVector>& normals) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return CNullScenePort::PluginCreateGroup(nChunk, nFlags, normals);
    std::vector<float> af;
    af.reserve(normals.size() * 3);
    // Normals are packed as x, y, z in a row, but the count passed below is of normals, not
    // floats: four normals make 12 floats and a count of 4.
    for (const CVector& v : normals) af.insert(af.end(), {v.x, v.y, v.z});
    return pPlugin->CreateGroup(nChunk, nFlags, af.data(), int32_t(normals.size()), 0);
}

// The 0 marks a furniture group. A handle from PluginCreateThingGroup must go to
// PluginDelThingGroup instead, which sends the other word.
void CScenePortImpl::PluginDelGroup(PluginHandle h) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (pPlugin && h) pPlugin->DelGroup(h, 0);
}

void CScenePortImpl::PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin || !h) return;
    TessGroupData group{};
    group.bDrag = data.m_bDrag;
    PutVector(data.m_vOffset, group.afOffset);
    group.fMinY = data.m_fMinY;
    pPlugin->SetGroupData(h, &group);
}

// The handle is passed on even when it is zero, unlike in the set and delete calls. The plug-in
// takes the code first and the handle second.
void CScenePortImpl::PluginSignal(PluginHandle h, int32_t nCode) {
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->Signal(nCode, h);
}

// The plug-in tells a thing's group from a furniture group by these words.
namespace {
constexpr int32_t kPluginGroupOfThing = 1;
constexpr int32_t kPluginTexMemMode = 0;
constexpr int32_t kPluginTexMemValue = 8;
}  // namespace

// Uses the same plug-in call as furniture groups, but with no flags and no normals, and with a
// texture in their stead.
PluginHandle CScenePortImpl::PluginCreateThingGroup(int32_t nChunk, PluginHandle hTexture) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return CNullScenePort::PluginCreateThingGroup(nChunk, hTexture);
    return pPlugin->CreateGroup(nChunk, 0, nullptr, 0, hTexture);
}

void CScenePortImpl::PluginDelThingGroup(PluginHandle h) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (pPlugin && h) pPlugin->DelGroup(h, kPluginGroupOfThing);
}

// Both the plug-in and the image's bytes are needed; if either is absent, CNullScenePort answers.
PluginHandle CScenePortImpl::PluginLoadTextureMem(const DIBHandle& hDIB) {
    const CRendererExports* pPlugin = RendererPlugin();
    const uint8_t* pDib = hDIB.Lock();
    if (!pPlugin || !pDib) return CNullScenePort::PluginLoadTextureMem(hDIB);
    int32_t nWidth = 0, nHeight = 0;  // the plug-in's sizes; the caller keeps its own
    return pPlugin->LoadTextureMem(pDib, kPluginTexMemMode, kPluginTexMemValue, &nWidth, &nHeight);
}

void CScenePortImpl::PluginUnloadTexture(PluginHandle hTexture) { UnloadPluginTexture(hTexture); }

// Takes the lock although it stands among the plug-in calls, because it reads the texture manager
// and not the scene.
PluginHandle CScenePortImpl::PluginTexOfSlot(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->PluginHandle(nSlot);
}

std::array<double, 6> CScenePortImpl::DefaultFrustum() { return FrustumRecords().adSceneDefault; }

// bPlugin names the renderer to ask, and the two never stand in for each other: if the chosen one
// is absent, CNullScenePort answers even when the other is there. The input w of 1 marks a
// position, so that a matrix's translation applies to it.
std::array<double, 4> CScenePortImpl::TransformPoint(bool bPlugin, const CVector& point) {
    float x, y, z, w;
    const CRendererExports* pPlugin = RendererPlugin();
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (bPlugin && pPlugin)
        pPlugin->Transform(point.x, point.y, point.z, 1.0f, &x, &y, &z, &w);
    else if (!bPlugin && pRenderer)
        pRenderer->TransformPoint(point.x, point.y, point.z, 1.0f, x, y, z, w);
    else
        return CNullScenePort::TransformPoint(bPlugin, point);
    return {x, y, z, w};
}

// Takes the four values TransformPoint returns. Use the same bPlugin in both calls, so that one
// renderer's eye space is not projected by the other.
CProjectedPoint CScenePortImpl::ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) {
    float x, y, z, w;
    const CRendererExports* pPlugin = RendererPlugin();
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (bPlugin && pPlugin)
        pPlugin->Project(float(eye[0]), float(eye[1]), float(eye[2]), float(eye[3]), &x, &y, &z,
                         &w);
    else if (!bPlugin && pRenderer)
        pRenderer->ProjectPoint(float(eye[0]), float(eye[1]), float(eye[2]), float(eye[3]), x, y,
                                z, w);
    else
        return CNullScenePort::ProjectPoint(bPlugin, eye);
    // The test below compares depth with w: with w = 2, a z of -3 is behind and a z of -1 is not.
    CProjectedPoint projected;
    // Before the near plane (or at the eye) the point has no place on the screen.
    projected.m_bBehind = !(w != 0.0f) || z < -w;
    // A zero w cannot be divided by, so the coordinates keep their initial values. Other points
    // are divided even when behind, where a negative w flips the sign: x = 1 with w = -2 gives
    // -0.5. Check m_bBehind before using them.
    if (w != 0.0f) {
        projected.m_dX = double(x) / w;
        projected.m_dY = double(y) / w;
    }
    return projected;
}

// The grid point has no y, so the vertical centre goes into z. Halves are whole numbers: a width
// of 801 gives 400. Without a target it returns false and leaves ptCentre alone.
bool CScenePortImpl::ViewCentre(CGridPoint& ptCentre) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget()) return false;
    ptCentre.x = pRenderer->m_nWidth / 2;
    ptCentre.z = pRenderer->m_nHeight / 2;
    return true;
}

// Returns 0 when there is no scene. The three values are narrowed from double to float, and the
// scene's last argument is always null here.
int CScenePortImpl::RenderActorToDIB(const CSnapshotRender& render) {
    CScene* pScene = TheScene();
    if (!pScene) return 0;
    return pScene->RenderActorToDIB(render.pActor, render.nPart, render.pHeader, render.pBits,
                                    float(render.dValue1), float(render.dValue2),
                                    float(render.dValue3), render.nFlags, render.pOut1,
                                    render.pOut2, render.pOut3, nullptr);
}

bool CScenePortImpl::SceneEntered() { return g_bSceneEntered; }
// The :: is needed: without it the method would call itself without end. The same holds for
// SetFrameClock.
uint32_t CScenePortImpl::FrameClock() { return ::FrameClock(); }
void CScenePortImpl::SetFrameClock(uint32_t dwClock) { ::SetFrameClock(dwClock); }

// An empty size means there is no renderer or it has no target yet.
CSceneViewSize CScenePortImpl::ViewSize() {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget()) return {};
    return {pRenderer->m_nWidth, pRenderer->m_nHeight};
}

// ---- sprites and the selection mark ----

void CScenePortImpl::ReleaseAllSprites() {
    if (CScene* pScene = TheScene()) pScene->ReleaseAllSprites();
}

void CScenePortImpl::SetSelection(int32_t nKind, CPolyGroup* pGroup, int32_t nChunk,
                                  const CVector& point,
                                  float fSize) {
    CScene* pScene = TheScene();
    if (!pScene) return;
    // The mark follows the chunk's client on screen.
    const FPolyChunk* pChunk = pScene->Chunk(nChunk);
    // If the number names no chunk, the selection is still set, with -1 in place of a client.
    pScene->SetSelection(point, fSize, nKind, pGroup, pChunk ? pChunk->Client() : -1);
}

void CScenePortImpl::ClearSelection() {
    if (CScene* pScene = TheScene()) pScene->ClearSelection();
}

void CScenePortImpl::MoveSelectionMark(const CVector& point) {
    if (CScene* pScene = TheScene()) pScene->MoveSelectionMark(point);
}

// Gives the new sprite's number, or -1 if there is no scene or the set number finds no set. The
// shared pointer to the set is handed over to the scene.
int32_t CScenePortImpl::AddSprite(const CSpriteRequest& sprite) {
    CScene* pScene = TheScene();
    std::shared_ptr<CSpriteSet> pSet = SpriteSetByNumber(sprite.m_nSet);
    if (!pScene || !pSet) return -1;
    std::array<uint16_t, kSpritePhaseListSize> anPhases{};
    // Each phase is cut to 16 bits, so -1 would become 65535.
    for (size_t i = 0; i < anPhases.size(); ++i) anPhases[i] = uint16_t(sprite.m_anPhases[i]);
    // Size and scale reach the scene as one product: a size of 2 at a scale of 1.5 gives 3.
    return pScene->AddSprite(std::move(pSet), sprite.m_nKind, sprite.m_pOwner,
                             sprite.m_vPosition, sprite.m_fSize * sprite.m_fScale, 0,
                             anPhases.data(), sprite.m_fPhaseTime, 0);
}

// Writes straight into the sprite, so it must also raise the marks that tell the scene of the
// change: the client's dirty mark, if the sprite has a client, and the scene-wide
// m_bSpritesChanged. An unknown sprite changes nothing.
void CScenePortImpl::SetSpriteRegion(int32_t nSprite, int32_t nRegion) {
    CScene* pScene = TheScene();
    CSceneSprite* pSprite = pScene ? pScene->Sprite(nSprite) : nullptr;
    if (!pSprite) return;
    pSprite->m_nRegion = nRegion;
    if (SceneClient* pClient = pScene->Client(pSprite->m_nClient)) pClient->dirty = 1;
    pScene->m_bSpritesChanged = true;
}

void CScenePortImpl::RemoveSprite(int32_t nSprite) {
    if (CScene* pScene = TheScene()) pScene->DeleteSprite(nSprite);
}

// ---- polygon chunks ----

void CScenePortImpl::SetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices,
                                       const CVector* pPoints, const CChunkFace& face) {
    CScene* pScene = TheScene();
    if (!pScene) return;
    float af[4][3] = {};
    // Any count above four becomes 5, so 9 arrives as 5. Corners still copies only four points, so
    // the array is not overrun.
    if (nVertices > 4) nVertices = 5;  // refused by the scene with its trace
    if (pPoints) Corners(pPoints, nVertices, af);
    // Null points stay null instead of turning into four corners at the origin. Several integer
    // fields of the face are reduced to zero or not zero.
    pScene->SetFPolyChunkFace(nChunk, nFace, nVertices, pPoints ? &af[0][0] : nullptr,
                              face.m_nTexture != 0, face.m_nArg != 0, face.m_nValueA != 0,
                              face.m_nValueB, static_cast<const float*>(face.m_pExtra),
                              face.m_nBrightness, face.m_nOpacity, face.m_nArg2 != 0,
                              face.m_nArg3 != 0);
}

int32_t CScenePortImpl::NewChunk() {
    CScene* pScene = TheScene();
    return pScene ? pScene->CreateEmptyFPolyChunk() : -1;
}

void CScenePortImpl::DeleteChunk(int32_t nChunk) {
    if (CScene* pScene = TheScene()) pScene->DeleteFPolyChunk(nChunk);
}

int32_t CScenePortImpl::ChunkFaceCount(int32_t nChunk) {
    CScene* pScene = TheScene();
    const FPolyChunk* pChunk = pScene ? pScene->Chunk(nChunk) : nullptr;
    return pChunk ? pChunk->FaceCount() : 0;
}

// Returns copies of the face's corners, at most four. An empty list means no scene, no such chunk,
// a face number out of range or a face without vertices.
std::vector<CVector> CScenePortImpl::ChunkFace(int32_t nChunk, int32_t nFace) {
    CScene* pScene = TheScene();
    const FPolyChunk* pChunk = pScene ? pScene->Chunk(nChunk) : nullptr;
    if (!pChunk || nFace < 0 || nFace >= pChunk->FaceCount()) return {};
    const ScenePolygon& face = pChunk->Face(nFace);
    std::vector<CVector> corners;
    for (int32_t k = 0; k < std::min(face.nVertices, 4); ++k)
        corners.push_back(CVector{face.afPoints[k][0], face.afPoints[k][1], face.afPoints[k][2]});
    return corners;
}

// Only the low 16 bits of the flags reach the scene: 0x10005 arrives as 0x0005.
void CScenePortImpl::SetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor,
                                      uint32_t nFlags) {
    if (CScene* pScene = TheScene())
        pScene->SetFPolyChunkFaceLook(nChunk, nFace, nTexOrColor, uint16_t(nFlags));
}

void CScenePortImpl::MoveChunk(int32_t nChunk, const CVector& delta) {
    if (CScene* pScene = TheScene()) pScene->MoveFPolyChunk(nChunk, delta, true);
}

void CScenePortImpl::RotateChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre) {
    if (CScene* pScene = TheScene()) pScene->RotateFPolyChunk(nChunk, rotation, &centre, true);
}

void CScenePortImpl::ShowChunk(int32_t nChunk, bool bShow) {
    if (CScene* pScene = TheScene()) pScene->ShowFPolyChunk(nChunk, bShow, true);
}

void CScenePortImpl::SetChunkAlpha(int32_t nChunk, int32_t nPercent) {
    if (CScene* pScene = TheScene()) pScene->SetFPolyChunkAlpha(nChunk, nPercent, true);
}

void CScenePortImpl::CalcChunkBright(int32_t nChunk, const CVector& light, float fLux) {
    if (CScene* pScene = TheScene()) pScene->CalcBrightFPolyChunk(nChunk, light, fLux, true);
}

// No scene and no result from the scene look alike to the caller: both give an empty list.
std::vector<CVector> CScenePortImpl::CalcChunkNormals(int32_t nChunk) {
    CScene* pScene = TheScene();
    if (!pScene) return {};
    return pScene->CalcFPolyChunkNormals(nChunk).value_or(std::vector<CVector>{});
}

bool CScenePortImpl::ChunkBBox(int32_t nChunk, CBounds& out) {
    CScene* pScene = TheScene();
    if (!pScene || !pScene->Chunk(nChunk)) return false;
    CBounds bounds;
    pScene->GetFPolyChunkBBox(nChunk, bounds.min, bounds.max);
    // A minimum above the maximum means the box encloses nothing. The box is built in a local
    // first, so out changes only when the method returns true.
    if (bounds.min.x > bounds.max.x) return false;
    out = bounds;
    return true;
}

bool CScenePortImpl::CreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h,
                                    int32_t d, int32_t nKind, const void* pOwner,
                                    int32_t nExtra) {
    CScene* pScene = TheScene();
    // The caller keeps the index it has, so it must name a slot of the table.
    if (!pScene || nChunk < 0 || nChunk >= pScene->ChunkSlots()) return false;
    // Only these three shapes are accepted; others are refused before the scene is asked, so the
    // chunk already in the slot is kept.
    if (nShape != 3 && nShape != 6 && nShape != 10) return false;
    // Goes in as the wanted slot and comes back as the one used. If chunk 7 is replaced while slot
    // 2 is free, it may return as 2, and the new chunk is then moved to 7.
    int32_t nIndex = nChunk;
    if (!pScene->CreateBoxChunk(&nIndex, nShape, w, h, d, nKind, pOwner, int16_t(nExtra)) ||
        nIndex < 0)
        return false;
    // The replaced chunk's slot was freed first, so only a lower free slot takes the new one.
    if (nIndex != nChunk && !pScene->MoveChunkSlot(nIndex, nChunk)) {
        // Without this the new chunk would stay in a slot whose number the caller never learns.
        pScene->DeleteFPolyChunk(nIndex);
        return false;
    }
    return true;
}

int32_t CScenePortImpl::FPolygonsToChunk(const CPolyGroup* pOwner, bool bCull) {
    CScene* pScene = TheScene();
    // The group owns the chunk's client (kind 2), so that picking finds it on screen.
    return pScene ? pScene->FPolygonsToChunk(pOwner, bCull) : -1;
}

// Turns the name into a slot number first, then looks for a face with that number. A texture not
// in the table ends the search early, since a negative slot can match no face.
bool CScenePortImpl::ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) {
    CScene* pScene = TheScene();
    const FPolyChunk* pChunk = pScene ? pScene->Chunk(nChunk) : nullptr;
    if (!pChunk) return false;
    int32_t nSlot;
    {
        // The inner block limits the lock to the lookup. The faces belong to the scene, which is
        // read without this lock.
        std::lock_guard lock(m_mutex);
        nSlot = m_pTexMan->FindTex(strTexture);
    }
    if (nSlot < 0) return false;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        const ScenePolygon& face = pChunk->Face(f);
        // nTexOrColor is a slot only on a textured face; without the flag test, a plain face of
        // colour 12 would match texture slot 12. Faces without three or four vertices are passed
        // over.
        if ((face.nVertices == 3 || face.nVertices == 4) && (face.nFlags & kScenePolyTextured) &&
            face.nTexOrColor == nSlot)
            return true;
    }
    return false;
}

// ---- speech balloons and text textures ----

namespace {

// The furniture's record handed to its drawn form; the text, cut as the form keeps it, and
// the colour scheme.
CSceneBalloon* DrawnFrom(const CBalloon& balloon) {
    // The result is used without a null check, so with true DrawnBalloon has to return a drawn
    // form. ShowBalloon passes false and handles null itself.
    CSceneBalloon* pDrawn = DrawnBalloon(balloon, true);
    pDrawn->SetText(balloon.m_strText);
    // Keeps the low four bits, so the scheme lies between 0 and 15: 18 becomes 2.
    pDrawn->m_nColor = balloon.m_nColor & 15;
    return pDrawn;
}

}  // namespace

// Text and colour are set before the bitmap is built, so that the picture shows the new ones.
void CScenePortImpl::BuildBalloon(const CBalloon& balloon) { DrawnFrom(balloon)->BuildBitmap(); }

// Places the balloon and updates its display. If a drawn form exists, its text and colour are not
// set again here; after changing them, call BuildBalloon first.
void CScenePortImpl::ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) {
    CSceneBalloon* pDrawn = DrawnBalloon(balloon, false);
    // Said without a redraw: the picture is made when first shown.
    if (!pDrawn) {
        pDrawn = DrawnFrom(balloon);
        pDrawn->BuildBitmap();
    }
    // The position is copied on each call, before UpdateDisplay, so a balloon that has moved is
    // shown in its new place. The screen point keeps its vertical part in z.
    pDrawn->m_x = balloon.m_ptScreen.x;
    pDrawn->m_y = balloon.m_ptScreen.z;
    pDrawn->UpdateDisplay(a, b);
}

int32_t CScenePortImpl::BalloonCount() {
    CScene* pScene = TheScene();
    return pScene ? pScene->m_nFurnBalloons : 0;
}

// A negative count is stored as 0, so BalloonCount does not return less than 0 for a count set
// here.
void CScenePortImpl::SetBalloonCount(int32_t nCount) {
    if (CScene* pScene = TheScene()) pScene->m_nFurnBalloons = std::max(nCount, 0);
}

void CScenePortImpl::BalloonsChanged() { SceneState().bBalloonRedraw = true; }

// The manager takes the bit depth before the text, the reverse of the port's order.
int32_t CScenePortImpl::CreateTextTex(const std::string& strText, int32_t nBits) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->CreateTextTex(nBits, strText);
}

namespace {

// The port's record of a pick; a wall feature carries the number of its wall.
CScenePick ToPortPick(const CScenePickResult& pick) {
    CScenePick out;
    // The kind is converted by its number, so the values of EPickKind must agree with the scene's
    // kPick constants.
    out.m_nKind = EPickKind(pick.nKind);
    out.m_point = pick.point;
    out.m_nIndex = pick.nIndex;
    // pObject has no type of its own; nKind alone tells what it points to, so each cast stands
    // behind its test. For other kinds both pointers keep their initial values.
    if (pick.nKind == kPickActor) out.m_pActor = static_cast<CActor*>(pick.pObject);
    if (pick.nKind == kPickGroup) out.m_pGroup = static_cast<CPolyGroup*>(pick.pObject);
    if (pick.nKind == kPickFeature && pick.pObject) {
        // For a feature the scene's index is replaced by its wall's: a pick with index 3 on wall
        // 12 gives 12, and a feature without a wall gives -1.
        const CWall* pWall = static_cast<CProp*>(pick.pObject)->m_pWall;
        out.m_nIndex = pWall ? pWall->m_nIndex : -1;
    }
    return out;
}

}  // namespace

// A miss and a missing scene both return a default pick. ItemUnderCursor and FindActorUnderPoint
// do the same and differ only in the scene search they use.
CScenePick CScenePortImpl::PickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude) {
    CScene* pScene = TheScene();
    CScenePickResult pick;
    if (!pScene || !pScene->PickPoint(x, y, pick, pExclude, 0)) return {};
    return ToPortPick(pick);
}

CScenePick CScenePortImpl::ItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude) {
    CScene* pScene = TheScene();
    CScenePickResult pick;
    if (!pScene || !pScene->ItemUnderCursor(false, x, y, pick, pExclude)) return {};
    return ToPortPick(pick);
}

// Starts from a point in the room instead of a screen position, and the search behind it is the
// scene's FindGroupUnderPoint.
CScenePick CScenePortImpl::FindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude) {
    CScene* pScene = TheScene();
    CScenePickResult pick;
    if (!pScene || !pScene->FindGroupUnderPoint(point, pick, pExclude)) return {};
    return ToPortPick(pick);
}

// The polygon is passed directly as its vector's memory with its own size, so it is not limited to
// four corners as the drawn polygons are.
bool CScenePortImpl::HitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                                      CVector& hit) {
    CScene* pScene = TheScene();
    return pScene && pScene->HitTestPolygonAt(x, y, int32_t(polygon.size()), polygon.data(), hit);
}

// The scene wants x and y before the chunk, and the face before the point. The numbers are all
// plain integers, so a swapped pair would still compile.
bool CScenePortImpl::RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                                      int32_t& nFace) {
    CScene* pScene = TheScene();
    return pScene && pScene->RayHitFPolyChunk(x, y, nChunk, nFace, point, true, true);
}

// Without a scene the result is 1, not the 0 or -1 that other calls here give.
int32_t CScenePortImpl::FollowLink(const CRoomLink* pLink) {
    CScene* pScene = TheScene();
    return pScene ? pScene->FollowLink(pLink) : 1;
}
