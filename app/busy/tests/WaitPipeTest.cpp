// The waiting-window pipe's frames: every message comes back as it went, and what another
// process may write wrongly (cut frames, unknown kinds, wrong lengths, a length beyond the
// limit) is refused without reading past the frame.
#include "app/busy/WaitPipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CWaitMsg Msg(EWaitMsg nKind, int32_t nValue = 0, std::string strText = {}) {
    CWaitMsg msg;
    msg.nKind = nKind;
    msg.nSeq = 7;
    msg.nValue = nValue;
    msg.strText = std::move(strText);
    return msg;
}

std::vector<CWaitMsg> AllMessages() {
    CWaitMsg center = Msg(EWaitMsg::BusyCenter);
    center.rect = {-10, 20, 1290, 1044};
    return {Msg(EWaitMsg::BusyShow, 3),
            Msg(EWaitMsg::BusyHide),
            Msg(EWaitMsg::BusyDefaultTitle, 0),
            Msg(EWaitMsg::BusyDestroy),
            center,
            Msg(EWaitMsg::BusyTextId, 868),
            Msg(EWaitMsg::BusyText, 0, "Making the actor...\xE4"),
            Msg(EWaitMsg::EntryShow),
            Msg(EWaitMsg::EntryHide),
            Msg(EWaitMsg::EntryText, 0, "bob"),
            Msg(EWaitMsg::EntryDestroy),
            Msg(EWaitMsg::BusyCreate),
            Msg(EWaitMsg::EntryCreate),
            Msg(EWaitMsg::Answer, -1),
            Msg(EWaitMsg::EntryCancel, int32_t(EEntryCancel::Close))};
}

TEST(WaitPipe, EachMessageDecodesToItselfAndEveryCutAsksForMore) {
    for (const CWaitMsg& msg : AllMessages()) {
        SCOPED_TRACE(int(msg.nKind));
        const std::vector<uint8_t> bytes = EncodeWaitMsg(msg);
        CWaitMsg back;
        size_t nUsed = 0;
        ASSERT_EQ(DecodeWaitMsg(bytes, back, nUsed), EWaitRead::Whole);
        EXPECT_EQ(nUsed, bytes.size());
        EXPECT_EQ(back, msg);
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(DecodeWaitMsg(std::span(bytes).first(n), back, nUsed), EWaitRead::NeedMore)
                << n;
    }
}

TEST(WaitPipe, TheFramesAreLittleEndianWithTheirLength) {
    EXPECT_EQ(EncodeWaitMsg(Msg(EWaitMsg::BusyShow, 0x0102)),
              (std::vector<uint8_t>{0x01, 7, 0, 0, 0, 4, 0, 0, 0, 0x02, 0x01, 0, 0}));
    EXPECT_EQ(EncodeWaitMsg(Msg(EWaitMsg::EntryText, 0, "ab")),
              (std::vector<uint8_t>{0x13, 7, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));
}

// The stream drops what it cannot take, goes on with the next frame, and gives up only when a
// length says the bytes are not frames at all.
TEST(WaitPipe, TheStreamDropsUnknownAndMisfitFramesAndStopsAtABadLength) {
    std::vector<uint8_t> bytes = {0x7F, 1, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'};  // unknown kind
    const std::vector<uint8_t> misfit = {0x01, 2, 0, 0, 0, 1, 0, 0, 0, 9};  // show with 1 byte
    bytes.insert(bytes.end(), misfit.begin(), misfit.end());
    const std::vector<uint8_t> good = EncodeWaitMsg(Msg(EWaitMsg::Answer, 5));
    bytes.insert(bytes.end(), good.begin(), good.end());
    CWaitMsgStream stream;
    // Byte by byte, as a pipe may give them.
    std::vector<CWaitMsg> got;
    for (uint8_t b : bytes) {
        stream.Feed(std::span(&b, 1));
        while (std::optional<CWaitMsg> msg = stream.Next()) got.push_back(*msg);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Msg(EWaitMsg::Answer, 5));

    const uint32_t nTooLong = uint32_t(kWaitMaxPayload + 1);
    std::vector<uint8_t> bad = {0x07, 1, 0, 0, 0, uint8_t(nTooLong), uint8_t(nTooLong >> 8),
                                uint8_t(nTooLong >> 16), 0};
    stream.Feed(bad);
    stream.Feed(good);
    EXPECT_FALSE(stream.Next());
    EXPECT_TRUE(stream.Broken());
    stream.Feed(good);
    EXPECT_FALSE(stream.Next());
}

TEST(WaitPipe, ATextAtTheLimitPassesALongerOneIsCut) {
    const std::string strLimit(kWaitMaxPayload, 'a');
    CWaitMsg back;
    size_t nUsed = 0;
    std::vector<uint8_t> bytes = EncodeWaitMsg(Msg(EWaitMsg::BusyText, 0, strLimit));
    ASSERT_EQ(DecodeWaitMsg(bytes, back, nUsed), EWaitRead::Whole);
    EXPECT_EQ(back.strText, strLimit);
    bytes = EncodeWaitMsg(Msg(EWaitMsg::BusyText, 0, strLimit + "b"));
    ASSERT_EQ(DecodeWaitMsg(bytes, back, nUsed), EWaitRead::Whole);
    EXPECT_EQ(back.strText, strLimit);
    EXPECT_TRUE(WaitMsgFromProcess(EWaitMsg::EntryCancel));
    EXPECT_FALSE(WaitMsgFromProcess(EWaitMsg::BusyText));
}

}  // namespace
