// The actor messages byte for byte against the frames tests/actor_frames.py lays out, every
// frame cut short, hostile counts and texts, the writers' refusals, and the posture entries.
#include "net/wire/ActorPayloads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "net/wire/tests/GoldenFrames.h"

namespace {

// The first octet sits in the low byte, so 192 (0xC0) ends the literal. The golden frames have to
// carry this same sender, or the byte comparisons fail.
constexpr uint32_t kActorPayloadsSender = 0x0500A8C0;    // 192.168.0.5
constexpr uint32_t kEntering = 0x0700000A;  // 10.0.0.7

using wiretest::CGolden;
// The included file supplies the initialisers, a name and hex text for each frame. The round-trip
// test walks this array and Cases() with one index, so both must keep the same order.
constexpr CGolden kGolden[] = {
#include "net/wire/tests/golden/ActorFrames.inc"
};

std::vector<uint8_t> Golden(const std::string& strName) {
    return wiretest::GoldenFrame(kGolden, strName);
}

// The header is made to state the new length, so a refusal shows that the payload ended early, not
// that header and byte count disagree.
std::vector<uint8_t> WithLength(const std::vector<uint8_t>& f, size_t nLength) {
    return wiretest::CutFrame(f, nLength);
}
// Stores n low byte first: 5 at 402 becomes 05 00 00 00. There is no bounds check, so nAt + 4 must
// lie inside the frame; the frame's length stays as it was.
std::vector<uint8_t> WithWord(std::vector<uint8_t> f, size_t nAt, uint32_t n) {
    for (size_t i = 0; i < 4; ++i) f[nAt + i] = uint8_t(n >> (8 * i));
    return f;
}

// A frame of the kind around the payload, its header valid.
std::vector<uint8_t> Make(uint16_t nKind, std::vector<uint8_t> payload) {
    std::vector<uint8_t> f(14);
    f.insert(f.end(), payload.begin(), payload.end());
    // Comes after the payload is in place, because the header's length is taken from f.size().
    // Written earlier it would describe a frame of 14 bytes.
    wire::WriteHeader(f, {uint16_t(f.size()), nKind, kActorPayloadsSender});
    return f;
}

// Low byte first: 513 becomes 01 02 00 00.
std::vector<uint8_t> Word(uint32_t n) {
    return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}

// The left side is taken by value, so appending to it leaves shared data such as Face() unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Appends the closing NUL. Cases that need an unterminated text spell out raw bytes instead.
std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// The same data the oracle builds.
const std::vector<uint8_t>& DescRecord() {
    static const std::vector<uint8_t> r = [] {
        std::vector<uint8_t> v(wire::kActorRecordSize);
        // Steps of 7 modulo 256 do not repeat within 256 bytes, so a record copied from a slightly
        // wrong offset differs from the expected one.
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7 + 3);
        // These eight bytes are the blob words, which the entering-actor writer sends as zero.
        // They must be zero here too, or the record read back from that frame would differ from
        // the one written.
        std::fill(v.begin() + 364, v.begin() + 372, uint8_t(0));
        return v;
    }();
    return r;
}

const std::vector<uint8_t>& Posture() {
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v;
        // Joints with an angle take five bytes and resting ones take one, so this posture is 5 + 1
        // + 5 + 1 = 12 bytes. WholeCuts relies on these sizes; change both together.
        const wire::CJointEntry entries[] = {
            {1, 10, 20, 30}, {2, 0, 0, 0}, {5, -3, 511, 0}, {127, 0, 0, 0}};
        EXPECT_TRUE(wire::EncodePosture(entries, v));
        return v;
    }();
    return p;
}

const std::vector<uint8_t>& Face() {
    // A counted name followed by a NUL-terminated text. The expression message carries it as a
    // plain run of bytes, so a frame cut inside it can still be read.
    static const std::vector<uint8_t> f = Word(5) + std::vector<uint8_t>{'s', 'm', 'i', 'l', 'e'} +
                                          Text("0|10|0|0|10|0|5|5|0|5|20|0|0|0");
    return f;
}

// Ten bytes, so in the entering frame the blob fills 410 to 419 and twelve filler bytes bring the
// frame to 432.
const std::vector<uint8_t>& Blob() {
    static const std::vector<uint8_t> b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return b;
}

// Four bytes, which makes a count of 5 in the hostile cases exactly one too many.
const std::vector<uint8_t>& Scales() {
    static const std::vector<uint8_t> s = {1, 64, 64, 64};
    return s;
}

