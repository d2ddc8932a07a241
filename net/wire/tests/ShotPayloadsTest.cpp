// The shot description's lengths per target type, its offsets and its checked reader.
#include "net/wire/ShotPayloads.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/wire/tests/GoldenFrames.h"

namespace {

// Shots of each target type are written, checked at their offsets and read back. The fixed part
// ends at byte 54 with the header counted, and the type decides what follows: 4 bytes of address
// for an actor, a name with its NUL for a group, nothing for the others. The last test holds the
// writer to its buffer and to the longest frame.
constexpr uint32_t kShotPayloadsSender = 0x0500A8C0;

// Fills the address and the group name whatever the type, so a tail written for the wrong type
// shows in the length.
wire::CShotDesc Shot(int32_t nType) {
    wire::CShotDesc s;
    s.nId = 77;
    s.vFrom = {1, 2, 3};
    s.vTo = {4, 5, 6};
    s.nTargetType = nType;
    s.nTargetData = 12;
    s.nFlags = wire::SD_ACK;
    s.dwTarget = 0x0700000A;
    s.strGroup = "Stage";
    return s;
}

TEST(ShotPayloads, LengthAndTailFollowTheTargetType) {
    const struct {
        int32_t nType;
        int nLength;
    } kCases[] = {
        {wire::CT_UNKNOWN, 54}, {wire::CT_ACTOR, 58}, {wire::CT_GROUP, 60},
        {wire::CT_WALL, 54},    {wire::CT_RONIN, 54},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> out(wire::kMaxBuiltLength);
        const int n = wire::Write(out, kShotPayloadsSender, Shot(c.nType));
        ASSERT_EQ(n, c.nLength) << c.nType;
        out.resize(size_t(n));
        // The id is at 14, the two positions fill 18 to 41, then come type, data and flags at 4
        // bytes each.
        EXPECT_EQ(wire::GetU32(out, 14), 77u);
        EXPECT_EQ(wire::GetU32(out, 42), uint32_t(c.nType));
        EXPECT_EQ(wire::GetU32(out, 46), 12u);
        EXPECT_EQ(wire::GetU32(out, 50), uint32_t(wire::SD_ACK));
        if (c.nType == wire::CT_ACTOR) {
            EXPECT_EQ(wire::GetAddress(out, 54), 0x0700000Au);
        }
        if (c.nType == wire::CT_GROUP) {
            EXPECT_EQ(std::string(out.begin() + 54, out.end()), std::string("Stage", 6));
        }

        wire::CShotDesc back;
        ASSERT_TRUE(wire::Read(out, back)) << c.nType;
        EXPECT_EQ(back.nId, 77u);
        EXPECT_EQ(back.vTo.z, 6.0f);
        EXPECT_EQ(back.nTargetData, 12);
        // A tail the type does not carry leaves the field of the fresh record at its default.
        EXPECT_EQ(back.dwTarget, c.nType == wire::CT_ACTOR ? 0x0700000Au : 0u);
        EXPECT_EQ(back.strGroup, c.nType == wire::CT_GROUP ? "Stage" : "");

        // Each tail is required by its type: one byte less is refused, the record untouched.
        const std::vector<uint8_t> cut = wiretest::CutFrame(out, out.size() - 1);
        wire::CShotDesc untouched;
        untouched.nId = 5;
        EXPECT_FALSE(wire::Read(cut, untouched)) << c.nType;
        EXPECT_EQ(untouched.nId, 5u);
    }
}

TEST(ShotPayloads, TooSmallOrTooLongIsRefused) {
    std::vector<uint8_t> out(53);
    EXPECT_EQ(wire::Write(out, kShotPayloadsSender, Shot(wire::CT_WALL)), -1);
    // 970 letters, so the frame would need 54 + 970 + 1 = 1025 bytes.
    const std::string strLong(1024 - 54, 'g');
    wire::CShotDesc s = Shot(wire::CT_GROUP);
    s.strGroup = strLong;
    std::vector<uint8_t> big(2048);
    EXPECT_EQ(wire::Write(big, kShotPayloadsSender, s), -1);
    // 968 letters and the NUL after 54 bytes give exactly the 1023 allowed.
    s.strGroup = std::string_view(strLong).substr(0, 1023 - 55);
    EXPECT_EQ(wire::Write(big, kShotPayloadsSender, s), 1023);
}

}  // namespace
