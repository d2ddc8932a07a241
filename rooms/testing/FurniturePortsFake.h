/*
 * Stands in for six ports at once, so furniture code can run in a test with its outside calls
 * recorded. The constructor puts handlers into the port fakes, and these write to one shared
 * m_rec, which keeps the order of calls across different ports in a single list. Public members
 * hold the adjustable answers and are read at the moment of the call. Groups are kept for real:
 * incarnating builds them into m_groups, the find and list handlers look there, and DeleteGroup or
 * the destructor frees them.
 */
#pragma once

// The subsystems above the rooms as furniture sees them, recorded: the members it needs of the
// scene, spaces, peer, shell, toolkit and actors ports. FPolygonsToChunk answers m_nNextChunk
// when the scene's fore buffer (a scene fake's) grew since the last chunk, else -1. Sprite sets
// load when m_sprites holds the name. The space holds groups by number (m_groups); peer
// messages sent (to the host or the visitors) are kept with their bytes. Lines:
// "FPolygonsToChunk cull", "AddSprite set x y z size", "SpriteRegion id region",
// "RemoveSprite id", "RenderExternal", "BuildBalloon text color style", "ShowBalloon x y a b",
// "BalloonsChanged", "LoadPluginTex name", "AddTexRef n", "ReleaseTexRef n",
// "CreateFurn tex surface shader", "SetFurnData what", "DelFurn", "CreateGroup chunk",
// "DelGroup", "SetGroupData drag minY", "Signal code", "Incarnate nr", "RemoveGroupNr nr",
// "DeleteGroup nr", "ForgetPending", "SpaceChanged", "LoadSprite name", "FindItemFile name kind",
// "VisSockSendMsg length", "PostUserMessage n a b c", "StartMessageTimer", "Question n".
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/testing/ActorsPortFake.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/ports/ScenePort.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"

namespace roomstest {

using basetest::CPortFake;

// Stands for a space record; only its address is used.
inline CSpaceRecord* FakeSpace() {
    // Shared by the whole program because the function is inline, so the address is the same from
    // call to call and can be compared. It points at an int, so reading it as a space record is
    // not allowed.
    static int nSpace = 0;
    return reinterpret_cast<CSpaceRecord*>(&nSpace);
}

// Handlers set here cover just the members furniture needs. They capture this, which ties them to
// the address of this object.
class CFurniturePortsFake {
public:
    CFurniturePortsFake() {
        // The handlers of the two largest ports are set in functions of their own; the few for the
        // other four ports follow here. The order does not matter, since setting a handler does
        // not call it and the members they read are already initialised.
        SetScene();
        SetSpaces();
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisSockSendMsg,
                   [this](const uint8_t* p, size_t n) {
                       m_rec.Record("VisSockSendMsg", n);
                       // Keeps a copy of the bytes, because p belongs to the sender. Sending three
                       // bytes logs a length of 3 and adds a three-byte vector to m_toHost.
                       m_toHost.emplace_back(p, p + n);
                   });
        m_peer.Set(&basetest::CPeerPortFake::m_fnHostRights, [this] { return m_nHostRights; });
        m_actors.Set(&basetest::CActorsPortFake::m_fnPeerChangeApplied,
                     [this] { return m_bPeerChange; });
        m_shell.Set(&basetest::CShellPortFake::m_fnPostUserMessage,
                    [this](uint32_t n, double a, double b, double c) {
                        m_rec.Record("PostUserMessage", n, a, b, c);
                    });
        // A fixed point with three different coordinates, so a mix-up of axes shows in a test's
        // result.
        m_shell.Set(&basetest::CShellPortFake::m_fnDragReference, [] {
            return CVector{1.0f, 2.0f, 3.0f};
        });
        m_shell.Set(&basetest::CShellPortFake::m_fnStartMessageTimer,
                    [this] { m_rec.Record("StartMessageTimer"); });
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnQuestion, [this](int32_t n) {
            m_rec.Record("Question", n);
            // The answer is the same for whichever question number is asked; the number itself can
            // be checked in the recorded line.
            return m_bConfirm;
        });
    }
    // Members are destroyed in reverse order of declaration, and m_groups is declared above the
    // ports. Without the explicit clear the groups would outlive the ports and the recorder, and a
    // group calling out from its destructor would find them gone.
    ~CFurniturePortsFake() {
        // The groups leave while the ports still answer for them.
        m_groups.clear();
    }
    // A copy would carry handlers whose this is still the source object, so they would record and
    // answer there. Declaring these also keeps the class from being moved.
    CFurniturePortsFake(const CFurniturePortsFake&) = delete;
    CFurniturePortsFake& operator=(const CFurniturePortsFake&) = delete;

    // The recorder is private, so tests read the lines through these two.
    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    int32_t m_nForeSeen = 0;  // fore-buffer entries already moved into a chunk
    int32_t m_nNextChunk = 3;
    // Id for the next AddSprite. It counts up with each sprite added, and a test may preset it to
    // get other ids.
    int32_t m_nNextSprite = 0;
    std::set<std::string> m_textures;
    // Empty means the ray misses; a value is the point at which it hits.
    std::optional<CVector> m_rayHit;
    bool m_bSceneEntered = true;
    int32_t m_nBalloons = 0;
    // Fourth component given back by TransformPoint. It has no effect on m_projected, which is a
    // separate answer.
    double m_dW = 1.0;
    CProjectedPoint m_projected{10.0, -20.0, false};
    int32_t m_nPluginTexture = 9;
    // Owns the groups by number. A test may insert groups here directly, and the find, list and
    // delete handlers treat them like incarnated ones.
    std::map<uint32_t, std::unique_ptr<CPRGroup>> m_groups;
    bool m_bNoVisitors = true;
    std::map<uint32_t, std::vector<CScriptMenuRecord>> m_menus;
    std::map<std::string, int32_t> m_sprites;
    std::string m_strItemFile;
    bool m_bPeerChange = false;
    uint32_t m_nHostRights = 0;
    bool m_bConfirm = true;
    // The escape ends at the r, which is no hex digit, so the name is four bytes with one of them
    // outside ASCII. That single byte is not valid UTF-8, so code that assumes UTF-8 will stumble
    // over it.
    std::string m_strUser = "J\xF6rg";
    std::vector<std::vector<uint8_t>> m_toHost;  // each message sent to the visited host
    // When set, the space answers an incarnation with this (null: it failed) instead of a new
    // group made from the descriptor.
    std::optional<CPRGroup*> m_incarnateAnswer;

