#pragma once

// A real source store holding the two-part template Dummy (parts Head and Neck), the template
// cache over it, a temporary agency and sound folder, and the boxes shown recorded.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/model/testing/AgencyFolderFake.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/TempFolder.h"

namespace actorstest {

inline constexpr const char* kDummyScripts =
    "----#V2\n"
    "TEMPLATE Dummy\n"
    "PART HEAD\n DIM 2 2 2\n"
    "PART NECK\n DIM 1 1 1\n"
    "JOINT J1 FROM ORIGIN 0 0 0\n TO HEAD 0 1 0\n"
    "JOINT J2 FROM HEAD 0 -1 0\n TO NECK 0 1 0\n";

class CActorStoreTest : public simopstest::CSimOpsTest {
protected:
    void SetUp() override {
        CSimOpsTest::SetUp();
        ASSERT_TRUE(FixedSymbolsInit());
        ASSERT_TRUE(ClassTableInit());
        CompilerFreeBuffers();
        RegPutProductString("Settings", "NoOverwrite", "1");
        RegPutProductString("Settings", "RefreshAkasha", "0");
        m_tmp.Write("trolm/system.uni", kDummyScripts);
        ActorModelInit();
        m_pStore = AkashaInit((m_tmp.Path() / "TARN2.AKA").c_str(),
                              ((m_tmp.Path() / "trolm").string() + "\\*.uni").c_str());
        ASSERT_TRUE(m_pStore);
        m_nWindow = MainViewWindow.exchange(1);
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string& strCaption, uint32_t) {
                          m_boxes.push_back(strCaption + "|" + strText);
                          return 1;
                      });
    }
    void TearDown() override {
        MainViewWindow = m_nWindow;
        m_pStore.reset();
        AkashaExit();
        ActorModelExit();
        CompilerFreeBuffers();
        ClassTableExit();
        FixedSymbolsExit();
        CSimOpsTest::TearDown();
    }

    testsupport::CTempFolder m_tmp{"outfits"};
    std::shared_ptr<CAkasha> m_pStore;
    actorstest::CAgencyFolderFake m_agency;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    std::vector<std::string> m_boxes;
    uintptr_t m_nWindow = 0;
};

}  // namespace actorstest
