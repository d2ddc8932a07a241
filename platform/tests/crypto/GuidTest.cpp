/*
 * Converts GUIDs between fields, 16 bytes and brace text, in both directions, and checks equality
 * and the generator. Fixed values pin the exact layout, because a round trip alone would also pass
 * if both directions made the same mistake. Generated GUIDs then go through the round trips with
 * arbitrary contents.
 */
#include "platform/crypto/Guid.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Guid, BytesAreLittleEndianFieldByField) {
    // The first three fields are written low byte first, so 0x9ABC becomes BC 9A, while Data4 is a
    // plain byte array and keeps its order.
    const GUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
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
        // The version is the top four bits of Data3: 0x4xyz >> 12 gives 4.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        // The variant is the top two bits, binary 10, so this byte lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.Data4[0] >> 6, 2);
        EXPECT_EQ(GUID::FromBytes(guid.ToBytes()), guid);
        seen.insert(guid.ToBytes());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, TextRoundTripsInTheBraceForm) {
    const GUID guid{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(GuidToText(guid), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    // Parsing takes lower-case digits although GuidToText writes upper-case ones.
    EXPECT_EQ(GuidFromText("{12345678-9abc-def0-0123-456789abcdef}"), guid);
    GUID fresh = NewGuid();
    EXPECT_EQ(GuidFromText(GuidToText(fresh)), fresh);
}

TEST(Guid, TextOtherThanTheBraceFormIsRefused) {
    for (const char* pszText : {"12345678-9ABC-DEF0-0123-456789ABCDEF",      // no braces
                                "{12345678-9ABC-DEF0-0123-456789ABCDEF",      // one brace
                                "{12345678-9ABC-DEF0-0123-456789ABCDEF}x",    // trailing text
                                "{12345678+9ABC-DEF0-0123-456789ABCDEF}",     // hyphen missing
                                "{1234567G-9ABC-DEF0-0123-456789ABCDEF}",     // no hex digit
                                "{123456789ABCDEF0123456789ABCDEF0}", ""}) {
        SCOPED_TRACE(pszText);
        EXPECT_FALSE(GuidFromText(pszText).has_value());
    }
}

}  // namespace
}  // namespace platform
