// The posture and face editors without their windows: the face control rows and their sliders,
// the muscle setter, the files they write and load on recorded actors, saving into the showcase
// folders, and turning and zooming the preview. Over the real compiler and source store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/EditorView.h"
#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/studio/PoseSetters.h"
#include "actors/model/studio/PostureEditLogic.h"
#include "actors/model/studio/PostureFiles.h"
#include "actors/model/testing/StudioActorPort.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/TextTools.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using actormodeltest::CActorRecordsPort;
using actormodeltest::CStudioActorPort;

// Adds the name to the symbol table and narrows its number to the 16 bits a template stores, so
// the number must stay below 65536.
uint16_t A(const char* psz) { return uint16_t(Symbols.Add(psz)); }

// The muscles of a part are a run in the template's common muscle list, starting at nFirstMuscle.
// The caller must keep these runs in step with the names passed to MakeTemplate. nParent is the
// index of an earlier part or kJointOrigin for the root.
TemplatePart Part(const char* pszName, const char* pszJoint, int32_t nParent, int32_t nFirstMuscle,
                  int32_t nMuscles) {
    TemplatePart p;
    p.nName = A(pszName);
    p.nJoint = A(pszJoint);
    p.nParent = nParent;
    p.size = {10, 10, 10};
    p.nFirstMuscle = nFirstMuscle;
    p.nMuscleCount = nMuscles;
    return p;
}

std::shared_ptr<const CTemplate> MakeTemplate(std::vector<TemplatePart> parts,
                                              const std::vector<const char*>& muscles) {
    CompiledTemplate c;
    c.nName = Symbols.Add("FaceDoll");
    c.arrays.parts = std::move(parts);
    for (const char* psz : muscles) c.arrays.muscles.push_back({A(psz), 0.0f});
    // The links are worked out from the parts inside c, since the parameter has been moved from by
    // now. They must be in place before Fill takes over the compiled data.
    c.links = TemplateChildLinks(c.arrays.parts);
    auto p = std::make_shared<CTemplate>();
    p->Fill(c);
    return p;
}

// A head with 5 of the face muscles (one more that the face data does not allow, one that is no
// face muscle) and the four eye parts.
std::shared_ptr<const CTemplate> FaceTemplate() {
    // The order fixes the numbers used in the tests below. The head is part 0 and the eye parts
    // are 1 to 4, which are also their joint numbers. Muscles 0 to 6 belong to the head, so
    // jawopen is 1, lipup 3 and chinout 5. The eye parts have an empty run that starts just past
    // the end, at 7.
    return MakeTemplate({Part("HEAD", "NECK", kJointOrigin, 0, 7),
                         Part("_eye_l", "_eye_l", 0, 7, 0), Part("_eye_r", "_eye_r", 0, 7, 0),
                         Part("_eyel_l", "_eyel_l", 0, 7, 0), Part("_eyel_r", "_eyel_r", 0, 7, 0)},
                        {"browlup", "jawopen", "blink", "lipup", "tongout", "chinout", "noser"});
}

