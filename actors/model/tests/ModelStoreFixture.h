#pragma once

// A real source store over a test's scripts in a temporary folder, with the actor model started
// on it: the template and posture caches compile from it.
#include <gtest/gtest.h>
#include <memory>

#include "actors/model/TemplateCache.h"
#include "base/settings/Registry.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/TempFolder.h"

namespace actorstest {

class CModelStoreTest : public simopstest::CSimOpsTest {
protected:
    explicit CModelStoreTest(const char* pszFolder) : m_tmp{pszFolder} {}

    // Starts the machine's tables and opens the store over pszScripts; call from SetUp.
    void OpenStore(const char* pszScripts) {
        CSimOpsTest::SetUp();
        ASSERT_TRUE(FixedSymbolsInit());
        ASSERT_TRUE(ClassTableInit());
        CompilerFreeBuffers();
        RegPutProductString("Settings", "NoOverwrite", "1");
        RegPutProductString("Settings", "RefreshAkasha", "0");
        m_tmp.Write("trolm/system.uni", pszScripts);
        ActorModelInit();
        m_pStore = AkashaInit((m_tmp.Path() / "TARN2.AKA").c_str(),
                              ((m_tmp.Path() / "trolm").string() + "\\*.uni").c_str());
        ASSERT_TRUE(m_pStore);
    }
    void TearDown() override {
        m_pStore.reset();
        AkashaExit();
        ActorModelExit();
        CompilerFreeBuffers();
        ClassTableExit();
        FixedSymbolsExit();
        CSimOpsTest::TearDown();
    }

    testsupport::CTempFolder m_tmp;
    std::shared_ptr<CAkasha> m_pStore;
};

}  // namespace actorstest
