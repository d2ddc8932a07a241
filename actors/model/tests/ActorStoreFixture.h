#pragma once

// A real source store holding the two-part template Dummy (parts Head and Neck), the template
// cache over it, a temporary agency and sound folder, and the boxes shown recorded.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/testing/AgencyFolderFake.h"
#include "actors/model/tests/ModelStoreFixture.h"
#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"

namespace actorstest {

inline constexpr const char* kDummyScripts =
    "----#V2\n"
    "TEMPLATE Dummy\n"
    "PART HEAD\n DIM 2 2 2\n"
    "PART NECK\n DIM 1 1 1\n"
    "JOINT J1 FROM ORIGIN 0 0 0\n TO HEAD 0 1 0\n"
    "JOINT J2 FROM HEAD 0 -1 0\n TO NECK 0 1 0\n";

class CActorStoreTest : public CModelStoreTest {
protected:
    CActorStoreTest() : CModelStoreTest("outfits") {}
    void SetUp() override {
        OpenStore(kDummyScripts);
        if (HasFatalFailure()) return;
        m_nWindow = MainViewWindow.exchange(1);
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string& strCaption, uint32_t) {
                          m_boxes.push_back(strCaption + "|" + strText);
                          return 1;
                      });
    }
    void TearDown() override {
        MainViewWindow = m_nWindow;
        CModelStoreTest::TearDown();
    }

    actorstest::CAgencyFolderFake m_agency;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    std::vector<std::string> m_boxes;
    uintptr_t m_nWindow = 0;
};

}  // namespace actorstest
