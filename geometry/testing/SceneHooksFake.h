/*
 * Fills a CSceneHooks table with lambdas that capture this and installs it from the constructor,
 * so that calls through the hooks land in this object. The appending hooks each build one
 * CSceneEntry and end in Append, whose result is the entry's index; hiding and range replacement
 * later address the same vectors by such indices. The remaining hooks go to the recorder m_rec or
 * to public fields, which a test sets before the call or reads after it. A replacement finishes by
 * calling m_fnShift, so that ranges kept elsewhere can follow the moved entries.
 */
#pragma once

// The scene as the geometry and the rooms see it: three polygon buffers that keep what is
// appended (polygons with all their values, prop, section, cull, region and bound markers,
// custom polygons), so that counts, read-back, hiding and range replacement work; the scene's
// flags and state as the test sets them. Calls without a buffer to keep are recorded
// ("SetFPolyChunkFace chunk face n texture",
// "SetBackground name scale", "ClearSceneParts buffer mask", "RemoveClient n", "Render mode",
// "FollowLink", "ReleaseAllSprites", "DelSide n", "AddPolyBuffer buffer entries",
// "ReplacePolygonRange buffer first last count section kind", "RebuildCurrentRoom name").
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/testing/CallRecorder.h"
#include "geometry/SceneHooks.h"

namespace geometrytest {

// The installed lambdas hold this object's address, so it must stay in place while the hooks are
// in use; a copy would not receive their calls.
class CSceneHooksFake : public basetest::CHooksFake<CSceneHooks, &SetSceneHooks> {
public:
    // CRoom::ShiftPolyRanges as the scene calls it after a replacement: the buffer, the first
    // entry, the size change, the section and its kind.
    using ShiftFn = std::function<void(ESceneBuffer nBuffer, int32_t nFirst, int32_t nDelta,
                                       int32_t nSection, int32_t nKind)>;

