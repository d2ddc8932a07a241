/*
 * Answers the scene port's calls out of plain memory, so that geometry and room code can run in a
 * test and be checked afterwards. The constructor puts a lambda on each port member it covers, and
 * those lambdas work on the fake's own members. Whatever adds an entry ends in Append, markers by
 * way of Marker, and answers the entry's index within its buffer. Range replacement is both
 * recorded and carried out, and then passed on to m_fnShift so that the owner of stored indices
 * can move them. A test reads the outcome from the buffers, the public members and the list of
 * calls.
 */
#pragma once

// The scene as the geometry and the rooms see it, on the recording fake of the scene port: three
// polygon buffers that keep what is appended (polygons with all their values, prop, section, cull,
// region and bound markers, custom polygons), so that counts, read-back, hiding and range
// replacement work; the scene's flags and state as the test sets them. Calls without a buffer to
// keep are recorded
// ("SetFPolyChunkFace chunk face n texture",
// "SetBackground name scale", "ClearSceneParts buffer mask", "RemoveClient n", "Render mode",
// "FollowLink", "ReleaseAllSprites", "DelSide n", "AddPolyBuffer buffer entries",
// "ReplacePolygonRange buffer first last count section kind", "RebuildCurrentRoom name").
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/testing/CallRecorder.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"

namespace geometrytest {

// The public members are read at the moment of a call, so a test may change them between calls and
// the next call answers the new value.
class CSceneFake {
public:
    // CRoom::ShiftPolyRanges as the scene calls it after a replacement: the buffer, the first
    // entry, the size change, the section and its kind.
    using ShiftFn = std::function<void(ESceneBuffer nBuffer, int32_t nFirst, int32_t nDelta,
                                       int32_t nSection, int32_t nKind)>;

    using PortFake = basetest::CScenePortFake;

