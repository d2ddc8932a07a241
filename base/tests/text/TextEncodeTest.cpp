/*
 * Checks text notations written in two ways: bounded writers that cut the output to a given
 * capacity, and the pair EncodedLength and EncodeText, where the first sizes the buffer that the
 * second fills. URL decoding and the SQL notation have their own tests. Buffers start out filled
 * with '#', so a byte written where none belongs shows up.
 */
#include "base/text/TextEncode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using BufWriter = size_t (*)(char*, size_t, const char*, size_t);

// The function pointer lets both writers share one table. nCapacity counts the NUL too, so 4
// leaves room for three characters.
struct BoundedCase {
    BufWriter fnWrite;
    std::string_view src;
    size_t nCapacity;
    std::string_view expect;
};

// Whole escapes only, a NUL always behind them, and never a byte past the capacity.
TEST(TextEncode, BoundedWritersStopBeforeAnEscapeThatDoesNotFit) {
    // Control bytes without a letter escape are written in decimal: 0x1f becomes "\31" and 0x0b
    // "\11". For "a b~c" at capacity 7, "a+b" takes 3, "%7E" 3 and the NUL 1, so the c is dropped.
    for (auto [fnWrite, src, nCapacity, expect] : std::initializer_list<BoundedCase>{
             {StrEscapeBuf, "abcdef", 4, "abc"},
             {StrEscapeBuf, "a\x1f", 3, "a"},  // "\31" needs three and the NUL one
             {StrEscapeBuf, "a\x1f", 4, "a"},
             {StrEscapeBuf, "a\x1f", 5, "a\\31"},
             {StrEscapeBuf, std::string_view("\0\x09\n\r\"\\\xa0", 7), 32, "\\0\\t\\n\\r\\\"\\\\\xa0"},
             {StrEscapeBuf, "\x05\x0a\x0b", 16, "\\5\\n\\11"},
             {URLEncodeBuf, "a b~c", 5, "a+b"},  // "%7E" needs three
             {URLEncodeBuf, "a b~c", 7, "a+b%7E"},
             {URLEncodeBuf, "a b~c", 8, "a+b%7Ec"},
             {URLEncodeBuf, "abc", 1, ""},
         }) {
        SCOPED_TRACE(std::string(src) + " / " + std::to_string(nCapacity));
        // The four spare bytes catch a write past the capacity inside the vector.
        std::vector<char> dest(nCapacity + 4, '#');
        size_t nWritten = fnWrite(dest.data(), nCapacity, src.data(), src.size());
        EXPECT_EQ(std::string_view(dest.data(), nWritten), expect);
        EXPECT_EQ(nWritten, expect.size());
        EXPECT_EQ(dest[nWritten], '\0');
        for (size_t i = nCapacity; i < dest.size(); ++i) EXPECT_EQ(dest[i], '#') << i;
    }
}

TEST(TextEncode, CapacityZeroWritesNothing) {
    // Not even the NUL fits here, so the caller gets no terminated string.
    char dest = '#';
    EXPECT_EQ(StrEscapeBuf(&dest, 0, "abc", 3), 0u);
    EXPECT_EQ(URLEncodeBuf(&dest, 0, "abc", 3), 0u);
    EXPECT_EQ(dest, '#');
}

// With room for three characters per byte the buffer holds the whole notation.
TEST(TextEncode, URLEncodeBufWithRoomIsTheWholeNotation) {
    std::string src;
    for (int c = 0; c < 256; ++c) src += char(c);
    std::vector<char> dest(3 * src.size() + 1);
    size_t nWritten = URLEncodeBuf(dest.data(), dest.size(), src.data(), src.size());
    // EncodeText is given no capacity, so the length must come first, from the same notation and
    // source.
    std::string whole(EncodedLength(ETextNotation::Url, src), '\0');
    EncodeText(ETextNotation::Url, src, whole.data());
    EXPECT_EQ(std::string(dest.data(), nWritten), whole);
    EXPECT_EQ(whole.substr(0, 6), "%00%01");
    EXPECT_NE(whole.find("%2F0123456789%3A"), std::string::npos);
    EXPECT_NE(whole.find("%3F@ABC"), std::string::npos);
    EXPECT_NE(whole.find("%7E%7F%80"), std::string::npos);
    EXPECT_EQ(whole.substr(whole.size() - 3), "%FF");
}

struct DecodeCase {
    std::string_view in;
    std::string_view expect;
};

TEST(TextEncode, URLDecodeTakesWholeEscapesOnly) {
    // In "%%41" the first percent sign is followed by "%4", no pair of hex digits, and is copied
    // alone; "%41" then gives A. The plus that comes out of "%2B" is not turned into a blank
    // again.
    for (auto [in, expect] : std::initializer_list<DecodeCase>{
             {"a%41+b%4", "aA b%4"},
             {"%zz", "%zz"},
             {"%4", "%4"},
             {"%", "%"},
             {"%e9%C3%a9", "\xe9\xc3\xa9"},
             {"%%41", "%A"},
             {"%00x", std::string_view("\0x", 2)},
             {"%2B+", "+ "},
             {"", ""},
         }) {
        SCOPED_TRACE(in);
        // Decoding never lengthens the text. For "%zz" the output fills in.size() bytes, so a
        // terminating NUL would overwrite the spare '#'.
        std::vector<char> dest(in.size() + 1, '#');
        size_t n = URLDecodeText(in, dest.data());
        EXPECT_EQ(std::string_view(dest.data(), n), expect);
        EXPECT_EQ(dest[in.size()], '#');
    }
}

TEST(TextEncode, SqlChangesOnlyWhenAnApostropheIsThere) {
    // Starts as true so that the false below proves the call sets it.
    bool bChanged = true;
    std::string_view withNul("a\0b", 3);
    EXPECT_EQ(EncodedLength(ETextNotation::Sql, withNul, &bChanged), 3u);
    EXPECT_FALSE(bChanged);
    // The apostrophe is doubled and the NUL becomes a blank, so two bytes give three characters.
    std::string_view both("'\0", 2);
    std::string out(EncodedLength(ETextNotation::Sql, both, &bChanged), '#');
    EXPECT_TRUE(bChanged);
    EncodeText(ETextNotation::Sql, both, out.data());
    EXPECT_EQ(out, "'' ");
}

}  // namespace
