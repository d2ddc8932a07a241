/*
 * Pins the byte arithmetic of the script machine in a single table-driven test. Each row pairs the
 * result of a size or offset helper, or a layout constant, with a literal number, so changing a
 * constant such as the value size shows up as a named failing row.
 */
#include "script/runtime/MachineLayout.h"

#include <gtest/gtest.h>

#include "script/runtime/DynMemory.h"

namespace {

// The byte numbers the machine derives from the size of a value, as the design record lists them.
TEST(MachineLayout, DerivedNumbers) {
    struct Case {
        const char* pszWhat;
        int64_t nValue;
        int64_t nExpect;
    };
    // Values take 16 bytes, so ArgBytes(n) is 32 + 16n: three values give 32 + 48 = 80, and
    // ArgCount(80) turns that back into 3. Locals lie at negative offsets starting from -16,
    // arguments start at 48, just past the frame header size, and GLOBAL 341 lies at 341 * 16 =
    // 5456.
    for (auto [pszWhat, nValue, nExpect] :
         std::initializer_list<Case>{{"value", kValueSize, 16},
                                     {"frame header", kFrameHeaderSize, 48},
                                     {"bytes of 0 values", ArgBytes(0), 32},
                                     {"bytes of 1 value", ArgBytes(1), 48},
                                     {"bytes of 2 values", ArgBytes(2), 64},
                                     {"bytes of 3 values", ArgBytes(3), 80},
                                     {"count of 80 bytes", ArgCount(80), 3},
                                     {"count of 32 bytes", ArgCount(32), 0},
                                     {"local 1", LocalOffset(1), -16},
                                     {"local 3", LocalOffset(3), -48},
                                     {"argument 0", ArgOffset(0), 48},
                                     {"argument 2", ArgOffset(2), 80},
                                     {"member 3", MemberOffset(3), 48},
                                     {"GLOBAL 15", GlobalOffset(15), 240},
                                     {"GLOBAL page", GlobalOffset(341), 5456},
                                     {"string block of 3", StringBlockSize(3), 16},
                                     {"string block of 8", StringBlockSize(8), 24},
                                     {"heap reserve", int64_t(kHeapReserve), 0x2AB0000},
                                     {"value stack", int64_t(kValueStackSize), 0x200000}}) {
        SCOPED_TRACE(pszWhat);
        EXPECT_EQ(nValue, nExpect);
    }
}

}  // namespace
