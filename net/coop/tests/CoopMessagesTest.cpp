// The cooperation sub-messages: golden frames per sub-code from a table, the length limits with
// their trace, and the readers that refuse frames whose texts or numbers do not lie inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "net/OwnAddress.h"
#include "net/coop/CoopMessages.h"
#include "testsupport/TempFolder.h"

namespace {

std::vector<uint8_t> Compose(int nSubCode, uint32_t nA, uint32_t nB, const CCoopPayload& payload) {
    std::vector<uint8_t> buf(4000);
    const int n = CrCoopMG(buf.data(), buf.size(), nSubCode, nA, nB, payload);
    if (n < 0) return {};
    buf.resize(size_t(n));
    return buf;
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t nFrom) {
    std::string out;
    char sz[3];
    for (size_t i = nFrom; i < bytes.size(); ++i) {
        std::snprintf(sz, sizeof sz, "%02x", bytes[i]);
        out += sz;
    }
    return out;
}

class CoopMessages : public ::testing::Test {
protected:
    void SetUp() override {
        SetOwnAddress(0x0401A8C0u);  // 192.168.1.4 in network order
        m_prevNet = SetProgramLog(
            EProgramLog::Net,
            std::make_shared<CLogFile>((m_folder.Path() / "net.log").c_str(), kLogNoStamp, true,
                                       kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                       kLogTrimRunning, false));
    }
    void TearDown() override {
        SetProgramLog(EProgramLog::Net, m_prevNet);
        SetOwnAddress(LoopbackAddress());
    }
    std::string NetLog() {
        std::ifstream in(m_folder.Path() / "net.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    testsupport::CTempFolder m_folder{"coopmsg"};
    std::shared_ptr<CLogFile> m_prevNet;
};

struct CGolden {
    int nSubCode;
    CCoopPayload payload;
    size_t nLength;
    const char* pszAfterHandles;  // the bytes from offset 23, in hex
};

// A is 0x11223344 and B 0x55667788 in every row.
const CGolden kGolden[] = {
    {0, {"T", "Ann"}, 29, "5400416e6e00"},
    {1, {"T", "u", 200, 100}, 35, "54007500c800000064000000"},
    {2, {"go()"}, 28, "676f282900"},
    {3, {}, 23, ""},
    {4, {"", "u", 0xFFFFFFFFu, 1}, 34, "007500ffffffff01000000"},
    {5, {}, 23, ""},
    {6, {}, 23, ""},
    {80, {"", "", 1}, 27, "01000000"},
    {81, {"", "", 1}, 27, "01000000"},
    {82, {"hi"}, 26, "686900"},
    {83, {}, 23, ""},
    {102, {}, 23, ""},
    {103, {"", "", 1}, 27, "01000000"},
    {104, {"_Dx"}, 27, "5f447800"},
};

TEST_F(CoopMessages, EverySubCodeComposesItsGoldenFrame) {
    for (const CGolden& row : kGolden) {
        SCOPED_TRACE(row.nSubCode);
        const std::vector<uint8_t> frame = Compose(row.nSubCode, 0x11223344u, 0x55667788u, row.payload);
        ASSERT_EQ(frame.size(), row.nLength);
        char szLength[9];
        std::snprintf(szLength, sizeof szLength, "%02x%02x%02x%02x", unsigned(row.nLength), 0u,
                      unsigned(~row.nLength & 0xFF), 0xFFu);
        // Magic, length and its complement, kind 126, the sender, then sub-code, A and B.
        char szSub[3];
        std::snprintf(szSub, sizeof szSub, "%02x", unsigned(row.nSubCode));
        EXPECT_EQ(Hex(frame, 0).substr(0, 46), std::string("4b545257") + szLength + "7e00" +
                                                   "c0a80104" + szSub + "44332211" + "88776655");
        EXPECT_EQ(Hex(frame, 23), row.pszAfterHandles);
        std::optional<CCoopFrame> msg = ReadCoopMG(frame);
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->nSubCode, row.nSubCode);
        EXPECT_EQ(msg->nA, 0x11223344u);
        EXPECT_EQ(msg->nB, 0x55667788u);
        EXPECT_EQ(msg->payload.strFirst, row.payload.strFirst);
    }
}

// Beyond 1023 bytes, or beyond the buffer, nothing is composed and the network log says so;
// sub-codes of no row are never composed.
TEST_F(CoopMessages, AFrameTooLongIsRefusedWithItsTrace) {
    EXPECT_TRUE(Compose(kCoopText, 1, 2, {std::string(1000, 'x')}).empty());
    EXPECT_NE(NetLog().find("F CrCoopMG buf too small x2\n"), std::string::npos);
    // 23 + 999 + 1 is exactly the limit.
    EXPECT_EQ(Compose(kCoopText, 1, 2, {std::string(999, 'x')}).size(), 1023u);
    std::vector<uint8_t> small(30);
    EXPECT_EQ(CrCoopMG(small.data(), small.size(), kCoopOpenManager, 1, 0, {"title", "addr", 1, 1}),
              -1);
    EXPECT_NE(NetLog().find("F CrCoopMG buf too small x4\n"), std::string::npos);
    EXPECT_EQ(CrCoopMG(small.data(), small.size(), 7, 1, 0, {}), -1);
}

// Every frame cut short of its payload, or with a byte too many, is refused by the reader.
TEST_F(CoopMessages, TruncatedOrPaddedFramesAreRefused) {
    for (const CGolden& row : kGolden) {
        SCOPED_TRACE(row.nSubCode);
        const std::vector<uint8_t> frame = Compose(row.nSubCode, 1, 2, row.payload);
        for (size_t nCut = 15; nCut < frame.size(); ++nCut) {
            std::vector<uint8_t> cut(frame.begin(), frame.begin() + ptrdiff_t(nCut));
            cut[4] = uint8_t(nCut);
            cut[6] = uint8_t(~nCut);
            EXPECT_FALSE(ReadCoopMG(cut)) << nCut;
        }
        std::vector<uint8_t> padded = frame;
        padded.push_back(0);
        padded[4] = uint8_t(padded.size());
        padded[6] = uint8_t(~padded.size());
        EXPECT_FALSE(ReadCoopMG(padded));
    }
    // A text whose NUL is missing: the last byte changed.
    std::vector<uint8_t> frame = Compose(kCoopText, 1, 2, {"abc"});
    frame.back() = 'd';
    EXPECT_FALSE(ReadCoopMG(frame));
}

}  // namespace