std::string ReadFile(const std::filesystem::path& path) {
    // Opened as binary so that the "\r\n" line ends arrive unchanged on Windows. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PostureEditors : public sysfunctest::CScriptSystemTest {
protected:
    // The previous port is kept and given back in TearDown, so later tests do not run on this
    // fixture's actors. TearDown undoes the steps in reverse order and first clears the face rows,
    // which live outside the fixture and would otherwise carry over into the next test.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorModelInit();
        m_pPrevious = InstallActorsPort(m_pPort);
    }
    void TearDown() override {
        FaceControlsClear();
        InstallActorsPort(m_pPrevious);
        ActorModelExit();
        CScriptSystemTest::TearDown();
    }
    // An actor of the template with its joints and muscles; a face allowing all muscles but the
    // last when bFace.
    std::shared_ptr<CActor> NewActor(std::shared_ptr<const CTemplate> pTemplate, bool bFace) {
        // The joint count has to be set on the port before NewActor, so that the new actor gets
        // one joint for each part of the template. The muscle arrays are sized from the same
        // template, with nothing marked as set or changed.
        m_pPort->m_nJoints = pTemplate->PartCount();
        std::shared_ptr<CActor> pActor = m_pPort->NewActor();
        CActorRecordsPort::Of(pActor.get()).m_templates.m_pCurrent = pTemplate;
        auto& state = m_pPort->StateOf(pActor.get());
        state.m_muscles.m_afValues.assign(pTemplate->Arrays().muscles.size(), 0.0f);
        state.m_muscles.m_abSet.assign(pTemplate->Arrays().muscles.size(), false);
        state.m_muscles.m_abPartChanged.assign(pTemplate->PartCount(), false);
        if (bFace) {
            // The names "Row0", "Row1" and so on make it visible when a row takes its text from
            // the face data. The one false flag is the seventh, which keeps noser, the head's
            // seventh muscle, out of the rows.
            CActorFace face;
            for (size_t i = 0; i < face.m_anNameAtoms.size(); ++i)
                face.m_anNameAtoms[i] = Symbols.Add(("Row" + std::to_string(i)).c_str());
            face.m_abUsable = {true, true, true, true, true, true, false};
            state.m_face = face;
        }
        return pActor;
    }
    // Registers the type through the script function, looked up by name as a script would reach
    // it. A failed ASSERT leaves only this helper and not the test that called it.
    static void AddShowcaseType(const char* pszName, const char* pszPath) {
        const SysfuncRecord* pRecord = SysfuncLookupName("UIAddShowcaseType");
        ASSERT_NE(pRecord, nullptr);
        const CPoly args[2] = {CPoly::String(pszName, uint32_t(std::strlen(pszName))),
                               CPoly::String(pszPath, uint32_t(std::strlen(pszPath)))};
        CPoly result;
        SimCallSysfunc(*pRecord, result, 2, args);
    }

    std::shared_ptr<CStudioActorPort> m_pPort = std::make_shared<CStudioActorPort>();
    std::shared_ptr<IActorsPort> m_pPrevious;
};

TEST(FaceControlSliders, PositionsAndValuesFollowTheRowsRanges) {
    const CFaceControlRow& flex = kFaceControls[0];
    const CFaceControlRow& twist = kFaceControls[1];
    const CFaceControlRow& muscle = kFaceControls[6];
    // The span is the width of a row's range in the row's own units. The flex row runs from 300 to
    // 415, across the turn at 360, which gives 115.
    EXPECT_EQ(FaceControlSpan(twist), 170);
    EXPECT_EQ(FaceControlSpan(flex), 115);
    EXPECT_EQ(FaceControlSpan(muscle), 4);
    // An inverted row counts its positions from the upper end, so position 0 stands for its
    // highest value.
    EXPECT_EQ(FaceValueToPosition(twist, 0.0f), 53);  // inverted: 100 - 47
    EXPECT_EQ(FacePositionToValue(flex, 0), 300.0f);
    // Values past a full turn are lowered by 360, so position 100 gives 55 and not 415. The way
    // back has to undo this, which the loop below checks over the whole range of each row.
    EXPECT_EQ(FacePositionToValue(flex, 100), 55.0f);  // 415 lowered by 360
    EXPECT_EQ(FaceValueToPosition(muscle, 1.0f), 75);
    // Every position comes back within one step through its value.
    for (const CFaceControlRow& row : kFaceControls) {
        SCOPED_TRACE(row.m_pszName);
        for (int nPosition = 0; nPosition <= 100; ++nPosition) {
            const int nBack = FaceValueToPosition(row, FacePositionToValue(row, nPosition));
            EXPECT_LE(std::abs(nBack - nPosition), 1) << nPosition;
        }
    }
}

