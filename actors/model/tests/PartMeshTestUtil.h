/*
 * Builds a three-part actor in a live scene, so that tests can inspect its part records and the
 * scene chunks they name. SetUp works from the bottom up: symbols, folders and scene, then the
 * fake agency's loaders, then the template, and last the actor that uses it. The surface loader
 * consults m_surfaces when it is called, so a test registers a factory there before the code under
 * test asks for that name. The accessors go through the live actor and scene, so they work between
 * SetUp and TearDown, which releases the actor first.
 */
#pragma once

// The surroundings of the part-mesh tests: the real scene, texture manager and resource cache,
// the agency as a recording fake that knows a few surfaces and textures, and one actor record
// (the actor model's own port) whose template has the parts Torso, Arm and Sleeve.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/Template.h"
#include "actors/model/testing/ActorRecordsPort.h"
#include "base/image/Dib.h"
#include "base/image/DibTools.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/TriMesh.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace partmeshtest {

// Needs the symbol table that SetUp initialises. Template fields narrow the result to 16 bits.
inline uint32_t Atom(const char* psz) { return Symbols.Add(psz); }

// A cube of the side with its corner at the origin, texture coordinates on every face.
inline std::shared_ptr<CTriMesh> Cube(float fSide) {
    auto pMesh = std::make_shared<CTriMesh>();
    pMesh->AddBox(CVector{0, 0, 0}, CVector{fSide, fSide, fSide});
    return pMesh;
}

// A triangle stored as a quad whose fourth corner lies 0.0005 from its third, and a quad.
inline std::shared_ptr<CTriMesh> TriangleAndQuadSurface() {
    // Both faces share corners 0, 1 and 2. The first one's last corner nearly coincides with
    // corner 2, while the second one's lies at z = 10, off the plane of the other three, so that
    // quad is bent.
    auto pMesh = std::make_shared<CTriMesh>();
    auto pVerts = std::make_unique<CVector[]>(5);
    pVerts[0] = {0, 0, 0};
    pVerts[1] = {10, 0, 0};
    pVerts[2] = {10, 10, 0};
    pVerts[3] = {10, 10.0005f, 0};
    pVerts[4] = {0, 10, 10};
    // The mesh takes over the array and pVerts is empty afterwards, so the five corners have to be
    // written before this call.
    pMesh->Adopt(std::move(pVerts), 5);
    pMesh->AddFaceByIndex(0, 1, 2, 3);
    pMesh->AddFaceByIndex(0, 1, 2, 4);
    pMesh->CalcSizes();
    return pMesh;
}

// Rows are addressed through DIBRowBytes because DIB rows are padded to four bytes: a width of 3
// has 6 bytes of pixels in a row of 8.
inline DIBHandle Filled16(int nWidth, int nHeight, uint16_t nPixel) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 16);
    uint8_t* p = DIBBits(h.Lock());
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            dib::Put16(p + y * DIBRowBytes(nWidth, 16) + 2 * x, nPixel);
    return h;
}

class CPartMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the atoms below need the table. A failure here leaves SetUp at once
        // and GoogleTest skips the test body, but TearDown still runs.
        ASSERT_TRUE(SymbolsInit());
        platform::SetBaseFolder(m_base.Path());
        platform::SetScratchFolder(m_base.Path());
        SceneInit();
        // Unknown names give null. A known name runs its factory on every load, so the factory
        // decides whether loads share a mesh.
        m_agency.Set(&basetest::CSpacesPortFake::m_fnLoadSurface,
                     [this](const char* pszName) -> std::shared_ptr<CTriMesh> {
                         auto it = m_surfaces.find(pszName);
                         return it == m_surfaces.end() ? nullptr : it->second();
                     });
        m_agency.Set(&basetest::CSpacesPortFake::m_fnLoadTextureDib, [](const char* pszName) {
            std::string strName = pszName;
            return strName == "skin" || strName == "cloth" ? Filled16(8, 8, 0x1234) : DIBHandle();
        });

        TemplatePart torso{.nName = uint16_t(Atom("Torso")),
                           .size = {40, 20, 60},
                           .centre = {0, 0, 0},
                           .nJoint = uint16_t(Atom("OriginHips"))};
        torso.nFirstMuscle = 0;
        torso.nMuscleCount = 1;
        TemplatePart arm{.nName = uint16_t(Atom("Arm")),
                         .size = {10, 30, 10},
                         .centre = {5, 0, 5},
                         .nJoint = uint16_t(Atom("LeftShoulder"))};
        TemplatePart sleeve{.nName = uint16_t(Atom("Sleeve")),
                            .size = {12, 32, 12},
                            .centre = {6, 0, 6},
                            .nJoint = uint16_t(Atom("LeftWrist"))};
        // The single muscle belongs to Torso as the range [0, 1), so the later parts start at 1,
        // the end of the list.
        arm.nFirstMuscle = sleeve.nFirstMuscle = 1;
        std::vector<TemplatePart> parts{torso, arm, sleeve};
        std::vector<TemplateMuscle> muscles{{uint16_t(Atom("Breath")), 0.0f}};
        auto pTemplate = std::make_shared<CTemplate>();
        pTemplate->m_nName = Atom("Human");
        pTemplate->SetArrays(parts, muscles);
        // ORIGIN -> Torso -> Arm -> Sleeve.
        pTemplate->m_links = {{0, -1}, {1, -1}, {2, -1}, {-1, -1}};
        m_pTemplate = pTemplate;

        m_pActors->m_nJoints = parts.size();
        m_pActor = m_pActors->NewActor();
        // Rec() reaches the record through m_pActor, so this has to follow NewActor.
        Rec().m_templates.m_pCurrent = m_pTemplate;
        Rec().m_parts = NewActorGDArray(int32_t(parts.size()));
        // Drops the calls recorded during the setup, so a test sees its own.
        m_pActors->m_rec.TakeCalls();
    }
    void TearDown() override {
        m_pActor.reset();
        ExitResCache();
        SceneExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        SymbolsExit();
    }

    actormodeltest::CActorRecord& Rec() { return actormodeltest::CActorRecordsPort::Of(Actor()); }
    CActor* Actor() { return m_pActor.get(); }
    // The index follows the template's order: 0 is Torso, 1 Arm, 2 Sleeve.
    ActorGD& Part(int32_t n) { return ActorGDSpan(Rec().m_parts)[size_t(n)]; }
    CScene& Scene() { return *TheScene(); }
    CTexMan& Tm() { return *TheTexMan(); }
    const FPolyChunk& ChunkOf(const ActorGD& gd) { return *Scene().Chunk(gd.m_nChunk); }

    testsupport::CTempFolder m_base{"partmesh"};
    scenetest::CSceneEnv m_env;
    std::shared_ptr<actormodeltest::CActorRecordsPort> m_pActors =
        std::make_shared<actormodeltest::CActorRecordsPort>();
    // Declared after m_pActors because its initialiser passes that pointer on, and members are
    // initialised in declaration order.
    CScopedPort<IActorsPort> m_actors{&InstallActorsPort, m_pActors};
    basetest::CPortFake<basetest::CSpacesPortFake> m_agency;
    std::map<std::string, std::function<std::shared_ptr<CTriMesh>()>> m_surfaces;
    std::shared_ptr<const CTemplate> m_pTemplate;
    std::shared_ptr<CActor> m_pActor;
};

}  // namespace partmeshtest