const std::vector<uint8_t>& Piece() {
    // As long as a piece may be; one byte more is refused by both writer and reader.
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(wire::kMaxCIPiece);
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 13);
        return v;
    }();
    return p;
}

const std::vector<uint8_t>& Small() {
    static const std::vector<uint8_t> s = {1, 2, 3, 4};
    return s;
}

constexpr std::string_view kPieceText = "piece";
// A view without a NUL: "piece" gives five bytes. The text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

using Record =
    std::variant<wire::CWalkTo, wire::CTeleport, wire::CSWalkTo, wire::CSTeleport, wire::CPstNotify,
                 wire::CSPstNotify, wire::CExpNotify, wire::CSExpNotify, wire::CJntNotify,
                 wire::CRActorChg, wire::CRActorEnter, wire::CTplInfoChg, wire::CInteract,
                 wire::CConfirm, wire::CFInteract, wire::CBeginCI, wire::CCI>;

// Every field by value: texts and byte runs as copies.
using V3 = std::array<float, 3>;
using ActorPayloadsBytes = std::vector<uint8_t>;
// Turned into an array so that the tuples below compare with ==. Floats are compared exactly,
// which works because they travel unrounded.
V3 V(const CVector& v) { return {v.x, v.y, v.z}; }
ActorPayloadsBytes B(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }
std::string S(std::string_view s) { return std::string(s); }

// SameFields needs one Fields overload for each alternative of Record. A field left out of its
// tuple would go unchecked, both in the round trip and in the checks that a refused read leaves
// the record alone.
auto Fields(const wire::CWalkTo& r) { return std::tuple(V(r.vTarget), r.fDirection, r.nMode); }
auto Fields(const wire::CTeleport& r) { return std::tuple(V(r.vPosition), r.fRotX, r.fRotY); }
auto Fields(const wire::CSWalkTo& r) {
    return std::tuple(V(r.vTarget), r.fDirection, r.nFast, S(r.strServant));
}
auto Fields(const wire::CSTeleport& r) {
    return std::tuple(V(r.vPosition), r.fRotX, r.fRotY, S(r.strServant));
}
auto Fields(const wire::CPstNotify& r) { return std::tuple(B(r.posture)); }
auto Fields(const wire::CSPstNotify& r) { return std::tuple(S(r.strServant), B(r.posture)); }
auto Fields(const wire::CExpNotify& r) { return std::tuple(r.nExpression, B(r.expression)); }
auto Fields(const wire::CSExpNotify& r) { return std::tuple(r.nExpression, S(r.strServant)); }
auto Fields(const wire::CJntNotify& r) { return std::tuple(r.nAxis, r.nJoint, r.nAngle); }
auto Fields(const wire::CRActorChg& r) { return std::tuple(B(r.record), B(r.blob)); }
auto Fields(const wire::CRActorEnter& r) { return std::tuple(B(r.record), r.dwActor, B(r.blob)); }
auto Fields(const wire::CTplInfoChg& r) { return std::tuple(B(r.scales)); }
auto Fields(const wire::CInteract& r) { return std::tuple(r.dwActor, S(r.strInteraction)); }
auto Fields(const wire::CConfirm& r) {
    return std::tuple(r.dwActor, r.nAnswer, S(r.strInteraction));
}
auto Fields(const wire::CFInteract& r) { return std::tuple(S(r.strInteraction), S(r.strGroup)); }
auto Fields(const wire::CBeginCI& r) { return std::tuple(r.nTotal, r.nPieces); }
auto Fields(const wire::CCI& r) { return std::tuple(r.nPiece, B(r.bytes)); }

// The record may hold views, so whatever it points to must live as long as the case.
struct Case {
    const char* pszName;
    Record record;
};

