// Libraries opened on first use: a function bound by name is the library's own, and a missing
// library or name binds nothing instead of ending the program.
#include "platform/process/LazyLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pointer types come from zlib.h through decltype, so the calls below use the library's own
// signatures. The test also calls zlibVersion directly, which gives it a value to compare with.
TEST(LazyLibraryTest, BindsTheLibrarysFunctionsByName) {
    platform::CLazyLibrary library("libz.so.1");
    decltype(&::zlibVersion) pVersion = nullptr;
    decltype(&::crc32) pCrc = nullptr;
    ASSERT_TRUE(library.Bind(pVersion, "zlibVersion"));
    ASSERT_TRUE(library.Bind(pCrc, "crc32"));
    EXPECT_STREQ(pVersion(), zlibVersion());
    const Bytef text[] = "123456789";
    EXPECT_EQ(pCrc(0, text, 9), 0xCBF43926u);  // the check value of CRC-32
}

TEST(LazyLibraryTest, AMissingLibraryOrNameBindsNothing) {
    platform::CLazyLibrary missing("libtess-none.so.7");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.Open());
    // Starts out non-null, so the null afterwards shows that a failed Bind clears the pointer and
    // leaves no stale address to call.
    decltype(&::zlibVersion) pVersion = &::zlibVersion;
    EXPECT_FALSE(missing.Bind(pVersion, "zlibVersion"));
    EXPECT_EQ(pVersion, nullptr);
    std::string strSaid = testing::internal::GetCapturedStderr();
    // Said once, with the file and the loader's reason.
    EXPECT_NE(strSaid.find("libtess-none.so.7"), std::string::npos) << strSaid;
    EXPECT_NE(strSaid.find("No such file"), std::string::npos) << strSaid;
    // The only line end is the last character: Open and the Bind after it both failed, yet
    // together they wrote a single line.
    EXPECT_EQ(strSaid.find('\n'), strSaid.size() - 1) << strSaid;

    platform::CLazyLibrary library("libz.so.1");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(library.Open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Reading the captured text ended the last capture, so the message about the name needs a new
    // one.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(library.Bind(pVersion, "tessNoSuchFunction"));
    EXPECT_EQ(pVersion, nullptr);
    strSaid = testing::internal::GetCapturedStderr();
    EXPECT_NE(strSaid.find("libz.so.1 has no function tessNoSuchFunction"), std::string::npos)
        << strSaid;
}

struct CZlibApi {
    decltype(&::crc32) m_pCrc32 = nullptr;
    decltype(&::zlibVersion) m_pVersion = nullptr;
};
// Atomic because the bind function runs on whichever of the competing threads gets there first.
std::atomic<int> g_nBinds{0};
bool BindZlib(platform::CLazyLibrary& library, CZlibApi& api) {
    ++g_nBinds;
    return library.Bind(api.m_pCrc32, "crc32") && library.Bind(api.m_pVersion, "zlibVersion");
}
// The first name binds and the second fails, which leaves the table half filled. Get must then
// return null and not hand out a table with a null function in it.
bool BindMissing(platform::CLazyLibrary& library, CZlibApi& api) {
    ++g_nBinds;
    return library.Bind(api.m_pCrc32, "crc32") && library.Bind(api.m_pVersion, "tessNoSuchName");
}

TEST(LazyLibraryTest, AFunctionTableIsBoundOnceOrNotAtAll) {
    struct Case {
        const char* pszFile;
        platform::CLazyApi<CZlibApi>::BindFn fnBind;
        bool bBound;
    };
    // The third row uses a good bind function on a missing file: it is still called once, and its
    // failure comes from Bind.
    for (const Case& c : {Case{"libz.so.1", BindZlib, true}, Case{"libz.so.1", BindMissing, false},
                          Case{"libtess-none.so.7", BindZlib, false}}) {
        SCOPED_TRACE(c.pszFile);
        g_nBinds = 0;
        platform::CLazyApi<CZlibApi> api(c.pszFile, c.fnBind);
        std::vector<const CZlibApi*> found(4, nullptr);
        std::vector<std::thread> threads;
        // Each thread writes its own element, and the vector is not resized after this, so the
        // results need no lock.
        for (auto& pFound : found) threads.emplace_back([&] { pFound = api.Get(); });
        for (std::thread& thread : threads) thread.join();
        // Four calls of Get make one attempt, also when it fails: a failure is remembered and not
        // tried again.
        EXPECT_EQ(g_nBinds.load(), 1);
        for (const CZlibApi* pFound : found) EXPECT_EQ(pFound, c.bBound ? &api.Bound() : nullptr);
        if (c.bBound) {
            EXPECT_STREQ(api.Bound().m_pVersion(), zlibVersion());
        }
    }
}

TEST(LazyLibraryTest, ThreadsOpeningAtOnceShareOneHandle) {
    platform::CLazyLibrary library("libz.so.1");
    std::vector<decltype(&::crc32)> found(4, nullptr);
    std::vector<std::thread> threads;
    for (auto& pFound : found) threads.emplace_back([&] { library.Bind(pFound, "crc32"); });
    for (std::thread& thread : threads) thread.join();
    for (auto pFound : found) EXPECT_EQ(pFound, found[0]);
    // Needed beside the comparison above, which four null pointers would pass as well.
    EXPECT_NE(found[0], nullptr);
}

}  // namespace
