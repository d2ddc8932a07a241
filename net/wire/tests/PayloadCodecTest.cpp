// The sized writer and the checked reader under every payload: refusals before anything is
// written, the order and form of fields, and a reader that stops at the first field outside.
#include "net/wire/PayloadCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "net/wire/PeerWire.h"

namespace {

// Frames are written with CFrameOut into plain buffers and read back with CFrameIn or ReadHeader.
// The writer is given the whole length, 14 header bytes included, before the fields, and Finish
// gives that length back when the fields fill it exactly, otherwise -1. The reader takes its end
// from the header's length, not from the buffer's size, and once a step fails the later ones fail
// too.
constexpr uint32_t kSender = 0x0500A8C0;  // 192.168.0.5

TEST(FrameOut, RefusesLengthsOutsideTheFrameLimitsAndTheBuffer) {
    struct Case {
        size_t nBuffer;
        size_t nLength;
        bool bOk;
    };
    const Case cases[] = {
        {2000, 1023, true}, {2000, 1024, false}, {33, 34, false},
        {34, 34, true},     {34, 13, false},     {14, 14, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.nBuffer, 0xAA);
        wire::CFrameOut out(buf, wire::MG_PING, kSender, c.nLength);
        EXPECT_EQ(out.Ok(), c.bOk) << c.nBuffer << " " << c.nLength;
        if (!c.bOk) {
            // The 0xAA fill makes a header byte stored before the refusal visible.
            EXPECT_EQ(buf, std::vector<uint8_t>(c.nBuffer, 0xAA)) << "written though refused";
        }
    }
}

TEST(FrameOut, WritesFieldsLittleEndianAndTextsWithOneNul) {
    std::array<uint8_t, 64> buf{};
    // Header 14, number 4, float 4, "ab" with its NUL 3 and two zeros make 27.
    wire::CFrameOut out(buf, wire::MG_PAINT, kSender, 14 + 4 + 4 + 3 + 2);
    // The view holds five characters, but the text ends at its inner NUL, so "cd" is dropped.
    out.U32(0x04030201).F32(1.0f).Text(std::string_view("ab\0cd", 5)).Zeros(2);
    ASSERT_EQ(out.Finish(), 27);
    const std::vector<uint8_t> payload(buf.begin() + 14, buf.begin() + 27);
    EXPECT_EQ(payload, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0x80, 0x3F, 'a', 'b', 0, 0, 0}));
    wire::CHeader header;
    ASSERT_EQ(wire::ReadHeader(buf, header), wire::EHeaderError::None);
    EXPECT_EQ(header.nLength, 27);
    EXPECT_EQ(header.nKind, wire::MG_PAINT);
    EXPECT_EQ(header.dwSender, kSender);
}

TEST(FrameOut, FieldsThatDoNotAddUpToTheLengthFail) {
    std::array<uint8_t, 64> buf{};
    wire::CFrameOut shortOut(buf, wire::MG_THINGLEAVE, kSender, 18);
    EXPECT_EQ(shortOut.Finish(), -1);
    wire::CFrameOut longOut(buf, wire::MG_THINGLEAVE, kSender, 18);
    // 14 + 4 + 4 is 22, past the promised 18.
    longOut.U32(1).U32(2);
    EXPECT_EQ(longOut.Finish(), -1);
}

TEST(FrameOut, ScrambledTextReadsBack) {
    std::array<uint8_t, 64> buf{};
    wire::CFrameOut out(buf, wire::MG_CHAT, kSender, 14 + 6);
    ASSERT_EQ(out.ScrambledText("hello").Finish(), 20);
    EXPECT_NE(buf[14], 'h');
    wire::CFrameIn in(buf);
    std::string text;
    ASSERT_TRUE(in.ScrambledText(text));
    EXPECT_EQ(text, "hello");
    EXPECT_TRUE(in.AtEnd());
}

TEST(FrameIn, ReadsInsideTheHeaderLengthOnlyAndStaysFailed) {
    std::array<uint8_t, 64> buf{};
    wire::CFrameOut out(buf, wire::MG_PAINT, kSender, 14 + 4 + 3);
    ASSERT_EQ(out.U32(7).Text("ab").Finish(), 21);
    buf[21] = 'x';  // beyond the length: never read

    wire::CFrameIn in(buf);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(in.Kind(), wire::MG_PAINT);
    EXPECT_EQ(in.Sender(), kSender);
    uint32_t n = 0;
    std::string_view text;
    ASSERT_TRUE(in.U32(n));
    ASSERT_TRUE(in.Text(text));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(in.AtEnd());
    // The reader stands at byte 21, its end, so n serves merely as a place for a byte that must
    // not come.
    EXPECT_FALSE(in.U8(*reinterpret_cast<uint8_t*>(&n)));
    EXPECT_FALSE(in.Ok());
    EXPECT_FALSE(in.Skip(0)) << "a failed reading stays failed";
}

TEST(FrameIn, RefusesTextsWithoutNulCountsPastTheEndAndShortFrames) {
    std::array<uint8_t, 64> buf{};
    wire::CFrameOut out(buf, wire::MG_PAINT, kSender, 14 + 4 + 2);
    // The zero bytes after byte 20 lie outside the length and must not end the text below.
    ASSERT_EQ(out.U32(0x7FFFFFFF).U8('a').U8('b').Finish(), 20);

    wire::CFrameIn counted(buf);
    std::span<const uint8_t> bytes;
    // Adding this count to an offset of 14 in 32 bits would wrap to 13, so it has to be held
    // against the bytes left.
    EXPECT_FALSE(counted.CountedBytes(0xFFFFFFFF, bytes));

    wire::CFrameIn text(buf);
    std::string_view s;
    ASSERT_TRUE(text.Skip(4));
    EXPECT_FALSE(text.Text(s));

    // The header claims more than the bytes given.
    EXPECT_FALSE(wire::CFrameIn(std::span<const uint8_t>(buf.data(), 19)).Ok());
    EXPECT_TRUE(wire::CFrameIn(std::span<const uint8_t>(buf.data(), 20)).Ok());
}

}  // namespace
