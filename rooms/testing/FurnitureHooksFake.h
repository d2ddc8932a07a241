/*
 * Fills a CFurnitureHooks table with lambdas, so furniture code can run in a test without the
 * subsystems it calls. Calls with an outside effect mostly leave a text line in m_rec, while
 * queries are mostly answered from public members. The lambdas read those members at the moment of
 * the call, so a test can change an answer between two calls. Groups are kept for real:
 * incarnating one puts a CPRGroup into m_groups, and finding, listing and deleting then work on
 * that map.
 */
#pragma once

// The subsystems above the rooms as furniture sees them, recorded. FPolygonsToChunk answers
// m_nNextChunk when the scene's fore buffer (a scene fake's) grew since the last chunk, else -1. Sprite sets load when m_sprites holds the name. The
// space holds groups by number (m_groups); peer messages sent (to the host or the visitors) are
// kept with their bytes. Lines: "FPolygonsToChunk cull", "AddSprite set x y z size",
// "SpriteRegion id region", "RemoveSprite id", "RenderExternal", "BuildBalloon text color style",
// "ShowBalloon x y a b", "BalloonsChanged", "LoadPluginTexture name", "ReleaseTexture n",
// "CreateFurn tex surface shader", "SetFurnData what", "DelFurn", "CreateGroup chunk",
// "DelGroup", "SetGroupData drag minY", "Signal code", "Incarnate nr", "RemoveGroupNr nr",
// "DeleteGroup nr", "ForgetPending", "SpaceChanged", "LoadSprite name", "FindItemFile name kind",
// "VisSockSendMsg length", "PostUserMessage n a b c", "StartMessageTimer", "Question n".
#include <map>
#include <memory>
#include <set>

#include "base/ports/ScenePort.h"
#include "base/testing/CallRecorder.h"
#include "rooms/FurnitureHooks.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"