    // The lambdas capture this, so the fake has to stay at its address and outlive the code that
    // calls through the port.
    CSceneFake() : m_port() {
        // The entry keeps its default kind here; the other adding calls set theirs.
        m_port.Own(&PortFake::m_fnAddPolygon) = [this](ESceneBuffer nBuffer,
                                                       const CScenePolygon& poly) {
            CSceneEntry entry;
            entry.m_poly = poly;
            return Append(nBuffer, entry);
        };
        m_port.Own(&PortFake::m_fnAddPropMarker) = [this](ESceneBuffer nBuffer, const CProp* pProp,
                                                          bool bBegin) {
            CSceneEntry entry;
            entry.m_nKind = ESceneEntry::PropMarker;
            entry.m_pProp = pProp;
            entry.m_bBegin = bBegin;
            return Append(nBuffer, entry);
        };
        // m_points has room for four corners, so only the first four are copied while m_nVertices
        // keeps the full number. A call with 6 vertices leaves a count of 6 and 4 stored points,
        // so the count must not be used as a bound for reading m_points.
        m_port.Own(&PortFake::m_fnAddCustomPolygon) = [this](ESceneBuffer nBuffer,
                                                             const void* pClient, int32_t nVertices,
                                                             const CVector* pPoints) {
            CSceneEntry entry;
            entry.m_nKind = ESceneEntry::CustomPolygon;
            entry.m_pClient = pClient;
            entry.m_poly.m_nVertices = nVertices;
            for (int32_t i = 0; i < nVertices && i < 4; ++i)
                entry.m_poly.m_points[size_t(i)] = pPoints[i];
            return Append(nBuffer, entry);
        };
        m_port.Own(&PortFake::m_fnAddSectionMarker) = [this](ESceneBuffer nBuffer,
                                                             const void* pSection, bool bBegin) {
            return Marker(nBuffer, ESceneEntry::SectionMarker, bBegin,
                          [&](CSceneEntry& e) { e.m_pClient = pSection; });
        };
        // Turning culling on and turning it off are both begin markers; m_bCull tells them apart,
        // not m_bBegin.
        m_port.Own(&PortFake::m_fnAddCullMarker) = [this](ESceneBuffer nBuffer, bool bCull) {
            return Marker(nBuffer, ESceneEntry::CullMarker, true,
                          [&](CSceneEntry& e) { e.m_bCull = bCull; });
        };
        m_port.Own(&PortFake::m_fnBeginRegions) = [this](ESceneBuffer nBuffer,
                                                         const std::array<int32_t, 5>& anRegion) {
            return Marker(nBuffer, ESceneEntry::RegionMarker, true,
                          [&](CSceneEntry& e) { e.m_anRegion = anRegion; });
        };
        // The closing marker carries no region values; it pairs with its opening marker by kind
        // and position alone.
        m_port.Own(&PortFake::m_fnEndRegions) = [this](ESceneBuffer nBuffer) {
            return Marker(nBuffer, ESceneEntry::RegionMarker, false, [](CSceneEntry&) {});
        };
        m_port.Own(&PortFake::m_fnBeginBound) = [this](ESceneBuffer nBuffer,
                                                       const std::array<CVector, 4>& quad) {
            return Marker(nBuffer, ESceneEntry::BoundMarker, true, [&](CSceneEntry& e) {
                e.m_poly.m_nVertices = 4;
                e.m_poly.m_points = quad;
            });
        };
        m_port.Own(&PortFake::m_fnEndBound) = [this](ESceneBuffer nBuffer) {
            return Marker(nBuffer, ESceneEntry::BoundMarker, false, [](CSceneEntry&) {});
        };
        m_port.Own(&PortFake::m_fnEntryCount) = [this](ESceneBuffer nBuffer) {
            return int32_t(Buffer(nBuffer).size());
        };
        // The lambda returns by value, so the list it gives is a copy that a following
        // m_fnEmptyTemp does not touch.
        m_port.Own(&PortFake::m_fnTempEntries) = [this] { return Buffer(ESceneBuffer::Temp); };
        m_port.Own(&PortFake::m_fnEmptyTemp) = [this] { Buffer(ESceneBuffer::Temp).clear(); };
        // nEnd is exclusive, unlike nLast of the replacement below. The range is clipped to the
        // buffer at both ends: -2 to 3 on a buffer of two entries changes entries 0 and 1.
        m_port.Own(&PortFake::m_fnSetPolygonRangeFlag) =
            [this](ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd, bool bShow) {
                std::vector<CSceneEntry>& entries = Buffer(nBuffer);
                for (int32_t i = std::max(nFirst, 0); i < nEnd && size_t(i) < entries.size(); ++i)
                    entries[size_t(i)].m_bHidden = !bShow;
            };
        m_port.Own(&PortFake::m_fnReplacePolygonRange) =
            [this](ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast, const CSceneEntry* pEntries,
                   int32_t nCount, int32_t nSection, int32_t nKind) {
                // Recorded ahead of the range check, so a rejected call shows up in the list too.
                m_rec.Record("ReplacePolygonRange", int(nBuffer), nFirst, nLast, nCount, nSection,
                             nKind);
                std::vector<CSceneEntry>& entries = Buffer(nBuffer);
                // nLast is inclusive, and nLast == nFirst - 1 stands for an empty range, which
                // makes the call a pure insertion: 3..2 inserts before entry 3, and 0..-1 fills an
                // empty buffer. The size is cast to a signed type so that an nLast of -1 compares
                // as less than it. A range outside the buffer fails the test and changes nothing.
                if (nFirst < 0 || nLast < nFirst - 1 || nLast >= int32_t(entries.size())) {
                    ADD_FAILURE() << "ReplacePolygonRange outside the buffer: " << nFirst << ".."
                                  << nLast << " of " << entries.size();
                    return;
                }
                // pEntries must not point into this same buffer, because the erase moves or
                // destroys entries before the insert reads them.
                entries.erase(entries.begin() + nFirst, entries.begin() + nLast + 1);
                entries.insert(entries.begin() + nFirst, pEntries, pEntries + nCount);
                // New size minus old size: replacing 2..4 by five entries gives 5 - 3 = 2, and
                // removing them gives -3. The callback runs once the buffer has its new content,
                // and also when the change is 0.
                int32_t nDelta = nCount - (nLast - nFirst + 1);
                if (m_fnShift) m_fnShift(nBuffer, nFirst, nDelta, nSection, nKind);
            };
        m_port.Own(&PortFake::m_fnSetFPolyChunkFace) =
            [this](int32_t nChunk, int32_t nFace, int32_t nVertices, const CVector* pPoints,
                   const CChunkFace& face) {
                m_rec.Record("SetFPolyChunkFace", nChunk, nFace, nVertices, face.m_nTexture);
                // Keyed by chunk and face, so setting a face again replaces its points; of the
                // other face values only the texture is noted, in the recorded call.
                std::vector<CVector>& points = m_chunkFaces[{nChunk, nFace}];
                points.assign(pPoints, pPoints + nVertices);
            };
        m_port.Own(&PortFake::m_fnSetBackground) = [this](const std::string& strTexture,
                                                          double dScale) {
            m_rec.Record("SetBackground", strTexture, dScale);
        };
        m_port.Own(&PortFake::m_fnSetBackgroundIndex) = [this](int32_t nIndex) {
            m_nBackgroundIndex = nIndex;
        };
        // Only recorded: the entries in m_buffers stay, so a test that needs an emptied buffer
        // clears it through Buffer.
        m_port.Own(&PortFake::m_fnClearSceneParts) = [this](int32_t nBuffer, uint32_t nMask) {
            m_rec.Record("ClearSceneParts", nBuffer, nMask);
        };
        m_port.Own(&PortFake::m_fnRemoveClient) = [this](int32_t nClient) {
            m_rec.Record("RemoveClient", nClient);
        };
        m_port.Own(&PortFake::m_fnRender) = [this](int32_t nMode) {
            m_rec.Record("Render", nMode);
        };
        m_port.Own(&PortFake::m_fnSetDirty) = [this](bool bDirty) { m_bDirty = bDirty; };
        m_port.Own(&PortFake::m_fnPendingBuild) = [this] { return m_bPendingBuild; };
        m_port.Own(&PortFake::m_fnSetPendingBuild) = [this](bool bPending) {
            m_bPendingBuild = bPending;
        };
        // The recorded call does not name the link; m_pLastLink holds which one it was.
        m_port.Own(&PortFake::m_fnFollowLink) = [this](const CRoomLink* pLink) {
            m_rec.Record("FollowLink");
            m_pLastLink = pLink;
            return m_nFollowLinkResult;
        };
        m_port.Own(&PortFake::m_fnReleaseAllSprites) = [this] {
            m_rec.Record("ReleaseAllSprites");
        };
        m_port.Own(&PortFake::m_fnDefaultFrustum) = [this] { return m_defaultFrustum; };
        m_port.Own(&PortFake::m_fnInArcRoom) = [this] { return m_bInArcRoom; };
        // Nothing is rebuilt; the buffers stay as they were.
        m_port.Own(&PortFake::m_fnRebuildCurrentRoom) = [this](const std::string& strRoom) {
            m_rec.Record("RebuildCurrentRoom", strRoom);
        };
        m_port.Own(&PortFake::m_fnPanoramaFixed) = [this] { return m_bPanoramaFixed; };
        m_port.Own(&PortFake::m_fnSetPanoramaFixed) = [this](bool bFixed) {
            m_bPanoramaFixed = bFixed;
        };
        m_port.Own(&PortFake::m_fnNoBackPolygons) = [this] { return m_bNoBackPolygons; };
        m_port.Own(&PortFake::m_fnSetNoBackPolygons) = [this](bool bNone) {
            m_bNoBackPolygons = bNone;
        };
        m_port.Own(&PortFake::m_fnOwnerRegion) = [this] { return m_nOwnerRegion; };
        m_port.Own(&PortFake::m_fnSetOwnerRegion) = [this](int32_t nRegion) {
            m_nOwnerRegion = nRegion;
        };
        m_port.Own(&PortFake::m_fnRendererBound) = [this] { return m_bRendererBound; };
        m_port.Own(&PortFake::m_fnRendererDelSide) = [this](int32_t nSide) {
            m_rec.Record("DelSide", nSide);
        };
        m_port.Own(&PortFake::m_fnRendererAddPolyBuffer) = [this](ESceneBuffer nBuffer,
                                                                  int32_t nEntries) {
            m_rec.Record("AddPolyBuffer", int(nBuffer), nEntries);
        };
    }
    // A copy would hold lambdas that still work on the original's members.
    CSceneFake(const CSceneFake&) = delete;
    CSceneFake& operator=(const CSceneFake&) = delete;

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }
    // The port fake, for a test that answers one more member itself.
    basetest::CScenePortFake& Port() { return *m_port; }