// One case per golden frame, in the oracle's order.
const std::vector<Case>& Cases() {
    // The spans and views here point into string literals and function-local statics, which last
    // until the program ends.
    static const std::vector<Case> cases = {
        {"walkto", wire::CWalkTo{{1, 2, 3}, 0.5f, 1}},
        {"walkto_no_direction", wire::CWalkTo{{-4, 0, 2.5f}, wire::kNoDirection, 2}},
        {"teleport", wire::CTeleport{{4, 5, 6}, 0.25f, 1.5f}},
        {"swalkto_no_target",
         wire::CSWalkTo{{wire::kNoDirection, 0, 0}, wire::kNoDirection, 1, "Butler"}},
        {"swalkto", wire::CSWalkTo{{7, 0, 8}, 1.25f, 0, "Butler"}},
        {"steleport", wire::CSTeleport{{1, 0, 2}, 0, 3, "Butler"}},
        {"pstnotify", wire::CPstNotify{Posture()}},
        {"pstnotify_no_joints", wire::CPstNotify{}},
        {"spstnotify", wire::CSPstNotify{"Butler", Posture()}},
        {"expnotify", wire::CExpNotify{3, {}}},
        {"expnotify_given", wire::CExpNotify{wire::CExpNotify::kGiven, Face()}},
        {"sexpnotify", wire::CSExpNotify{4, "Butler"}},
        {"jntnotify", wire::CJntNotify{0, 1, 33}},
        {"jntnotify_pivot", wire::CJntNotify{2, 127, -90}},
        {"ractorchg", wire::CRActorChg{DescRecord(), Small()}},
        {"ractorenter", wire::CRActorEnter{DescRecord(), kEntering, Blob()}},
        {"ractorenter_no_blob", wire::CRActorEnter{DescRecord(), kEntering, {}}},
        {"tplinfochg", wire::CTplInfoChg{Scales()}},
        {"interact_own_actor", wire::CInteract{wire::kOwnActor, "Wave"}},
        {"interact", wire::CInteract{kEntering, "Hug"}},
        {"confirm", wire::CConfirm{kEntering, 1, "Hug"}},
        {"finteract", wire::CFInteract{"Sit", "Chair"}},
        {"begin_ci", wire::CBeginCI{1025, 3}},
        {"ci", wire::CCI{0, AsBytes(kPieceText)}},
        {"ci_full", wire::CCI{2, Piece()}},
    };
    return cases;
}

// A default record of the case's kind, to read into.
Record Empty(const Record& like) {
    // Wrapped in Record because std::visit needs the same return type from each alternative.
    return std::visit([](const auto& r) { return Record(std::decay_t<decltype(r)>{}); }, like);
}

// The alternative already held in r selects the Read overload, and with it the kind the frame must
// have. That is how a walk frame can be offered to the teleport reader.
bool ReadInto(std::span<const uint8_t> frame, Record& r) {
    return std::visit([&](auto& rec) { return wire::Read(frame, rec); }, r);
}

bool SameFields(const Record& a, const Record& b) {
    // Without this check, std::get would throw when the two records are of different kinds.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& ra) {
            return Fields(ra) == Fields(std::get<std::decay_t<decltype(ra)>>(b));
        },
        a);
}

TEST(ActorPayloads, EveryRecordWritesItsGoldenFrameAndReadsItBack) {
    // Fatal on purpose: the loop indexes kGolden with positions from Cases().
    ASSERT_EQ(Cases().size(), std::size(kGolden));
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Case& c = Cases()[i];
        SCOPED_TRACE(c.pszName);
        ASSERT_STREQ(c.pszName, kGolden[i].pszName);
        const std::vector<uint8_t> golden = wiretest::FromHex(kGolden[i].pszHex);

        // 1100 bytes is more than the longest permitted frame, so the buffer is not what limits a
        // writer. The 0xAA fill reveals a store just past the returned length.
        std::vector<uint8_t> buf(1100, 0xAA);
        const int n =
            std::visit([&](const auto& r) { return wire::Write(buf, kActorPayloadsSender, r); }, c.record);
        ASSERT_EQ(n, int(golden.size()));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), golden);
        EXPECT_EQ(buf[size_t(n)], 0xAA) << "written past the frame";

        Record read = Empty(c.record);
        ASSERT_TRUE(ReadInto(golden, read));
        EXPECT_TRUE(SameFields(read, c.record));
    }
}

// The lengths at which a frame whose payload the frame length ends is still whole.
std::set<size_t> WholeCuts(const std::string& strName, size_t nLength) {
    // The bare header, then the end of each joint entry but the last: 14, 14 + 5 = 19, 20 and 25.
    // The full 26 is missing because the cutting loop stops short of it.
    if (strName == "pstnotify") return {14, 19, 20, 25};
    // The same boundaries moved by the seven bytes of "Butler" and its NUL, so an empty posture
    // ends at 21.
    if (strName == "spstnotify") return {21, 26, 27, 32};
    std::set<size_t> whole;
    // The expression number fills 14 to 17. A given expression needs at least one byte after it,
    // so 19 is the first length accepted.
    if (strName == "expnotify_given")
        for (size_t n = 19; n < nLength; ++n) whole.insert(n);
    return whole;
}

