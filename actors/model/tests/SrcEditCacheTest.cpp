// The source editor compiling templates and postures reaches the real caches through the actor
// model's port: what it compiles is what the caches answer afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SrcEdit.h"
#include "script/compiler/testing/SrcEditViewFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

class SrcEditCaches : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        // Tasks still waiting on the main queue are run before the reset, so that none of them
        // acts on the editor or model this test sets up.
        platform::MainQueue().RunPending();
        SrcEditReset();
        ActorModelInit();
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnSrcEditNewView,
                      [](CSrcEditDlg&, std::unique_ptr<ISrcEditView>& view) {
                          view = std::make_unique<CSrcEditViewFake>();
                          return true;
                      });
        RegPutProductString("Settings", "EditTROLM", "1");
    }
    void TearDown() override {
        // The editor is reset while the actor model still runs, because it reaches the caches
        // through the model's port.
        SrcEditReset();
        ActorModelExit();
        platform::MainQueue().RunPending();
        CBaseFolderScriptTest::TearDown();
    }
    // The editor on the stored entity of the kind, with the text typed in and compiled.
    void CompileInEditor(int nKind, const char* pszName, const std::string& strText) {
        CSrcEditDlg* pEditor = CSrcEditDlg::Open();
        ASSERT_NE(pEditor, nullptr);
        pEditor->Command(nKind);
        auto& view = static_cast<CSrcEditViewFake&>(pEditor->View());
        const std::vector<std::string>& items = view.m_items[kSrcEditName];
        bool bFound = false;
        for (size_t i = 0; i < items.size() && !bFound; ++i)
            if (items[i] == pszName) {
                view.SelectItem(kSrcEditName, int(i));
                pEditor->Command(kSrcEditName);
                bFound = true;
            }
        ASSERT_TRUE(bFound) << pszName;
        view.Type(strText);
        pEditor->Command(kSrcEditCompile);
    }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(SrcEditCaches, CompiledTemplatesAndPosturesAreWhatTheCachesAnswer) {
    Load("FUNCTION Nothing\nRETURN 0\nTEMPLATE Tall\nPART HEAD\nJOINT N FROM ORIGIN\nTO HEAD\n"
         "POSTURE Sit\n1 2 3 KNEE\n");
    // Holding the old template keeps its address in use, so the later comparison of pointers
    // cannot be fooled by a new template placed at the same address.
    std::shared_ptr<const CTemplate> pOld = TemplateCache::Get(0, "Tall");
    ASSERT_TRUE(pOld);
    CompileInEditor(kSrcEditKindTemplate, "Tall",
                    "TEMPLATE Tall\r\nPART HEAD\r\nPART ARM\r\nJOINT N FROM ORIGIN\r\nTO HEAD\r\n"
                    "JOINT E FROM HEAD\r\nTO ARM\r\n");
    std::shared_ptr<const CTemplate> pNew = TemplateCache::Get(Symbols.Add("Tall"));
    ASSERT_TRUE(pNew);
    EXPECT_NE(pNew, pOld);
    EXPECT_EQ(pNew->PartCount(), 2u);
    // One with an error leaves none cached.
    CompileInEditor(kSrcEditKindTemplate, "Tall", "TEMPLATE Tall\r\nPART ARM\r\n");
    // The text has a part but no joint, and the good template compiled before it is dropped with
    // the failed compile rather than kept.
    EXPECT_FALSE(TemplateCache::Get(Symbols.Add("Tall")));

    CompileInEditor(kSrcEditKindPosture, "Sit", "POSTURE Sit\r\n4 5 6 KNEE\r\n7 8 9 HIP\r\n");
    std::shared_ptr<const Posture> pSit = PostureCache::Get(Symbols.Add("Sit"));
    ASSERT_TRUE(pSit);
    // The posture loaded at the start had one joint line, so a count of 2 has to come from the
    // text compiled in the editor.
    EXPECT_EQ(pSit->Joints().m_nJoints, 2u);
}

}  // namespace
