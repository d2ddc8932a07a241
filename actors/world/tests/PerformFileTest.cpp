// Reading performance files: fields in order and little-endian, the heading in radians, the
// counted texts with their limits, and records cut short, which keep the values read before.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "actors/world/PerformFile.h"
#include "actors/world/testing/PerformFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using actorworldtest::CStepSpec;
using actorworldtest::PerformImage;
using actorworldtest::PutU32;

// Each test builds a performance image as a string, reads records from it with ReadPerformStep and
// compares the fields. The image reaches the reader either as a file in a temporary folder, opened
// through CPerformFile, or straight from memory through CPerformBytes. The reader fills a step
// that the caller owns and returns 1 or 0, so the tests pass the same step again to see which
// values a later read replaces. The span made here does not own its bytes: the string must outlive
// it.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(PerformFile, ThreeLinkedStepsReadFromTheFile) {
    // Receives where each record starts, so that the links read from the file can be checked
    // against real positions.
    std::vector<uint32_t> offsets;
    const std::string strImage = PerformImage(
        {{.nStep = 7, .nDuration = 25, .nSlot = 1, .nCamera = 2, .nMoveKind = 4, .dX = 120.5,
          .dZ = -40.25, .dAngle = 90, .strPosture = "Wave", .strSay = "Hi",
          .strScript = "Note(\"<0>\")"},
         {.nStep = 8, .nMoveKind = 7, .dAngle = -180, .strSay = std::string("Hi\0there", 8)},
         {.nStep = 9, .nSlot = 8, .nCamera = -1, .nMoveKind = 1}},
        &offsets);
    testsupport::CTempFolder folder;
    CPerformFile file;
    ASSERT_TRUE(file.Open(folder.Write("three.prf", strImage).string()));
    EXPECT_EQ(file.Length(), strImage.size());

    CPerformStep step;
    ASSERT_EQ(ReadPerformStep(file, kPerformFirstStep, step), 1);
    EXPECT_EQ(step.m_nPrevious, 0u);
    EXPECT_EQ(step.m_nNext, offsets[1]);
    EXPECT_EQ(step.m_nStep, 7);
    EXPECT_EQ(step.m_nDuration, 25);
    EXPECT_EQ(step.m_nSlot, 1);
    EXPECT_EQ(step.m_nCamera, 2);
    EXPECT_EQ(step.m_nMoveKind, 4);
    EXPECT_EQ(step.m_dX, 120.5);
    EXPECT_EQ(step.m_dZ, -40.25);
    // The spec gives headings in degrees and the reader returns radians, so 90 becomes pi / 2.
    EXPECT_DOUBLE_EQ(step.m_dAngle, std::numbers::pi / 2);
    EXPECT_EQ(step.m_strPosture, "Wave");
    EXPECT_EQ(step.m_strSay, "Hi");
    EXPECT_EQ(step.m_strScript, "Note(\"<0>\")");

    ASSERT_EQ(ReadPerformStep(file, step.m_nNext, step), 1);
    EXPECT_EQ(step.m_nPrevious, offsets[0]);
    EXPECT_EQ(step.m_nNext, offsets[2]);
    EXPECT_EQ(step.m_nMoveKind, 7);
    // The sign is kept: -180 degrees reads as -pi and is not folded to +pi.
    EXPECT_DOUBLE_EQ(step.m_dAngle, -std::numbers::pi);
    EXPECT_EQ(step.m_strSay, "Hi") << "cut at the embedded zero";
    // An empty text that is present in the record replaces "Wave"; an earlier text survives only
    // where the record is cut short.
    EXPECT_EQ(step.m_strPosture, "");

    ASSERT_EQ(ReadPerformStep(file, step.m_nNext, step), 1);
    EXPECT_EQ(step.m_nNext, 0u);
    EXPECT_EQ(step.m_nSlot, 8);
    EXPECT_EQ(step.m_nCamera, -1);

    // Offset 0 reads nothing; past the end neither.
    const CPerformStep kept = step;
    EXPECT_EQ(ReadPerformStep(file, 0, step), 0);
    // The size of the image is the first offset behind its last byte.
    EXPECT_EQ(ReadPerformStep(file, uint32_t(strImage.size()), step), 0);
    EXPECT_EQ(step.m_nStep, kept.m_nStep);
}