TEST(EditorView, DragsTurnAndZoomWithinEachEditorsLimits) {
    struct Case {
        bool bFace;
        int32_t nStartDistance, dy, nExpect;
    };
    // In the face editor three pixels make one unit of distance, within 10 to 100: 90 + 100 = 190
    // stops at 100, and 20 - 100 stops at 10. In the posture editor one pixel makes one unit,
    // within 10 to 1000: 900 + 500 stops at 1000. Dragging up, a negative dy, makes the distance
    // larger.
    for (auto [bFace, nStart, dy, nExpect] : std::initializer_list<Case>{
             {true, 20, -30, 30},    // up 30 pixels: a third of it
             {true, 90, -300, 100},  // the face editor's near and far limits
             {true, 20, 300, 10},
             {false, 20, -30, 50},
             {false, 900, -500, 1000},
             {false, 200, 500, 10}}) {
        SCOPED_TRACE(std::to_string(bFace) + " " + std::to_string(dy));
        CEditorView view{0, nStart, 0};
        CEditorDrag drag(bFace);
        drag.Move(view, 5, 5);  // not dragging: nothing
        EXPECT_EQ(view.m_nDistance, nStart);
        drag.Begin(view, 100, 100);
        drag.Move(view, 110, 100 + dy);
        EXPECT_EQ(view.m_nDistance, nExpect);
        // Moving right lowers the angle: 0 - 10 wraps to 350, so the angle does not turn negative.
        EXPECT_EQ(view.m_nAngle, 350);  // 10 pixels right from angle 0
        drag.End(view);
        // The second drag starts from the view the first one left, so 350 + 20 = 370 wraps to 10.
        // As dy is 0, the distance stays where it was, even at a limit.
        drag.Begin(view, 0, 0);
        drag.Move(view, -20, 0);
        EXPECT_EQ(view.m_nAngle, 10);  // 370 comes back below 360
        EXPECT_EQ(view.m_nDistance, nExpect);
    }
    CEditorView view;
    CEditorDrag::Wheel(view, true);
    CEditorDrag::Wheel(view, true);
    CEditorDrag::Wheel(view, false);
    // Two steps one way and one back leave a single step of 5.0.
    EXPECT_EQ(view.m_fOffset, 5.0f);
}

TEST_F(PostureEditors, PartMuscleSetterMarksSetAndChanged) {
    auto pTemplate = MakeTemplate({Part("P0", "J0", kJointOrigin, 0, 2), Part("P1", "J1", 0, 2, 2),
                                   Part("P2", "J2", 1, 4, 2)},
                                  {"m0", "m1", "m2", "m3", "m4", "m5"});
    std::shared_ptr<CActor> pActor = NewActor(pTemplate, false);
    auto& muscles = m_pPort->StateOf(pActor.get()).m_muscles;

    // The muscle number counts within the part. P2's run starts at 4, so its muscle 1 is entry 5
    // of the actor's arrays. Setting the value it already has marks it as set, but the part is not
    // marked as changed.
    SetPartMuscle(pActor.get(), 1, 0.0f, 2);  // the value it has
    EXPECT_TRUE(muscles.m_abSet[5]);
    EXPECT_FALSE(muscles.m_abPartChanged[2]);
    SetPartMuscle(pActor.get(), 1, 1.5f, 2);
    EXPECT_EQ(muscles.m_afValues[5], 1.5f);
    EXPECT_TRUE(muscles.m_abPartChanged[2]);
    EXPECT_EQ(std::count(muscles.m_abSet.begin(), muscles.m_abSet.end(), true), 1);
    // Parts and muscles the actor does not have change nothing.
    SetPartMuscle(pActor.get(), 2, 1.0f, 2);
    SetPartMuscle(pActor.get(), 0, 1.0f, 3);
    SetPartMuscle(pActor.get(), -1, 1.0f, 1);
    EXPECT_EQ(std::count(muscles.m_abSet.begin(), muscles.m_abSet.end(), true), 1);
    EXPECT_FALSE(muscles.m_abPartChanged[0] || muscles.m_abPartChanged[1]);
}

