// The face and posture editors on the shipped resource packs and style under Xvfb, posing a
// recorded own actor: a slider and a rotator move its joints, OK without a name asks for one and
// stays open when that is cancelled, and the editor message opens them.
#include "actors/model/studio/PostureEditors_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/testing/StudioActorPort.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/controls/Rotator_ui.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

using actormodeltest::CActorRecordsPort;
using actormodeltest::CStudioActorPort;

// Interns the text in the shared symbol table and keeps the low 16 bits of the id, so part, joint
// and muscle names compare as numbers.
uint16_t A(const char* psz) { return uint16_t(Symbols.Add(psz)); }

// The same text serves as part name and joint name, so the ARM line of a posture file and the ARM
// entry of the joint list both mean this part. nParent is an index into the part list or
// kJointOrigin; the last two arguments cut the part's slice out of the muscle list.
TemplatePart Part(const char* pszName, int32_t nParent, int32_t nFirstMuscle, int32_t nMuscles) {
    TemplatePart p;
    p.nName = A(pszName);
    p.nJoint = A(pszName);
    p.nParent = nParent;
    p.size = {10, 10, 10};
    // A full circle on three axes, so the angles the tests pose (323, 45, 90, 200) all lie inside
    // the range.
    p.range = {0, 359, 0, 359, 0, 359};
    p.nFirstMuscle = nFirstMuscle;
    p.nMuscleCount = nMuscles;
    return p;
}

// Answers every template dialog with Cancel and remembers which ran.
class CCancelRunner : public IModalRunner {
public:
    // In the order the dialogs ran, so comparing with a one-element list also proves that no
    // second dialog came up.
    std::vector<uint32_t> m_templates;
    // Returns without showing anything: no nested modal loop starts, and the caller goes on as if
    // the user had pressed Cancel.
    int Run(CModalDlg& dlg) override {
        m_templates.push_back(dlg.Template());
        return kDlgCancel;
    }
};