private:
    void SetScene() {
        m_scene.Set(&basetest::CScenePortFake::m_fnFPolygonsToChunk, [this](bool bCull) {
            m_rec.Record("FPolygonsToChunk", int(bCull));
            // The count is asked of ScenePort() at each call, and the answer depends on the change
            // since the previous call. From 0 to 4 entries gives m_nNextChunk; a second call at 4
            // gives -1. A lower count is stored too, so after a call that saw 0, one new entry is
            // growth again.
            int32_t nCount = ScenePort()->EntryCount(ESceneBuffer::Fore);
            bool bAdded = nCount > m_nForeSeen;
            m_nForeSeen = nCount;
            // m_nNextChunk is not advanced, so later chunks get the same number unless the test
            // changes it.
            return bAdded ? m_nNextChunk : -1;
        });
        m_scene.Set(&basetest::CScenePortFake::m_fnAddSprite, [this](const CSpriteRequest& s) {
            m_rec.Record("AddSprite", s.m_nSet, s.m_vPosition.x, s.m_vPosition.y, s.m_vPosition.z,
                         s.m_fSize);
            return m_nNextSprite++;
        });
        m_scene.Set(&basetest::CScenePortFake::m_fnSetSpriteRegion,
                  [this](int32_t n, int32_t r) { m_rec.Record("SpriteRegion", n, r); });
        m_scene.Set(&basetest::CScenePortFake::m_fnRemoveSprite,
                  [this](int32_t n) { m_rec.Record("RemoveSprite", n); });
        // Looks at the texture name alone and leaves no line; the chunk number plays no part.
        m_scene.Set(&basetest::CScenePortFake::m_fnChunkShowsTexture,
                    [this](int32_t, const std::string& strTexture) {
                        return m_textures.count(strTexture) != 0;
                    });
        m_scene.Set(&basetest::CScenePortFake::m_fnRayHitFPolyChunk,
                  [this](int32_t, int32_t, int32_t, CVector& point, int32_t& nFace) {
                      // On a miss the outputs are not touched, so a caller must look at the result
                      // before using point or nFace.
                      if (!m_rayHit) return false;
                      point = *m_rayHit;
                      nFace = 7;
                      return true;
                  });
        m_scene.Set(&basetest::CScenePortFake::m_fnRenderExternal,
                    [this] { m_rec.Record("RenderExternal"); });
        m_scene.Set(&basetest::CScenePortFake::m_fnSceneEntered,
                    [this] { return m_bSceneEntered; });
        m_scene.Set(&basetest::CScenePortFake::m_fnBuildBalloon, [this](const CBalloon& b) {
            // Logs the size of the text in bytes instead of its characters, so two labels of equal
            // length give the same line.
            m_rec.Record("BuildBalloon", b.m_strText.size(), b.m_nColor, b.m_nStyle);
        });
        m_scene.Set(&basetest::CScenePortFake::m_fnShowBalloon,
                    [this](const CBalloon& b, int32_t a, int32_t c) {
                        m_rec.Record("ShowBalloon", b.m_ptScreen.x, b.m_ptScreen.z, a, c);
                    });
        m_scene.Set(&basetest::CScenePortFake::m_fnBalloonCount, [this] { return m_nBalloons; });
        // The count is stored without a line, and BalloonCount then returns it, so tests check
        // m_nBalloons directly.
        m_scene.Set(&basetest::CScenePortFake::m_fnSetBalloonCount,
                    [this](int32_t n) { m_nBalloons = n; });
        m_scene.Set(&basetest::CScenePortFake::m_fnBalloonsChanged,
                    [this] { m_rec.Record("BalloonsChanged"); });
        m_scene.Set(&basetest::CScenePortFake::m_fnTransformPoint, [this](bool, const CVector& p) {
            return std::array<double, 4>{p.x, p.y, p.z, m_dW};
        });
        // Returns the preset projection for whatever point comes in; a test of a point behind or
        // outside the view sets m_projected itself.
        m_scene.Set(&basetest::CScenePortFake::m_fnProjectPoint,
                  [this](bool, const std::array<double, 4>&) { return m_projected; });
        // Gives the centre through the parameter and reports success; 320, 240 is the middle of a
        // 640 by 480 view.
        m_scene.Set(&basetest::CScenePortFake::m_fnViewCentre, [](CGridPoint& ptCentre) {
            ptCentre = CGridPoint{320, 240};
            return true;
        });
        m_scene.Set(&basetest::CScenePortFake::m_fnLoadPluginTex, [this](const std::string& s) {
            m_rec.Record("LoadPluginTex", s);
            return m_nPluginTexture;
        });
        // References are logged but not counted, so a test of balanced use compares the AddTexRef
        // and ReleaseTexRef lines.
        m_scene.Set(&basetest::CScenePortFake::m_fnAddTexRef,
                    [this](int32_t n) { m_rec.Record("AddTexRef", n); });
        m_scene.Set(&basetest::CScenePortFake::m_fnReleaseTexRef,
                    [this](int32_t n) { m_rec.Record("ReleaseTexRef", n); });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginCreateFurn,
                    [this](const CPluginFurnRecord& r) {
                        m_rec.Record("CreateFurn", r.m_nTexture, r.m_strSurface, r.m_nShader);
                        // The handle is a constant and is not part of later lines, so lines for
                        // two pieces of furniture can be told apart by their order or other
                        // arguments.
                        return PluginHandle{77};
                    });
        // The record serves as question and answer. Bounds fills in both corners, from -10, 0, -10
        // to 10, 40, 10; Height changes y alone and leaves x and z. Other kinds are logged and
        // come back unchanged.
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginSetFurnData,
                    [this](PluginHandle, CPluginFurnData& d) {
                        m_rec.Record("SetFurnData", int(d.m_nWhat));
                        if (d.m_nWhat == EFurnData::Bounds) {
                            d.m_vMin = {-10.0f, 0.0f, -10.0f};
                            d.m_vMax = {10.0f, 40.0f, 10.0f};
                        }
                        if (d.m_nWhat == EFurnData::Height) d.m_vPosition.y = 33.0f;
                    });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginDelFurn,
                    [this](PluginHandle) { m_rec.Record("DelFurn"); });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginCreateGroup,
                  [this](int32_t nChunk, uint32_t, const std::vector<CVector>&) {
                      m_rec.Record("CreateGroup", nChunk);
                      // Differs from the furniture handle 77, so the two kinds of handle are not
                      // equal by chance.
                      return PluginHandle{55};
                  });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginDelGroup,
                    [this](PluginHandle) { m_rec.Record("DelGroup"); });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginSetGroupData,
                    [this](PluginHandle, const CPluginGroupData& d) {
                        m_rec.Record("SetGroupData", int(d.m_bDrag), d.m_fMinY);
                    });
        m_scene.Set(&basetest::CScenePortFake::m_fnPluginSignal,
                  [this](PluginHandle, int32_t n) { m_rec.Record("Signal", n); });
    }

    void SetSpaces() {
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnIncarnatePRGroupS,
                  [this](CSpaceRecord*, uint32_t nNumber, CPRGroupDesc* pDesc) {
                      m_rec.Record("Incarnate", nNumber);
                      // Tests whether an answer was set, not whether it is null: a set null is
                      // returned as a failed incarnation. The attempt is already logged by then.
                      // The preset group is not put into m_groups, so it stays with the test and
                      // the find handlers do not know it.
                      if (m_incarnateAnswer) return *m_incarnateAnswer;
                      auto pGroup = std::make_unique<CPRGroup>();
                      pGroup->InitFromDesc(pDesc, 1);
                      // The plain pointer must be fetched before the move empties pGroup. It is
                      // valid until the entry is deleted or replaced.
                      CPRGroup* p = pGroup.get();
                      // The group is entered after InitFromDesc, so a lookup by its number during
                      // that call does not find it yet. A group already under this number is
                      // destroyed by the assignment.
                      m_groups[nNumber] = std::move(pGroup);
                      return p;
                  });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindGroup,
                     [this](uint32_t nNumber) -> CPolyGroup* {
                         // A lookup with find leaves the map alone for an unknown number, where
                         // operator[] would add a null group.
                         auto it = m_groups.find(nNumber);
                         return it == m_groups.end() ? nullptr : it->second.get();
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindGroupByNr,
                  [this](CSpaceRecord*, uint32_t nNumber) -> CPRGroup* {
                      auto it = m_groups.find(nNumber);
                      return it == m_groups.end() ? nullptr : it->second.get();
                  });
        // Reports 1 for a known number and 0 otherwise, without erasing: a later FindGroup still
        // returns the group until DeleteGroup is called.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnRemoveGroupNr,
                     [this](CSpaceRecord*, uint32_t nNumber) {
                         m_rec.Record("RemoveGroupNr", nNumber);
                         return m_groups.count(nNumber) ? 1 : 0;
                     });
        // Hands out borrowed pointers in ascending order of number, as the map is sorted: groups 7
        // and 2 come as 2, 7. The list is a copy, so deleting a group leaves a stale pointer in
        // it.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnSpaceGroups, [this](CSpaceRecord*) {
            std::vector<CPRGroup*> groups;
            for (auto& [n, p] : m_groups) groups.push_back(p.get());
            return groups;
        });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnDeleteGroup,
                     [this](CSpaceRecord*, CPRGroup* pGroup) {
                         // Searches by address because the caller passes the group, while the map
                         // is keyed by number. A group not held here is ignored without a line.
                         for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
                             if (it->second.get() == pGroup) {
                                 // The line has to come before the erase, which ends the entry
                                 // holding the number.
                                 m_rec.Record("DeleteGroup", it->first);
                                 m_groups.erase(it);
                                 // Leaves at once, since the erased iterator can no longer be
                                 // advanced.
                                 return;
                             }
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnForgetPending,
                  [this](CPolyGroup*) { m_rec.Record("ForgetPending"); });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnSetSpaceChanged,
                  [this](CSpaceRecord*) { m_rec.Record("SpaceChanged"); });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnNoVisitors, [this] { return m_bNoVisitors; });
        // False means the atom has no menu and leaves the parameter as it was; an atom with an
        // empty list returns true and empties it.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnScriptMenu,
                  [this](uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) {
                      auto it = m_menus.find(nAtom);
                      if (it == m_menus.end()) return false;
                      menu = it->second;
                      return true;
                  });
        // The attempt is logged whether or not the name is known; -1 stands for a set that did not
        // load.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnLoadSprite, [this](const std::string& s) {
            m_rec.Record("LoadSprite", s);
            auto it = m_sprites.find(s);
            return it == m_sprites.end() ? -1 : it->second;
        });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindItemPath,
                     [this](const std::string& s, int32_t nKind) {
                         // The line says FindItemFile although the handler is FindItemPath, so
                         // expected lines must use the former.
                         m_rec.Record("FindItemFile", s, nKind);
                         return m_strItemFile;
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [this] { return m_strUser; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnLanguageCode,
                     [] { return std::string("de"); });
    }

    // Declared before the ports, so it is destroyed after them and is still there for their
    // handlers.
    basetest::CCallRecorder m_rec;
    CPortFake<basetest::CScenePortFake> m_scene;
    CPortFake<basetest::CSpacesPortFake> m_spaces;
    CPortFake<basetest::CPeerPortFake> m_peer;
    CPortFake<basetest::CShellPortFake> m_shell;
    CPortFake<basetest::CToolkitPortFake> m_toolkit;
    CPortFake<basetest::CActorsPortFake> m_actors;
};

}  // namespace roomstest
