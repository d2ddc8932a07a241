#pragma once

// What furniture groups and the room's furniture operations need of the subsystems above the
// rooms, one member group per owner: the scene (fore buffer, sprites, balloons, projection), the
// renderer plug-in and the texture manager, the space manager and the content store, the peer
// link, and the application shell. Each owner installs its members at start-up; until then no
// chunk is built, nothing is found, loaded or sent, there are no visitors and no space, and
// every question is answered no.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Vector.h"
#include "geometry/Geometry2D.h"
#include "script/sysfuncs/PopupMenuHost.h"

class CPolyGroup;
class CPRGroup;
class CPRGroupDesc;
class CSpaceRecord;

// A speech balloon as the group keeps it; the scene draws it.
struct CBalloon {
    std::string m_strText;   // at most 512 characters
    int32_t m_nColor = 0;    // 0..15
    int32_t m_nStyle = 0;
    CGridPoint m_ptScreen;   // where the last placing put it
};

// What the scene needs to show one sprite of a group.
struct CSpriteRequest {
    int32_t m_nKind = 2;
    const void* m_pOwner = nullptr;
    int32_t m_nSet = -1;  // the loaded sprite set
    CVector m_vPosition;
    float m_fSize = 100.0f;
    float m_fScale = 1.0f;
    std::array<int16_t, 16> m_anPhases{};
    float m_fPhaseTime = 1.0f;
};

// The furniture record the renderer plug-in draws as its own furniture.
struct CPluginFurnRecord {
    const CPRGroup* m_pGroup = nullptr;
    int32_t m_nTexture = -1;
    std::string m_strSurface;  // host path of the surface file
    uint32_t m_nShader = 0;
    CVector m_vScale;
    CVector m_vRotation;
    CVector m_vZero;
    uint32_t m_nFlags = 0;
};

// What SetFurnData hands over or asks for.
enum class EFurnData : int32_t { Position, Angle, Bounds, Height };
struct CPluginFurnData {
    EFurnData m_nWhat = EFurnData::Position;
    CVector m_vPosition;         // Position; Height: x and z in, y out
    double m_dAngle = 0.0;       // Angle, radians
    CVector m_vMin, m_vMax;      // Bounds, out
};

// What SetGroupData hands over: the drag offset, or the lower y of the bounds.
struct CPluginGroupData {
    bool m_bDrag = false;
    CVector m_vOffset;
    float m_fMinY = 0.0f;
};

// A projected point: screen offset from the view centre and whether it lies behind the eye.
struct CProjectedPoint {
    double m_dX = 0.0;
    double m_dY = 0.0;
    bool m_bBehind = false;
};

using PluginHandle = uintptr_t;

struct CFurnitureHooks {
    // --- The scene.
    // CScene::FPolygonsToChunk: moves the fore buffer's new polygons into a new chunk; -1 when
    // none were added.
    std::function<int32_t(bool bCull)> m_fnFPolygonsToChunk;
    std::function<int32_t(const CSpriteRequest& sprite)> m_fnAddSprite;
    // The sprite's region; the sprite is marked for redraw.
    std::function<void(int32_t nSprite, int32_t nRegion)> m_fnSetSpriteRegion;
    std::function<void(int32_t nSprite)> m_fnRemoveSprite;
    // Whether a triangle or quad face of the chunk is textured with that texture.
    std::function<bool(int32_t nChunk, const std::string& strTexture)> m_fnChunkShowsTexture;
    // CScene::RayHitFPolyChunk of the ray through a window point.
    std::function<bool(int32_t nChunk, int32_t x, int32_t y, CVector& point, int32_t& nFace)>
        m_fnRayHitFPolyChunk;
    std::function<void()> m_fnRenderExternal;
    // Whether the scene has entered a space.
    std::function<bool()> m_fnSceneEntered;
    // Balloons: the bitmap built, the frame copy at the placed point, and the scene's count and
    // changed flag.
    std::function<void(const CBalloon& balloon)> m_fnBuildBalloon;
    std::function<void(const CBalloon& balloon, int32_t a, int32_t b)> m_fnShowBalloon;
    std::function<int32_t()> m_fnBalloonCount;
    std::function<void(int32_t nCount)> m_fnSetBalloonCount;
    std::function<void()> m_fnBalloonsChanged;
    // Transform to eye space (x, y, z, w) and projection, by the plug-in when bPlugin, else by
    // the software renderer; the view centre in window pixels.
    std::function<std::array<double, 4>(bool bPlugin, const CVector& point)> m_fnTransformPoint;
    std::function<CProjectedPoint(bool bPlugin, const std::array<double, 4>& eye)>
        m_fnProjectPoint;
    std::function<CGridPoint()> m_fnViewCentre;

    // --- The renderer plug-in and its textures.
    std::function<int32_t(const std::string& strTexture)> m_fnLoadPluginTexture;  // -1 failed
    std::function<void(int32_t nTexture)> m_fnReleaseTexture;
    std::function<PluginHandle(const CPluginFurnRecord& record)> m_fnCreateFurn;
    std::function<void(PluginHandle h, CPluginFurnData& data)> m_fnSetFurnData;
    std::function<void(PluginHandle h)> m_fnDelFurn;
    std::function<PluginHandle(int32_t nChunk, uint32_t nFlags, const std::vector<CVector>& normals)>
        m_fnCreateGroup;
    std::function<void(PluginHandle h)> m_fnDelGroup;
    std::function<void(PluginHandle h, const CPluginGroupData& data)> m_fnSetGroupData;
    std::function<void(PluginHandle h, int32_t nCode)> m_fnSignal;