// Gives each test one posed actor as the owner, with resources, style, actors port and modal
// runner installed around it. A test queues its user actions with WhenShown, then runs the editor
// modally, and checks the joint records once the editor is gone.
class PostureEditorsUi : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        StyleInit(false);
        ActorModelInit();
        // The port that was installed before is kept and put back in TearDown; the modal runner on
        // the next line is handled the same way.
        m_pPrevious = InstallActorsPort(m_pPort);
        m_pPrevRunner = SetModalRunner(m_pRunner);
        CompiledTemplate c;
        c.nName = Symbols.Add("FaceDoll");
        // The position in this list is the joint index the tests use: 1 is the left eye, 3 is ARM.
        // HEAD owns muscles 0 and 1; the others start at 2 with a count of 0, an empty slice
        // behind the last muscle.
        c.arrays.parts = {Part("HEAD", kJointOrigin, 0, 2), Part("_eye_l", 0, 2, 0),
                          Part("_eye_r", 0, 2, 0), Part("ARM", 0, 2, 0)};
        c.arrays.muscles = {{A("jawopen"), 0.0f}, {A("lipup"), 0.0f}};
        // Derived from the parents in the part list, so the parts must be complete first.
        c.links = TemplateChildLinks(c.arrays.parts);
        auto pTemplate = std::make_shared<CTemplate>();
        pTemplate->Fill(c);
        // Set before the actor is made, because nothing below sizes the joint list, yet the tests
        // index joints up to 3.
        m_pPort->m_nJoints = pTemplate->PartCount();
        m_pActor = m_pPort->NewActor();
        CActorRecordsPort::Of(m_pActor.get()).m_templates.m_pCurrent = pTemplate;
        auto& state = m_pPort->StateOf(m_pActor.get());
        // One value for each of the two template muscles, both at rest.
        state.m_muscles.m_afValues.assign(2, 0.0f);
        state.m_face = CActorFace{};
        state.m_face->m_abUsable = {true, true};
        // A bare pointer: m_pActor keeps the actor alive as long as the port names it as the
        // owner.
        m_pPort->m_pOwner = m_pActor.get();
        toolkittest::ArmModalGuard(m_guard, "the editor");
    }
    // Undoes SetUp in reverse. The guard timer stops first so that it cannot fire while the ports
    // and the style are being taken away.
    void TearDown() override {
        m_guard.Stop();
        SetModalRunner(m_pPrevRunner);
        InstallActorsPort(m_pPrevious);
        ActorModelExit();
        StyleExit();
        platform::UnloadResourcePack();
        CScriptSystemTest::TearDown();
    }

    // Call this before ShowModal: the action waits in the application's event queue and runs once
    // the modal loop handles pending events. The tests' actions capture locals by reference, so
    // the dialog has to run before those locals go out of scope.
    template <class TDlg>
    static void WhenShown(std::function<void(TDlg&)> act) {
        wxTheApp->CallAfter([act = std::move(act)] {
            for (wxWindow* pWnd : wxTopLevelWindows)
                if (auto* pDlg = dynamic_cast<TDlg*>(pWnd); pDlg && pDlg->IsModal()) {
                    act(*pDlg);
                    // Only the first modal match is served, and the window list is left at once
                    // because the action may have closed the dialog.
                    return;
                }
            ADD_FAILURE() << "no editor is shown";
        });
    }
    // The event is handled before this returns, so a caller can read the dialog's state on the
    // next line. A missing button ends only this helper, not the test that called it.
    static void Click(wxWindow& dlg, int nId) {
        wxWindow* pButton = dlg.FindWindow(nId);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        // A command event climbs from the button to its parents, so a handler in the dialog gets
        // it as after a real click.
        pButton->GetEventHandler()->ProcessEvent(click);
    }
    // Refers to the live records, so each call sees the pose as it is now.
    const std::vector<CActorJoint>& Joints() {
        return CActorRecordsPort::Of(m_pActor.get()).m_joints;
    }

    testsupport::CRegistryScope m_registry;
    std::shared_ptr<CStudioActorPort> m_pPort = std::make_shared<CStudioActorPort>();
    std::shared_ptr<IActorsPort> m_pPrevious;
    std::shared_ptr<CCancelRunner> m_pRunner = std::make_shared<CCancelRunner>();
    std::shared_ptr<IModalRunner> m_pPrevRunner;
    std::shared_ptr<CActor> m_pActor;
    wxTimer m_guard;
};

TEST_F(PostureEditorsUi, FaceSliderMovesTheEyeAndOkWithoutANameStaysOpen) {
    bool bStillOpen = false;
    int nSliders = 0;
    WhenShown<CFaceEdit>([&](CFaceEdit& dlg) {
        EXPECT_EQ(OpenFaceEdit(), &dlg);
        // Slider gives null for a control this actor cannot use; the count of the others is
        // checked after the dialog has closed.
        for (size_t i = 0; i < kFaceControls.size(); ++i) nSliders += dlg.Slider(i) != nullptr;
        wxSlider* pSlider = dlg.Slider(0);
        ASSERT_NE(pSlider, nullptr);
        // SetValue moves the thumb without sending an event, so the slider event is built and sent
        // by hand below.
        pSlider->SetValue(20);
        wxCommandEvent moved(wxEVT_SLIDER, pSlider->GetId());
        moved.SetEventObject(pSlider);
        moved.SetInt(20);
        pSlider->GetEventHandler()->ProcessEvent(moved);
        Click(dlg, wxID_OK);  // no name: the entry dialog, cancelled
        // Sampled between OK and Cancel, the only moment that shows whether OK left the editor
        // open.
        bStillOpen = dlg.IsModal() && OpenFaceEdit() == &dlg;
        Click(dlg, wxID_CANCEL);
    });
    {
        // The inner scope destroys the editor, which the null check on OpenFaceEdit below depends
        // on.
        CFaceEdit dlg(nullptr);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    }
    EXPECT_EQ(OpenFaceEdit(), nullptr);
    EXPECT_EQ(nSliders, 6);                   // flex and twist of both eyes, jawopen and lipup
    // Position 20 counts as 0.2, which adds 23 to 300. The joint is read after Cancel, so closing
    // the editor does not take the movement back.
    EXPECT_EQ(Joints()[1].m_angles[0], 323);  // 300 + 115 × 0.2
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(m_pRunner->m_templates, (std::vector<uint32_t>{218}));
    EXPECT_EQ(FaceControlFields()[0].m_nIndex, -1);  // cleared with the editor
}