TEST(ActorPayloads, FramesCutShortAreRefusedAndLeaveTheRecord) {
    for (const Case& c : Cases()) {
        const std::vector<uint8_t> full = Golden(c.pszName);
        const std::set<size_t> whole = WholeCuts(c.pszName, full.size());
        for (size_t n = wire::kHeaderLength; n < full.size(); ++n) {
            SCOPED_TRACE(std::string(c.pszName) + " cut at " + std::to_string(n));
            // Bytes past the rewritten length stay: the reader must not look at them.
            std::vector<uint8_t> cut = WithLength(full, n);
            cut.insert(cut.end(), full.begin() + std::ptrdiff_t(n), full.end());
            Record read = Empty(c.record);
            // The posture and given expression have no count of their own and run to the frame's
            // end, so some shorter frames are valid messages and must be accepted.
            if (whole.count(n)) {
                EXPECT_TRUE(ReadInto(cut, read));
                continue;
            }
            EXPECT_FALSE(ReadInto(cut, read));
            EXPECT_TRUE(SameFields(read, Empty(c.record))) << "record changed";
        }
    }
}

TEST(ActorPayloads, HostileCountsTextsAndKindsAreRefused) {
    struct Hostile {
        const char* pszWhat;
        std::vector<uint8_t> frame;
        Record into;
    };
    std::vector<uint8_t> noDigest = Golden("walkto");
    // Flips one bit of the header's check word and leaves length, kind and payload as they were.
    noDigest[6] ^= 1;
    std::vector<uint8_t> cutWalk = Golden("walkto");
    // The header still states 34 bytes while 33 are present, unlike WithLength, which changes
    // both.
    cutWalk.pop_back();
    // The change frame has its blob count at 402; the actor's number moves it to 406 in the enter
    // frame. A blob count of 11 there stays inside the frame but leaves too little for the filler:
    // 410 + 11 + 12 = 433, against 432. The count at 14 of finteract must be exactly the name's
    // length, 3 for "Sit", hence the refusals of 2 and 4. The piece of 513 really has its 513
    // bytes, so the piece limit alone refuses it. Cutting the servant walk and teleport at 40
    // removes just the NUL after "Butler".
    const std::vector<Hostile> cases = {
        {"change blob 0x7FFFFFFF", WithWord(Golden("ractorchg"), 402, 0x7FFFFFFF),
         wire::CRActorChg{}},
        {"change blob one past", WithWord(Golden("ractorchg"), 402, 5), wire::CRActorChg{}},
        {"enter blob 0x7FFFFFFF", WithWord(Golden("ractorenter"), 406, 0x7FFFFFFF),
         wire::CRActorEnter{}},
        {"enter blob into the filler", WithWord(Golden("ractorenter"), 406, 11),
         wire::CRActorEnter{}},
        {"scales 0x7FFFFFFF", WithWord(Golden("tplinfochg"), 14, 0x7FFFFFFF), wire::CTplInfoChg{}},
        {"scales one past", WithWord(Golden("tplinfochg"), 14, 5), wire::CTplInfoChg{}},
        {"finteract n past the end", WithWord(Golden("finteract"), 14, 40), wire::CFInteract{}},
        {"finteract n short of the name", WithWord(Golden("finteract"), 14, 2), wire::CFInteract{}},
        {"finteract n counting the NUL", WithWord(Golden("finteract"), 14, 4), wire::CFInteract{}},
        {"finteract n negative", WithWord(Golden("finteract"), 14, 0xFFFFFFFF), wire::CFInteract{}},
        {"finteract group without NUL", Make(50, Word(3) + Text("Sit") + ActorPayloadsBytes{'C', 'h'}),
         wire::CFInteract{}},
        {"piece of 513", Make(49, Word(0) + Word(513) + ActorPayloadsBytes(513, 7)), wire::CCI{}},
        {"piece past the end", WithWord(Golden("ci"), 18, 6), wire::CCI{}},
        {"interaction without NUL", Make(38, Word(wire::kOwnActor) + ActorPayloadsBytes{'W'}),
         wire::CInteract{}},
        {"confirmation without NUL", Make(39, Word(1) + Word(1) + ActorPayloadsBytes{'H'}), wire::CConfirm{}},
        {"servant walk without NUL", WithLength(Golden("swalkto"), 40), wire::CSWalkTo{}},
        {"servant teleport without NUL", WithLength(Golden("steleport"), 40), wire::CSTeleport{}},
        {"servant posture without NUL", Make(100, ActorPayloadsBytes{'B', 0x81}), wire::CSPstNotify{}},
        {"servant expression without NUL", Make(101, Word(4) + ActorPayloadsBytes{'B'}), wire::CSExpNotify{}},
        {"given expression without bytes", Make(19, Word(0xFFFFFFFF)), wire::CExpNotify{}},
        {"joint entry cut short", Make(18, ActorPayloadsBytes{0x81, 0x05, 1, 2, 3}), wire::CPstNotify{}},
        {"a walk read as a teleport", Golden("walkto"), wire::CTeleport{}},
        {"a servant's posture read as the owner's", Golden("spstnotify"), wire::CPstNotify{}},
        {"check word broken", noDigest, wire::CWalkTo{}},
        {"header longer than the bytes", cutWalk, wire::CWalkTo{}},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // A default record of the kind to read as, kept in c.into for comparison after the
        // refusal.
        Record read = c.into;
        EXPECT_FALSE(ReadInto(c.frame, read));
        EXPECT_TRUE(SameFields(read, c.into));
    }
}

