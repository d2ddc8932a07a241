// The trace line of every kind, the header's refusals, the buffer's bounds, and every golden
// frame of the payload tests: whole ones print their fields, cut ones print "???".
#include "net/wire/PeerTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/wire/ActorPayloads.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "net/wire/tests/GoldenFrames.h"

namespace {

using wiretest::CGolden;
// Frames are turned into trace lines by DispMG and compared as whole strings. Frame builds a frame
// from a payload record through its wire::Write, and Line gives that frame to DispMG with a buffer
// of a chosen capacity. The tests go from hand-made records through broken headers and tight
// buffers to this golden table. There each frame is printed whole and, where its kind allows, once
// more after CutFrame has shortened it and made the header fit.
constexpr CGolden kPeerTraceGolden[] = {
#include "net/wire/tests/golden/ActorFrames.inc"
#include "net/wire/tests/golden/ThingFrames.inc"
#include "net/wire/tests/golden/VisitFrames.inc"
};

// 192.168.0.5 in network order.
constexpr uint32_t kPeerTraceSender = 0x0500A8C0;
constexpr uint32_t kPeerTracePeer = 0x0700000A;  // 10.0.0.7

// The buffer takes the longest frame a writer builds and is then shrunk to the length returned. A
// refused write returns -1, which is reported and gives an empty frame; passed on to resize as a
// size_t it would be a huge number.
template <class R>
std::vector<uint8_t> Frame(const R& record) {
    std::vector<uint8_t> out(wire::kMaxBuiltLength);
    const int n = wire::Write(out, kPeerTraceSender, record);
    EXPECT_GT(n, 0);
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

// The returned std::string copies the text while buf is still alive. The default capacity lies
// above the 128 bytes DispMG asks for.
std::string Line(std::span<const uint8_t> frame, size_t nCapacity = 256) {
    std::vector<char> buf(nCapacity);
    return wire::DispMG(frame, buf.data(), buf.size());
}

std::vector<uint8_t> ActorRecord() {
    // The vector starts as zeros, so whatever is not set below reads as zero or as an empty text.
    std::vector<uint8_t> record(wire::kActorRecordSize);
    // The sizes 8 and 4 count the NUL of each literal.
    std::memcpy(record.data(), "Harbour", 8);   // the house
    std::memcpy(record.data() + 65, "Ada", 4);  // the nickname
    const float af[] = {1.5f, -2.0f, 3.25f};    // the position
    std::memcpy(record.data() + 200, af, sizeof af);
    const float afRot[] = {0.5f, 0.25f};
    std::memcpy(record.data() + 212, afRot, sizeof afRot);
    return record;
}

wire::CThingEnter ThingRefresh() {
    wire::CThingEnter t;
    t.nKind = wire::MG_THINGREFRESH;
    t.nId = 9;
    t.vPosition = {1, 2, 3};
    t.nResolutionStep = 4;
    t.strName = "lamp";
    return t;
}

wire::CShotDesc WallShot() {
    wire::CShotDesc s;
    // A wall has no tail after the fixed fields, which gives the 54 bytes expected in the line.
    s.nTargetType = wire::CT_WALL;
    return s;
}

// The number after the address is the length of the whole frame. Chat has 14 + "secret" and its
// NUL, 21; whisper puts a 4-byte address before the text, 25. The list question has 14 + 5 + 7 for
// its two texts and 4 for the count, 30 without choices, and "yes" and "no" with their NULs add 7
// to make 37.
TEST(PeerTrace, EachKindPrintsItsFields) {
    const std::vector<uint8_t> record = ActorRecord();
    const uint8_t blob[] = {1, 2, 3};
    const std::string_view choices[] = {"yes", "no"};
    const struct {
        const char* pszCase;
        std::vector<uint8_t> frame;
        const char* pszLine;
    } kCases[] = {
        {"ping", Frame(wire::CNoPayload{wire::MG_PING}), "MG_PING [192.168.0.5, 14]"},
        {"file ready prints as a piece", Frame(wire::CFileReady{"a.wav"}),
         "MG_CI [192.168.0.5, 20]"},
        {"walk", Frame(wire::CWalkTo{{1, 2, 3}, 0.5f, 1}),
         "MG_WALKTO [192.168.0.5, 34] 1.00 2.00 3.00, 0.50, 1"},
        {"chat stays hidden", Frame(wire::CChat{"secret"}),
         "MG_CHAT [192.168.0.5, 21] <encrypted>"},
        {"whisper shows only whom", Frame(wire::CWhisper{kPeerTracePeer, "secret"}),
         "MG_WHISPER [192.168.0.5, 25] 10.0.0.7 <encrypted>"},
        {"rights in hex", Frame(wire::CSetRights{0x230}), "MG_SETRIGHTS [192.168.0.5, 18] 0x230"},
        {"refused offer", Frame(wire::CSendFileRsp{7, 0, kPeerTracePeer}),
         "MG_SENDFILE_RSP [192.168.0.5, 26] 7 NO 10.0.0.7"},
        {"accepted offer", Frame(wire::CSendFileRsp{7, 2, kPeerTracePeer}),
         "MG_SENDFILE_RSP [192.168.0.5, 26] 7 YES 10.0.0.7"},
        {"file answer: the zero word, not the source, then the time's halves high first",
         Frame(wire::CReqFileAck{wire::MG_REQVISUALSACK, 5, 3, 100, 0x0000000100000002ull}),
         "MG_REQVISUALSACK [192.168.0.5, 38] 5 100 0 1 2"},
        {"list question: count and first choice",
         Frame(wire::CLQuest{"Pick", "OnPick", {choices, choices + 2}}),
         "MG_LQUEST [192.168.0.5, 37] Pick 2 yes..."},
        {"list question without a choice", Frame(wire::CLQuest{"Pick", "OnPick", {}}),
         "MG_LQUEST [192.168.0.5, 30] Pick 0 ..."},
        {"entering actor: the record's texts, the blob, the address",
         Frame(wire::CRActorEnter{record, kPeerTracePeer, blob}),
         "MG_RACTORENTER [192.168.0.5, 425] 1.50 -2.00 3.25, 0.50 0.25, Ada Harbour, 3, "
         "10.0.0.7"},
        {"changed actor", Frame(wire::CRActorChg{record, blob}),
         "MG_RACTORCHG [192.168.0.5, 409] 1.50 -2.00 3.25, 0.50 0.25, Ada Harbour, 3"},
        {"thing refresh", Frame(ThingRefresh()),
         "MG_THINGREFRESH [192.168.0.5, 117] lamp 9, 4, 1.00 2.00 3.00"},
        {"snapshot header", Frame(wire::CSnapshotHeader{3, 640, 480, 1000, 2}),
         "MG_SNAPSHOT [192.168.0.5, 46] -1 3 640"},
        {"snapshot piece", Frame(wire::CSnapshotPiece{3, 1, blob}),
         "MG_SNAPSHOT [192.168.0.5, 29] 3 1 3"},
        {"group talk without a log name", Frame(wire::CGroupSay{"piano", "la", std::nullopt}),
         "MG_GROUPSAY [192.168.0.5, 23] piano la "},
        {"shot", Frame(WallShot()), "MG_SHOTDESC [192.168.0.5, 54]"},
    };
    // Lines are compared to the last character, so the space that ends the group talk line and the
    // dots after a missing choice count too. The two snapshot records share a kind and are told
    // apart by the first number: -1 for the header, the record's own 3 for the piece.
    for (const auto& c : kCases) EXPECT_EQ(Line(c.frame), c.pszLine) << c.pszCase;
}

// Signals and addresses print the bytes of the frame, not the text they hide.
TEST(PeerTrace, ScrambledTextsPrintAsTheyLie) {
    // The frame is taken by value because a byte is appended to it below.
    for (std::vector<uint8_t> frame :
         {Frame(wire::CRoomSig{"open sesame"}), Frame(wire::CUrlOpen{"http://a.example/"})}) {
        const std::string strLine = Line(frame);
        // Byte 8 is the low byte of the kind, which is enough for kinds below 256.
        const std::string strHead = std::string(wire::KindName(frame[8])) + " [192.168.0.5, " +
                                    std::to_string(frame.size()) + "] ";
        ASSERT_EQ(strLine.substr(0, strHead.size()), strHead);
        // The scrambled bytes need not hold a NUL, so one is added for reading them as a C string.
        // It comes after the line was made and cannot change it.
        frame.push_back(0);
        EXPECT_EQ(strLine.substr(strHead.size()), reinterpret_cast<const char*>(&frame[14]));
        EXPECT_EQ(strLine.find("sesame"), std::string::npos);
        EXPECT_EQ(strLine.find("example"), std::string::npos);
    }
}

TEST(PeerTrace, HeadersThatAreNoPeerMessage) {
    const std::vector<uint8_t> ping = Frame(wire::CNoPayload{wire::MG_PING});
    // Works on a copy, so each row differs from a good ping in one byte: 0 is the first byte of
    // the magic, 6 the low byte of the check word, 8 the low byte of the kind.
    auto Changed = [&](size_t nAt, uint8_t b) {
        std::vector<uint8_t> f = ping;
        f[nAt] = b;
        return f;
    };
    const struct {
        const char* pszCase;
        std::vector<uint8_t> frame;
        const char* pszLine;
    } kCases[] = {
        {"wrong magic", Changed(0, 'X'), "Invalid SIG"},
        {"wrong check word", Changed(6, 0), "Not valid"},
        {"kind 8 has no row", Changed(8, 8), "MG_??? [192.168.0.5, 14]"},
        {"kind 137 lies past the table", Changed(8, 137), "MG_??? [192.168.0.5, 14]"},
        {"kind 6 lies before it", Changed(8, 6), "MG_??? [192.168.0.5, 14]"},
        {"shorter than a header", std::vector<uint8_t>(ping.begin(), ping.begin() + 13), "???"},
        // A length beyond the bytes given: nothing past them is read.
        {"length past the bytes", wiretest::CutFrame(Frame(wire::CSetRights{1}), 14), "???"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Line(c.frame), c.pszLine) << c.pszCase;
    std::vector<uint8_t> longer = ping;
    // The new length of 20 comes with a matching check word; otherwise the line would be "Not
    // valid". What remains wrong is that 14 bytes are given.
    wire::WriteHeaderLength(longer, 20);
    EXPECT_EQ(Line(longer), "???") << "a header longer than the frame";
}

TEST(PeerTrace, BufferBounds) {
    const std::vector<uint8_t> ping = Frame(wire::CNoPayload{wire::MG_PING});
    // The least capacity is 128 whatever the line needs: this one has 25 characters and is still
    // refused at 127.
    EXPECT_EQ(Line(ping, 127), "<buffer too small>");
    EXPECT_EQ(Line(ping, 128), "MG_PING [192.168.0.5, 14]");
    char cUntouched = 'u';
    // With a capacity of zero the answer is an empty string and the byte pointed to must stay as
    // it was.
    EXPECT_STREQ(wire::DispMG(ping, &cUntouched, 0), "");
    EXPECT_EQ(cUntouched, 'u');

    const std::string strPrompt(600, 'q');
    // 14 + 601 for the prompt with its NUL + 6 for "OnAsk" with its NUL is the 621 in the head.
    const std::vector<uint8_t> quest = Frame(wire::CQuest{strPrompt, "OnAsk"});
    const std::string strHead = "MG_QUEST [192.168.0.5, 621] ";
    // Without a buffer the thread's own 512 bytes take the line, cut with ">" and a line feed.
    const std::string strOwn = wire::DispMG(quest, nullptr, 0);
    ASSERT_EQ(strOwn.size(), wire::kTraceOwnCapacity - 1);
    // Of 512 bytes one is the NUL and two are the closing ">" and line feed. The head takes 28,
    // which leaves 511 - 2 - 28 = 481 letters of the prompt.
    EXPECT_EQ(strOwn, strHead + std::string(511 - 2 - strHead.size(), 'q') + ">\n");
    const std::string strCut = Line(quest, 200);
    // The same cut in a caller's buffer of 200 bytes: 199 - 2 - 28 = 169 letters.
    EXPECT_EQ(strCut, strHead + std::string(199 - 2 - strHead.size(), 'q') + ">\n");
}

TEST(PeerTrace, TheTableSpeaksEveryKindByItsName) {
    // With equal sizes required, a kind added to one of the two tables alone fails here.
    ASSERT_EQ(wire::TraceFormats().size(), wire::Kinds().size());
    for (const wire::CKind& kind : wire::Kinds()) {
        const wire::CTraceFormat* pRow = wire::FindTraceFormat(kind.nKind);
        ASSERT_NE(pRow, nullptr) << kind.pszName;
        EXPECT_EQ(pRow->nNameOf, kind.nKind == wire::MG_FILEREADY ? wire::MG_CI : kind.nKind);
    }
}

TEST(PeerTrace, GoldenFramesPrintAndCutOnesDoNot) {
    for (const CGolden& g : kPeerTraceGolden) {
        const std::vector<uint8_t> frame = wiretest::FromHex(g.pszHex);
        // The larger capacity leaves room for lines longer than the default 256 bytes.
        const std::string strLine = Line(frame, 1024);
        const wire::CKind* pKind = wire::FindKind(frame[8]);
        ASSERT_NE(pKind, nullptr) << g.pszName;
        const char* pszName = frame[8] == wire::MG_FILEREADY ? "MG_CI" : pKind->pszName;
        // rfind from position 0 can match at the start alone, so this tests the beginning of the
        // line.
        EXPECT_EQ(strLine.rfind(std::string(pszName) + " [192.168.0.5, ", 0), 0u)
            << g.pszName << ": " << strLine;
        EXPECT_EQ(strLine.find("???"), std::string::npos) << g.pszName;
        // Cut below the kind's least length, or by a byte for a kind of one length.
        size_t nCut = 0;
        if (pKind->bFixed && frame.size() > wire::kHeaderLength)
            nCut = frame.size() - 1;
        else if (!pKind->bFixed && pKind->nLength > wire::kHeaderLength)
            nCut = pKind->nLength - 1u;
        // A kind that may consist of the bare header leaves nCut at 0, since a shorter cut would
        // break the header instead of the payload. MG_PING, fixed at 14, is such a kind, and so is
        // MG_COOP with its least length of 14.
        if (nCut == 0 || nCut >= frame.size()) continue;
        EXPECT_EQ(Line(wiretest::CutFrame(frame, nCut), 1024), "???") << g.pszName << " cut";
    }
    // The shot's tail belongs to its target type: an actor's address, a group's name.
    for (int32_t nType : {wire::CT_ACTOR, wire::CT_GROUP}) {
        wire::CShotDesc shot;
        shot.nTargetType = nType;
        // Set for both types; an actor's shot does not carry it.
        shot.strGroup = "Stage";
        const std::vector<uint8_t> frame = Frame(shot);
        EXPECT_EQ(Line(frame), "MG_SHOTDESC [192.168.0.5, " + std::to_string(frame.size()) + "]");
        // An actor's shot goes from 58 bytes to 57, still more than the 54 a wall needs, so a
        // check of the least length alone would let it pass. The refusal has to come from the tail
        // that the target type calls for.
        EXPECT_EQ(Line(wiretest::CutFrame(frame, frame.size() - 1)), "???") << nType;
    }
}

}  // namespace
