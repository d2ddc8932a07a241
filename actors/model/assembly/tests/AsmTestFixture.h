#pragma once

// The assembly tests run over the real script system (atoms, the template compiler) with the
// actor model's port installed, error boxes recorded and a trace log of their own.
#include <gtest/gtest.h>

#include <string>

#include "actors/model/TemplateCache.h"
#include "actors/model/assembly/Assembly.h"
#include "base/tests/ReportTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/ScriptSystem.h"

namespace asmtest {

class AsmTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        RecordBoxes();
        std::string strError;
        ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
        ActorModelInit();
    }
    void TearDown() override {
        ActorModelExit();
        ScriptSystemExit();
        ReportTest::TearDown();
    }
    // What the trace log got since the last call.
    std::string TraceSince() {
        std::string strAll = Trace();
        std::string strNew = strAll.substr(std::min(m_nSeen, strAll.size()));
        m_nSeen = strAll.size();
        return strNew;
    }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const reporttest::CBox& box : m_boxes) {
            EXPECT_EQ(box.strCaption, "Assembly Compiler");
            EXPECT_EQ(box.nType & MB_ICONERROR, MB_ICONERROR);
            texts.push_back(box.strText);
        }
        m_boxes.clear();
        return texts;
    }
    static uint32_t A(const char* psz) { return Symbols.Add(psz); }

    size_t m_nSeen = 0;
};

}  // namespace asmtest
