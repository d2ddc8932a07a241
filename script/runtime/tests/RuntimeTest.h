#pragma once

// The state every runtime test starts from: a fresh Symbols and name pool, reports recorded
// instead of shown, and program-wide report state put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"

namespace runtimetest {

struct CBox {
    std::string strText;
    std::string strCaption;
};

class CRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // From now on report boxes are shown: each is recorded and answered with Ignore, so that
    // the reporting code carries on.
    void RecordBoxes();
    // Texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const;

    std::vector<CBox> m_boxes;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

}  // namespace runtimetest