TEST_F(PostureEditorsUi, RotatorBendsTheChosenJoint) {
    bool bStillOpen = false;
    WhenShown<CPostureEdit>([&](CPostureEdit& dlg) {
        auto* pJoints = dynamic_cast<wxChoice*>(dlg.FindWindow(kIdPostureJoints));
        ASSERT_NE(pJoints, nullptr);
        EXPECT_EQ(pJoints->GetCount(), 4u);
        EXPECT_EQ(pJoints->GetString(3), "ARM");
        // The joint is chosen before the rotator event, since the event itself names no joint.
        dlg.SelectJoint(3);
        CRotatorWnd* pFlex = dlg.Rotator(0);
        ASSERT_NE(pFlex, nullptr);
        wxCommandEvent turned(EVT_ROTN_ANGLECHANGED, pFlex->GetId());
        turned.SetEventObject(pFlex);
        // Two values share one number: 379 in the upper 16 bits and the angle, 45, in the lower
        // 16. That 45 comes back as the joint's first angle at the end.
        turned.SetExtraLong(long(uint32_t(379) << 16 | 45));
        pFlex->GetParent()->GetEventHandler()->ProcessEvent(turned);
        EXPECT_TRUE(dlg.Modified());
        dlg.m_strName = "..";  // a name that makes no file: asked for like a missing one
        Click(dlg, wxID_OK);
        bStillOpen = dlg.IsModal();
        Click(dlg, wxID_CANCEL);
    });
    {
        CPostureEdit dlg(nullptr);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    }
    // Only the first axis of ARM moved, and the bend outlives Cancel.
    EXPECT_EQ(Joints()[3].m_angles, (std::array<int32_t, 3>{45, 0, 0}));
    EXPECT_EQ(CActorRecordsPort::Of(m_pActor.get()).m_jointSet[0], 0);
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(m_pRunner->m_templates, (std::vector<uint32_t>{218}));
    EXPECT_EQ(OpenPostureEdit(), nullptr);
}

TEST_F(PostureEditorsUi, BothPacksHoldTheTemplatesAndTexts) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // Replaces the pack SetUp loaded. The German one is still in place when the loop ends, and
        // TearDown unloads it.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        for (uint32_t nString : {584u, 1102u, 1103u, 1104u, 1144u})
            EXPECT_FALSE(platform::ResourceString(nString).value_or("").empty()) << nString;
        std::string strError;
        CFaceEdit face(nullptr);
        // Create builds the controls from the template without a modal loop, so they can be looked
        // up directly.
        ASSERT_TRUE(face.Create(&strError)) << strError;
        for (int nId : {kIdFaceNoFace, kIdEditorReset, int(wxID_OK), int(wxID_CANCEL)})
            EXPECT_NE(face.FindWindow(nId), nullptr) << nId;
        EXPECT_FALSE(face.FindWindow(kIdFaceNoFace)->IsShown());
        CPostureEdit posture(nullptr);
        ASSERT_TRUE(posture.Create(&strError)) << strError;
        for (int nId : {kIdPostureJoints, 1094, 1095, 1096, kIdEditorReset, int(wxID_OK)})
            EXPECT_NE(posture.FindWindow(nId), nullptr) << nId;
        // Finding the id is not enough: the rotator test casts this control to a wxChoice.
        EXPECT_NE(dynamic_cast<wxChoice*>(posture.FindWindow(kIdPostureJoints)), nullptr);
    }
}

