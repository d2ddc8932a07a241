#pragma once

// A real room of two walls, a floor and a ceiling with real furniture groups made from the
// room's own group statements, drawn by a real frame through a wide view; the actors are
// fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/ports/ScenePort.h"
#include "base/testing/SpacesPortFake.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace furnishedroom {

inline constexpr int32_t kW = 320;
inline constexpr int32_t kH = 240;

// The back wall (z 0) carries a door, a hole without picture; the side wall stands at x 0.
// Groups: a crate and a chest behind it facing the eye, a flat rug with and without a link, a post sunk
// below the floor, two backdrops and, behind the eye, a slab at an absurd height. Flat faces
// run so that their tops face up, which the ground height asks for.
inline constexpr const char* kDescription =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\nVERTEX C2, 400, 250, 400\n"
    "VERTEX D2, 0, 250, 400\n"
    "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\nMATERIAL Red PALIDX 40\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL B2, A2 PAINT Stone NOSMAP\n"
    "  DOOR 1 AT 60, 170 SIZE 60, 60 TO REG R1, 100, 200, 90\n"
    "WALL A2, D2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n"
    "CEILING A2, B2, C2, D2 PAINT Stone NOSMAP\n"
    "GROUP Crate\n"
    "  VERTEX P1, -30, 0, 0\n  VERTEX P2, 30, 0, 0\n  VERTEX P3, 30, 60, 0\n"
    "  VERTEX P4, -30, 60, 0\n"
    "  POLYGON P1, P2, P3, P4 PAINT Red NOCULL\n"
    "  POS 200, 70, 250\n"
    "ENDGROUP\n"
    "GROUP Chest\n"
    "  VERTEX P1, -30, 0, 0\n  VERTEX P2, 30, 0, 0\n  VERTEX P3, 30, 60, 0\n"
    "  VERTEX P4, -30, 60, 0\n"
    "  POLYGON P1, P2, P3, P4 PAINT Wood NOCULL\n"
    "  POS 210, 70, 150\n"
    "ENDGROUP\n"
    "GROUP Rug\n"
    "  VERTEX P1, -40, 0, -40\n  VERTEX P2, 40, 0, -40\n  VERTEX P3, 40, 0, 40\n"
    "  VERTEX P4, -40, 0, 40\n"
    "  POLYGON P1, P4, P3, P2 PAINT Red NOCULL\n"
    "  POS 100, 1, 100\n"
    "ENDGROUP\n"
    "GROUP Mat\n"
    "  VERTEX P1, -40, 0, -40\n  VERTEX P2, 40, 0, -40\n  VERTEX P3, 40, 0, 40\n"
    "  VERTEX P4, -40, 0, 40\n"
    "  POLYGON P1, P4, P3, P2 PAINT Red NOCULL\n"
    "  POS 300, 1, 100\n"
    "  TOREG R1, 100, 200, 90\n"
    "ENDGROUP\n"
    "GROUP Post\n"
    "  VERTEX P1, -20, 0, 0\n  VERTEX P2, 20, 0, 0\n  VERTEX P3, 20, 30, 0\n"
    "  VERTEX P4, -20, 30, 0\n"
    "  POLYGON P1, P2, P3, P4 PAINT Red NOCULL\n"
    "  POS 60, -50, 250\n"
    "ENDGROUP\n"
    "GROUP OutdoorView\n"
    "  VERTEX P1, -30, 0, 0\n  VERTEX P2, 30, 0, 0\n  VERTEX P3, 30, 60, 0\n"
    "  VERTEX P4, -30, 60, 0\n"
    "  POLYGON P1, P2, P3, P4 PAINT Red NOCULL\n"
    "  POS 270, 70, 300\n"
    "ENDGROUP\n"
    "GROUP Tower\n"
    "  VERTEX P1, -5, 0, -5\n  VERTEX P2, 5, 0, -5\n  VERTEX P3, 5, 0, 5\n"
    "  VERTEX P4, -5, 0, 5\n"
    "  POLYGON P1, P4, P3, P2 PAINT Red NOCULL\n"
    "  POS 200, 12000, 395\n"
    "ENDGROUP\n"
    "GROUP panorama\n"
    "  VERTEX P1, -30, 0, 0\n  VERTEX P2, 30, 0, 0\n  VERTEX P3, 30, 60, 0\n"
    "  VERTEX P4, -30, 60, 0\n"
    "  POLYGON P1, P2, P3, P4 PAINT Red NOCULL\n"
    "  POS 130, 70, 300\n"
    "ENDGROUP\n";

// A stand-in actor: the scene only hands its address to the actors port.
struct CFakeActor {
    int nUnused = 0;
};