    // --- The space manager and the content store.
    std::function<CPRGroup*(CSpaceRecord* pSpace, uint32_t nNumber, CPRGroupDesc* pDesc)>
        m_fnIncarnatePRGroupS;
    // CSpaceMan::FindGroup by number in the current space; null for none.
    std::function<CPolyGroup*(uint32_t nNumber)> m_fnFindGroup;
    std::function<CPRGroup*(CSpaceRecord* pSpace, uint32_t nNumber)> m_fnFindGroupByNr;
    std::function<int(CSpaceRecord* pSpace, uint32_t nNumber)> m_fnRemoveGroupNr;
    // The space's group map in order, and dropping (and deleting) a group of it.
    std::function<std::vector<CPRGroup*>(CSpaceRecord* pSpace)> m_fnGroups;
    std::function<void(CSpaceRecord* pSpace, CPRGroup* pGroup)> m_fnDeleteGroup;
    std::function<void(CPolyGroup* pGroup)> m_fnForgetPending;
    std::function<void(CSpaceRecord* pSpace)> m_fnSetSpaceChanged;
    // The program-wide no-visitors flag.
    std::function<bool()> m_fnNoVisitors;
    // The script popup menu the open space registered under a name atom.
    std::function<std::optional<std::vector<CScriptMenuRecord>>(uint32_t nAtom)> m_fnScriptMenu;
    // CAgency: a sprite set by name (-1 missing) and a stored item's host path ("" missing).
    std::function<int32_t(const std::string& strName)> m_fnLoadSprite;
    std::function<std::string(const std::string& strName, int32_t nKind)> m_fnFindItemFile;

    // --- The peer link.
    // CVisSock::SendMsg to the host of the visited space.
    std::function<void(const uint8_t* pMessage, size_t nLength)> m_fnVisSockSendMsg;
    // Set while a peer's change is applied, so that it is not sent back.
    std::function<bool()> m_fnPeerChangeApplied;
    // The rights the host of the visited space grants.
    std::function<uint32_t()> m_fnHostRights;

    // --- The application shell.
    // User messages to the main frame: 1241 (x, z, heading), 1277 (name atom).
    std::function<void(uint32_t nMessage, double a, double b, double c)> m_fnPostUserMessage;
    // The point the 3-D view keeps as the reference of a drag.
    std::function<CVector()> m_fnDragReference;
    std::function<void()> m_fnStartMessageTimer;
    // The question dialog with a resource string; true when confirmed.
    std::function<bool(int32_t nString)> m_fnQuestion;
    // The user's name and the language code the server pages are asked in.
    std::function<std::string()> m_fnUserName;
    std::function<std::string()> m_fnLanguageCode;
};

CFurnitureHooks SetFurnitureHooks(CFurnitureHooks hooks);

// The content store's item kind of a surface file.
inline constexpr int32_t kItemSRF = 2;
// User messages of the main frame.
inline constexpr uint32_t kMsgOwnerPutDown = 1241;
inline constexpr uint32_t kMsgFurnitureChanged = 1277;

int32_t SceneFPolygonsToChunk(bool bCull);
int32_t SceneAddSprite(const CSpriteRequest& sprite);
void SceneSetSpriteRegion(int32_t nSprite, int32_t nRegion);
void SceneRemoveSprite(int32_t nSprite);
bool SceneChunkShowsTexture(int32_t nChunk, const std::string& strTexture);
bool SceneRayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point, int32_t& nFace);
void SceneRenderExternal();
bool SceneEntered();
void SceneBuildBalloon(const CBalloon& balloon);
void SceneShowBalloon(const CBalloon& balloon, int32_t a, int32_t b);
int32_t SceneBalloonCount();
void SceneSetBalloonCount(int32_t nCount);
void SceneBalloonsChanged();
// (0, 0, 0, 0) while there is no renderer.
std::array<double, 4> SceneTransformPoint(bool bPlugin, const CVector& point);
// Behind the eye while there is no renderer.
CProjectedPoint SceneProjectPoint(bool bPlugin, const std::array<double, 4>& eye);
CGridPoint SceneViewCentre();

int32_t LoadPluginTexture(const std::string& strTexture);
void ReleaseTexture(int32_t nTexture);
PluginHandle PluginCreateFurn(const CPluginFurnRecord& record);
void PluginSetFurnData(PluginHandle h, CPluginFurnData& data);
void PluginDelFurn(PluginHandle h);
PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags, const std::vector<CVector>& normals);
void PluginDelGroup(PluginHandle h);
void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data);
void PluginSignal(PluginHandle h, int32_t nCode);

CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber, CPRGroupDesc* pDesc);
CPolyGroup* SpaceManFindGroup(uint32_t nNumber);
CPRGroup* SpaceFindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber);
int SpaceRemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber);
std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace);
void SpaceDeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup);
void SpaceManForgetPending(CPolyGroup* pGroup);
void SetSpaceChanged(CSpaceRecord* pSpace);
// True while nobody could receive: without the hook there are no visitors.
bool SpaceManNoVisitors();
std::optional<std::vector<CScriptMenuRecord>> SpaceScriptMenu(uint32_t nAtom);
int32_t AgencyLoadSprite(const std::string& strName);
std::string AgencyFindItemFile(const std::string& strName, int32_t nKind);

void VisSockSendMsg(const uint8_t* pMessage, size_t nLength);
bool PeerChangeApplied();
uint32_t HostRights();

void PostUserMessage(uint32_t nMessage, double a, double b, double c);
CVector ViewDragReference();
void StartMessageTimer();
bool QuestionDlg(int32_t nString);
std::string FurnUserName();
std::string FurnLanguageCode();
