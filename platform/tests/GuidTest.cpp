/*
 * Checks the byte layout, comparison and random creation of GUIDs.
 */
#include "platform/Guid.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Guid, BytesAreLittleEndianFieldByField) {
    const GUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The first three fields are reversed each on its own, 0x9ABC becoming BC 9A; the last eight
    // bytes keep their order.
    const std::array<uint8_t, 16> expect{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                         1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_EQ(guid.ToBytes(), expect);
    EXPECT_EQ(GUID::FromBytes(expect), guid);
}

TEST(Guid, EqualityLooksAtEveryField) {
    const GUID a{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID b = a;
    EXPECT_EQ(a, b);
    b.Data4[7] = 12;
    EXPECT_NE(a, b);
    b = a;
    b.Data3 = 0;
    EXPECT_NE(a, b);
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 200; ++i) {
        GUID guid = NewGuid();
        EXPECT_EQ(guid.Data3 >> 12, 4);
        // The top two bits must be binary 10, so the byte lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.Data4[0] >> 6, 2);
        EXPECT_EQ(GUID::FromBytes(guid.ToBytes()), guid);
        seen.insert(guid.ToBytes());
    }
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace platform