TEST_F(PostureEditors, FaceRowsFollowTheHeadsMusclesAndTheFileLoadsBack) {
    std::shared_ptr<CActor> pActor = NewActor(FaceTemplate(), true);
    ASSERT_TRUE(FaceControlsPrepare(pActor.get(), nullptr));
    auto& fields = FaceControlFields();
    std::vector<std::string> rows;
    // The fields run parallel to kFaceControls, and a row this actor cannot use keeps its place
    // with index -1. An eye has two rows, one for each of two angles of its joint, so its name
    // comes up twice.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].m_nIndex >= 0) rows.push_back(kFaceControls[i].m_pszName);
    EXPECT_EQ(rows, (std::vector<std::string>{"_eye_l", "_eye_l", "_eyel_l", "_eye_r", "_eye_r",
                                              "_eyel_r", "browlup", "jawopen", "lipup", "tongout",
                                              "chinout"}));
    EXPECT_EQ(fields[1].m_nIndex, 1);    // the part of that name
    EXPECT_EQ(fields[10].m_nIndex, 1);   // jawopen: its number among the head's muscles
    // Numbers count all the muscles of the head, including those without a row. "blink" takes
    // number 2, which makes lipup 3.
    EXPECT_EQ(fields[13].m_nIndex, 3);   // lipup, after the head's own "blink"
    EXPECT_EQ(fields[18].m_nIndex, -1);  // noser: not usable in this face
    EXPECT_EQ(fields[8].m_strText, "Row8");
    EXPECT_EQ(fields[1].m_dSpan, 170);

    // Sliders moved as the editor moves them.
    FaceControlApply(pActor.get(), 0, FacePositionToValue(kFaceControls[0], 20));  // 323
    // Row 4 is inverted as well, so position 0 gives its highest value, 90, in the second angle of
    // joint 2.
    FaceControlApply(pActor.get(), 4, FacePositionToValue(kFaceControls[4], 0));   // 90
    FaceControlApply(pActor.get(), 10, 1.25f);
    FaceControlApply(pActor.get(), 23, -0.5f);
    const auto& joints = CActorRecordsPort::Of(pActor.get()).m_joints;
    EXPECT_EQ(joints[1].m_angles[0], 323);
    EXPECT_EQ(joints[2].m_angles[1], 90);
    const auto& muscles = m_pPort->StateOf(pActor.get()).m_muscles;
    EXPECT_EQ(muscles.m_afValues[1], 1.25f);
    EXPECT_EQ(muscles.m_afValues[5], -0.5f);

    // FaceFileText is given no actor and works from the state the calls above left behind, so the
    // text must be taken before the second actor is prepared below. Joints come in the order of
    // the parts, not of the rows, and muscles follow behind a tab with two decimals. The head's
    // own joint, "blink" and noser have no row here and are left out.
    const std::string strText = FaceFileText("Grin");
    EXPECT_EQ(strText,
              "POSTURE \"Grin\"\r\n323 0 0 _eye_l\r\n0 90 0 _eye_r\r\n0 0 0 _eyel_l\r\n"
              "0 0 0 _eyel_r\r\n\tbrowlup 0.00\r\n\tjawopen 1.25\r\n\tlipup 0.00\r\n"
              "\ttongout 0.00\r\n\tchinout -0.50\r\n");

    // Loaded into the face editor of a second actor: the same pose.
    const std::filesystem::path file = m_folder.Write("Grin.post", strText);
    std::shared_ptr<CActor> pOther = NewActor(FaceTemplate(), true);
    ASSERT_TRUE(FaceControlsPrepare(pOther.get(), nullptr));
    std::string strName;
    // Empties the record, so that the calls compared below come from the load alone.
    m_pPort->m_rec.TakeCalls();
    ASSERT_TRUE(LoadEditorFile(EEditorKind::Face, pOther.get(), file.string(), strName));
    EXPECT_EQ(strName, "Grin");
    const auto& otherJoints = CActorRecordsPort::Of(pOther.get()).m_joints;
    for (size_t j = 0; j < joints.size(); ++j)
        EXPECT_EQ(otherJoints[j].m_angles, joints[j].m_angles);
    EXPECT_EQ(m_pPort->StateOf(pOther.get()).m_muscles.m_afValues, muscles.m_afValues);
    EXPECT_EQ(m_pPort->StateOf(pOther.get()).m_nFlagged, 1);
    EXPECT_EQ(m_pPort->m_rec.TakeCalls(),
              (std::vector<std::string>{"FlagUpdate", "UpdateParts 0 0"}));
    // The reference taken for the first actor still serves, because preparing the second one
    // refills the same fields.
    EXPECT_EQ(fields[10].m_fValue, 1.25f);  // read back from the actor
    EXPECT_EQ(fields[0].m_fValue, 323.0f);
}