// A length below 1 or above 2047 gives an empty text and consumes no bytes: what follows the
// length is the next field.
TEST(PerformFile, TextLengthsOutOfRangeConsumeNothing) {
    // The length is signed: 0x80000000 is the lowest int32_t, and 2048 is one above the longest
    // text allowed.
    for (int32_t nLength : {0, -5, 2048, int32_t(0x80000000)}) {
        SCOPED_TRACE(nLength);
        std::string s = "PRF1";
        PutU32(s, 0);
        PutU32(s, 0);
        s += actorworldtest::StepBody({.nStep = 3});
        // An empty text is just its four-byte length, so dropping 12 bytes removes all three.
        s.resize(s.size() - 12);  // the three empty texts again, by hand
        PutU32(s, uint32_t(nLength));
        actorworldtest::PutText(s, "say");
        // 2047 is the longest length accepted. Reading it whole also shows that the bad length
        // before it did not shift the later fields.
        actorworldtest::PutText(s, std::string(2047, 'x'));
        CPerformBytes bytes(Bytes(s));
        CPerformStep step;
        // The preset text shows that a bad length clears the field, unlike a missing one, which
        // would leave "old".
        step.m_strPosture = "old";
        ASSERT_EQ(ReadPerformStep(bytes, kPerformFirstStep, step), 1);
        EXPECT_EQ(step.m_strPosture, "");
        EXPECT_EQ(step.m_strSay, "say");
        EXPECT_EQ(step.m_strScript.size(), 2047u);
    }
}

// Fields that the file no longer holds keep the values of the step read before, and nothing is
// read past the end.
TEST(PerformFile, RecordsCutShortKeepTheEarlierValues) {
    std::vector<uint32_t> offsets;
    const std::string strFull = PerformImage(
        {{.nStep = 1, .nDuration = 5, .nMoveKind = 2, .dX = 10, .strPosture = "Sit",
          .strSay = "first", .strScript = "a"},
         {.nStep = 2, .nDuration = 9, .nMoveKind = 3, .dX = 20, .strPosture = "Stand",
          .strSay = "second", .strScript = "b"}},
        &offsets);
    struct Case {
        const char* pszWhat;
        size_t nCut;  // bytes of the second record kept
        int nResult;
        int32_t nStep;
        std::string strPosture, strSay;
    };
    // The second record has 8 bytes of links, then 44 fixed bytes: five 4-byte integers (20) and
    // three 8-byte doubles (24). The texts follow, each behind a 4-byte length. So 8 + 20 + 3
    // stops three bytes into x, and 8 + 44 + 4 + 5 + 4 + 3 holds "Stand" but three letters of
    // "second". Result 1 needs no more than the two links.
    const Case cases[] = {
        {"inside the previous offset", 3, 0, 1, "Sit", "first"},
        {"after the next offset", 8, 1, 1, "Sit", "first"},
        {"inside the x", 8 + 20 + 3, 1, 2, "Sit", "first"},
        {"inside the posture name", 8 + 44 + 4 + 2, 1, 2, "Sit", "first"},
        {"inside the say text", 8 + 44 + 4 + 5 + 4 + 3, 1, 2, "Stand", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // The first record stays whole in each case, so its values are there to be kept.
        const std::string strCut = strFull.substr(0, offsets[1] + c.nCut);
        CPerformBytes bytes(Bytes(strCut));
        CPerformStep step;
        ASSERT_EQ(ReadPerformStep(bytes, kPerformFirstStep, step), 1);
        EXPECT_EQ(ReadPerformStep(bytes, step.m_nNext, step), c.nResult);
        EXPECT_EQ(step.m_nStep, c.nStep);
        EXPECT_EQ(step.m_strPosture, c.strPosture);
        EXPECT_EQ(step.m_strSay, c.strSay);
        // Each cut comes before the second script text, so "a" must remain throughout.
        EXPECT_EQ(step.m_strScript, "a");
    }
}

TEST(PerformFile, AMissingFileDoesNotOpen) {
    testsupport::CTempFolder folder;
    CPerformFile file;
    EXPECT_FALSE(file.Open((folder.Path() / "none.prf").string()));
    CPerformStep step;
    // Reading from a file that did not open gives 0, the same result as an offset without a
    // record.
    EXPECT_EQ(ReadPerformStep(file, kPerformFirstStep, step), 0);
}

}  // namespace