    CSceneHooksFake() {
        CSceneHooks hooks;
        // m_nKind keeps the default of CSceneEntry here, while the other appending hooks set it.
        hooks.m_fnAddPolygon = [this](ESceneBuffer nBuffer, const CScenePolygon& poly) {
            CSceneEntry entry;
            entry.m_poly = poly;
            return Append(nBuffer, entry);
        };
        hooks.m_fnAddPropMarker = [this](ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) {
            CSceneEntry entry;
            entry.m_nKind = ESceneEntry::PropMarker;
            entry.m_pProp = pProp;
            entry.m_bBegin = bBegin;
            return Append(nBuffer, entry);
        };
        hooks.m_fnAddCustomPolygon = [this](ESceneBuffer nBuffer, const void* pClient,
                                            int32_t nVertices, const CVector* pPoints) {
            CSceneEntry entry;
            entry.m_nKind = ESceneEntry::CustomPolygon;
            entry.m_pClient = pClient;
            entry.m_poly.m_nVertices = nVertices;
            // The entry has room for four points, but m_nVertices keeps the full count: with 6
            // vertices it says 6 while only points 0 to 3 are stored. Code reading the points back
            // must stop at four.
            for (int32_t i = 0; i < nVertices && i < 4; ++i)
                entry.m_poly.m_points[size_t(i)] = pPoints[i];
            return Append(nBuffer, entry);
        };
        hooks.m_fnAddSectionMarker = [this](ESceneBuffer nBuffer, const void* pSection,
                                            bool bBegin) {
            // Capturing pSection by reference is enough, because Marker calls the filler before it
            // returns and does not keep it.
            return Marker(nBuffer, ESceneEntry::SectionMarker, bBegin,
                          [&](CSceneEntry& e) { e.m_pClient = pSection; });
        };
        hooks.m_fnAddCullMarker = [this](ESceneBuffer nBuffer, bool bCull) {
            // A cull marker has no closing partner: m_bBegin is true both for switching on and for
            // switching off, and m_bCull tells them apart.
            return Marker(nBuffer, ESceneEntry::CullMarker, true,
                          [&](CSceneEntry& e) { e.m_bCull = bCull; });
        };
        hooks.m_fnBeginRegions = [this](ESceneBuffer nBuffer,
                                        const std::array<int32_t, 5>& anRegion) {
            return Marker(nBuffer, ESceneEntry::RegionMarker, true,
                          [&](CSceneEntry& e) { e.m_anRegion = anRegion; });
        };
        hooks.m_fnEndRegions = [this](ESceneBuffer nBuffer) {
            // The end marker carries no region values; a reader has to pair it with the begin
            // marker before it.
            return Marker(nBuffer, ESceneEntry::RegionMarker, false, [](CSceneEntry&) {});
        };
        hooks.m_fnBeginBound = [this](ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) {
            return Marker(nBuffer, ESceneEntry::BoundMarker, true, [&](CSceneEntry& e) {
                e.m_poly.m_nVertices = 4;
                e.m_poly.m_points = quad;
            });
        };
        hooks.m_fnEndBound = [this](ESceneBuffer nBuffer) {
            return Marker(nBuffer, ESceneEntry::BoundMarker, false, [](CSceneEntry&) {});
        };
        hooks.m_fnEntryCount = [this](ESceneBuffer nBuffer) {
            // Markers count as well as polygons, so this is also the index the next append will
            // return.
            return int32_t(Buffer(nBuffer).size());
        };
        // The lambda's deduced return type drops the reference, so it yields a copy, which a later
        // m_fnEmptyTemp does not clear.
        hooks.m_fnTempEntries = [this] { return Buffer(ESceneBuffer::Temp); };
        hooks.m_fnEmptyTemp = [this] { Buffer(ESceneBuffer::Temp).clear(); };
        hooks.m_fnSetPolygonRangeFlag = [this](ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd,
                                               bool bShow) {
            std::vector<CSceneEntry>& entries = Buffer(nBuffer);
            // nEnd is exclusive and the range is clipped to the buffer: -2 to 5 in a buffer of
            // three entries touches 0, 1 and 2. Markers inside the range get the flag too.
            for (int32_t i = std::max(nFirst, 0); i < nEnd && size_t(i) < entries.size(); ++i)
                entries[size_t(i)].m_bHidden = !bShow;
        };
        hooks.m_fnReplacePolygonRange = [this](ESceneBuffer nBuffer, int32_t nFirst,
                                               int32_t nLast, const CSceneEntry* pEntries,
                                               int32_t nCount, int32_t nSection, int32_t nKind) {
            // Recorded before the range check, so a refused call still shows up in the record.
            m_rec.Record("ReplacePolygonRange", int(nBuffer), nFirst, nLast, nCount, nSection,
                         nKind);
            std::vector<CSceneEntry>& entries = Buffer(nBuffer);
            // nLast is inclusive, unlike nEnd above. nLast == nFirst - 1 is the empty range, which
            // makes the call a pure insertion: in a buffer of 5, first 5 and last 4 append at the
            // end.
            if (nFirst < 0 || nLast < nFirst - 1 || nLast >= int32_t(entries.size())) {
                // ADD_FAILURE does not leave the function, hence the return, which keeps the
                // buffer unchanged and m_fnShift uncalled.
                ADD_FAILURE() << "ReplacePolygonRange outside the buffer: " << nFirst << ".."
                              << nLast << " of " << entries.size();
                return;
            }
            // Erasing first leaves nFirst as the insertion point. pEntries must not point into
            // this same buffer, since the erase moves or destroys its entries.
            entries.erase(entries.begin() + nFirst, entries.begin() + nLast + 1);
            entries.insert(entries.begin() + nFirst, pEntries, pEntries + nCount);
            // Replacing entries 2 to 4 by five new ones gives 5 - 3 = 2; replacing them by none
            // gives -3.
            int32_t nDelta = nCount - (nLast - nFirst + 1);
            // Called once the buffer has its new contents, so the callback sees the final indices.
            // A test that leaves it unset gets the replacement alone.
            if (m_fnShift) m_fnShift(nBuffer, nFirst, nDelta, nSection, nKind);
        };
        hooks.m_fnSetFPolyChunkFace = [this](int32_t nChunk, int32_t nFace, int32_t nVertices,
                                             const CVector* pPoints, const CChunkFace& face) {
            m_rec.Record("SetFPolyChunkFace", nChunk, nFace, nVertices, face.m_nTexture);
            std::vector<CVector>& points = m_chunkFaces[{nChunk, nFace}];
            // Keeps all the vertices, with no limit of four, and drops those of an earlier call
            // for the same chunk and face; the record still lists both calls.
            points.assign(pPoints, pPoints + nVertices);
        };
        hooks.m_fnSetBackground = [this](const std::string& strTexture, double dScale) {
            m_rec.Record("SetBackground", strTexture, dScale);
        };
        hooks.m_fnSetBackgroundIndex = [this](int32_t nIndex) { m_nBackgroundIndex = nIndex; };
        hooks.m_fnClearSceneParts = [this](int32_t nBuffer, uint32_t nMask) {
            m_rec.Record("ClearSceneParts", nBuffer, nMask);
        };
        hooks.m_fnRemoveClient = [this](int32_t nClient) { m_rec.Record("RemoveClient", nClient); };
        hooks.m_fnRender = [this](int32_t nMode) { m_rec.Record("Render", nMode); };
        hooks.m_fnSetDirty = [this](bool bDirty) { m_bDirty = bDirty; };
        hooks.m_fnPendingBuild = [this] { return m_bPendingBuild; };
        hooks.m_fnSetPendingBuild = [this](bool bPending) { m_bPendingBuild = bPending; };
        hooks.m_fnFollowLink = [this](const CRoomLink* pLink) {
            m_rec.Record("FollowLink");
            // Only the pointer is kept, so the link must still exist when a test looks through it.
            m_pLastLink = pLink;
            return m_nFollowLinkResult;
        };
        hooks.m_fnReleaseAllSprites = [this] { m_rec.Record("ReleaseAllSprites"); };
        hooks.m_fnDefaultFrustum = [this] { return m_defaultFrustum; };
        hooks.m_fnInArcRoom = [this] { return m_bInArcRoom; };
        hooks.m_fnRebuildCurrentRoom = [this](const std::string& strRoom) {
            m_rec.Record("RebuildCurrentRoom", strRoom);
        };
        hooks.m_fnPanoramaFixed = [this] { return m_bPanoramaFixed; };
        hooks.m_fnSetPanoramaFixed = [this](bool bFixed) { m_bPanoramaFixed = bFixed; };
        hooks.m_fnNoBackPolygons = [this] { return m_bNoBackPolygons; };
        hooks.m_fnSetNoBackPolygons = [this](bool bNone) { m_bNoBackPolygons = bNone; };
        hooks.m_fnOwnerRegion = [this] { return m_nOwnerRegion; };
        hooks.m_fnSetOwnerRegion = [this](int32_t nRegion) { m_nOwnerRegion = nRegion; };
        hooks.m_fnRendererBound = [this] { return m_bRendererBound; };
        hooks.m_fnRendererDelSide = [this](int32_t nSide) { m_rec.Record("DelSide", nSide); };
        hooks.m_fnRendererAddPolyBuffer = [this](ESceneBuffer nBuffer, int32_t nEntries) {
            m_rec.Record("AddPolyBuffer", int(nBuffer), nEntries);
        };
        // Comes last because the table is moved away here; a hook assigned after this would not be
        // part of what is installed.
        Install(std::move(hooks));
    }