TEST_F(PostureEditorsUi, TheEditorMessageOpensTheEditorOfItsKind) {
    // As the shell installs it: the message's kind and path go to the entry points.
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    // The path is handed over with its ownership, so the entry point may keep it as long as it
    // needs.
    pShell->m_fnPostEditor = [](int32_t nKind, std::unique_ptr<std::string> pPath) {
        RunPoseEditor(nKind, std::move(pPath));
    };
    CScopedPort<IShellPort> shell(InstallShellPort, pShell);
    const std::filesystem::path file =
        m_folder.Write("Wave.post", "POSTURE Wave\r\n90 0 0 ARM\r\n");
    bool bShown = false;
    WhenShown<CPostureEdit>([&](CPostureEdit& dlg) {
        bShown = dlg.m_strName == "Wave" && dlg.GetTitle() == "Wave";
        Click(dlg, wxID_CANCEL);
    });
    // The script function posts the editor message; the main queue delivers it.
    const SysfuncRecord* pRecord = SysfuncLookupName("UIPostureEdit");
    ASSERT_NE(pRecord, nullptr);
    // A named string, so the bytes behind the script argument stay alive through the call.
    const std::string strPath = file.string();
    const CPoly arg = CPoly::String(strPath.data(), uint32_t(strPath.size()));
    CPoly result;
    SimCallSysfunc(*pRecord, result, 1, &arg);
    // The script call has only queued the message. RunPending then opens the editor and returns
    // after the queued action has cancelled it.
    EXPECT_FALSE(bShown);
    platform::MainQueue().RunPending();
    EXPECT_TRUE(bShown);
    EXPECT_EQ(Joints()[3].m_angles[0], 90);
    EXPECT_EQ(pShell->m_rec.Calls(), (std::vector<std::string>{"PostEditor 3 " + strPath}));
}

TEST_F(PostureEditorsUi, ASavedPostureLoadsBackWithTheSamePose) {
    auto pSpaces = std::make_shared<basetest::CSpacesPortFake>();
    const std::filesystem::path folder = m_folder.Path() / "Poses";
    std::filesystem::create_directories(folder);
    pSpaces->m_fnShowcaseFolder = [&](bool, int32_t) { return folder.string() + "/"; };
    CScopedPort<ISpacesPort> spaces(InstallSpacesPort, pSpaces);
    const SysfuncRecord* pRecord = SysfuncLookupName("UIAddShowcaseType");
    ASSERT_NE(pRecord, nullptr);
    // The lengths are given by hand: the escaped backslash is one character, so the second text
    // has 9.
    const CPoly args[2] = {CPoly::String("Poses", 5), CPoly::String("Postures\\", 9)};
    CPoly result;
    SimCallSysfunc(*pRecord, result, 2, args);

    int nResult = 0;
    WhenShown<CPostureEdit>([&](CPostureEdit& dlg) {
        // The bar cannot stand in the file name and comes out as an underscore, hence
        // Wave_Hello.post below.
        dlg.m_strName = "Wave|Hello";
        dlg.SelectJoint(3);
        wxCommandEvent turned(EVT_ROTN_ANGLECHANGED, dlg.Rotator(1)->GetId());
        turned.SetExtraLong(long(uint32_t(381) << 16 | 200));
        // Sent straight to the dialog and without an event object, so the handler has to work from
        // the event's own numbers. The angle, 200, lands on the second axis.
        dlg.GetEventHandler()->ProcessEvent(turned);
        Click(dlg, wxID_OK);
    });
    {
        CPostureEdit dlg(nullptr);
        nResult = dlg.ShowModal();
    }
    EXPECT_EQ(nResult, wxID_OK);
    const std::filesystem::path file = folder / "Wave_Hello.post";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Wipes the pose from the actor, so the angles checked at the end can only come from the file.
    for (CActorJoint& joint : CActorRecordsPort::Of(m_pActor.get()).m_joints) joint = {};

    WhenShown<CPostureEdit>([&](CPostureEdit& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Wave_Hello");
        Click(dlg, wxID_CANCEL);
    });
    {
        CPostureEdit dlg(nullptr);
        // Set before ShowModal, so the editor opens with the saved posture in place of an empty
        // one.
        dlg.m_strPath = file.string();
        dlg.ShowModal();
    }
    EXPECT_EQ(Joints()[3].m_angles, (std::array<int32_t, 3>{0, 200, 0}));
}

}  // namespace
