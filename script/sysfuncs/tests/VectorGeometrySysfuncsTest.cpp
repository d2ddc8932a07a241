// VMoveAround, VCalcXRotate and VPolar against the recording fake of the geometry's port:
// what they hand the geometry, where its answer goes, and what they do without it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/Port.h"
#include "base/ports/GeometryPort.h"
#include "script/sysfuncs/testing/GeometryFake.h"
#include "script/sysfuncs/tests/VectorSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using sysfunctest::CGeometryFake;

// Calls three vector functions by name and checks what reaches the geometry port, with a recording
// fake in its place. SetUp leaves the port empty and points the Error log at a file in a temporary
// folder; a test that wants answers declares a CGeometryFake, which holds the port until its scope
// ends. Results are then checked against the fake's recorded calls, against the vector blocks that
// the arguments share, or against the lines read back from the trace file.
class VectorGeometrySysfuncs : public sysfunctest::CVectorSysfuncTest {
protected:
    void SetUp() override {
        sysfunctest::CVectorSysfuncTest::SetUp();
        m_noGeometry.emplace(&InstallGeometryPort, nullptr);
        // The missing-port trace is given once until it is armed again, so a line spent by an
        // earlier test in this process would otherwise leave this test's log empty.
        RearmGeometryMissingTrace();
        m_prevLog = SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>((m_folder.Path() / "trace.log").string().c_str(),
                                       kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                                       kLogMaxRunning, kLogTrimRunning, false));
    }
    // Undoes SetUp backwards: the previous log goes back first, so that the program log no longer
    // writes into m_folder when that member is destroyed, and the port is restored before the base
    // class cleans up.
    void TearDown() override {
        SetProgramLog(EProgramLog::Error, m_prevLog);
        m_noGeometry.reset();
        sysfunctest::CVectorSysfuncTest::TearDown();
    }
    // The trace log's lines that are not its start line.
    std::vector<std::string> TraceLines() const {
        std::ifstream in(m_folder.Path() / "trace.log");
        std::vector<std::string> lines;
        // A function's trace names it with parentheses, as in VPolar():, and that is what tells it
        // from the start line.
        for (std::string line; std::getline(in, line);)
            if (line.find("()") != std::string::npos) lines.push_back(line);
        return lines;
    }

    testsupport::CTempFolder m_folder;
    std::shared_ptr<CLogFile> m_prevLog;
    std::optional<CScopedPort<IGeometryPort>> m_noGeometry;
};

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }

// Optional arguments are covered here by one record with a range, so m_pNext is null: VMoveAround
// takes 3 to 5, and its signature brackets the last two.
TEST_F(VectorGeometrySysfuncs, RecordsOfTableB) {
    struct Case {
        const char* pszName;
        int nMin, nMax;
        const char* pszSignature;
    };
    for (const Case& c :
         {Case{"VMoveAround", 3, 5, "VECTOR <- ( VECTOR, VECTOR, NUM,[NUM, NUM])"},
          Case{"VCalcXRotate", 2, 2, "REAL <- ( VECTOR, VECTOR )"},
          Case{"VPolar", 3, 4, "VECTOR <- ( NUM, NUM, NUM,[VECTOR])"}}) {
        SCOPED_TRACE(c.pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nMinArgs, c.nMin);
        EXPECT_EQ(pRecord->m_nMaxArgs, c.nMax);
        EXPECT_EQ(pRecord->m_nClass, 0);
        EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(pRecord->m_pNext, nullptr);
        EXPECT_EQ(SysfuncHelpText(*pRecord), c.pszSignature);
    }
    EXPECT_STREQ(SysfuncLookupName("VMoveAround")->m_pszHelp,
                 "(vector, vecOrigin, nRotX, nRotY, nRotZ) move <vector>\nby rotating <vector> "
                 "relative around <vecOrigin> with <nRotX>, <nRotY>, <nRotZ>\nsee "
                 "ActorMoveAround(), VXRot(), VYRot(), VZRot(), VAngle(), VPolar(),\n"
                 "VCalcYRotate()");
    EXPECT_STREQ(SysfuncLookupName("VPolar")->m_pszHelp,
                 "(nTheta, nPhi, nRadius, [vec]) vector from <nTheta>, <nPhi> and <nRadius>\nsee "
                 "VCalcXRotate(), VCalcYRotate(), VXRot(), VYRot(), VMoveAround()");
}

TEST_F(VectorGeometrySysfuncs, MoveAroundTurnsTheOffsetFromTheOrigin) {
    CGeometryFake fake;
    fake.m_rotated = {10, 20, 30};
    CPoly v = Vec({5, 7, 9});
    CPoly alias = v;
    // Two ties are needed to pin the rounding: 44.5 to 44 rules out halves going up, and 45.5 to
    // 46 rules out cutting the fraction off.
    CPoly r = CallByName("VMoveAround", {v, Vec({1, 2, 3}), R(44.5), R(45.5), CPoly::Nil()});
    // The point and the centre, with the angles as whole degrees (ties to even), NIL as 0.
    ASSERT_EQ(fake.Calls().size(), 1u);
    const CGeometryFake::CCall call = fake.Calls()[0];
    EXPECT_EQ(call.m_strName, "RotateAboutEulerDeg");
    ExpectSame(call.m_v, {5, 7, 9});
    ExpectSame(call.m_centre, {1, 2, 3});
    EXPECT_EQ(call.m_a, 44.0);
    EXPECT_EQ(call.m_b, 46.0);
    EXPECT_EQ(call.m_c, 0.0);
    // The geometry's answer in the first argument's own block.
    EXPECT_EQ(r.VectorData(), v.VectorData());
    ExpectSame(Of(alias), {10, 20, 30});
}