    // The enumerator's value is the array index and is not checked, so it must be 0, 1 or 2. The
    // reference gives tests direct access to the entries, past the recorder.
    std::vector<CSceneEntry>& Buffer(ESceneBuffer nBuffer) {
        return m_buffers[size_t(nBuffer)];
    }

    ShiftFn m_fnShift;
    // Keyed by chunk, then face.
    std::map<std::pair<int32_t, int32_t>, std::vector<CVector>> m_chunkFaces;
    // Stays -1 until the hook sets an index, so a test can tell that no call came.
    int32_t m_nBackgroundIndex = -1;
    bool m_bPanoramaFixed = false;
    bool m_bNoBackPolygons = false;
    bool m_bDirty = false;
    bool m_bPendingBuild = false;
    const CRoomLink* m_pLastLink = nullptr;
    // What the FollowLink hook answers; set it before the call to try another outcome.
    int32_t m_nFollowLinkResult = 1;
    std::array<double, 6> m_defaultFrustum{-0.02, 0.02, -0.02, 0.02, 10.0, 25000.0};
    bool m_bInArcRoom = false;
    int32_t m_nOwnerRegion = -1;
    bool m_bRendererBound = false;

private:
    // fnFill runs after the kind and m_bBegin are set and before the entry is copied into the
    // buffer, so whatever it writes is stored.
    template <class F>
    int32_t Marker(ESceneBuffer nBuffer, ESceneEntry nKind, bool bBegin, F&& fnFill) {
        CSceneEntry entry;
        entry.m_nKind = nKind;
        entry.m_bBegin = bBegin;
        fnFill(entry);
        return Append(nBuffer, entry);
    }
    // The returned index holds only until the buffer is emptied or a replacement before it changes
    // the number of entries.
    int32_t Append(ESceneBuffer nBuffer, const CSceneEntry& entry) {
        std::vector<CSceneEntry>& entries = Buffer(nBuffer);
        entries.push_back(entry);
        return int32_t(entries.size() - 1);
    }
    std::array<std::vector<CSceneEntry>, 3> m_buffers;
};

}  // namespace geometrytest