TEST(ActorPayloads, WritersRefuseWhatTheirPlacesCannotCarry) {
    // With its NUL the first name takes 512 bytes, the most a servant's name may take; the second
    // needs 513.
    const std::string strName511(511, 'n'), strName512(512, 'n');
    // Chosen around the limit of 1023 bytes: 14 + 4 + 1005 = 1023 is written, while 1006 scales
    // and a blob of 618 (406 + 618) both reach 1024 and are refused.
    const ActorPayloadsBytes bigScales(1005, 1), tooManyScales(1006, 1), bigBlob(1024 - 406, 1);
    // 0x81 is a whole entry for resting joint 1. 0x05 opens an entry for joint 5 that needs four
    // more bytes and has two.
    const ActorPayloadsBytes cutPosture = {0x81, 0x05, 1, 2};
    const ActorPayloadsBytes shortRecord(wire::kActorRecordSize - 1, 0);
    const ActorPayloadsBytes bigPiece(wire::kMaxCIPiece + 1, 0);
    struct Refusal {
        const char* pszWhat;
        Record record;
        size_t nBuffer;
        // The frame's exact length, or -1 for a refusal.
        int nExpect;
    };
    // The posture after the longest name makes 14 + 512 + 12 = 538 bytes. Both 100000 and 100001
    // bytes need 196 pieces of 512, so the last case is refused for its total and not for a
    // mismatched piece count.
    const std::vector<Refusal> cases = {
        {"walk into 33 bytes", wire::CWalkTo{{1, 2, 3}, 0.5f, 1}, 33, -1},
        {"walk into 34 bytes", wire::CWalkTo{{1, 2, 3}, 0.5f, 1}, 34, 34},
        {"servant name of 512", wire::CSPstNotify{strName512, Posture()}, 1100, -1},
        {"servant name of 511", wire::CSPstNotify{strName511, Posture()}, 1100, 14 + 512 + 12},
        {"servant posture cut short", wire::CSPstNotify{"Butler", cutPosture}, 1100, -1},
        {"posture cut short", wire::CPstNotify{cutPosture}, 1100, -1},
        {"given expression without bytes", wire::CExpNotify{-1, {}}, 1100, -1},
        {"numbered expression with bytes", wire::CExpNotify{3, Face()}, 1100, -1},
        {"change with a short record", wire::CRActorChg{shortRecord, {}}, 1100, -1},
        {"enter with a short record", wire::CRActorEnter{shortRecord, 0, {}}, 1100, -1},
        {"change of 1024 bytes", wire::CRActorChg{DescRecord(), bigBlob}, 1100, -1},
        {"scales to 1023 bytes", wire::CTplInfoChg{bigScales}, 1100, 1023},
        {"scales to 1024 bytes", wire::CTplInfoChg{tooManyScales}, 1100, -1},
        {"piece of 513", wire::CCI{0, bigPiece}, 1100, -1},
        {"creation record of 0", wire::CBeginCI{0, 0}, 1100, -1},
        {"creation record of 100000", wire::CBeginCI{100000, 196}, 1100, 22},
        {"creation record of 100001", wire::CBeginCI{100001, 196}, 1100, -1},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<uint8_t> buf(c.nBuffer, 0xAA);
        const int n =
            std::visit([&](const auto& r) { return wire::Write(buf, kActorPayloadsSender, r); }, c.record);
        EXPECT_EQ(n, c.nExpect);
        if (n < 0) {
            // A writer has to finish its checks before the first store: even a header left behind
            // by a refused write fails here.
            EXPECT_EQ(buf, ActorPayloadsBytes(c.nBuffer, 0xAA)) << "written though refused";
            continue;
        }
        Record read = Empty(c.record);
        EXPECT_TRUE(ReadInto(std::span(buf).first(size_t(n)), read));
        EXPECT_TRUE(SameFields(read, c.record));
    }
}