    // The enum value is the array index, so it has to lie within 0 to 2. The reference is
    // writable, which lets a test prepare entries without a port call.
    std::vector<CSceneEntry>& Buffer(ESceneBuffer nBuffer) { return m_buffers[size_t(nBuffer)]; }

    // May stay empty; a replacement then changes the buffer and notifies nobody.
    ShiftFn m_fnShift;
    std::map<std::pair<int32_t, int32_t>, std::vector<CVector>> m_chunkFaces;
    int32_t m_nBackgroundIndex = -1;
    bool m_bPanoramaFixed = false;
    bool m_bNoBackPolygons = false;
    bool m_bDirty = false;
    bool m_bPendingBuild = false;
    // Not owned, and valid only as long as the caller's link lives.
    const CRoomLink* m_pLastLink = nullptr;
    int32_t m_nFollowLinkResult = 1;
    std::array<double, 6> m_defaultFrustum{-0.02, 0.02, -0.02, 0.02, 10.0, 25000.0};
    bool m_bInArcRoom = false;
    int32_t m_nOwnerRegion = -1;
    bool m_bRendererBound = false;

private:
    // fnFill runs after the kind and the begin flag are set and before Append copies the entry, so
    // what it writes is stored. It is called at once and not kept, which is why the callers may
    // capture their arguments by reference.
    template <class F>
    int32_t Marker(ESceneBuffer nBuffer, ESceneEntry nKind, bool bBegin, F&& fnFill) {
        CSceneEntry entry;
        entry.m_nKind = nKind;
        entry.m_bBegin = bBegin;
        fnFill(entry);
        return Append(nBuffer, entry);
    }
    // The answer is the index of the new entry, 0 for the first one in a buffer. It stays right
    // only until a replacement further forward changes the number of entries before it.
    int32_t Append(ESceneBuffer nBuffer, const CSceneEntry& entry) {
        std::vector<CSceneEntry>& entries = Buffer(nBuffer);
        entries.push_back(entry);
        return int32_t(entries.size() - 1);
    }
    basetest::CCallRecorder m_rec;
    std::array<std::vector<CSceneEntry>, 3> m_buffers;
    // Declared last, so it is built after the recorder and buffers its lambdas use and destroyed
    // before them.
    basetest::CPortFake<PortFake> m_port;
};

}  // namespace geometrytest
