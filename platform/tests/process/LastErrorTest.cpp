#include "platform/process/LastError.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform {
namespace {

TEST(LastError, IsPerThread) {
    SetLastError(5);
    uint32_t nSeen = 99;
    std::thread other([&] {
        nSeen = GetLastError();
        SetLastError(7);
    });
    other.join();
    EXPECT_EQ(nSeen, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

// Every code the layer hands to scripts has a sentence to show, without a line end.
TEST(LastError, EveryProducedCodeHasItsText) {
    for (int nErrno = 0; nErrno < 140; ++nErrno) {
        uint32_t nCode = SystemErrorFromErrno(nErrno);
        SCOPED_TRACE(nCode);
        std::string strText = SystemErrorText(nCode);
        ASSERT_FALSE(strText.empty());
        EXPECT_EQ(strText.back(), '.');
        EXPECT_EQ(strText.find('\n'), std::string::npos);
    }
    for (uint32_t nCode : {38u, 39u}) EXPECT_FALSE(SystemErrorText(nCode).empty()) << nCode;
    EXPECT_EQ(SystemErrorText(123456), "");
}

}  // namespace
}  // namespace platform