namespace roomstest {

// Stands for a space record; only its address is used.
inline CSpaceRecord* FakeSpace() {
    // A static local of an inline function is one object for the whole program, so repeated calls
    // give the same pointer and comparing spaces works. An int lies behind it, so it must not be
    // dereferenced.
    static int nSpace = 0;
    return reinterpret_cast<CSpaceRecord*>(&nSpace);
}

// The lambdas hold this, so the object has to stay at its address for as long as the hooks are in
// use.
class CFurnitureHooksFake : public basetest::CHooksFake<CFurnitureHooks, &SetFurnitureHooks> {
public:
    CFurnitureHooksFake() {
        CFurnitureHooks h;
        // Growth is measured against the previous call. With m_nForeSeen at 0 and four entries in
        // the buffer the answer is 3; asking again with still four gives -1. The count is stored
        // even when it fell, so once a call has seen 0, a single new entry counts as growth again.
        h.m_fnFPolygonsToChunk = [this](bool bCull) {
            m_rec.Record("FPolygonsToChunk", int(bCull));
            int32_t nCount = ScenePort()->EntryCount(ESceneBuffer::Fore);
            bool bAdded = nCount > m_nForeSeen;
            m_nForeSeen = nCount;
            return bAdded ? m_nNextChunk : -1;
        };
        // Ids count up from m_nNextSprite: the first sprite is 0, the next 1. Removing a sprite
        // does not free its id for reuse.
        h.m_fnAddSprite = [this](const CSpriteRequest& s) {
            m_rec.Record("AddSprite", s.m_nSet, s.m_vPosition.x, s.m_vPosition.y, s.m_vPosition.z,
                         s.m_fSize);
            return m_nNextSprite++;
        };
        h.m_fnSetSpriteRegion = [this](int32_t n, int32_t r) { m_rec.Record("SpriteRegion", n, r); };
        h.m_fnRemoveSprite = [this](int32_t n) { m_rec.Record("RemoveSprite", n); };
        // The chunk number is ignored, so a name in m_textures shows in whichever chunk is asked
        // about.
        h.m_fnChunkShowsTexture = [this](int32_t, const std::string& strTexture) {
            return m_textures.count(strTexture) != 0;
        };
        // Without m_rayHit the two outputs stay as the caller left them. A hit reports the preset
        // point and face 7, whatever the ray.
        h.m_fnRayHitFPolyChunk = [this](int32_t, int32_t, int32_t, CVector& point, int32_t& nFace) {
            if (!m_rayHit) return false;
            point = *m_rayHit;
            nFace = 7;
            return true;
        };
        h.m_fnRenderExternal = [this] { m_rec.Record("RenderExternal"); };
        h.m_fnSceneEntered = [this] { return m_bSceneEntered; };
        // The line carries the length of the text, not the text itself: a five-byte label logs 5.
        h.m_fnBuildBalloon = [this](const CBalloon& b) {
            m_rec.Record("BuildBalloon", b.m_strText.size(), b.m_nColor, b.m_nStyle);
        };
        h.m_fnShowBalloon = [this](const CBalloon& b, int32_t a, int32_t c) {
            m_rec.Record("ShowBalloon", b.m_ptScreen.x, b.m_ptScreen.z, a, c);
        };
        h.m_fnBalloonCount = [this] { return m_nBalloons; };
        h.m_fnSetBalloonCount = [this](int32_t n) { m_nBalloons = n; };
        h.m_fnBalloonsChanged = [this] { m_rec.Record("BalloonsChanged"); };
        h.m_fnTransformPoint = [this](bool, const CVector& p) {
            return std::array<double, 4>{p.x, p.y, p.z, m_dW};
        };
        // The transformed point is ignored, so changing m_dW does not move the projection;
        // m_projected has to be set as well.
        h.m_fnProjectPoint = [this](bool, const std::array<double, 4>&) { return m_projected; };
        h.m_fnViewCentre = [] { return CGridPoint{320, 240}; };
        h.m_fnLoadPluginTexture = [this](const std::string& s) {
            m_rec.Record("LoadPluginTexture", s);
            return m_nPluginTexture;
        };
        h.m_fnReleaseTexture = [this](int32_t n) { m_rec.Record("ReleaseTexture", n); };
        h.m_fnCreateFurn = [this](const CPluginFurnRecord& r) {
            m_rec.Record("CreateFurn", r.m_nTexture, r.m_strSurface, r.m_nShader);
            // Two pieces of furniture get the same handle, and the recorded lines leave the handle
            // out, so a test tells them apart by the other arguments.
            return PluginHandle{77};
        };
        // m_nWhat selects what is filled in: Bounds gives a box 20 wide, 40 high and 20 deep
        // standing on y 0, Height gives a y of 33. For other values d stays as it came.
        h.m_fnSetFurnData = [this](PluginHandle, CPluginFurnData& d) {
            m_rec.Record("SetFurnData", int(d.m_nWhat));
            if (d.m_nWhat == EFurnData::Bounds) {
                d.m_vMin = {-10.0f, 0.0f, -10.0f};
                d.m_vMax = {10.0f, 40.0f, 10.0f};
            }
            if (d.m_nWhat == EFurnData::Height) d.m_vPosition.y = 33.0f;
        };
        h.m_fnDelFurn = [this](PluginHandle) { m_rec.Record("DelFurn"); };
        h.m_fnCreateGroup = [this](int32_t nChunk, uint32_t, const std::vector<CVector>&) {
            m_rec.Record("CreateGroup", nChunk);
            return PluginHandle{55};
        };
        h.m_fnDelGroup = [this](PluginHandle) { m_rec.Record("DelGroup"); };
        h.m_fnSetGroupData = [this](PluginHandle, const CPluginGroupData& d) {
            m_rec.Record("SetGroupData", int(d.m_bDrag), d.m_fMinY);
        };
        h.m_fnSignal = [this](PluginHandle, int32_t n) { m_rec.Record("Signal", n); };
        h.m_fnIncarnatePRGroupS = [this](CSpaceRecord*, uint32_t nNumber, CPRGroupDesc* pDesc) {
            m_rec.Record("Incarnate", nNumber);
            auto pGroup = std::make_unique<CPRGroup>();
            pGroup->InitFromDesc(pDesc, 1);
            // Taken before the move, since pGroup is null afterwards. The map owns the group, and
            // the caller's pointer is good until the entry goes.
            CPRGroup* p = pGroup.get();
            // Reusing a number destroys the group stored under it before, and pointers to that one
            // go stale.
            m_groups[nNumber] = std::move(pGroup);
            return p;
        };
        h.m_fnFindGroup = [this](uint32_t nNumber) -> CPolyGroup* {
            // Uses find because operator[] would insert a null entry for an unknown number, which
            // the list of groups would then return.
            auto it = m_groups.find(nNumber);
            return it == m_groups.end() ? nullptr : it->second.get();
        };
        h.m_fnFindGroupByNr = [this](CSpaceRecord*, uint32_t nNumber) -> CPRGroup* {
            auto it = m_groups.find(nNumber);
            return it == m_groups.end() ? nullptr : it->second.get();
        };
        // Answers 1 or 0 for whether the number is known and leaves the entry in place;
        // DeleteGroup is the call that frees the group.
        h.m_fnRemoveGroupNr = [this](CSpaceRecord*, uint32_t nNumber) {
            m_rec.Record("RemoveGroupNr", nNumber);
            return m_groups.count(nNumber) ? 1 : 0;
        };
        h.m_fnGroups = [this](CSpaceRecord*) {
            std::vector<CPRGroup*> groups;
            for (auto& [n, p] : m_groups) groups.push_back(p.get());
            return groups;
        };
        h.m_fnDeleteGroup = [this](CSpaceRecord*, CPRGroup* pGroup) {
            for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
                if (it->second.get() == pGroup) {
                    // Logged before the erase, because the key goes with the entry. A pointer that
                    // matches no group leaves no line.
                    m_rec.Record("DeleteGroup", it->first);
                    m_groups.erase(it);
                    return;
                }
        };
        h.m_fnForgetPending = [this](CPolyGroup*) { m_rec.Record("ForgetPending"); };
        h.m_fnSetSpaceChanged = [this](CSpaceRecord*) { m_rec.Record("SpaceChanged"); };
        h.m_fnNoVisitors = [this] { return m_bNoVisitors; };
        // An atom stored with an empty vector answers an empty menu, which differs from the
        // nullopt of an unknown atom.
        h.m_fnScriptMenu = [this](uint32_t nAtom) -> std::optional<std::vector<CScriptMenuRecord>> {
            auto it = m_menus.find(nAtom);
            if (it == m_menus.end()) return std::nullopt;
            return it->second;
        };
        h.m_fnLoadSprite = [this](const std::string& s) {
            m_rec.Record("LoadSprite", s);
            auto it = m_sprites.find(s);
            return it == m_sprites.end() ? -1 : it->second;
        };
        h.m_fnFindItemFile = [this](const std::string& s, int32_t nKind) {
            m_rec.Record("FindItemFile", s, nKind);
            return m_strItemFile;
        };
        h.m_fnVisSockSendMsg = [this](const uint8_t* p, size_t n) {
            m_rec.Record("VisSockSendMsg", n);
            // The bytes are copied, so the sender may reuse its buffer after the call.
            m_toHost.emplace_back(p, p + n);
        };
        h.m_fnPeerChangeApplied = [this] { return m_bPeerChange; };
        h.m_fnHostRights = [this] { return m_nHostRights; };
        h.m_fnPostUserMessage = [this](uint32_t n, double a, double b, double c) {
            m_rec.Record("PostUserMessage", n, a, b, c);
        };
        h.m_fnDragReference = [] { return CVector{1.0f, 2.0f, 3.0f}; };
        h.m_fnStartMessageTimer = [this] { m_rec.Record("StartMessageTimer"); };
        h.m_fnQuestion = [this](int32_t n) {
            m_rec.Record("Question", n);
            return m_bConfirm;
        };
        h.m_fnUserName = [this] { return m_strUser; };
        h.m_fnLanguageCode = [] { return std::string("de"); };
        // The table is moved away here, so hooks have to be assigned to h before this line.
        Install(std::move(h));
    }

    int32_t m_nForeSeen = 0;  // fore-buffer entries already moved into a chunk
    int32_t m_nNextChunk = 3;
    int32_t m_nNextSprite = 0;
    std::set<std::string> m_textures;
    std::optional<CVector> m_rayHit;
    bool m_bSceneEntered = true;
    int32_t m_nBalloons = 0;
    double m_dW = 1.0;
    CProjectedPoint m_projected{10.0, -20.0, false};
    int32_t m_nPluginTexture = 9;
    std::map<uint32_t, std::unique_ptr<CPRGroup>> m_groups;
    bool m_bNoVisitors = true;
    std::map<uint32_t, std::vector<CScriptMenuRecord>> m_menus;
    std::map<std::string, int32_t> m_sprites;
    std::string m_strItemFile;
    bool m_bPeerChange = false;
    uint32_t m_nHostRights = 0;
    bool m_bConfirm = true;
    std::string m_strUser = "J\xF6rg";
    std::vector<std::vector<uint8_t>> m_toHost;  // each message sent to the visited host
};

}  // namespace roomstest
