/*
 * Checks the conversion from code page 850 to Windows-1252, first for each byte value against a
 * table printed by Python, then on whole buffers, where the given length decides the end and
 * source and destination may be the same array.
 */
#include "platform/text/OemText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/Subprocess.h"

namespace platform {
namespace {

// Python's own codecs are an independent account of both code pages.
constexpr const char kPythonTable[] = R"(
for b in range(256):
    try:
        out = bytes([b]).decode('cp850').encode('cp1252')[0]
    except UnicodeEncodeError:
        out = ord('?')
    print(out)
)";

TEST(OemText, AllBytesAgreeWithPythonsCodecs) {
    std::optional<std::string> table = testsupport::PythonOutput(kPythonTable);
    ASSERT_TRUE(table.has_value()) << "python3 is needed for this test";
    std::istringstream lines(*table);
    int nExpected = 0;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // The script prints one number per byte value in ascending order, so reading keeps step
        // with c; a short table ends the test here.
        ASSERT_TRUE(lines >> nExpected);
        EXPECT_EQ(OemToAnsi(uint8_t(c)), nExpected);
    }
}

TEST(OemText, ConvertsWholeBuffersNulsIncluded) {
    const char src[] = {'\x84', '\x81', '\0', 'A', '\xC9', '\x8E'};  // ä ü NUL A ╔ Ä
    char dest[sizeof src];
    OemToAnsi(src, sizeof src, dest);
    EXPECT_EQ(std::string(dest, sizeof dest), std::string("\xE4\xFC\0A?\xC4", 6));

    char inPlace[] = {'\x99', '\xE1'};  // Ö ß
    OemToAnsi(inPlace, 2, inPlace);
    EXPECT_EQ(std::string(inPlace, 2), "\xD6\xDF");
}

}  // namespace
}  // namespace platform