TEST_F(PostureEditors, DisplayTextsComeFromTheScriptWhenItAnswers) {
    std::shared_ptr<CActor> pActor = NewActor(FaceTemplate(), true);
    // The script answers with a number when k is 0, which tells apart a row whose text has to come
    // from elsewhere. Row 1 asks with k = 2 and gets its own text, and row 0 gets the common one.
    Load(
        "FUNCTION __XlateFEName(s, k)\nIF k == 0\nRETURN 0\nENDIF\n"
        "IF s == #_eye_l\nIF k == 2\nRETURN \"Left eye, turned\"\nENDIF\nENDIF\n"
        "RETURN \"Other\"\n");
    ASSERT_TRUE(FaceControlsPrepare(pActor.get(), FaceControlScriptText));
    const auto& fields = FaceControlFields();
    EXPECT_EQ(fields[1].m_strText, "Left eye, turned");
    EXPECT_EQ(fields[0].m_strText, "Other");
    EXPECT_EQ(fields[10].m_strText, "Row10");  // not a STRING: the face data's name
    std::string strText;
    // A row number one past the end is refused without a script error, as the empty list of
    // reports shows.
    EXPECT_FALSE(FaceControlScriptText(kFaceControls.size(), strText));
    EXPECT_TRUE(m_reports.empty()) << (m_reports.empty() ? "" : m_reports[0]);
}

TEST_F(PostureEditors, RefusedFilesLeaveTheActorAlone) {
    std::shared_ptr<CActor> pActor = NewActor(FaceTemplate(), true);
    struct Case {
        EEditorKind kind;
        const char* pszFile;
        const char* pszText;
    };
    // The first file has a readable joint line but no POSTURE line, and so does the third, so both
    // editors insist on the header. The second has the header, but its joint line carries two
    // numbers where three are needed.
    for (auto [kind, pszFile, pszText] : std::initializer_list<Case>{
             {EEditorKind::Face, "Seven.post", "7 0 0 _eye_l\r\n"},
             {EEditorKind::Posture, "Broken.post", "POSTURE \"Broken\"\r\n10 20 _eye_l x\r\n"},
             {EEditorKind::Posture, "NoName.post", "10 20 30 _eye_l\r\n"}}) {
        SCOPED_TRACE(pszFile);
        const std::filesystem::path file = m_folder.Write(pszFile, pszText);
        std::string strName;
        EXPECT_FALSE(LoadEditorFile(kind, pActor.get(), file.string(), strName));
        // A refused file leaves no joint marked as set and asks for no update, so a bad line does
        // not leave half a pose behind.
        for (int32_t nSet : CActorRecordsPort::Of(pActor.get()).m_jointSet) EXPECT_EQ(nSet, 0);
        EXPECT_EQ(m_pPort->StateOf(pActor.get()).m_nFlagged, 0);
    }
    std::string strName;
    EXPECT_FALSE(LoadEditorFile(EEditorKind::Posture, pActor.get(),
                                (m_folder.Path() / "missing.post").string(), strName));
}

TEST_F(PostureEditors, NamesTheTextCannotCarryStillLoad) {
    std::shared_ptr<CActor> pActor = NewActor(FaceTemplate(), true);
    CActorRecordsPort::Of(pActor.get()).m_joints[4].m_angles = {12, 0, 0};
    const std::string strLong(600, 'n');
    // A quote or a line end inside the name would break the quoted header, and the second name is
    // 600 characters long. In both cases the written text has to load again and bring back the one
    // turned joint.
    for (const std::string& strName : {std::string("Say \"hi\"\r\n"), strLong}) {
        const std::string strText = PostureFileText(pActor.get(), strName);
        std::shared_ptr<CActor> pCopy = NewActor(FaceTemplate(), true);
        EXPECT_TRUE(ApplyEditorText(EEditorKind::Posture, pCopy.get(), strText)) << strText;
        EXPECT_EQ(CActorRecordsPort::Of(pCopy.get()).m_joints[4].m_angles[0], 12);
    }
    // Quotes in the name become underscores. 20 characters are exactly the header line with its
    // line end.
    EXPECT_EQ(PostureFileText(pActor.get(), "Say \"hi\"").substr(0, 20),
              "POSTURE \"Say _hi_\"\r\n");
}

