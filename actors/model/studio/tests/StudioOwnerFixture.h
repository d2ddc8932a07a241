/*
 * Builds a setting in which the part editors change real actor records, and takes it down again.
 * SetUp starts the script system, the actor model, the ports, the folders and the scene, and only
 * then compiles the skeleton and makes the two actors that depend on them. Owner and preview begin
 * with the same template object but have separate part graphics. Tests reach them through the
 * installed actors' port and read the results through the accessors or from the template file. The
 * studio's state is global, so TearDown empties it while the ports are still installed.
 */
#pragma once

// An owner and a preview actor inside the studio for the part editors' tests: actor records with
// a twelve-part skeleton compiled by the real template compiler (HEAD with a head part on a neck
// over the chest, and two arms of shoulder, upper arm, forearm and hand), part graphics records
// with one vertex each and a mesh name, a worn part list of every part, the studio's folders and
// a real scene to render into.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actors/model/ActorFile.h"
#include "actors/model/ActorGD.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/testing/StudioActorPort.h"
#include "base/image/Dib.h"
#include "base/ports/Port.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "scene/SceneInit.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace studioownertest {

using actormodeltest::CActorRecordsPort;
using actormodeltest::CStudioActorPort;

// Parts in this order: 0 HEAD, 1 Jaw (a head part), 2 Neck, 3 Chest, 4 LShoulder, 5 LUpperArm,
// 6 LForearm, 7 LHand, 8 RShoulder, 9 RUpperArm, 10 RForearm, 11 RHand.
inline constexpr const char* kSkeleton =
    "PART HEAD\r\n DIM 20 20 20\r\n ORIGIN 10 10 10\r\n"
    "PART Jaw\r\n DIM 10 4 8\r\n ORIGIN 5 2 4\r\n HEADPART\r\n"
    "PART Neck\r\n DIM 6 4 6\r\n ORIGIN 3 2 3\r\n"
    "PART Chest\r\n DIM 30 40 20\r\n ORIGIN 15 20 10\r\n"
    "PART LShoulder\r\n DIM 6 6 6\r\n ORIGIN 3 3 3\r\n"
    "PART LUpperArm\r\n DIM 10 20 40\r\n ORIGIN 5 10 20\r\n"
    "PART LForearm\r\n DIM 8 16 8\r\n ORIGIN 4 8 4\r\n"
    "PART LHand\r\n DIM 6 6 2\r\n ORIGIN 3 3 1\r\n"
    "PART RShoulder\r\n DIM 6 6 6\r\n ORIGIN 3 3 3\r\n"
    "PART RUpperArm\r\n DIM 8 20 8\r\n ORIGIN 4 10 4\r\n"
    "PART RForearm\r\n DIM 8 16 8\r\n ORIGIN 4 8 4\r\n"
    "PART RHand\r\n DIM 6 6 2\r\n ORIGIN 3 3 1\r\n"
    "JOINT J0 FROM ORIGIN 0 0 0\r\n TO Chest 0 0 0\r\n"
    "JOINT J1 FROM Chest 0 20 0\r\n TO Neck 0 -2 0\r\n"
    "JOINT J2 FROM Neck 0 2 0\r\n TO HEAD 0 -10 0\r\n"
    "JOINT J3 FROM HEAD 0 -8 2\r\n TO Jaw 0 2 0\r\n"
    "JOINT J4 FROM Chest -15 18 0\r\n TO LShoulder 2 0 0\r\n"
    "JOINT J5 FROM LShoulder -2 0 0\r\n TO LUpperArm 0 10 0\r\n"
    "JOINT J6 FROM LUpperArm 0 -10 0\r\n TO LForearm 0 8 0\r\n"
    "JOINT J7 FROM LForearm 0 -8 0\r\n TO LHand 0 3 0\r\n"
    "JOINT J8 FROM Chest 15 18 0\r\n TO RShoulder -2 0 0\r\n"
    "JOINT J9 FROM RShoulder 2 0 0\r\n TO RUpperArm 0 10 0\r\n"
    "JOINT J10 FROM RUpperArm 0 -10 0\r\n TO RForearm 0 8 0\r\n"
    "JOINT J11 FROM RForearm 0 -8 0\r\n TO RHand 0 3 0";

// Indices into the compiled part list, so the order has to match the PART blocks of kSkeleton.
// kPartCount follows the last part and is therefore 12; SetUp compares it with the compiled
// template, which catches a part added in one place only.
enum : int32_t {
    kHead,
    kJaw,
    kNeck,
    kChest,
    kLShoulder,
    kLUpperArm,
    kLForearm,
    kLHand,
    kRShoulder,
    kRUpperArm,
    kRForearm,
    kRHand,
    kPartCount
};