class FurnishedRoomTest : public ::testing::Test {
protected:
    FurnishedRoomTest() {
        m_strPath = m_folder.Write("box.rd", kDescription).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_env.m_pShell->m_fnUserActive = [] { return true; };
        m_env.m_pActors->m_fnOwnerEyeCamera = [this](COwnerEyeCamera& eye) {
            eye.m_vEye = m_vEye;
            eye.m_vTarget = m_vTarget;
            eye.m_vUp = m_vUp;
            CMatrix m;
            LookAtMatrix(m_vTarget, m_vEye, m_vUp, m);
            std::copy(std::begin(m.m), std::end(m.m), eye.m_afMatrix.begin());
            eye.m_adFrustum = {-0.08, 0.08, -0.06, 0.06, 10, 25000};
            return true;
        };
        m_env.m_pActors->m_fnActorSceneInfo = [this](const CActor* pActor, CActorSceneInfo& info) {
            if (pActor != Actor()) return false;
            info.m_anPartChunks = {m_nActorChunk};
            return true;
        };
        m_env.m_pActors->m_fnActorPartPosition = [this](void* pActor, int32_t nPart,
                                                          CVector& pos) {
            if (pActor != Actor() || nPart != 0) return false;
            pos = CVector{1, 2, 3};
            return true;
        };
        m_env.m_pActors->m_fnActorQualifiedName = [](const CActor*) {
            return std::string("Ann@home");
        };
        SymbolsInit();
        PRGroupInit();
        SceneInit();
        m_hDIB = DIBCreate(kW, kH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        // A wide view, so that one eye sees most of the room.
        TheSoftRenderer()->SetFrustum(-0.08, 0.08, -0.06, 0.06, 10, 25000);
        EXPECT_EQ(Scene().BuildRoom("Box"), 1) << m_env.m_trace.Text();
        SetMainTick(0);
        for (auto& [nKey, pDesc] : Scene().Room()->m_GroupDescs) {
            auto pGroup = std::make_unique<CPRGroup>();
            EXPECT_EQ(pGroup->InitFromDesc(pDesc.get(), 1), 1);
            m_groups[Symbols.Text(pDesc->m_atomName)] = std::move(pGroup);
        }
    }
    ~FurnishedRoomTest() override {
        m_groups.clear();
        SceneExit();
        PRGroupExit();
        SymbolsExit();
    }

    CScene& Scene() { return *TheScene(); }
    CPRGroup& Group(const char* pszName) { return *m_groups.at(pszName); }
    CActor* Actor() { return reinterpret_cast<CActor*>(&m_actor); }

    // Looks from the eye at the target, the up point one unit above the target, and draws a
    // full frame, which leaves the rectangles, culled states and depths the picks read.
    void Look(const CVector& eye, const CVector& target) {
        m_vEye = eye;
        m_vTarget = target;
        CameraTargetAndUp(m_vEye, m_vTarget, m_vUp, 6.0);
        CMatrix m;
        LookAtMatrix(m_vTarget, m_vEye, m_vUp, m);
        Scene().ApplyView(m.m);
        ASSERT_EQ(Scene().Render(0), 1);
    }
    // The frame pixel where a world point is drawn.
    std::pair<int32_t, int32_t> PixelOf(const CVector& p) {
        float x, y, z, w, px, py, pz, pw;
        TheSoftRenderer()->TransformPoint(p.x, p.y, p.z, 1, x, y, z, w);
        TheSoftRenderer()->ProjectPoint(x, y, z, w, px, py, pz, pw);
        return {int32_t(std::lround(px / pw)) + kW / 2, kH / 2 - int32_t(std::lround(py / pw))};
    }
    // An actor's part: a quad facing the eye at depth z, drawn with the next frame.
    void AddActorPart(float x, float y, float z, float fSize) {
        m_nActorChunk = Scene().CreateFPolyChunk(1, 1, Actor(), 0);
        const float af[12] = {x, y, z, x + fSize, y, z, x + fSize, y + fSize, z, x, y + fSize, z};
        Scene().SetFPolyChunkFace(m_nActorChunk, 0, 4, af, false, false, false, 0x00FF00,
                                  nullptr, 31, 100, false, false);
        Scene().Chunk(m_nActorChunk)->SetFlags(0);
    }
    CScenePickResult Pick(const CVector& p, uint32_t nFlags = 0) {
        auto [x, y] = PixelOf(p);
        CScenePickResult pick;
        m_nLastFound = Scene().PickPoint(x, y, pick, nullptr, nFlags);
        return pick;
    }
    CScenePickResult Item(const CVector& p) {
        auto [x, y] = PixelOf(p);
        CScenePickResult pick;
        m_nLastFound = Scene().ItemUnderCursor(false, x, y, pick, nullptr);
        return pick;
    }

    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"picking"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    DIBHandle m_hDIB;
    std::map<std::string, std::unique_ptr<CPRGroup>> m_groups;
    CVector m_vEye{200, 120, 390}, m_vTarget{200, 120, 0}, m_vUp;
    CFakeActor m_actor;
    int32_t m_nActorChunk = -1;
    int m_nLastFound = 0;
};

}  // namespace furnishedroom