TEST_F(PostureEditors, PostureFilesAreSavedIntoTheirShowcaseFolder) {
    testsupport::CRegistryScope registry;
    std::shared_ptr<CActor> pActor = NewActor(FaceTemplate(), false);
    auto& joints = CActorRecordsPort::Of(pActor.get()).m_joints;
    // Angles are written within 0 to 359, so 370 becomes 10 and 360 becomes 0, while 359 stays.
    // Unlike the face text, a posture lists every joint of the actor, including those at rest.
    joints[0].m_angles = {370, 359, 360};
    joints[3].m_angles = {5, 0, 0};
    const std::string strText = PostureFileText(pActor.get(), "Sit|Stand?");
    EXPECT_EQ(strText,
              "POSTURE \"Sit|Stand?\"\r\n10 359 0 NECK\r\n0 0 0 _eye_l\r\n0 0 0 _eye_r\r\n"
              "5 0 0 _eyel_l\r\n0 0 0 _eyel_r\r\n");

    auto pSpaces = std::make_shared<basetest::CSpacesPortFake>();
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    auto pScene = std::make_shared<basetest::CScenePortFake>();
    const std::filesystem::path folder = m_folder.Path() / "Showcases" / "Postures";
    std::filesystem::create_directories(folder);
    // Gives the same folder whichever showcase is asked for. It ends in a slash so that a file
    // name can be appended directly.
    pSpaces->m_fnShowcaseFolder = [&](bool, int32_t) { return folder.string() + "/"; };
    uint32_t nRenderFlags = 0;
    pScene->m_fnRenderActorToDIB = [&](const CSnapshotRender& render) {
        nRenderFlags = render.nFlags;
        return 1;
    };
    CScopedPort<ISpacesPort> spaces(InstallSpacesPort, pSpaces);
    CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
    CScopedPort<IScenePort> scene(InstallScenePort, pScene);
    const CEditorView view{30, 250, 0};

    // No "Expressions\" among the showcase folders: problem 1144 and no file.
    EXPECT_EQ(SaveEditorFile(EEditorKind::Face, pActor.get(), "Grin", "x", true, view),
              EEditorSave::NoFolder);
    EXPECT_EQ(pToolkit->m_rec.TakeCalls().at(0).rfind("ProblemDlg 1144", 0), 0u);

    AddShowcaseType("Poses", "Postures\\");
    EXPECT_EQ(SaveEditorFile(EEditorKind::Posture, pActor.get(), "Sit|Stand?", strText, true, view),
              EEditorSave::Saved);
    // The characters "|" and "?" cannot stand in a Windows file name and become underscores there,
    // while the POSTURE line inside the file keeps the name as typed.
    EXPECT_EQ(ReadFile(folder / "Sit_Stand_.post"), strText);
    EXPECT_TRUE(std::filesystem::exists(folder / "Sit_Stand_.thumb"));
    EXPECT_TRUE(nRenderFlags & 4);  // a square picture
    std::vector<std::string> calls = pSpaces->m_rec.TakeCalls();
    EXPECT_EQ(calls.at(0).rfind("OpenShowcase Poses 0", 0), 0u);
    // The thumbnail is new this time, so there is no picture the showcase would have to reload.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.starts_with("FindShowcase"); }),
              0);

    // Again: the thumbnail existed, so the showcase reloads it. A name that is nothing once
    // made safe is refused; "/" stays inside the folder.
    EXPECT_EQ(SaveEditorFile(EEditorKind::Posture, pActor.get(), "Sit|Stand?", "y", true, view),
              EEditorSave::Saved);
    EXPECT_EQ(ReadFile(folder / "Sit_Stand_.post"), "y");
    calls = pSpaces->m_rec.TakeCalls();
    // The last number is the position of "Postures\\" among the showcase types' paths. It is
    // looked up here because it depends on how many types are registered.
    EXPECT_EQ(calls.back(),
              "FindShowcaseByPath " + (folder / "Sit_Stand_.thumb").string() + " " +
                  std::to_string(StrArrayFind(ShowcaseTypePaths(), "Postures\\", true)));
    // ".." has no character to replace, yet as a file name it would mean the parent folder, so it
    // is refused. In "../up" the slash becomes an underscore, which leaves the plain file name
    // ".._up".
    EXPECT_EQ(SaveEditorFile(EEditorKind::Posture, pActor.get(), "..", "z", false, view),
              EEditorSave::BadName);
    EXPECT_EQ(SaveEditorFile(EEditorKind::Posture, pActor.get(), "../up", "z", false, view),
              EEditorSave::Saved);
    EXPECT_EQ(ReadFile(folder / ".._up.post"), "z");
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "up.post"));
}