TEST(ActorPayloads, AnEnteringActorsRecordGoesOutWithoutItsBlobWords) {
    ActorPayloadsBytes record = DescRecord();
    // Fills the blob words with something visible; the output must still equal the golden frame,
    // whose record has zeros there. A writer copying the record unchanged would leave 0xEE at 378
    // to 385 of the frame.
    std::fill(record.begin() + 364, record.begin() + 372, uint8_t(0xEE));
    std::vector<uint8_t> buf(1100, 0xAA);
    const int n = wire::Write(buf, kActorPayloadsSender, wire::CRActorEnter{record, kEntering, Blob()});
    ASSERT_EQ(n, 432);
    EXPECT_EQ(ActorPayloadsBytes(buf.begin(), buf.begin() + n), Golden("ractorenter"));
    EXPECT_EQ(ActorPayloadsBytes(buf.begin() + 410, buf.begin() + 420), Blob());
    // The twelve filler bytes have to be written as zeros, since the buffer held 0xAA before.
    EXPECT_EQ(ActorPayloadsBytes(buf.begin() + 420, buf.begin() + 432), ActorPayloadsBytes(12, 0));
}

TEST(ActorPayloads, PostureEntriesKeepTheFlexSignAndRestingJointsTakeOneByte) {
    const wire::CJointEntry entries[] = {{3, -3, 511, 0}, {4, 0, 0, 0}, {127, 1, 2, 3}};
    // A byte already present, to show that encoding appends rather than replaces.
    ActorPayloadsBytes bytes = {0x55};
    ASSERT_TRUE(wire::EncodePosture(entries, bytes));
    // The four bytes after a joint number hold one word, low byte first: pivot in bits 0 to 8,
    // twist from bit 9, signed flex from bit 18. For joint 3, -3 << 18 is 0xFFF40000 and 511 << 9
    // is 0x3FE00, together 0xFFF7FE00, stored as 00 FE F7 FF. Resting joint 4 is the single byte
    // 0x84, its number with the high bit set.
    EXPECT_EQ(bytes, (ActorPayloadsBytes{0x55, 3, 0x00, 0xFE, 0xF7, 0xFF, 0x84, 127, 0x03, 0x04, 0x04, 0x00}))
        << "appended";
    std::vector<wire::CJointEntry> read;
    // Skips the 0x55, which belongs to no entry of this posture.
    ASSERT_TRUE(wire::DecodePosture(std::span(bytes).subspan(1), read));
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(
            std::tuple(read[i].nJoint, read[i].nFlex, read[i].nTwist, read[i].nPivot),
            std::tuple(entries[i].nJoint, entries[i].nFlex, entries[i].nTwist, entries[i].nPivot));
    }

    // Joint 128 has no entry form; a cut entry is no posture; neither changes its output.
    const wire::CJointEntry beyond[] = {{1, 0, 0, 0}, {128, 0, 0, 0}};
    // Joint 1 could be encoded, yet the vector must stay at 12 bytes: a refusal further on may not
    // leave earlier entries behind.
    EXPECT_FALSE(wire::EncodePosture(beyond, bytes));
    EXPECT_EQ(bytes.size(), 12u);
    // Read from the 0x55, the entries fall differently: 0x55 takes the next four bytes, 0xFF and
    // 0x84 stand alone, and 127 then finds three of its four bytes.
    EXPECT_FALSE(wire::DecodePosture(std::span(bytes).first(11), read));
    EXPECT_EQ(read.size(), 3u);
    // One byte too small for an entry with angles, but enough for a resting one, so 0 has to mean
    // that the entry did not fit.
    std::array<uint8_t, 4> small{};
    EXPECT_EQ(wire::EncodeJointEntry(small, entries[0]), 0u) << "a word entry needs five bytes";
    EXPECT_EQ(wire::EncodeJointEntry(small, entries[1]), 1u);
}

}  // namespace
