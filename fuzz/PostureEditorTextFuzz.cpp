// Posture and expression files come from other users through the showcase folders. Whatever a
// text holds, the editors apply it within the actor's joints and muscles, and the posture file
// they write back from the pose loads again to the same joints.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "actors/model/Template.h"
#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/studio/PostureFiles.h"
#include "actors/model/testing/StudioActorPort.h"
#include "fuzz/CompilerFuzzStart.h"

namespace {

using actormodeltest::CActorRecordsPort;
using actormodeltest::CStudioActorPort;

void Check(bool bHolds) {
    if (!bHolds) abort();
}

uint16_t A(const char* psz) { return uint16_t(Symbols.Add(psz)); }

// Built on the first call and shared by every actor after that. That call comes from NewActor,
// after StartCompilerOnce has run, and the names are added to Symbols here.
std::shared_ptr<const CTemplate> FaceTemplate() {
    static std::shared_ptr<const CTemplate> pTemplate = [] {
        CompiledTemplate c;
        c.nName = Symbols.Add("FuzzDoll");
        for (const char* psz : {"HEAD", "_eye_l", "_eye_r", "ARM"}) {
            TemplatePart p;
            p.nName = A(psz);
            p.nJoint = A(psz);
            // The list is still empty only for HEAD, so HEAD becomes the root (parent -1) and owns
            // muscles 0 and 1. The other three parts get parent 0 and an empty muscle range
            // starting at 2, just past the last muscle.
            p.nParent = c.arrays.parts.empty() ? -1 : 0;
            p.nFirstMuscle = c.arrays.parts.empty() ? 0 : 2;
            p.nMuscleCount = c.arrays.parts.empty() ? 2 : 0;
            c.arrays.parts.push_back(p);
        }
        c.arrays.muscles = {{A("jawopen"), 0.0f}, {A("lipup"), 0.0f}};
        c.links = TemplateChildLinks(c.arrays.parts);
        auto p = std::make_shared<CTemplate>();
        p->Fill(c);
        return p;
    }();
    return pTemplate;
}

std::shared_ptr<CActor> NewActor(CStudioActorPort& port) {
    port.m_nJoints = FaceTemplate()->PartCount();
    std::shared_ptr<CActor> pActor = port.NewActor();
    CActorRecordsPort::Of(pActor.get()).m_templates.m_pCurrent = FaceTemplate();
    auto& state = port.StateOf(pActor.get());
    // One value for each of the template's two muscles; the target checks that applying a text
    // leaves this count unchanged.
    state.m_muscles.m_afValues.assign(2, 0.0f);
    state.m_face = CActorFace{};
    state.m_face->m_abUsable = {true, true};
    return pActor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::shared_ptr<CStudioActorPort> pPort;
    // The port is kept across inputs and made only when this answers true, which has to be on the
    // first input because pPort is used right below.
    if (StartCompilerOnce()) {
        pPort = std::make_shared<CStudioActorPort>();
        InstallActorsPort(pPort);
    }
    pPort->m_studio.clear();
    const std::string strText(reinterpret_cast<const char*>(data), size);
    for (EEditorKind kind : {EEditorKind::Face, EEditorKind::Posture}) {
        std::shared_ptr<CActor> pActor = NewActor(*pPort);
        Check(FaceControlsPrepare(pActor.get(), nullptr));
        const bool bApplied = ApplyEditorText(kind, pActor.get(), strText);
        // A face text that starts with a digit must be refused: "12" applied as Face aborts, while
        // as Posture it may pass. The empty test guards strText[0], and the cast keeps bytes above
        // 127 from reaching isdigit as negative values.
        Check(!bApplied || kind == EEditorKind::Posture || strText.empty() ||
              !std::isdigit(static_cast<unsigned char>(strText[0])));
        const auto& joints = CActorRecordsPort::Of(pActor.get()).m_joints;
        Check(joints.size() == FaceTemplate()->PartCount());
        for (const CActorJoint& joint : joints)
            for (int32_t nAngle : joint.m_angles) Check(nAngle >= 0 && nAngle < 360);
        Check(pPort->StateOf(pActor.get()).m_muscles.m_afValues.size() == 2);
        FaceFileText("Fuzz \"x\"");

        std::shared_ptr<CActor> pCopy = NewActor(*pPort);
        // The round trip runs even when the text was refused, from whatever pose the actor then
        // has. The quotes and line break in the name must not spoil the written file.
        Check(ApplyEditorText(EEditorKind::Posture, pCopy.get(),
                              PostureFileText(pActor.get(), "Fuzz \"x\"\n")));
        const auto& copied = CActorRecordsPort::Of(pCopy.get()).m_joints;
        for (size_t j = 0; j < joints.size(); ++j) Check(copied[j].m_angles == joints[j].m_angles);
        FaceControlsClear();
    }
    return 0;
}