TEST_F(PostureEditors, RotatorsShowAndSetTheSelectedJoint) {
    std::vector<TemplatePart> parts = {Part("HIPS", "ROOT", kJointOrigin, 0, 0),
                                       Part("ARM", "ELBOW", 0, 0, 0)};
    // The range holds a lowest and a highest value for each of the three axes in turn.
    parts[1].range = {-30, 120, 0, 359, -90, 90};
    std::shared_ptr<CActor> pActor = NewActor(MakeTemplate(parts, {}), false);
    EXPECT_EQ(PostureJointNames(pActor.get()), (std::vector<std::string>{"ROOT", "ELBOW"}));
    // The highest value sits in the upper 16 bits and the lowest in the lower 16 bits, as a signed
    // number: -30 is 0x10000 - 30 = 0xFFE2, and -90 is 0xFFA6. A joint the actor does not have
    // gives 0.
    EXPECT_EQ(JointRotatorRange(pActor.get(), 1, 0), 120u << 16 | 0xFFE2u);
    EXPECT_EQ(JointRotatorRange(pActor.get(), 1, 2), 90u << 16 | 0xFFA6u);
    EXPECT_EQ(JointRotatorRange(pActor.get(), 2, 0), 0u);

    EXPECT_TRUE(ApplyRotatorAngle(pActor.get(), 1, kRotatorFlex, 40));
    EXPECT_TRUE(ApplyRotatorAngle(pActor.get(), 1, kRotatorTwist, 7));
    // Each rotator writes one angle of the joint: flex the first, twist the second, pivot the
    // third. The 300 is kept as given and not turned into -60.
    EXPECT_TRUE(ApplyRotatorAngle(pActor.get(), 1, kRotatorPivot, 300));
    // 380 is none of the rotator controls, and -1 is no joint. Both are refused and leave the
    // angles as they were.
    EXPECT_FALSE(ApplyRotatorAngle(pActor.get(), 1, 380, 1));
    EXPECT_FALSE(ApplyRotatorAngle(pActor.get(), -1, kRotatorFlex, 1));
    EXPECT_EQ(CActorRecordsPort::Of(pActor.get()).m_joints[1].m_angles,
              (std::array<int32_t, 3>{40, 7, 300}));
    EXPECT_EQ(JointAngle(pActor.get(), 1, 2), 300);
    EXPECT_EQ(CActorRecordsPort::Of(pActor.get()).m_jointSet[0], 0);

    // Back to the current posture: the cached one, or nothing when the cache has none.
    EXPECT_FALSE(BackToCurrentPosture(pActor.get()));
    Load("FUNCTION Nothing\nRETURN 0\n");
    Store(kSourcePosture, "Stand", nullptr, "POSTURE Stand\r\n10 0 0 ELBOW\r\n");
    m_pPort->StateOf(pActor.get()).m_nCurrentPosture = Symbols.Add("Stand");
    m_pPort->m_rec.TakeCalls();
    EXPECT_TRUE(BackToCurrentPosture(pActor.get()));
    EXPECT_EQ(m_pPort->m_rec.TakeCalls(),
              (std::vector<std::string>{"SetCurrentPosture 1", "FlagUpdate"}));
}

TEST_F(PostureEditors, RightClickExchangesThePreviewBackground) {
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    std::map<std::string, uint32_t> colours{{"PREVIEWBK0", 0x102030}, {"PREVIEWBK1", 0x405060}};
    pToolkit->m_fnGetStyleColor = [&](const std::string& s, uint32_t& cr) {
        // at() throws for a name that is not in the map, so asking for a style colour other than
        // the two above fails the test.
        cr = colours.at(s);
        return true;
    };
    pToolkit->m_fnPutStyleColor = [&](const std::string& s, uint32_t cr) {
        colours[s] = cr;
        return true;
    };
    CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
    // Both colours have to be read before either is written; otherwise the two would end up equal.
    SwapPreviewBackground();
    std::string strText;
    // Without an answer from a script the call returns false, which is what lets a row fall back
    // to the name in the face data.
    EXPECT_FALSE(FaceControlScriptText(0, strText));  // no such FUNCTION
    EXPECT_EQ(colours["PREVIEWBK0"], 0x405060u);
    EXPECT_EQ(colours["PREVIEWBK1"], 0x102030u);
}

}  // namespace
