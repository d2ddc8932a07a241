/*
 * Forwards calls from the furniture code to whichever subsystem installed the matching hook, so
 * this code needs no link to the scene, plug-in, space manager or shell. Each function names one
 * member of the shared set: value-returning ones go through Call with a fallback that stands in
 * while the hook is not installed, void ones go through Run. The fallbacks are chosen to look like
 * an ordinary negative answer, so callers need no separate test for a missing hook. Hooks must be
 * installed with SetFurnitureHooks before a call can have any effect.
 */
#include "rooms/FurnitureHooks.h"

#include "base/HookSet.h"

namespace {
// Local to this file, so SetFurnitureHooks is the one way for other code to change it.
CHookSet<CFurnitureHooks> g_set;
using H = CFurnitureHooks;
}  // namespace

// The argument is a complete set: members the caller leaves unassigned arrive as empty functions.
// It is taken by value and moved on, so a caller passing a named set keeps its own copy.
CFurnitureHooks SetFurnitureHooks(CFurnitureHooks hooks) { return g_set.Set(std::move(hooks)); }

// The fallback equals the hook's answer for no new polygons, so one test for a negative chunk
// covers both; 0 is a usable chunk number.
int32_t SceneFPolygonsToChunk(bool bCull) { return g_set.Call(&H::m_fnFPolygonsToChunk, -1, bCull); }
int32_t SceneAddSprite(const CSpriteRequest& sprite) {
    return g_set.Call(&H::m_fnAddSprite, -1, sprite);
}
void SceneSetSpriteRegion(int32_t nSprite, int32_t nRegion) {
    g_set.Run(&H::m_fnSetSpriteRegion, nSprite, nRegion);
}
void SceneRemoveSprite(int32_t nSprite) { g_set.Run(&H::m_fnRemoveSprite, nSprite); }
bool SceneChunkShowsTexture(int32_t nChunk, const std::string& strTexture) {
    return g_set.Call(&H::m_fnChunkShowsTexture, false, nChunk, strTexture);
}
// On the fallback path nothing is written to point or nFace, so read them only after a true
// result.
bool SceneRayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point, int32_t& nFace) {
    return g_set.Call(&H::m_fnRayHitFPolyChunk, false, nChunk, x, y, point, nFace);
}
void SceneRenderExternal() { g_set.Run(&H::m_fnRenderExternal); }
bool SceneEntered() { return g_set.Call(&H::m_fnSceneEntered, false); }
void SceneBuildBalloon(const CBalloon& balloon) { g_set.Run(&H::m_fnBuildBalloon, balloon); }
void SceneShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) {
    g_set.Run(&H::m_fnShowBalloon, balloon, a, b);
}
// The count is not stored here: without hooks a value given to SceneSetBalloonCount is lost and
// this still answers 0.
int32_t SceneBalloonCount() { return g_set.Call(&H::m_fnBalloonCount, 0); }
void SceneSetBalloonCount(int32_t nCount) { g_set.Run(&H::m_fnSetBalloonCount, nCount); }
void SceneBalloonsChanged() { g_set.Run(&H::m_fnBalloonsChanged); }
// The empty braces give four zeros, so w is 0 as well and a caller must not divide by it
// unchecked.
std::array<double, 4> SceneTransformPoint(bool bPlugin, const CVector& point) {
    return g_set.Call(&H::m_fnTransformPoint, {}, bPlugin, point);
}
// The flag is spelled out because a default CProjectedPoint has it false, which would report a
// visible point exactly at the view centre.
CProjectedPoint SceneProjectPoint(bool bPlugin, const std::array<double, 4>& eye) {
    return g_set.Call(&H::m_fnProjectPoint, CProjectedPoint{0.0, 0.0, true}, bPlugin, eye);
}
CGridPoint SceneViewCentre() { return g_set.Call(&H::m_fnViewCentre, CGridPoint{}); }