// A derived fixture calls this SetUp before its own steps and this TearDown after them, because
// its additions rest on the ports and actors made here.
class CStudioOwnerTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetBaseFolder(m_folder.Path());
        // Template texts compile through the source store.
        Load("FUNCTION Nothing\nRETURN 0\n");
        ActorModelInit();
        // The ports sit in an optional so that they can be installed after ActorModelInit and
        // removed before ActorModelExit, which plain members could not do.
        m_ports.emplace(m_pActors, m_pSpaces);
        ASSERT_EQ(ActorFoldersInit(), 1);
        SceneInit();
        m_hTarget = DIBCreate(64, 48, 16);
        TheSoftRenderer()->SetTarget(m_hTarget.Lock(), DIBBits(m_hTarget.Lock()), 16);
        m_pActors->m_fnTemplateFromText = [](const std::string& strText) {
            return TemplateFromText(strText, "owner");
        };
        m_pShared = TemplateFromText(kSkeleton, "owner");
        ASSERT_TRUE(m_pShared);
        ASSERT_EQ(m_pShared->PartCount(), uint32_t(kPartCount));
        m_pOwner = MakeActor();
        m_pActors->m_pOwner = m_pOwner.get();
        StudioState().pPreview = MakeActor();
        // The name is set first, because TakeTemplatePart receives only the template and has to
        // find its part by what the AsmPart already holds. The worn list ends up in template
        // order.
        for (int32_t n = 0; n < kPartCount; ++n) {
            auto pPart = std::make_unique<AsmPart>();
            pPart->m_nName = m_pShared->Arrays().parts[size_t(n)].nName;
            pPart->TakeTemplatePart(*m_pShared);
            StudioState().worn.Append(std::move(pPart));
        }
        // The owner's own template and its file, as entering the studio leaves them.
        ASSERT_TRUE(WriteActorTemplateFile(Owner(), StudioFolders().strOwnerTpl));
    }
    // The studio's state holds the preview actor, so it is reset first, then the owner is
    // released, and only after that do the scene, the ports and the actor model go.
    void TearDown() override {
        StudioState() = CActStudioState{};
        m_pOwner.reset();
        SceneExit();
        m_ports.reset();
        ActorModelExit();
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }

    // Part n's record: mesh "m<n>", one vertex (1, 2, 3), stamp 100.
    std::shared_ptr<CActor> MakeActor() {
        std::shared_ptr<CActor> pActor = m_pActors->NewActor();
        auto& record = CActorRecordsPort::Of(pActor.get());
        // Both actors point to the one shared template, and m_pBase is left unset.
        record.m_templates.m_pCurrent = m_pShared;
        // Parts, corners and matrices all have kPartCount entries, and index n means the same part
        // in each of them and in the template.
        record.m_parts = NewActorGDArray(kPartCount);
        record.m_corners.resize(kPartCount);
        record.m_matrices.resize(kPartCount);
        int32_t n = 0;
        for (ActorGD& gd : ActorGDSpan(record.m_parts)) {
            gd.m_nHeader = 100;
            // The number is used before it is raised, so HEAD gets "m0" and RHand "m11". The mesh
            // names thus show which records remain after an edit.
            gd.m_strMesh = "m" + std::to_string(n++);
            gd.m_nVerts = 1;
            gd.m_pVerts = std::make_unique<CVector[]>(1);
            gd.m_pVerts[0] = CVector{1, 2, 3};
        }
        return pActor;
    }
    CActor* Owner() { return m_pOwner.get(); }
    CActorTemplates& Templates(CActor* pActor) { return CActorRecordsPort::Of(pActor).m_templates; }
    // Looks up the current template at each call, so after an edit it shows the changed part. Do
    // not keep the reference across an edit, since the template it belongs to may have been
    // replaced.
    const TemplatePart& TPart(int32_t n) {
        return Templates(Owner()).m_pCurrent->Arrays().parts[size_t(n)];
    }
    // Reads the base template, which MakeActor does not set. Call it only once m_pBase has been
    // filled, or it dereferences null.
    const TemplatePart& OPart(int32_t n) {
        return Templates(Owner()).m_pBase->Arrays().parts[size_t(n)];
    }

public:
    // The span only views the actor's array, so fetch it again after an edit that adds or deletes
    // parts.
    static std::span<ActorGD> Parts(CActor* pActor) {
        return ActorGDSpan(CActorRecordsPort::Of(pActor).m_parts);
    }

protected:
    // The name comes from m_pShared and not from the owner's current template, so the enum index
    // still finds the right part after parts have been deleted. The list keeps ownership of the
    // result.
    AsmPart* Worn(int32_t nPart) {
        return StudioState().worn.Find(m_pShared->Arrays().parts[size_t(nPart)].nName);
    }
    static std::string ReadFile(const std::string& strPath) {
        std::ifstream in(platform::HostPath(strPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Joins both installations so that one optional controls them together; destruction runs in
    // reverse and releases the spaces' port first.
    struct CPorts {
        CPorts(std::shared_ptr<IActorsPort> a, std::shared_ptr<ISpacesPort> s)
            : m_a(&InstallActorsPort, a), m_s(&InstallSpacesPort, s) {}
        CScopedPort<IActorsPort> m_a;
        CScopedPort<ISpacesPort> m_s;
    };
    testsupport::CRegistryScope m_registry;
    std::shared_ptr<CStudioActorPort> m_pActors = std::make_shared<CStudioActorPort>();
    std::shared_ptr<basetest::CSpacesPortFake> m_pSpaces =
        std::make_shared<basetest::CSpacesPortFake>();
    std::optional<CPorts> m_ports;
    // Points to a const template, so an edit has to give the actor another one. The names and
    // sizes here remain those of kSkeleton.
    std::shared_ptr<const CTemplate> m_pShared;
    std::shared_ptr<CActor> m_pOwner;
    DIBHandle m_hTarget;
};

}  // namespace studioownertest
