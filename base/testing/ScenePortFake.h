/*
 * Lets a test watch and steer code that talks to the scene through its port. A method first passes
 * its name and chosen arguments to m_rec, then forwards the call to its hook if one is set. With
 * no hook, a method that returns a value asks CNullScenePort, and a void method does nothing more.
 * The texture slot reads and reference counts skip the recorder. The methods share no state
 * besides the recorder, so a setter never changes what a getter answers unless the test's hooks
 * link the two.
 */
#pragma once

// A recording fake of the scene port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ScenePort.h"
#include "base/testing/CallRecorder.h"









#include <string>






namespace basetest {

class CScenePortFake : public CNullScenePort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CScenePortFake();
    ~CScenePortFake() override;
    // Holds arguments, not results. Since a call is recorded before its hook runs, a hook that
    // calls back into the port has its own call recorded ahead of the inner one, and a hook that
    // throws still leaves its call recorded.
    CCallRecorder m_rec;





    // Hooks are plain public members: a test may set, replace or clear one between calls, and the
    // next call sees the change. A lambda that captures locals by reference must be cleared before
    // those locals go away if the fake lives longer.
    std::function<int32_t(ESceneBuffer, const CScenePolygon&)> m_fnAddPolygon;
    int32_t AddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly) override {
        // Only the buffer is recorded, as an int; the polygon itself is seen by the hook alone, so
        // a test that checks vertices or texture must set m_fnAddPolygon and copy what it needs
        // there.
        m_rec.Record("AddPolygon", int(nBuffer));
        return m_fnAddPolygon ? m_fnAddPolygon(nBuffer, poly)
                              : CNullScenePort::AddPolygon(nBuffer, poly);
    }
    std::function<int32_t(ESceneBuffer, const CProp*, bool)> m_fnAddPropMarker;
    int32_t AddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) override {
        // Records the buffer and 1 for a begin marker or 0 for an end marker. The prop pointer is
        // left out, so the record alone cannot tell the markers of two props apart.
        m_rec.Record("AddPropMarker", int(nBuffer), int(bBegin));
        return m_fnAddPropMarker ? m_fnAddPropMarker(nBuffer, pProp, bBegin)
                                 : CNullScenePort::AddPropMarker(nBuffer, pProp, bBegin);
    }
    std::function<int32_t(ESceneBuffer, const void*, int32_t, const CVector*)> m_fnAddCustomPolygon;
    // The hook gets pPoints as a bare pointer with nVertices as its length. Copy the points inside
    // the hook if the test looks at them later, because the caller need not keep them after the
    // call.
    int32_t AddCustomPolygon(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                             const CVector* pPoints) override {
        m_rec.Record("AddCustomPolygon", int(nBuffer), nVertices);
        return m_fnAddCustomPolygon
                   ? m_fnAddCustomPolygon(nBuffer, pClient, nVertices, pPoints)
                   : CNullScenePort::AddCustomPolygon(nBuffer, pClient, nVertices, pPoints);
    }
    std::function<int32_t(ESceneBuffer)> m_fnEntryCount;
    // The answer does not follow from earlier AddPolygon calls: the fake keeps no entries. Code
    // that uses the count as a range start or end needs a hook that returns fitting numbers.
    int32_t EntryCount(ESceneBuffer nBuffer) override {
        m_rec.Record("EntryCount", int(nBuffer));
        return m_fnEntryCount ? m_fnEntryCount(nBuffer) : CNullScenePort::EntryCount(nBuffer);
    }
    std::function<int32_t(ESceneBuffer, const void*, bool)> m_fnAddSectionMarker;
    int32_t AddSectionMarker(ESceneBuffer nBuffer, const void* pSection, bool bBegin) override {
        // As with the prop markers, the section pointer goes to the hook but not into the record.
        m_rec.Record("AddSectionMarker", int(nBuffer), int(bBegin));
        return m_fnAddSectionMarker ? m_fnAddSectionMarker(nBuffer, pSection, bBegin)
                                    : CNullScenePort::AddSectionMarker(nBuffer, pSection, bBegin);
    }
    std::function<int32_t(ESceneBuffer, bool)> m_fnAddCullMarker;
    // The flag is recorded as 1 or 0, so switching culling on and then off for a buffer shows as
    // two records that differ only in the last value.
    int32_t AddCullMarker(ESceneBuffer nBuffer, bool bCull) override {
        m_rec.Record("AddCullMarker", int(nBuffer), int(bCull));
        return m_fnAddCullMarker ? m_fnAddCullMarker(nBuffer, bCull)
                                 : CNullScenePort::AddCullMarker(nBuffer, bCull);
    }
    std::function<int32_t(ESceneBuffer, const std::array<int32_t, 5>&)> m_fnBeginRegions;
    int32_t BeginRegions(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion) override {
        // The five region numbers are not recorded; only the hook sees them.
        m_rec.Record("BeginRegions", int(nBuffer));
        return m_fnBeginRegions ? m_fnBeginRegions(nBuffer, anRegion)
                                : CNullScenePort::BeginRegions(nBuffer, anRegion);
    }
    std::function<int32_t(ESceneBuffer)> m_fnEndRegions;
    // The fake does not check that an EndRegions follows a BeginRegions. A test that cares about
    // the pairing has to compare the two in the record.
    int32_t EndRegions(ESceneBuffer nBuffer) override {
        m_rec.Record("EndRegions", int(nBuffer));
        return m_fnEndRegions ? m_fnEndRegions(nBuffer) : CNullScenePort::EndRegions(nBuffer);
    }
    std::function<int32_t(ESceneBuffer, const std::array<CVector, 4>&)> m_fnBeginBound;
    // The four corners go to the hook and not to the record, so a test of the quad's shape or
    // order needs m_fnBeginBound.
    int32_t BeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) override {
        m_rec.Record("BeginBound", int(nBuffer));
        return m_fnBeginBound ? m_fnBeginBound(nBuffer, quad)
                              : CNullScenePort::BeginBound(nBuffer, quad);
    }
    std::function<int32_t(ESceneBuffer)> m_fnEndBound;
    int32_t EndBound(ESceneBuffer nBuffer) override {
        m_rec.Record("EndBound", int(nBuffer));
        return m_fnEndBound ? m_fnEndBound(nBuffer) : CNullScenePort::EndBound(nBuffer);
    }
    std::function<std::vector<CSceneEntry>()> m_fnTempEntries;
    // Returns the entries by value, so the caller works on its own vector and changes to it do not
    // reach what the hook holds.
    std::vector<CSceneEntry> TempEntries() override {
        m_rec.Record("TempEntries");
        return m_fnTempEntries ? m_fnTempEntries() : CNullScenePort::TempEntries();
    }
    std::function<void()> m_fnEmptyTemp;
    // The test of the hook is needed: calling an empty std::function throws
    // std::bad_function_call. It also does not empty what m_fnTempEntries returns; the two hooks
    // must share a vector for that.
    void EmptyTemp() override {
        m_rec.Record("EmptyTemp");
        if (m_fnEmptyTemp) m_fnEmptyTemp();
    }
    std::function<void(ESceneBuffer, int32_t, int32_t, bool)> m_fnSetPolygonRangeFlag;
    void SetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd,
                             bool bShow) override {
        // Both ends of the range are recorded as passed, without a check that nFirst is below
        // nEnd, so an empty or reversed range is visible to the test too.
        m_rec.Record("SetPolygonRangeFlag", int(nBuffer), nFirst, nEnd, int(bShow));
        if (m_fnSetPolygonRangeFlag) m_fnSetPolygonRangeFlag(nBuffer, nFirst, nEnd, bShow);
    }
    std::function<void(ESceneBuffer, int32_t, int32_t, const CSceneEntry*, int32_t, int32_t,
                       int32_t)>
        m_fnReplacePolygonRange;
    // pEntries is handed on as a bare pointer with nCount as its length, and only the count is
    // recorded. A hook that inspects the new entries must read no more than nCount of them and
    // copy those it wants to keep.
    void ReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                             const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                             int32_t nKind) override {
        m_rec.Record("ReplacePolygonRange", int(nBuffer), nFirst, nLast, nCount, nSection, nKind);
        if (m_fnReplacePolygonRange)
            m_fnReplacePolygonRange(nBuffer, nFirst, nLast, pEntries, nCount, nSection, nKind);
    }
    std::function<void(int32_t, int32_t, int32_t, const CVector*, const CChunkFace&)>
        m_fnSetFPolyChunkFace;
    void SetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices, const CVector* pPoints,
                           const CChunkFace& face) override {
        // The record identifies the face by chunk, face and vertex count. Points and face
        // attributes reach only the hook, as borrowed data.
        m_rec.Record("SetFPolyChunkFace", nChunk, nFace, nVertices);
        if (m_fnSetFPolyChunkFace) m_fnSetFPolyChunkFace(nChunk, nFace, nVertices, pPoints, face);
    }
    std::function<void(const std::string&, double)> m_fnSetBackground;
    void SetBackground(const std::string& strTexture, double dScale) override {
        // Values go in as texture name, then scale as a double, so an expected scale should be
        // given as the same double and not as a rounded one.
        m_rec.Record("SetBackground", strTexture, dScale);
        if (m_fnSetBackground) m_fnSetBackground(strTexture, dScale);
    }
    std::function<void(int32_t)> m_fnSetBackgroundIndex;
    // Has its own hook and record name, apart from SetBackground; a test that wants to catch every
    // background change must watch both.
    void SetBackgroundIndex(int32_t nIndex) override {
        m_rec.Record("SetBackgroundIndex", nIndex);
        if (m_fnSetBackgroundIndex) m_fnSetBackgroundIndex(nIndex);
    }
    std::function<bool()> m_fnPanoramaFixed;
    // SetPanoramaFixed(true) does not make this return true. To have the setting stick, let both
    // hooks use one variable: the setter's hook stores the flag and this one returns it.
    bool PanoramaFixed() override {
        m_rec.Record("PanoramaFixed");
        return m_fnPanoramaFixed ? m_fnPanoramaFixed() : CNullScenePort::PanoramaFixed();
    }
    std::function<void(bool)> m_fnSetPanoramaFixed;
    void SetPanoramaFixed(bool bFixed) override {
        m_rec.Record("SetPanoramaFixed", int(bFixed));
        if (m_fnSetPanoramaFixed) m_fnSetPanoramaFixed(bFixed);
    }
    std::function<bool()> m_fnNoBackPolygons;
    bool NoBackPolygons() override {
        m_rec.Record("NoBackPolygons");
        return m_fnNoBackPolygons ? m_fnNoBackPolygons() : CNullScenePort::NoBackPolygons();
    }
    std::function<void(bool)> m_fnSetNoBackPolygons;
    // Only records and forwards; NoBackPolygons keeps its former answer unless the test's two
    // hooks share a flag.
    void SetNoBackPolygons(bool bNone) override {
        m_rec.Record("SetNoBackPolygons", int(bNone));
        if (m_fnSetNoBackPolygons) m_fnSetNoBackPolygons(bNone);
    }
    std::function<void(const std::string&)> m_fnRebuildCurrentRoom;
    // Nothing is rebuilt here. If the code under test expects new scene content after this call,
    // the hook must provide it, for example by changing what the other hooks return.
    void RebuildCurrentRoom(const std::string& strRoom) override {
        m_rec.Record("RebuildCurrentRoom", strRoom);
        if (m_fnRebuildCurrentRoom) m_fnRebuildCurrentRoom(strRoom);
    }
    std::function<void(int32_t, uint32_t)> m_fnClearSceneParts;
    // The buffer is a plain int32_t here, not an ESceneBuffer, and is recorded without a cast. The
    // mask is recorded whole as an unsigned value, so compare it with an unsigned one.
    void ClearSceneParts(int32_t nBuffer, uint32_t nMask) override {
        m_rec.Record("ClearSceneParts", nBuffer, nMask);
        if (m_fnClearSceneParts) m_fnClearSceneParts(nBuffer, nMask);
    }
    std::function<void(int32_t)> m_fnRemoveClient;
    void RemoveClient(int32_t nClient) override {
        m_rec.Record("RemoveClient", nClient);
        if (m_fnRemoveClient) m_fnRemoveClient(nClient);
    }
    std::function<void(int32_t)> m_fnRender;
    // Draws nothing; the record shows that a redraw was asked for and with which mode. Rendering
    // through RenderExternal is recorded under that other name.
    void Render(int32_t nMode) override {
        m_rec.Record("Render", nMode);
        if (m_fnRender) m_fnRender(nMode);
    }
    std::function<void(bool)> m_fnSetDirty;
    // Both values are recorded, so a test can tell a call that marks the scene dirty (1) from one
    // that clears the mark (0).
    void SetDirty(bool bDirty) override {
        m_rec.Record("SetDirty", int(bDirty));
        if (m_fnSetDirty) m_fnSetDirty(bDirty);
    }
    std::function<bool()> m_fnPendingBuild;
    // Being a query, it still adds a record each time it is asked, so a test that compares the
    // whole record must allow for these calls, and a loop that waits on the answer needs a hook
    // that changes it.
    bool PendingBuild() override {
        m_rec.Record("PendingBuild");
        return m_fnPendingBuild ? m_fnPendingBuild() : CNullScenePort::PendingBuild();
    }
    std::function<void(bool)> m_fnSetPendingBuild;
    void SetPendingBuild(bool bPending) override {
        m_rec.Record("SetPendingBuild", int(bPending));
        if (m_fnSetPendingBuild) m_fnSetPendingBuild(bPending);
    }
    std::function<int32_t(const CRoomLink*)> m_fnFollowLink;
    // The link is not recorded: the record shows that a link was followed, not which one. Use the
    // hook to check the pointer, which it receives just as the caller passed it.
    int32_t FollowLink(const CRoomLink* pLink) override {
        m_rec.Record("FollowLink");
        return m_fnFollowLink ? m_fnFollowLink(pLink) : CNullScenePort::FollowLink(pLink);
    }
    std::function<void()> m_fnReleaseAllSprites;
    void ReleaseAllSprites() override {
        m_rec.Record("ReleaseAllSprites");
        if (m_fnReleaseAllSprites) m_fnReleaseAllSprites();
    }
    std::function<std::array<double, 6>()> m_fnDefaultFrustum;
    // The six values come back as an array by value, so the caller may change its copy without
    // affecting the next answer.
    std::array<double, 6> DefaultFrustum() override {
        m_rec.Record("DefaultFrustum");
        return m_fnDefaultFrustum ? m_fnDefaultFrustum() : CNullScenePort::DefaultFrustum();
    }
    std::function<bool()> m_fnInArcRoom;
    bool InArcRoom() override {
        m_rec.Record("InArcRoom");
        return m_fnInArcRoom ? m_fnInArcRoom() : CNullScenePort::InArcRoom();
    }
    std::function<int32_t()> m_fnOwnerRegion;
    // Independent of SetOwnerRegion. Code that saves the region, changes it and restores it will
    // read the same answer throughout unless the hooks share a variable; the record still shows
    // the values set and their order.
    int32_t OwnerRegion() override {
        m_rec.Record("OwnerRegion");
        return m_fnOwnerRegion ? m_fnOwnerRegion() : CNullScenePort::OwnerRegion();
    }
    std::function<void(int32_t)> m_fnSetOwnerRegion;
    void SetOwnerRegion(int32_t nRegion) override {
        m_rec.Record("SetOwnerRegion", nRegion);
        if (m_fnSetOwnerRegion) m_fnSetOwnerRegion(nRegion);
    }
    std::function<bool()> m_fnRendererBound;
    // CSceneItemPortsFake answers this through its m_bPluginBound flag, read at each call, so a
    // test can bind or unbind the renderer midway.
    bool RendererBound() override {
        m_rec.Record("RendererBound");
        return m_fnRendererBound ? m_fnRendererBound() : CNullScenePort::RendererBound();
    }
    std::function<void(int32_t)> m_fnRendererDelSide;
    void RendererDelSide(int32_t nSide) override {
        m_rec.Record("RendererDelSide", nSide);
        if (m_fnRendererDelSide) m_fnRendererDelSide(nSide);
    }
    std::function<void(ESceneBuffer, int32_t)> m_fnRendererAddPolyBuffer;
    // Records the number of entries announced for the buffer. It is not compared with EntryCount,
    // which a test may have set to something else.
    void RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries) override {
        m_rec.Record("RendererAddPolyBuffer", int(nBuffer), nEntries);
        if (m_fnRendererAddPolyBuffer) m_fnRendererAddPolyBuffer(nBuffer, nEntries);
    }
    std::function<int32_t()> m_fnNewChunk;
    // The fake hands out no chunk numbers of its own. When the code under test makes several
    // chunks, the hook should return a different number each time, or later records cannot be told
    // apart by chunk. The number returned is not recorded.
    int32_t NewChunk() override {
        m_rec.Record("NewChunk");
        return m_fnNewChunk ? m_fnNewChunk() : CNullScenePort::NewChunk();
    }
    std::function<void(int32_t)> m_fnDeleteChunk;
    // Any number is accepted, even one NewChunk never returned or one already deleted; leaks and
    // double deletes show only if the test matches the records with the numbers its NewChunk hook
    // gave out.
    void DeleteChunk(int32_t nChunk) override {
        m_rec.Record("DeleteChunk", nChunk);
        if (m_fnDeleteChunk) m_fnDeleteChunk(nChunk);
    }
    std::function<int32_t(int32_t)> m_fnChunkFaceCount;
    // This and ChunkFace have separate hooks. Code that loops from 0 up to the count calls
    // ChunkFace once for each face, so set both hooks to agree: a count of 2 needs answers for
    // faces 0 and 1.
    int32_t ChunkFaceCount(int32_t nChunk) override {
        m_rec.Record("ChunkFaceCount", nChunk);
        return m_fnChunkFaceCount ? m_fnChunkFaceCount(nChunk)
                                  : CNullScenePort::ChunkFaceCount(nChunk);
    }
    std::function<std::vector<CVector>(int32_t, int32_t)> m_fnChunkFace;
    std::vector<CVector> ChunkFace(int32_t nChunk, int32_t nFace) override {
        m_rec.Record("ChunkFace", nChunk, nFace);
        return m_fnChunkFace ? m_fnChunkFace(nChunk, nFace)
                             : CNullScenePort::ChunkFace(nChunk, nFace);
    }
    std::function<void(int32_t, int32_t, int32_t, uint32_t)> m_fnSetChunkFaceLook;
    // The record keeps all four arguments, so no hook is needed to check a face's look. The
    // parameter nTexOrColor is passed on as it is, with no attempt to tell which of the two it
    // holds.
    void SetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor,
                          uint32_t nFlags) override {
        m_rec.Record("SetChunkFaceLook", nChunk, nFace, nTexOrColor, nFlags);
        if (m_fnSetChunkFaceLook) m_fnSetChunkFaceLook(nChunk, nFace, nTexOrColor, nFlags);
    }
    std::function<void(int32_t, const CVector&)> m_fnMoveChunk;
    // The delta is absent from the record, and no chunk geometry moves: ChunkFace and ChunkBBox
    // answer as before unless the hooks take the move into account.
    void MoveChunk(int32_t nChunk, const CVector& delta) override {
        m_rec.Record("MoveChunk", nChunk);
        if (m_fnMoveChunk) m_fnMoveChunk(nChunk, delta);
    }
    std::function<void(int32_t, const CMatrix&, const CVector&)> m_fnRotateChunk;
    // Only the chunk number is recorded; the matrix and the centre must be checked in the hook.
    void RotateChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre) override {
        m_rec.Record("RotateChunk", nChunk);
        if (m_fnRotateChunk) m_fnRotateChunk(nChunk, rotation, centre);
    }
    std::function<void(int32_t, bool)> m_fnShowChunk;
    void ShowChunk(int32_t nChunk, bool bShow) override {
        m_rec.Record("ShowChunk", nChunk, int(bShow));
        if (m_fnShowChunk) m_fnShowChunk(nChunk, bShow);
    }
    std::function<void(int32_t, int32_t)> m_fnSetChunkAlpha;
    // The percentage is recorded and forwarded without clamping, so a value outside 0 to 100
    // reaches the test as it was passed.
    void SetChunkAlpha(int32_t nChunk, int32_t nPercent) override {
        m_rec.Record("SetChunkAlpha", nChunk, nPercent);
        if (m_fnSetChunkAlpha) m_fnSetChunkAlpha(nChunk, nPercent);
    }
    std::function<void(int32_t, const CVector&, float)> m_fnCalcChunkBright;
    // Records the chunk and fLux but not the light's position. The strength is recorded as a
    // float, which matters when it is compared with a double: 0.1f and 0.1 are not equal.
    void CalcChunkBright(int32_t nChunk, const CVector& light, float fLux) override {
        m_rec.Record("CalcChunkBright", nChunk, fLux);
        if (m_fnCalcChunkBright) m_fnCalcChunkBright(nChunk, light, fLux);
    }
    std::function<std::vector<CVector>(int32_t)> m_fnCalcChunkNormals;
    std::vector<CVector> CalcChunkNormals(int32_t nChunk) override {
        m_rec.Record("CalcChunkNormals", nChunk);
        return m_fnCalcChunkNormals ? m_fnCalcChunkNormals(nChunk)
                                    : CNullScenePort::CalcChunkNormals(nChunk);
    }
    std::function<bool(int32_t, CBounds&)> m_fnChunkBBox;
    // The fake does not clear out before the call. A hook that returns true should fill it, since
    // otherwise the caller goes on with whatever it held before; a hook that returns false can
    // leave it alone.
    bool ChunkBBox(int32_t nChunk, CBounds& out) override {
        m_rec.Record("ChunkBBox", nChunk);
        return m_fnChunkBBox ? m_fnChunkBBox(nChunk, out) : CNullScenePort::ChunkBBox(nChunk, out);
    }
    std::function<bool(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*, int32_t)>
        m_fnCreateBoxChunk;
    bool CreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d, int32_t e,
                        const void* pOwner, int32_t b) override {
        // pOwner sits between e and b in the call but is left out of the record, so b follows e
        // directly: CreateBoxChunk(3, 1, 10, 20, 30, 0, pOwner, 7) is recorded with 3, 1, 10, 20,
        // 30, 0, 7.
        m_rec.Record("CreateBoxChunk", nChunk, nShape, w, h, d, e, b);
        return m_fnCreateBoxChunk
                   ? m_fnCreateBoxChunk(nChunk, nShape, w, h, d, e, pOwner, b)
                   : CNullScenePort::CreateBoxChunk(nChunk, nShape, w, h, d, e, pOwner, b);
    }
    std::function<CScenePick(int32_t, int32_t, const CPolyGroup*)> m_fnPickPoint;
    // Takes the same arguments as ItemUnderCursor but has its own hook and record name, so a test
    // can let the two answer differently at one point.
    CScenePick PickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude) override {
        m_rec.Record("PickPoint", x, y);
        return m_fnPickPoint ? m_fnPickPoint(x, y, pExclude)
                             : CNullScenePort::PickPoint(x, y, pExclude);
    }
    std::function<CScenePick(int32_t, int32_t, const CPolyGroup*)> m_fnItemUnderCursor;
    CScenePick ItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude) override {
        // pExclude is not recorded. To check that the code under test leaves a dragged group out
        // of the pick, compare the pointer inside the hook.
        m_rec.Record("ItemUnderCursor", x, y);
        return m_fnItemUnderCursor ? m_fnItemUnderCursor(x, y, pExclude)
                                   : CNullScenePort::ItemUnderCursor(x, y, pExclude);
    }
    std::function<CScenePick(const CVector&, const CPolyGroup*)> m_fnFindActorUnderPoint;
    CScenePick FindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude) override {
        // Recorded by name alone, so the record proves only that the search took place; the point
        // and the excluded group go to the hook.
        m_rec.Record("FindActorUnderPoint");
        return m_fnFindActorUnderPoint ? m_fnFindActorUnderPoint(point, pExclude)
                                       : CNullScenePort::FindActorUnderPoint(point, pExclude);
    }
    std::function<void(int32_t, CPolyGroup*, int32_t, const CVector&, float)>
        m_fnSetSelection;
    // The group pointer is not const, so a hook can change the group. Kind, chunk and size are
    // recorded, while the group and the point are not.
    void SetSelection(int32_t nKind, CPolyGroup* pGroup, int32_t nChunk, const CVector& point,
                      float fSize) override {
        m_rec.Record("SetSelection", nKind, nChunk, fSize);
        if (m_fnSetSelection) m_fnSetSelection(nKind, pGroup, nChunk, point, fSize);
    }
    std::function<void()> m_fnClearSelection;
    void ClearSelection() override {
        m_rec.Record("ClearSelection");
        if (m_fnClearSelection) m_fnClearSelection();
    }
    std::function<void(const CVector&)> m_fnMoveSelectionMark;
    // The mark's position is not recorded, and a move is accepted even when no SetSelection came
    // before it.
    void MoveSelectionMark(const CVector& point) override {
        m_rec.Record("MoveSelectionMark");
        if (m_fnMoveSelectionMark) m_fnMoveSelectionMark(point);
    }
    std::function<bool(int32_t, int32_t, const std::vector<CVector>&, CVector&)>
        m_fnHitTestPolygonAt;
    bool HitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                          CVector& hit) override {
        // The polygon is recorded by its vertex count alone, a size_t; an empty one shows as 0.
        // The hook gets the full list and sets hit when it returns true.
        m_rec.Record("HitTestPolygonAt", x, y, polygon.size());
        return m_fnHitTestPolygonAt ? m_fnHitTestPolygonAt(x, y, polygon, hit)
                                    : CNullScenePort::HitTestPolygonAt(x, y, polygon, hit);
    }
    std::function<void()> m_fnClearPartialRedraw;
    void ClearPartialRedraw() override {
        m_rec.Record("ClearPartialRedraw");
        if (m_fnClearPartialRedraw) m_fnClearPartialRedraw();
    }


    // This hook takes bCull only, so the owner passed to FPolygonsToChunk does not reach it. From
    // here on a run of hooks is declared together, with the methods that use them below.
    std::function<int32_t(bool bCull)> m_fnFPolygonsToChunk;
    std::function<int32_t(const CSpriteRequest& sprite)> m_fnAddSprite;
    std::function<void(int32_t nSprite, int32_t nRegion)> m_fnSetSpriteRegion;
    std::function<void(int32_t nSprite)> m_fnRemoveSprite;
    std::function<bool(int32_t nChunk, const std::string& strTexture)> m_fnChunkShowsTexture;
    // point and nFace are references into the caller's variables, through which the hook hands
    // back where the ray met the chunk and on which face.
    std::function<bool(int32_t nChunk, int32_t x, int32_t y, CVector& point, int32_t& nFace)>
        m_fnRayHitFPolyChunk;
    std::function<void()> m_fnRenderExternal;
    std::function<bool()> m_fnSceneEntered;
    std::function<void(const CBalloon& balloon)> m_fnBuildBalloon;
    std::function<void(const CBalloon& balloon, int32_t a, int32_t b)> m_fnShowBalloon;
    std::function<int32_t()> m_fnBalloonCount;
    std::function<void(int32_t nCount)> m_fnSetBalloonCount;
    std::function<void()> m_fnBalloonsChanged;
    std::function<std::array<double, 4>(bool bPlugin, const CVector& point)> m_fnTransformPoint;
    std::function<CProjectedPoint(bool bPlugin, const std::array<double, 4>& eye)> m_fnProjectPoint;
    std::function<bool(CGridPoint& ptCentre)> m_fnViewCentre;
    std::function<PluginHandle(const CPluginFurnRecord& record)> m_fnPluginCreateFurn;
    std::function<void(PluginHandle h, CPluginFurnData& data)> m_fnPluginSetFurnData;
    std::function<void(PluginHandle h)> m_fnPluginDelFurn;
    std::function<PluginHandle(int32_t nChunk, uint32_t nFlags,
                               const std::vector<CVector>& normals)>
        m_fnPluginCreateGroup;
    std::function<void(PluginHandle h)> m_fnPluginDelGroup;
    std::function<void(PluginHandle h, const CPluginGroupData& data)> m_fnPluginSetGroupData;
    std::function<void(PluginHandle h, int32_t nCode)> m_fnPluginSignal;
    std::function<PluginHandle(int32_t nChunk, PluginHandle hTexture)> m_fnPluginCreateThingGroup;
    std::function<void(PluginHandle h)> m_fnPluginDelThingGroup;
    std::function<PluginHandle(const DIBHandle& hDIB)> m_fnPluginLoadTextureMem;
    std::function<void(PluginHandle hTexture)> m_fnPluginUnloadTexture;
    std::function<PluginHandle(int32_t nSlot)> m_fnPluginTexOfSlot;

    // pOwner is passed on only when no hook is set, and it is not recorded either, so a test
    // cannot check the owner through this fake.
    int32_t FPolygonsToChunk(const CPolyGroup* pOwner, bool bCull) override {
        m_rec.Record("FPolygonsToChunk", int(bCull));
        return m_fnFPolygonsToChunk ? m_fnFPolygonsToChunk(bCull)
                                    : CNullScenePort::FPolygonsToChunk(pOwner, bCull);
    }
    int32_t AddSprite(const CSpriteRequest& sprite) override {
        // One field, m_nSet, stands for the whole request in the record; other fields must be
        // checked in the hook.
        m_rec.Record("AddSprite", sprite.m_nSet);
        return m_fnAddSprite ? m_fnAddSprite(sprite) : CNullScenePort::AddSprite(sprite);
    }
    // nSprite is whatever number AddSprite answered. A test with several sprites needs an
    // AddSprite hook that returns distinct numbers if it is to follow each one through
    // SetSpriteRegion and RemoveSprite.
    void SetSpriteRegion(int32_t nSprite, int32_t nRegion) override {
        m_rec.Record("SetSpriteRegion", nSprite, nRegion);
        if (m_fnSetSpriteRegion) m_fnSetSpriteRegion(nSprite, nRegion);
    }
    void RemoveSprite(int32_t nSprite) override {
        m_rec.Record("RemoveSprite", nSprite);
        if (m_fnRemoveSprite) m_fnRemoveSprite(nSprite);
    }
    // Both the chunk and the texture name are recorded, so a test can see which pairs were asked
    // about even when it leaves the answer to the Null port.
    bool ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) override {
        m_rec.Record("ChunkShowsTexture", nChunk, strTexture);
        return m_fnChunkShowsTexture ? m_fnChunkShowsTexture(nChunk, strTexture)
                                     : CNullScenePort::ChunkShowsTexture(nChunk, strTexture);
    }
    bool RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                          int32_t& nFace) override {
        m_rec.Record("RayHitFPolyChunk", nChunk, x, y);
        return m_fnRayHitFPolyChunk ? m_fnRayHitFPolyChunk(nChunk, x, y, point, nFace)
                                    : CNullScenePort::RayHitFPolyChunk(nChunk, x, y, point, nFace);
    }
    void RenderExternal() override {
        m_rec.Record("RenderExternal");
        if (m_fnRenderExternal) m_fnRenderExternal();
    }
    bool SceneEntered() override {
        m_rec.Record("SceneEntered");
        return m_fnSceneEntered ? m_fnSceneEntered() : CNullScenePort::SceneEntered();
    }
    void BuildBalloon(const CBalloon& balloon) override {
        m_rec.Record("BuildBalloon");
        if (m_fnBuildBalloon) m_fnBuildBalloon(balloon);
    }
    // The balloon itself is not recorded, only a and b; a test with more than one balloon has to
    // tell them apart in the hook.
    void ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) override {
        m_rec.Record("ShowBalloon", a, b);
        if (m_fnShowBalloon) m_fnShowBalloon(balloon, a, b);
    }
    int32_t BalloonCount() override {
        m_rec.Record("BalloonCount");
        return m_fnBalloonCount ? m_fnBalloonCount() : CNullScenePort::BalloonCount();
    }
    // Does not feed BalloonCount. Code that raises the count by reading, adding one and setting
    // would record the same value each time: with a fixed answer of 2, two such steps record 3 and
    // 3, not 3 and 4.
    void SetBalloonCount(int32_t nCount) override {
        m_rec.Record("SetBalloonCount", nCount);
        if (m_fnSetBalloonCount) m_fnSetBalloonCount(nCount);
    }
    void BalloonsChanged() override {
        m_rec.Record("BalloonsChanged");
        if (m_fnBalloonsChanged) m_fnBalloonsChanged();
    }
    std::array<double, 4> TransformPoint(bool bPlugin, const CVector& point) override {
        // Unlike most vector arguments here, the point is recorded by its coordinates:
        // TransformPoint(true, point) with the point (1, 2, 3) gives 1, 1, 2, 3, where the first 1
        // is the flag.
        m_rec.Record("TransformPoint", int(bPlugin), point.x, point.y, point.z);
        return m_fnTransformPoint ? m_fnTransformPoint(bPlugin, point)
                                  : CNullScenePort::TransformPoint(bPlugin, point);
    }
    CProjectedPoint ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) override {
        // The eye coordinates are not recorded. They need not come from TransformPoint's hook, so
        // a test of the whole path from point to screen should set both hooks to fitting values.
        m_rec.Record("ProjectPoint", int(bPlugin));
        return m_fnProjectPoint ? m_fnProjectPoint(bPlugin, eye)
                                : CNullScenePort::ProjectPoint(bPlugin, eye);
    }
    // The answer is in two parts, the return value and ptCentre; a hook that returns true should
    // also set the point.
    bool ViewCentre(CGridPoint& ptCentre) override {
        m_rec.Record("ViewCentre");
        return m_fnViewCentre ? m_fnViewCentre(ptCentre) : CNullScenePort::ViewCentre(ptCentre);
    }
    // The handle returned is what later calls such as PluginSetFurnData and PluginDelFurn are
    // recorded with, so a hook that gives each record its own handle lets a test match them up.
    PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) override {
        m_rec.Record("PluginCreateFurn");
        return m_fnPluginCreateFurn ? m_fnPluginCreateFurn(record)
                                    : CNullScenePort::PluginCreateFurn(record);
    }
    // data is a non-const reference, so the hook can write into the caller's structure as well as
    // read it. In PluginSetGroupData it is const and can only be read.
    void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) override {
        m_rec.Record("PluginSetFurnData", h);
        if (m_fnPluginSetFurnData) m_fnPluginSetFurnData(h, data);
    }
    void PluginDelFurn(PluginHandle h) override {
        m_rec.Record("PluginDelFurn", h);
        if (m_fnPluginDelFurn) m_fnPluginDelFurn(h);
    }
    PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                   const std::vector<CVector>& normals) override {
        // The normals are left out of the record, even their count. Check them in the hook, which
        // borrows the caller's vector for the time of the call.
        m_rec.Record("PluginCreateGroup", nChunk, nFlags);
        return m_fnPluginCreateGroup ? m_fnPluginCreateGroup(nChunk, nFlags, normals)
                                     : CNullScenePort::PluginCreateGroup(nChunk, nFlags, normals);
    }
    void PluginDelGroup(PluginHandle h) override {
        m_rec.Record("PluginDelGroup", h);
        if (m_fnPluginDelGroup) m_fnPluginDelGroup(h);
    }
    void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) override {
        m_rec.Record("PluginSetGroupData", h);
        if (m_fnPluginSetGroupData) m_fnPluginSetGroupData(h, data);
    }
    // The handle is recorded before the code, so signals sent to different groups can be told
    // apart. Handles are not checked against those created or deleted.
    void PluginSignal(PluginHandle h, int32_t nCode) override {
        m_rec.Record("PluginSignal", h, nCode);
        if (m_fnPluginSignal) m_fnPluginSignal(h, nCode);
    }
    PluginHandle PluginCreateThingGroup(int32_t nChunk, PluginHandle hTexture) override {
        // The texture handle is recorded beside the chunk, so a test can check that the group uses
        // the handle its PluginLoadTextureMem hook returned.
        m_rec.Record("PluginCreateThingGroup", nChunk, hTexture);
        if (m_fnPluginCreateThingGroup) return m_fnPluginCreateThingGroup(nChunk, hTexture);
        return CNullScenePort::PluginCreateThingGroup(nChunk, hTexture);
    }
    void PluginDelThingGroup(PluginHandle h) override {
        m_rec.Record("PluginDelThingGroup", h);
        if (m_fnPluginDelThingGroup) m_fnPluginDelThingGroup(h);
    }
    PluginHandle PluginLoadTextureMem(const DIBHandle& hDIB) override {
        // The bitmap is not recorded; the hook gets the handle by const reference and can look at
        // the picture there.
        m_rec.Record("PluginLoadTextureMem");
        return m_fnPluginLoadTextureMem ? m_fnPluginLoadTextureMem(hDIB)
                                        : CNullScenePort::PluginLoadTextureMem(hDIB);
    }
    void PluginUnloadTexture(PluginHandle hTexture) override {
        // Nothing ties this to thing groups that still use the texture. A test of the release
        // order must look for PluginDelThingGroup ahead of this call in the record.
        m_rec.Record("PluginUnloadTexture", hTexture);
        if (m_fnPluginUnloadTexture) m_fnPluginUnloadTexture(hTexture);
    }
    PluginHandle PluginTexOfSlot(int32_t nSlot) override {
        m_rec.Record("PluginTexOfSlot", nSlot);
        return m_fnPluginTexOfSlot ? m_fnPluginTexOfSlot(nSlot)
                                   : CNullScenePort::PluginTexOfSlot(nSlot);
    }


    // The texture manager. Slot reads and reference counts are not recorded: they come in
    // every draw.
    std::function<int32_t()> m_fnTexSlotCount;
    // The slot is filled through the reference and the bool tells whether it was. Code that walks
    // the slots also asks TexSlotCount, so the two hooks should agree on the number.
    std::function<bool(int32_t, CTexSlot&)> m_fnTexSlot;
    std::function<int32_t(const std::string&)> m_fnFindTex;
    std::function<bool(int32_t)> m_fnEnsureDibSection;
    std::function<int32_t(const std::string&)> m_fnAccessTex16;
    std::function<int32_t(const std::string&)> m_fnAccessTex8;
    std::function<int32_t(const std::string&)> m_fnAccessTex24;
    std::function<int32_t(int32_t, const std::string&, int32_t)> m_fnAccessAgencyTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnAccessTintedTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnCreateTextTex;
    std::function<void(const std::string&)> m_fnFreeTexByName;
    std::function<void()> m_fnFreeUnusedTex;
    std::function<int32_t(int32_t, double)> m_fnGetLitTex;
    std::function<int32_t(int32_t)> m_fnGetMissingTex;
    std::function<int32_t(const std::string&, bool)> m_fnGetTex;
    std::function<int32_t(const std::string&)> m_fnLoadPluginTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnLoadPluginTexVariant;
    std::function<void(int32_t)> m_fnAddTexRef;
    std::function<void(int32_t)> m_fnReleaseTexRef;

    int32_t TexSlotCount() override {
        return m_fnTexSlotCount ? m_fnTexSlotCount() : CNullScenePort::TexSlotCount();
    }
    bool TexSlot(int32_t nSlot, CTexSlot& slot) override {
        return m_fnTexSlot ? m_fnTexSlot(nSlot, slot) : CNullScenePort::TexSlot(nSlot, slot);
    }
    // Lookups by name are recorded, in contrast to reads by slot number, so a test can check which
    // textures were asked for.
    int32_t FindTex(const std::string& strName) override {
        m_rec.Record("FindTex", strName);
        return m_fnFindTex ? m_fnFindTex(strName) : CNullScenePort::FindTex(strName);
    }
    bool EnsureDibSection(int32_t nSlot) override {
        m_rec.Record("EnsureDibSection", nSlot);
        return m_fnEnsureDibSection ? m_fnEnsureDibSection(nSlot)
                                    : CNullScenePort::EnsureDibSection(nSlot);
    }
    // The 16, 8 and 24 variants have separate hooks and record names, so a test can tell which
    // depth the code chose, and must set the hook of each variant it may call.
    int32_t AccessTex16(const std::string& strName) override {
        m_rec.Record("AccessTex16", strName);
        return m_fnAccessTex16 ? m_fnAccessTex16(strName) : CNullScenePort::AccessTex16(strName);
    }
    int32_t AccessTex8(const std::string& strName) override {
        m_rec.Record("AccessTex8", strName);
        return m_fnAccessTex8 ? m_fnAccessTex8(strName) : CNullScenePort::AccessTex8(strName);
    }
    int32_t AccessTex24(const std::string& strName) override {
        m_rec.Record("AccessTex24", strName);
        return m_fnAccessTex24 ? m_fnAccessTex24(strName) : CNullScenePort::AccessTex24(strName);
    }
    int32_t AccessAgencyTex(int32_t nKind, const std::string& strName, int32_t nFlag) override {
        // The record puts the name first, while the call and the hook start with the kind:
        // AccessAgencyTex(2, "door", 1) is recorded as "door", 2, 1. An expected record written in
        // call order will not match.
        m_rec.Record("AccessAgencyTex", strName, nKind, nFlag);
        return m_fnAccessAgencyTex ? m_fnAccessAgencyTex(nKind, strName, nFlag)
                                   : CNullScenePort::AccessAgencyTex(nKind, strName, nFlag);
    }
    int32_t AccessTintedTex(const std::string& strName, int32_t nVariant) override {
        m_rec.Record("AccessTintedTex", strName, nVariant);
        return m_fnAccessTintedTex ? m_fnAccessTintedTex(strName, nVariant)
                                   : CNullScenePort::AccessTintedTex(strName, nVariant);
    }
    int32_t CreateTextTex(const std::string& strText, int32_t nBits) override {
        m_rec.Record("CreateTextTex", strText, nBits);
        return m_fnCreateTextTex ? m_fnCreateTextTex(strText, nBits)
                                 : CNullScenePort::CreateTextTex(strText, nBits);
    }
    // Drops nothing: FindTex and the slot reads answer as before, so a test that expects the
    // texture to be gone must change those hooks' answers here.
    void FreeTexByName(const std::string& strName) override {
        m_rec.Record("FreeTexByName", strName);
        if (m_fnFreeTexByName) m_fnFreeTexByName(strName);
    }
    void FreeUnusedTex() override {
        m_rec.Record("FreeUnusedTex");
        if (m_fnFreeUnusedTex) m_fnFreeUnusedTex();
    }
    int32_t GetLitTex(int32_t nSlot, double dBrightness) override {
        // The brightness is recorded as the exact double passed, with no rounding to a step or
        // clamping to a range.
        m_rec.Record("GetLitTex", nSlot, dBrightness);
        return m_fnGetLitTex ? m_fnGetLitTex(nSlot, dBrightness)
                             : CNullScenePort::GetLitTex(nSlot, dBrightness);
    }
    int32_t GetMissingTex(int32_t nBits) override {
        m_rec.Record("GetMissingTex", nBits);
        return m_fnGetMissingTex ? m_fnGetMissingTex(nBits) : CNullScenePort::GetMissingTex(nBits);
    }
    int32_t GetTex(const std::string& strName, bool bQuiet) override {
        // bQuiet is recorded as 1 or 0 after the name, so quiet and ordinary requests for one
        // texture give different records.
        m_rec.Record("GetTex", strName, int(bQuiet));
        return m_fnGetTex ? m_fnGetTex(strName, bQuiet) : CNullScenePort::GetTex(strName, bQuiet);
    }
    int32_t LoadPluginTex(const std::string& strFile) override {
        m_rec.Record("LoadPluginTex", strFile);
        return m_fnLoadPluginTex ? m_fnLoadPluginTex(strFile)
                                 : CNullScenePort::LoadPluginTex(strFile);
    }
    int32_t LoadPluginTexVariant(const std::string& strName, int32_t nVariant) override {
        m_rec.Record("LoadPluginTexVariant", strName, nVariant);
        return m_fnLoadPluginTexVariant ? m_fnLoadPluginTexVariant(strName, nVariant)
                                        : CNullScenePort::LoadPluginTexVariant(strName, nVariant);
    }
    void AddTexRef(int32_t nSlot) override {
        // Without a hook this does nothing at all and leaves no trace. To test that references
        // balance, let this hook add one to a count per slot and ReleaseTexRef's hook take one
        // off, then expect 0 at the end.
        if (m_fnAddTexRef) m_fnAddTexRef(nSlot);
    }
    void ReleaseTexRef(int32_t nSlot) override {
        if (m_fnReleaseTexRef) m_fnReleaseTexRef(nSlot);
    }




    std::function<int(const CSnapshotRender& render)> m_fnRenderActorToDIB;
    std::function<CSceneViewSize()> m_fnViewSize;
    std::function<void(const char* pszInfo, int nType, const uint8_t* pData, size_t nLength)>
        m_fnAddBinToRemoteCache;
    int RenderActorToDIB(const CSnapshotRender& render) override {
        // No argument is recorded. CSceneItemPortsFake keeps the size, flags and values of each
        // request through this hook instead.
        m_rec.Record("RenderActorToDIB");
        return m_fnRenderActorToDIB ? m_fnRenderActorToDIB(render)
                                    : CNullScenePort::RenderActorToDIB(render);
    }
    CSceneViewSize ViewSize() override {
        m_rec.Record("ViewSize");
        return m_fnViewSize ? m_fnViewSize() : CNullScenePort::ViewSize();
    }
    void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                             size_t nLength) override {
        // The record gets the text by way of OrNull, but the hook gets pszInfo just as it was
        // passed, so it must allow for null itself if the caller may pass that. The data bytes are
        // not recorded, only their length; copy them in the hook to compare them later.
        m_rec.Record("AddBinToRemoteCache", OrNull(pszInfo), nType, nLength);
        if (m_fnAddBinToRemoteCache) m_fnAddBinToRemoteCache(pszInfo, nType, pData, nLength);
    }

};

}  // namespace basetest