int32_t LoadPluginTexture(const std::string& strTexture) {
    return g_set.Call(&H::m_fnLoadPluginTexture, -1, strTexture);
}
void ReleaseTexture(int32_t nTexture) { g_set.Run(&H::m_fnReleaseTexture, nTexture); }
// Handle 0 stands for no plug-in object. The other plug-in calls pass their handle on without
// testing it for 0.
PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) {
    return g_set.Call(&H::m_fnCreateFurn, PluginHandle{0}, record);
}
// The record is not const because Bounds and Height are answered through it. Without the hook it
// keeps the caller's values, for example a Height request's y stays at what it was before.
void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) {
    g_set.Run(&H::m_fnSetFurnData, h, data);
}
void PluginDelFurn(PluginHandle h) { g_set.Run(&H::m_fnDelFurn, h); }
PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags, const std::vector<CVector>& normals) {
    return g_set.Call(&H::m_fnCreateGroup, PluginHandle{0}, nChunk, nFlags, normals);
}
void PluginDelGroup(PluginHandle h) { g_set.Run(&H::m_fnDelGroup, h); }
void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) {
    g_set.Run(&H::m_fnSetGroupData, h, data);
}
void PluginSignal(PluginHandle h, int32_t nCode) { g_set.Run(&H::m_fnSignal, h, nCode); }

CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber, CPRGroupDesc* pDesc) {
    return g_set.Call(&H::m_fnIncarnatePRGroupS, nullptr, pSpace, nNumber, pDesc);
}
CPolyGroup* SpaceManFindGroup(uint32_t nNumber) {
    return g_set.Call(&H::m_fnFindGroup, nullptr, nNumber);
}
CPRGroup* SpaceFindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) {
    return g_set.Call(&H::m_fnFindGroupByNr, nullptr, pSpace, nNumber);
}
int SpaceRemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) {
    return g_set.Call(&H::m_fnRemoveGroupNr, 0, pSpace, nNumber);
}
// The list is the caller's own copy but the groups are not: a pointer in it must not be used after
// SpaceDeleteGroup has deleted its group.
std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace) {
    return g_set.Call(&H::m_fnGroups, {}, pSpace);
}
void SpaceDeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) {
    g_set.Run(&H::m_fnDeleteGroup, pSpace, pGroup);
}
void SpaceManForgetPending(CPolyGroup* pGroup) { g_set.Run(&H::m_fnForgetPending, pGroup); }
void SetSpaceChanged(CSpaceRecord* pSpace) { g_set.Run(&H::m_fnSetSpaceChanged, pSpace); }
// The one yes/no question here that falls back to true, because it is asked in the negative.
bool SpaceManNoVisitors() { return g_set.Call(&H::m_fnNoVisitors, true); }
// An absent value means no menu under that atom, which differs from a menu that exists with no
// records.
std::optional<std::vector<CScriptMenuRecord>> SpaceScriptMenu(uint32_t nAtom) {
    return g_set.Call(&H::m_fnScriptMenu, std::nullopt, nAtom);
}
int32_t AgencyLoadSprite(const std::string& strName) {
    return g_set.Call(&H::m_fnLoadSprite, -1, strName);
}
std::string AgencyFindItemFile(const std::string& strName, int32_t nKind) {
    return g_set.Call(&H::m_fnFindItemFile, {}, strName, nKind);
}

void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) {
    g_set.Run(&H::m_fnVisSockSendMsg, pMessage, nLength);
}
bool PeerChangeApplied() { return g_set.Call(&H::m_fnPeerChangeApplied, false); }
uint32_t HostRights() { return g_set.Call(&H::m_fnHostRights, 0u); }

void PostUserMessage(uint32_t nMessage, double a, double b, double c) {
    g_set.Run(&H::m_fnPostUserMessage, nMessage, a, b, c);
}
CVector ViewDragReference() { return g_set.Call(&H::m_fnDragReference, CVector{}); }
void StartMessageTimer() { g_set.Run(&H::m_fnStartMessageTimer); }
// The fallback counts as not confirmed, so an action that waits for a yes does not go ahead.
bool QuestionDlg(int32_t nString) { return g_set.Call(&H::m_fnQuestion, false, nString); }
std::string FurnUserName() { return g_set.Call(&H::m_fnUserName, {}); }
std::string FurnLanguageCode() { return g_set.Call(&H::m_fnLanguageCode, {}); }
