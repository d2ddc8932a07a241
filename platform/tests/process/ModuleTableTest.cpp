#include "platform/process/ModuleTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/process/StackMemory.h"

namespace platform {
namespace {

__attribute__((noinline)) int CodeHere(int n) { return n * 3 + 1; }

TEST(ModuleTable, NamesModuleSectionAndOffset) {
    BuildModuleTable();
    char path[512] = "untouched";
    uint32_t nSection = 0, nOffset = 0;
    uintptr_t nCode = reinterpret_cast<uintptr_t>(&CodeHere);
    ASSERT_TRUE(FindAddressModule(nCode, path, sizeof path, nSection, nOffset));
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    EXPECT_GT(nSection, 0u);
    // The next byte is one further into the same section.
    uint32_t nSection2 = 0, nOffset2 = 0;
    ASSERT_TRUE(FindAddressModule(nCode + 1, path, sizeof path, nSection2, nOffset2));
    EXPECT_EQ(nSection2, nSection);
    EXPECT_EQ(nOffset2, nOffset + 1);
    EXPECT_TRUE(IsCodeAddress(nCode));

    // Data lies in another section of the same module, and is no code.
    static int s_nData = 1;
    uint32_t nDataSection = 0;
    ASSERT_TRUE(FindAddressModule(reinterpret_cast<uintptr_t>(&s_nData), path, sizeof path,
                                  nDataSection, nOffset));
    EXPECT_NE(nDataSection, nSection);
    EXPECT_FALSE(IsCodeAddress(reinterpret_cast<uintptr_t>(&s_nData)));

    // A library function lies in the C library.
    ASSERT_TRUE(FindAddressModule(reinterpret_cast<uintptr_t>(&getpid), path, sizeof path,
                                  nSection, nOffset));
    EXPECT_NE(std::string(path).find("libc"), std::string::npos) << path;

    // The stack and the null page belong to no module.
    int nLocal = CodeHere(0);
    strcpy(path, "untouched");
    EXPECT_FALSE(FindAddressModule(reinterpret_cast<uintptr_t>(&nLocal), path, sizeof path,
                                   nSection, nOffset));
    EXPECT_FALSE(FindAddressModule(16, path, sizeof path, nSection, nOffset));
    EXPECT_STREQ(path, "untouched");
    EXPECT_FALSE(IsCodeAddress(16));
}

TEST(StackMemory, SafeReadsRefuseWhatIsNotMapped) {
    char text[16];
    static const char kStatic[] = "Ovutil";
    EXPECT_TRUE(SafeReadText(reinterpret_cast<uintptr_t>(kStatic), text, sizeof text, false));
    EXPECT_STREQ(text, "Ovutil");
    EXPECT_FALSE(SafeReadText(16, text, sizeof text, false));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(SafeReadText(0, text, sizeof text, true));
    // No end within the buffer.
    static const char kLong[] = "a text longer than sixteen";
    EXPECT_FALSE(SafeReadText(reinterpret_cast<uintptr_t>(kLong), text, sizeof text, false));
    uint64_t nWord = 0;
    EXPECT_FALSE(SafeRead(16, &nWord, sizeof nWord));
}

// Stack words of the thread's own stack are copied; the null page gives none.
TEST(StackMemory, ReadStackWordsStopsAtAnUnreadablePage) {
    RecordThreadStack();
    CStackBounds stack = ThreadStack();
    ASSERT_NE(stack.m_nHigh, 0u);
    volatile uintptr_t aLocal[4] = {11, 22, 33, 44};
    uintptr_t aCopy[4] = {};
    uintptr_t nAt = reinterpret_cast<uintptr_t>(&aLocal[0]);
    EXPECT_GE(nAt, stack.m_nLow);
    EXPECT_LT(nAt, stack.m_nHigh);
    ASSERT_EQ(ReadStackWords(nAt, aCopy, 4, true), 4u);
    EXPECT_EQ(aCopy[2], 33u);
    uintptr_t aNone[8] = {};
    EXPECT_EQ(ReadStackWords(16, aNone, 8, false), 0u);
    ForgetThreadStack();
    EXPECT_EQ(ThreadStack().m_nHigh, 0u);
}

}  // namespace
}  // namespace platform