// The direction is (0, 3, 4) with length 5, so its cosine to the Y axis is 3 / 5 = 0.6; the fake's
// 0.5 radians must come back as about 28.65 degrees.
TEST_F(VectorGeometrySysfuncs, XRotateHandsTheTableTheCosineToTheYAxis) {
    CGeometryFake fake;
    fake.m_angle = 0.5;
    CPoly r = CallByName("VCalcXRotate", {Vec({1, 1, 1}), Vec({1, 4, 5})});
    ASSERT_EQ(r.m_nTag, kPolyReal);
    EXPECT_EQ(r.RealValue(), 0.5 * 57.29577951308232);
    ASSERT_EQ(fake.Calls().size(), 1u);
    EXPECT_EQ(fake.Calls()[0].m_strName, "FastACos");
    EXPECT_NEAR(fake.Calls()[0].m_a, 0.6, 1e-6);
    // No direction, or no vectors: 0 without asking the table.
    CPoly v = Vec({1, 2, 3});
    for (const std::vector<CPoly>& args : std::vector<std::vector<CPoly>>{
             {v, v}, {v, Vec({1, 2, 3})}, {I(1), v}, {v, R(2.0)}}) {
        EXPECT_EQ(CallWith("VCalcXRotate", args), R(0.0));
    }
    // Still the one call from above, so none of the four pairs reached FastACos; the non-vectors
    // also leave no error report.
    EXPECT_EQ(fake.Calls().size(), 1u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VectorGeometrySysfuncs, PolarHandsOverRadians) {
    CGeometryFake fake;
    fake.m_polar = {1, 2, 3};
    CPoly r = CallByName("VPolar", {I(180), R(90.0), CPoly::Nil()});
    ASSERT_EQ(r.m_nTag, kPolyVector);
    ExpectSame(Of(r), {1, 2, 3});
    ASSERT_EQ(fake.Calls().size(), 1u);
    EXPECT_EQ(fake.Calls()[0].m_strName, "VectorFromPolar");
    // Compared exactly, so the conversion has to be a product with this same constant; dividing by
    // its inverse could differ in the last bit.
    EXPECT_EQ(fake.Calls()[0].m_a, 180 * 0.017453292519943295);
    EXPECT_EQ(fake.Calls()[0].m_b, 90.0 * 0.017453292519943295);
    EXPECT_EQ(fake.Calls()[0].m_c, 0.0);
    // Into a given vector, which is the result.
    CPoly into = Vec({0, 0, 0});
    r = CallByName("VPolar", {I(1), I(2), I(3), into});
    EXPECT_EQ(r.VectorData(), into.VectorData());
    ExpectSame(Of(into), {1, 2, 3});
    EXPECT_EQ(fake.Calls().back().m_c, 3.0);
}

// Without the geometry: the neutral results, the arguments untouched and one trace line per
// installed port, however often scripts call.
TEST_F(VectorGeometrySysfuncs, WithoutTheGeometryNeutralResultsAndOneTraceLine) {
    CPoly v = Vec({1, 2, 3});
    CPoly into = Vec({4, 5, 6});
    for (int i = 0; i < 2; ++i) {
        // With a port the result shares the block of v or into; here it must be a new zero vector,
        // so that a script's own vectors keep their values.
        CPoly r = CallByName("VMoveAround", {v, Vec({}), I(90), I(0), I(0)});
        ASSERT_EQ(r.m_nTag, kPolyVector);
        EXPECT_NE(r.VectorData(), v.VectorData());
        ExpectSame(Of(r), {0, 0, 0});
        EXPECT_EQ(CallByName("VCalcXRotate", {Vec({}), v}), R(0.0));
        r = CallByName("VPolar", {I(90), I(90), I(2), into});
        ASSERT_EQ(r.m_nTag, kPolyVector);
        EXPECT_NE(r.VectorData(), into.VectorData());
        ExpectSame(Of(r), {0, 0, 0});
    }
    ExpectSame(Of(v), {1, 2, 3});
    ExpectSame(Of(into), {4, 5, 6});
    std::vector<std::string> lines = TraceLines();
    ASSERT_EQ(lines.size(), 1u);
    // The first call of the loop gets the line and the other two functions stay silent, so the
    // three share the one-time trace.
    EXPECT_EQ(lines[0], "W VMoveAround(): no geometry services installed, neutral result");
    // A port installed and removed again may be reported again.
    { CGeometryFake fake; }
    CallByName("VPolar", {I(1), I(1), I(1)});
    lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "W VPolar(): no geometry services installed, neutral result");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
