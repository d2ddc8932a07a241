// The own address and how it is learnt, the peer-message builder byte for byte, the multi-part
// store, and the peer port's members that the start installs from them.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "actors/world/Actor.h"
#include "base/crypt/Scrambler.h"
#include "base/ports/PeerPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/CIStore.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/tests/PeerLinkFixture.h"
#include "net/wire/PeerWire.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/testing/TestResolver.h"
#include "rooms/PolyGroup.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/testing/VisSockRecorder.h"

namespace {

using platform::MakeAddress;

// Checks the sender address, the frames built with it, the store for records that arrive in
// pieces, and the port through which other modules reach all three. The fixture sets the own
// address to loopback, which counts as unknown, so tests that build frames set a real one first or
// supply a resolver. Faults are checked twice, by the return value and by the log line, and each
// log read starts where the last one ended. Owner actor, space manager and shell are shared by the
// whole process, so a test that sets one also takes it back.
const uint32_t kLan = MakeAddress(192, 168, 0, 5);
// The first number of the dotted form is the highest byte: kLan is 0xC0A80005 and kOther
// 0x0A010203, the values given to the visit connections below.
const uint32_t kOther = MakeAddress(10, 1, 2, 3);

// Takes two digits at a time, so "0e00" gives the bytes 0x0e and 0x00. A single digit left at the
// end is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::vector<uint8_t> Hex(const char* psz) {
    std::vector<uint8_t> out;
    for (; psz[0] && psz[1]; psz += 2)
        out.push_back(uint8_t(std::stoi(std::string(psz, 2), 0, 16)));
    return out;
}

std::vector<uint8_t> Pattern(size_t n, int nSeed = 1) {
    std::vector<uint8_t> v(n);
    // 13 is odd, so 256 bytes in a row are all different and a shift by less than that shows.
    // Another seed gives another sender's bytes: Pattern(2, 9) is 9, 22.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + nSeed);
    return v;
}

using OwnAddressTest = CPeerLinkTest;

TEST_F(OwnAddressTest, AKnownAddressIsKept) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    for (uint32_t dw : {kLan, kOther}) {
        SetOwnAddress(dw);
        // The socket's own local address is a different one, so a refresh that looked at it would
        // change the result. With nullptr the other sources must be left alone too.
        RefreshOwnerIA(&pair.visitor);
        RefreshOwnerIA(nullptr);
        EXPECT_EQ(OwnAddress(), dw);
    }
    EXPECT_EQ(NewNet().find("RefreshOwnerIA"), std::string::npos);
}

TEST_F(OwnAddressTest, ASocketsLocalAddressBecomesTheOwnAddress) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    // These three values all count as "not known yet" and let the refresh look for an address.
    for (uint32_t dwStart : {LoopbackAddress(), 0u, platform::kNoAddress}) {
        SetOwnAddress(dwStart);
        RefreshOwnerIA(&pair.visitor);
        EXPECT_EQ(OwnAddress(), platformtest::kVisitorLoopback);
    }
    char szLine[80];
    // The expected line holds the new address in dotted form and the socket's descriptor in hex.
    std::snprintf(szLine, sizeof szLine, "RefreshOwnerIA to 127.0.0.3 from %x\n",
                  unsigned(pair.visitor.Descriptor()));
    EXPECT_NE(NewNet().find(szLine), std::string::npos);
}

TEST_F(OwnAddressTest, TheOwnerActorsAddressFollows) {
    std::shared_ptr<CActor> pOwner = NewActorObject();
    SetOwnerActor(pOwner.get());
    SetOwnAddress(kOther);
    // SetOwnAddress also writes into the owner actor, so the two cannot drift apart.
    EXPECT_EQ(pOwner->m_dwIPAddr, kOther);
    SetOwnAddress(LoopbackAddress());
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    RefreshOwnerIA(&pair.visitor);
    EXPECT_EQ(pOwner->m_dwIPAddr, platformtest::kVisitorLoopback);
    // The actor is registered as a plain pointer and dies with this test. TearDown calls
    // SetOwnAddress again, which would write into the freed actor if it were still registered.
    SetOwnerActor(nullptr);
}

// Without a socket the space manager's visit connections come next, the first whose local
// address can be read; one that fails on the way leaves the choice to the host's addresses.
TEST_F(OwnAddressTest, TheFirstVisitConnectionWithALocalAddress) {
    // The host would answer kOther, as would the third connection, so only the second connection
    // can lead to kLan.
    platformtest::CScopedResolver resolver(
        [](const std::string&) { return platformtest::HostAnswer({kOther}); });
    ASSERT_EQ(SpaceManInit(), 1);
    CSpaceMan& man = *TheSpaceMan();
    // The last argument is the local address that the connection reports; 0 stands for one that
    // cannot be read and is passed over.
    ASSERT_TRUE(man.RegisterVisitor(std::make_shared<spacestest::CVisSockRecorder>(11, 1, 0)));
    ASSERT_TRUE(
        man.RegisterVisitor(std::make_shared<spacestest::CVisSockRecorder>(12, 2, 0xC0A80005)));
    ASSERT_TRUE(
        man.RegisterVisitor(std::make_shared<spacestest::CVisSockRecorder>(13, 3, 0x0A010203)));
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), kLan) << "192.168.0.5, the second registered";
    EXPECT_NE(NewNet().find("RefreshOwnerIA to 192.168.0.5\n"), std::string::npos);

    class CFailing : public spacestest::CVisSockRecorder {
    public:
        using CVisSockRecorder::CVisSockRecorder;
        uint32_t LocalAddress() const override { throw std::runtime_error("gone"); }
    };
    // The restart drops the three connections from above, which leaves the failing one alone in
    // the manager.
    SpaceManExit();
    ASSERT_EQ(SpaceManInit(), 1);
    ASSERT_TRUE(TheSpaceMan()->RegisterVisitor(std::make_shared<CFailing>(14, 4, 0)));
    // The address is known by now, and a refresh would keep it; loopback makes it unknown again.
    SetOwnAddress(LoopbackAddress());
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), kOther);
    // The exception does not leave RefreshOwnerIA: it is noted in the trace log, and the search
    // goes on with the host's addresses.
    EXPECT_NE(NewTrace().find("C RefreshOwnerIA\n"), std::string::npos);
    SpaceManExit();
}

// Without a socket or a visit connection the host's addresses decide: the user's choice among
// several, else the first; a failed lookup leaves the loopback address.
TEST_F(OwnAddressTest, TheHostsAddressesAndTheUsersChoice) {
    platformtest::CScopedResolver resolver([](const std::string&) {
        return platformtest::HostAnswer({kLan, kOther});
    });
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), kLan) << "no shell: the first";

    basetest::CPortFake<basetest::CShellPortFake> shell(
        &basetest::CShellPortFake::m_fnAddressChoiceDlg);
    std::vector<uint32_t> offered;
    // The answer is an index into the offered list, counted from 0, so 1 picks kOther. The list is
    // copied out to check its content and order.
    shell->m_fnAddressChoiceDlg = [&](const std::vector<uint32_t>& addresses) {
        offered = addresses;
        return std::optional<size_t>(1);
    };
    // Each further choice needs this reset, because the address found before would otherwise be
    // kept and the dialog not asked.
    SetOwnAddress(LoopbackAddress());
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), kOther);
    EXPECT_EQ(offered, (std::vector<uint32_t>{kLan, kOther}));

    shell->m_fnAddressChoiceDlg = [](const std::vector<uint32_t>&) { return std::nullopt; };
    SetOwnAddress(LoopbackAddress());
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), kLan) << "cancelled: the first";
}

TEST_F(OwnAddressTest, AFailedLookupLeavesTheLoopbackAddress) {
    platformtest::CScopedResolver resolver(
        [](const std::string&) { return platformtest::HostFailure(platform::kHostNotFound); });
    // Starting from 0 and not from loopback shows that the failed lookup itself sets the loopback
    // address.
    SetOwnAddress(0);
    RefreshOwnerIA(nullptr);
    EXPECT_EQ(OwnAddress(), LoopbackAddress());
    EXPECT_NE(NewNet().find("RefreshOwnerIA failed: 11001\n"), std::string::npos);
}

TEST_F(OwnAddressTest, SocketAddressesByName) {
    platformtest::CScopedResolver resolver([](const std::string& strName) {
        return strName == "peer.example" ? platformtest::HostAnswer({kOther})
                                         : platformtest::HostFailure(platform::kHostNotFound);
    });
    struct Case {
        const char* pszName;
        std::optional<uint32_t> expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {nullptr, platform::kNoAddress},
             {"192.168.0.5", kLan},
             {"255.255.255.255", platform::kNoAddress},
             {"peer.example", kOther},
             {"nowhere.example", std::nullopt},
         }) {
        SCOPED_TRACE(c.pszName ? c.pszName : "none");
        // The code is cleared so that the error seen below comes from this call and not from the
        // case before.
        platform::SetLastSocketError(0);
        std::optional<platform::CSockAddr> addr = MakeSockAddrByName(c.pszName, 9790, true);
        ASSERT_EQ(addr.has_value(), c.expect.has_value());
        if (addr) {
            EXPECT_EQ(addr->nAddress, *c.expect);
            EXPECT_EQ(addr->nPort, 9790);
        } else {
            EXPECT_EQ(platform::LastSocketError(), platform::kSockInvalid);
        }
    }
    EXPECT_EQ(HostByName("peer.example")->addresses, std::vector<uint32_t>{kOther});
    EXPECT_FALSE(HostByName("nowhere.example"));
}

// Gives the frame tests a known sender and a buffer full of 0xEE, so that each byte the builder
// did not touch can be recognised.
class MGBuildTest : public CPeerLinkTest {
protected:
    void SetUp() override {
        CPeerLinkTest::SetUp();
        // This must follow the base class's SetUp, which sets loopback; with that the builder
        // would start a lookup instead of using kLan.
        SetOwnAddress(kLan);
    }
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kSharedMGCapacity, 0xEE);
};

TEST_F(MGBuildTest, APingIsExactlyItsHeader) {
    ASSERT_EQ(CreateMGBuf(m_buf, wire::MG_PING, CMgNoFields{}), 14);
    // After the four leading bytes come the length 14 as 0e 00, low byte first, its bitwise
    // complement f1 ff, the kind 0a 00, and the sender c0 a8 00 05 with the high byte first.
    EXPECT_EQ(std::vector<uint8_t>(m_buf.begin(), m_buf.begin() + 14),
              Hex("4b5452570e00f1ff0a00c0a80005"));
    EXPECT_EQ(m_buf[14], 0xEE);
}

TEST_F(MGBuildTest, KindsWithoutPayloadAndWithOneScrambledText) {
    struct Case {
        uint16_t nKind;
        CMgFields fields;
        int nLength;
        // Offset of the text in the frame; 0 means that the kind carries none, since a text cannot
        // start inside the header.
        size_t nTextAt;
    };
    // A text adds its characters and a NUL to the 14 bytes of the header: "pic.jpg" gives 14 + 7 +
    // 1 = 22, and an empty text still gives 15. A whisper has the 4-byte addressee in between, so
    // "psst" ends at 18 + 4 + 1 = 23.
    for (const Case& c : std::initializer_list<Case>{
             {wire::MG_RACTORLEAVE, CMgNoFields{}, 14, 0},
             {wire::MG_THINGALLGONE, CMgNoFields{}, 14, 0},
             {wire::MG_FURNALLGONE, CMgNoFields{}, 14, 0},
             {wire::MG_PAINTALLGONE, CMgNoFields{}, 14, 0},
             {wire::MG_FILEREADY, CMgText{"pic.jpg"}, 22, 14},
             {wire::MG_CHAT, CMgText{"hello"}, 20, 14},
             {wire::MG_ROOMSIG, CMgText{""}, 15, 14},
             {wire::MG_URLOPEN, CMgText{"http://a.example/"}, 32, 14},
             {wire::MG_WHISPER, CMgWhisper{kOther, "psst"}, 23, 18},
         }) {
        SCOPED_TRACE(wire::KindName(c.nKind));
        ASSERT_EQ(CreateMGBuf(m_buf, c.nKind, c.fields), c.nLength);
        wire::CHeader header;
        ASSERT_EQ(wire::ReadHeader(m_buf, header), wire::EHeaderError::None);
        EXPECT_EQ(header.nLength, c.nLength);
        EXPECT_EQ(header.nKind, c.nKind);
        EXPECT_EQ(header.dwSender, kLan);
        if (!c.nTextAt) continue;
        std::optional<std::string> text =
            wire::UnscrambledText(std::span(m_buf).first(size_t(c.nLength)));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), size_t(c.nLength) - c.nTextAt);
        EXPECT_EQ(text->back(), '\0');
        // Scrambled on the wire: only the text's own bytes are unscrambled back to it.
        std::string strWire(m_buf.begin() + ptrdiff_t(c.nTextAt), m_buf.begin() + c.nLength);
        // Scrambling is its own inverse with the same key. It has to start at the text's first
        // byte: the whisper's addressee before it is not scrambled.
        ScrambleBytes(strWire.data(), strWire.size(), ScramblerKeyText());
        EXPECT_EQ(strWire, *text);
    }
    // The buffer still holds the last frame of the loop, so the whisper must stay the last case.
    EXPECT_EQ(wire::GetAddress(m_buf, 14), kOther) << "the whisper's addressee";
}

TEST_F(MGBuildTest, AWhisperUnscrambledOverTheRestGivesTheTextAndItsNul) {
    const int nLength = CreateMGBuf(m_buf, wire::MG_WHISPER, CMgWhisper{kOther, "meet me\0later"});
    // Only "meet me" and one NUL travel, 8 bytes after the 18 of header and addressee; what the
    // literal has after its inner NUL is cut off.
    ASSERT_EQ(nLength, 18 + 8);
    std::string strText(m_buf.begin() + 18, m_buf.begin() + nLength);
    EXPECT_NE(strText, std::string("meet me\0", 8)) << "travels scrambled";
    ScrambleBytes(strText.data(), size_t(nLength - 18), ScramblerKeyText());
    EXPECT_EQ(strText, std::string("meet me\0", 8));
}

// 1023 bytes is the longest frame; the capacity counts as much; nothing of the payload is
// written when either refuses.
TEST_F(MGBuildTest, TheLengthLimitAndTheCapacity) {
    // 14 for the header, 1008 letters and the NUL make 1023; one letter more would make 1024.
    EXPECT_EQ(CreateMGBuf(m_buf, wire::MG_CHAT, CMgText{std::string(1008, 'a')}), 1023);
    std::fill(m_buf.begin(), m_buf.end(), 0xEE);
    // Moves the log position on, so that the search below sees only what the refused call writes.
    NewNet();
    EXPECT_EQ(CreateMGBuf(m_buf, wire::MG_CHAT, CMgText{std::string(1009, 'a')}), -1);
    EXPECT_NE(NewNet().find("CreateMGBuf buf too small for 0x16\n"), std::string::npos);
    // Bytes 4 to 7 are the length and its complement. They stay untouched on a refusal, so what is
    // in the buffer cannot pass for a finished frame. The other header bytes are left out of the
    // check, because they may have been written by then.
    EXPECT_TRUE(std::all_of(m_buf.begin() + 4, m_buf.begin() + 8, [](uint8_t b) {
        return b == 0xEE;
    })) << "no length";
    EXPECT_TRUE(std::all_of(m_buf.begin() + 14, m_buf.end(), [](uint8_t b) { return b == 0xEE; }));

    std::vector<uint8_t> exact(20, 0xEE);
    EXPECT_EQ(CreateMGBuf(exact, wire::MG_CHAT, CMgText{"hello"}), 20);
    std::vector<uint8_t> small(19, 0xEE);
    EXPECT_EQ(CreateMGBuf(small, wire::MG_CHAT, CMgText{"hello"}), -1);
    EXPECT_TRUE(std::all_of(small.begin() + 14, small.end(), [](uint8_t b) { return b == 0xEE; }));
    // 13 bytes cannot even hold the header, and here nothing at all may be written.
    std::vector<uint8_t> tiny(13, 0xEE);
    EXPECT_EQ(CreateMGBuf(tiny, wire::MG_PING, CMgNoFields{}), -1);
    EXPECT_TRUE(std::all_of(tiny.begin(), tiny.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(MGBuildTest, RefusedAndUnknownKinds) {
    struct Case {
        uint16_t nKind;
        CMgFields fields;
        const char* pszTrace;
    };
    // MG_PUT and MG_RECVFILE are refused with the "too small" line although the buffer has room. A
    // known kind whose fields are of the wrong form gets the same "unknown" line as a kind that
    // does not exist.
    for (const Case& c : std::initializer_list<Case>{
             {wire::MG_PUT, CMgNoFields{}, "CreateMGBuf buf too small for 0x21\n"},
             {wire::MG_RECVFILE, CMgNoFields{}, "CreateMGBuf buf too small for 0x23\n"},
             {137, CMgNoFields{}, "CreateMGBuf unknown MG_ 0x89\n"},
             {wire::MG_CHAT, CMgNoFields{}, "CreateMGBuf unknown MG_ 0x16\n"},
             {wire::MG_PING, CMgText{"x"}, "CreateMGBuf unknown MG_ 0xa\n"},
         }) {
        SCOPED_TRACE(c.pszTrace);
        EXPECT_EQ(CreateMGBuf(m_buf, c.nKind, c.fields), -1);
        EXPECT_NE(NewNet().find(c.pszTrace), std::string::npos);
    }
}

// Every kind is built from its wire record: the frame is the writer's with the own address as
// sender, and a record given for another kind than its own is refused.
TEST_F(MGBuildTest, EveryKindIsBuiltFromItsRecord) {
    static const uint8_t kBlob[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const uint8_t kRecord[388] = {};
    wire::CThingEnter thing;
    thing.nId = 7;
    thing.strName = "lamp.thg";
    // One record type serves two kinds, and its nKind tells which one is meant. The unchanged
    // record is used further down to show that it is refused as a refresh.
    wire::CThingEnter refresh = thing;
    refresh.nKind = wire::MG_THINGREFRESH;
    const std::vector<std::string_view> choices = {"5", "a"};
    struct Case {
        uint16_t nKind;
        CMgFields fields;
        int nLength;  // -1: refused as not the record's kind
    };
    // In the last three cases the kind asked for differs from the one the record stands for, so
    // they are refused although the type of the fields is accepted elsewhere.
    const Case cases[] = {
        {wire::MG_WALKTO, wire::CWalkTo{{1, 2, 3}, 0.5f, 1}, 34},
        {wire::MG_RACTORENTER, wire::CRActorEnter{kRecord, 0x0500A8C0, kBlob}, 432},
        {wire::MG_THINGENTER, thing, 121},
        {wire::MG_THINGREFRESH, refresh, 121},
        {wire::MG_FURNALLGONE, wire::CNoPayload{wire::MG_FURNALLGONE}, 14},
        {wire::MG_CHAT, wire::CChat{"hello"}, 20},
        {wire::MG_LQUEST, wire::CLQuest{"Pick", "OnPick", choices}, 34},
        {wire::MG_TELEPORT, wire::CWalkTo{}, -1},
        {wire::MG_THINGREFRESH, thing, -1},
        {wire::MG_PING, wire::CNoPayload{wire::MG_PAINTALLGONE}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        // Refilled for each case, so that a frame cannot match thanks to bytes left by the one
        // before.
        std::fill(m_buf.begin(), m_buf.end(), 0xEE);
        ASSERT_EQ(CreateMGBuf(m_buf, c.nKind, c.fields), c.nLength);
        if (c.nLength < 0) {
            EXPECT_NE(NewNet().find("CreateMGBuf unknown MG_"), std::string::npos);
            continue;
        }
        std::vector<uint8_t> expected(m_buf.size());
        ASSERT_EQ(std::visit(
                      [&](const auto& record) -> int {
                          using R = std::decay_t<decltype(record)>;
                          // The lambda must compile for every type the fields can hold, and these
                          // four are not wire records. The constexpr branch keeps wire::Write from
                          // being instantiated for them; no case of the table gets here with one.
                          if constexpr (std::is_same_v<R, CMgNoFields> ||
                                        std::is_same_v<R, CMgText> ||
                                        std::is_same_v<R, CMgWhisper> ||
                                        std::is_same_v<R, const CShotDescription*>)
                              return -1;
                          else
                              return wire::Write(expected, OwnAddress(), record);
                      },
                      c.fields),
                  c.nLength);
        // Only the frame's own bytes are compared, since behind them one buffer holds zeros and
        // the other 0xEE.
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.nLength, m_buf.begin()));
        // The kind is stored low byte first at offset 8.
        EXPECT_EQ(m_buf[8] | m_buf[9] << 8, c.nKind);
    }
    // The walk's 34 bytes need a capacity of 34.
    std::vector<uint8_t> small(33, 0xEE);
    EXPECT_EQ(CreateMGBuf(small, wire::MG_WALKTO, wire::CWalkTo{}), -1);
    EXPECT_NE(NewNet().find("CreateMGBuf buf too small for 0x10\n"), std::string::npos);
    // With the refusal at 33 this fixes the limit from both sides: a capacity equal to the length
    // is enough.
    std::vector<uint8_t> exact(34, 0xEE);
    EXPECT_EQ(CreateMGBuf(exact, wire::MG_WALKTO, wire::CWalkTo{}), 34);
}

// A group whose name cannot be read.
class CUnreadableGroup : public CPolyGroup {
public:
    std::string GetName() override { throw std::runtime_error("unreadable"); }
};

TEST_F(MGBuildTest, ShotDescriptionsCarryTheirTarget) {
    ASSERT_TRUE(SymbolsInit());
    auto pGroup = std::make_shared<CPolyGroup>();
    pGroup->SetName("Stage");
    std::shared_ptr<CActor> pOwner = NewActorObject();
    std::shared_ptr<CActor> pPuppet = NewActorObject();
    pPuppet->m_dwIPAddr = kOther;
    SetOwnerActor(pOwner.get());
    struct Case {
        const char* pszCase;
        int32_t nType;
        CActor* pActor;
        int nLength;
        // The number at offset 46: the group's name atom when a group was hit, otherwise the 12
        // that the description was given.
        uint32_t nAt46;
        std::optional<uint32_t> tail;  // the address at 54
    };
    // The fixed part is 54 bytes. An actor adds its 4-byte address, 58 in all; a group adds its
    // name and a NUL, for "Stage" 54 + 6 = 60. An unknown target or a wall adds nothing.
    const Case cases[] = {
        {"a puppet", wire::CT_ACTOR, pPuppet.get(), 58, 12, kOther},
        {"the owner", wire::CT_ACTOR, pOwner.get(), 58, 12, kLan},
        {"a group: its number", wire::CT_GROUP, nullptr, 60, pGroup->GetNameAtom(), std::nullopt},
        {"nothing hit", wire::CT_UNKNOWN, pPuppet.get(), 54, 12, std::nullopt},
        {"a wall", wire::CT_WALL, nullptr, 54, 12, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // The group is set in every case, and "nothing hit" has an actor too: the target type
        // alone decides what is appended, not which pointers are set.
        const CShotDescription desc{3,        {1, 2, 3},    {4, 5, 6}, c.nType,
                                    c.pActor, pGroup.get(), 12,        wire::SD_ACK};
        std::fill(m_buf.begin(), m_buf.end(), 0xEE);
        ASSERT_EQ(CreateMGBuf(m_buf, wire::MG_SHOTDESC, &desc), c.nLength);
        const std::span<const uint8_t> frame(m_buf.data(), size_t(c.nLength));
        EXPECT_EQ(wire::GetU32(frame, 46), c.nAt46);
        EXPECT_EQ(wire::GetU32(frame, 50), uint32_t(wire::SD_ACK));
        if (c.tail) {
            EXPECT_EQ(wire::GetAddress(frame, 54), *c.tail);
        }
        if (c.nType == wire::CT_GROUP) {
            // The length 6 takes the literal's NUL into the expected text.
            EXPECT_EQ(std::string(frame.begin() + 54, frame.end()), std::string("Stage", 6));
        }
        EXPECT_EQ(m_buf[size_t(c.nLength)], 0xEE);
        // The capacity must hold the whole frame.
        std::vector<uint8_t> small(size_t(c.nLength) - 1);
        EXPECT_EQ(CreateMG_SHOTDESC(small, &desc), -1);
    }
    // The registered pointer must be gone before pOwner is freed at the end of the test.
    SetOwnerActor(nullptr);

    // The cast gives the null pointer the one type among the fields that means a shot description.
    EXPECT_EQ(CreateMGBuf(m_buf, wire::MG_SHOTDESC, static_cast<const CShotDescription*>(nullptr)),
              -1);
    CUnreadableGroup unreadable;
    CShotDescription desc;
    desc.nTargetType = wire::CT_GROUP;
    desc.pGroup = &unreadable;
    // The exception from GetName stays inside the builder: it turns into -1 and a line in the
    // trace log.
    EXPECT_EQ(CreateMG_SHOTDESC(m_buf, &desc), -1);
    EXPECT_NE(NewTrace().find("C CreateMG_SHOTDESC\n"), std::string::npos);
    // A name that takes the frame to 1024 bytes is refused.
    pGroup->SetName(std::string(1024 - 54 - 1, 'n'));
    desc.pGroup = pGroup.get();
    // The name has 969 letters, so the frame would need 54 + 969 + 1 = 1024 bytes, one more than
    // the longest allowed, although the length of the name itself is not what is limited.
    EXPECT_EQ(CreateMG_SHOTDESC(m_buf, &desc), -1);
}

// A loopback own address is looked up again first; what it finds is the sender.
TEST_F(MGBuildTest, TheOwnAddressIsLookedUpAgainBeforeAFrameIsBuilt) {
    {
        // The inner block takes this failing resolver away before the next one is set up.
        platformtest::CScopedResolver resolver(
            [](const std::string&) { return platformtest::HostFailure(platform::kHostNotFound); });
        SetOwnAddress(LoopbackAddress());
        EXPECT_EQ(CreateMGBuf(m_buf, wire::MG_PING, CMgNoFields{}), -1);
        const std::string strNet = NewNet();
        const size_t nStill = strNet.find("CreateMGBuf: g_ia still loopback!\n");
        EXPECT_NE(nStill, std::string::npos);
        // The order matters: first the note that the address is still loopback, then the failure.
        EXPECT_GT(strNet.find("CreateMGBuf failed (g_ia == loopback)\n"), nStill);
        // The reason given must be the address; a caller reading the log should not be led to a
        // size problem.
        EXPECT_EQ(strNet.find("too small"), std::string::npos);
    }
    platformtest::CScopedResolver resolver(
        [](const std::string&) { return platformtest::HostAnswer({kOther}); });
    // The failed call left the address at loopback, so this one looks again by itself and finds
    // kOther.
    ASSERT_EQ(CreateMGBuf(m_buf, wire::MG_PING, CMgNoFields{}), 14);
    EXPECT_EQ(wire::GetAddress(m_buf, 10), kOther);
}

using CIStoreTest = CPeerLinkTest;

// One call of AddCI: the piece's number, its size in bytes and the result expected from the call.
struct CPiece {
    int32_t nSequence;
    size_t nLength;
    int nResult;
};

TEST_F(CIStoreTest, SizesOutsideTheLimitsAreRefused) {
    struct Case {
        int32_t nTotal;
        int nResult;
    };
    // Both ends of the range are tried: 1 and 100000 are accepted, 0 and 100001 are not, and
    // neither is a negative size.
    for (const Case& c :
         std::initializer_list<Case>{{1, 1}, {100000, 1}, {0, 0}, {100001, 0}, {-5, 0}}) {
        SCOPED_TRACE(c.nTotal);
        EXPECT_EQ(CrCI(kLan, c.nTotal, 1), c.nResult);
        if (!c.nResult) {
            EXPECT_NE(NewTrace().find("F CrCI " + std::to_string(c.nTotal) + "\n"),
                      std::string::npos);
        }
    }
    FreeAllCI();
}

TEST_F(CIStoreTest, PiecesInOrderMakeTheRecordAndFaultsDropIt) {
    const std::string strLan = "192.168.0.5";
    struct Case {
        const char* pszWhat;
        int32_t nTotal;
        std::vector<CPiece> pieces;
        bool bComplete;  // GetCI gives the record
        bool bKept;      // the buffer is still there (a later piece may follow)
        std::string strTrace;
    };
    // The numbers in the trace lines can be worked out. "0 != 1" is the piece number expected next
    // and the one that came. In "100 > 88" the 88 is the room left, 600 - 512. "1025 != 1024" is
    // the size announced and the bytes received so far. A fault in AddCI drops the buffer, whereas
    // asking too early with GetCI leaves it.
    for (const Case& c : std::vector<Case>{
             {"512/512/1", 1025, {{0, 512, 1}, {1, 512, 1}, {2, 1, 1}}, true, true, ""},
             {"piece 1 before 0",
              1025,
              {{1, 512, 0}},
              false,
              false,
              "F OS AddCI " + strLan + " 0 != 1\n"},
             {"a piece beyond the size",
              600,
              {{0, 512, 1}, {1, 100, 0}},
              false,
              false,
              "F AddCI " + strLan + " 100 > 88\n"},
             {"a piece repeated",
              1025,
              {{0, 512, 1}, {0, 512, 0}},
              false,
              false,
              "F OS AddCI " + strLan + " 1 != 0\n"},
             {"the last piece missing",
              1025,
              {{0, 512, 1}, {1, 512, 1}},
              false,
              true,
              "F GetCI " + strLan + " 1025 != 1024\n"},
         }) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_EQ(CrCI(kLan, c.nTotal, 3), 1);
        const std::vector<uint8_t> record = Pattern(size_t(c.nTotal));
        size_t nAt = 0;
        for (const CPiece& piece : c.pieces) {
            // Limits the copy to what the record still has. The piece of 100 bytes at 512 of 600
            // takes 88 bytes from the record, and the other 12 stay 0x77.
            const size_t nLength =
                std::min(piece.nLength, record.size() - std::min(nAt, record.size()));
            std::vector<uint8_t> bytes(piece.nLength, 0x77);
            std::copy_n(record.begin() + ptrdiff_t(std::min(nAt, record.size())), nLength,
                        bytes.begin());
            EXPECT_EQ(AddCI(kLan, piece.nSequence, bytes), piece.nResult);
            nAt += piece.nLength;
        }
        std::optional<std::vector<uint8_t>> got = GetCI(kLan);
        EXPECT_EQ(got.has_value(), c.bComplete);
        if (got) {
            EXPECT_EQ(*got, record);
        }
        if (!c.strTrace.empty()) {
            EXPECT_NE(NewTrace().find(c.strTrace), std::string::npos);
        }
        // A kept buffer takes the next piece; a dropped one knows nothing of the address.
        const int nNext = AddCI(kLan, int32_t(c.pieces.size()), std::vector<uint8_t>(1));
        // The piece offered above has the number that follows the last one. After the missing last
        // piece, number 2 with 1 byte fits and gives 1; a complete record has no room left, so it
        // refuses although its buffer was kept.
        EXPECT_EQ(nNext == 1, c.bKept && !c.bComplete);
        if (!c.bKept) {
            // The log was read just above, so this line must come from the last AddCI, not from
            // GetCI.
            EXPECT_NE(NewTrace().find("NF CI " + strLan + "\n"), std::string::npos);
        }
        // Each case starts without a buffer for this address.
        DelCI(kLan);
    }
}

TEST_F(CIStoreTest, ANewRecordDiscardsTheCompleteOneAndSendersStayApart) {
    ASSERT_EQ(CrCI(kLan, 3, 1), 1);
    ASSERT_EQ(AddCI(kLan, 0, Pattern(3)), 1);
    // Buffers are kept by sender address, so this one is filled while the first sender's complete
    // record is still waiting.
    ASSERT_EQ(CrCI(kOther, 2, 1), 1);
    ASSERT_EQ(AddCI(kOther, 0, Pattern(2, 9)), 1);
    ASSERT_TRUE(GetCI(kLan));
    EXPECT_EQ(GetCI(kLan), Pattern(3)) << "a copy: the buffer stays";
    // Announcing a record again for the same sender starts an empty buffer, even with the same
    // size; the other sender's record is not touched.
    ASSERT_EQ(CrCI(kLan, 3, 1), 1);
    EXPECT_FALSE(GetCI(kLan));
    EXPECT_EQ(GetCI(kOther), Pattern(2, 9));
    EXPECT_EQ(DelCI(kOther), 1);
    EXPECT_FALSE(GetCI(kOther));
    EXPECT_EQ(FreeAllCI(), 1);
    // Pieces are taken only after CrCI has announced their record.
    EXPECT_EQ(AddCI(kLan, 0, Pattern(3)), 0);
}

// The start's members of the peer port answer from these modules, and only while they run.
using PeerLinkPortTest = CPeerLinkTest;

TEST_F(PeerLinkPortTest, TheStartInstallsTheBuilderTheAddressTheDelaysAndTheStore) {
    SetOwnAddress(kLan);
    std::shared_ptr<IPeerPort> pPort = PeerPort();
    uint8_t* pBuf = pPort->CreateMGBuf(wire::MG_CHAT);
    ASSERT_NE(pBuf, nullptr);
    EXPECT_EQ(pBuf, SharedMGBuffer());
    wire::CHeader header;
    // The port hands out a buffer with the header begun but the length open, since the sender
    // knows it only after writing the payload. ReadHeader is called after the length has been
    // filled in.
    wire::WriteHeaderLength({pBuf, 14}, 20);
    ASSERT_EQ(wire::ReadHeader({pBuf, 14}, header), wire::EHeaderError::None);
    EXPECT_EQ(header.nKind, wire::MG_CHAT);
    EXPECT_EQ(header.dwSender, kLan);
    // 33, 35 and 137 are the kinds that the builder refuses. -1 and 0x10010 do not fit into 16
    // bits; cut down, 0x10010 would become 0x10, the number of a walk.
    for (int32_t nKind : {33, 35, 137, -1, 0x10010})
        EXPECT_EQ(pPort->CreateMGBuf(nKind), nullptr) << nKind;
    // The shared buffer belongs to the main thread, which the fixture has set to the thread
    // running the test.
    EXPECT_EQ(
        std::async(std::launch::async, [&] { return pPort->CreateMGBuf(wire::MG_CHAT); }).get(),
        nullptr)
        << "another thread builds in a buffer of its own";

    // Senders with buffers of their own get the same header, also off the main thread.
    std::vector<uint8_t> own(64, 0xEE);
    EXPECT_EQ(std::async(std::launch::async,
                         [&] { return pPort->WriteMGHeader(wire::MG_THINGENTER, own.data(), 64); })
                  .get(),
              14u);
    wire::WriteHeaderLength(own, 20);
    ASSERT_EQ(wire::ReadHeader(own, header), wire::EHeaderError::None);
    EXPECT_EQ(header.nKind, wire::MG_THINGENTER);
    EXPECT_EQ(header.dwSender, kLan);
    // 13 bytes cannot hold the 14-byte header, so 0 bytes are reported as written.
    EXPECT_EQ(pPort->WriteMGHeader(wire::MG_CHAT, own.data(), 13), 0u);
    for (int32_t nKind : {33, 35, 137})
        EXPECT_EQ(pPort->WriteMGHeader(nKind, own.data(), own.size()), 0u) << nKind;

    EXPECT_EQ(pPort->OwnIPAddr(), kLan);
    EXPECT_EQ(pPort->CommDelay(1), 100);
    // An index without a delay gives -1 and not some default time.
    EXPECT_EQ(pPort->CommDelay(7), -1);
    EXPECT_TRUE(pPort->CrCI(kOther, 4, 1));
    // The port takes an unsigned size. This one would be negative as a signed 32-bit number and
    // must not get through.
    EXPECT_FALSE(pPort->CrCI(kOther, 0x80000000u, 1));
    // Announced once more, so that the pieces below do not depend on what the refused call did to
    // the buffer.
    EXPECT_TRUE(pPort->CrCI(kOther, 4, 1));
    const std::vector<uint8_t> bytes = Pattern(4);
    EXPECT_TRUE(pPort->AddCI(kOther, 0, bytes));
    EXPECT_EQ(pPort->GetCI(kOther), bytes);

    // Plays the program's exit. TearDown calls it again, so it has to bear a second call.
    FreeMGBuffer();
    EXPECT_EQ(SharedMGBuffer(), nullptr);
    // The port is fetched anew, because pPort still holds the one from before the exit. What
    // answers now are the values for "not running": a null buffer, 0 bytes, no address, -1 and an
    // empty record.
    EXPECT_EQ(PeerPort()->CreateMGBuf(wire::MG_CHAT), nullptr);
    EXPECT_EQ(PeerPort()->WriteMGHeader(wire::MG_CHAT, own.data(), own.size()), 0u);
    EXPECT_EQ(PeerPort()->OwnIPAddr(), 0xFFFFFFFFu);
    EXPECT_EQ(PeerPort()->CommDelay(1), -1);
    EXPECT_FALSE(PeerPort()->GetCI(kOther)) << "the exit frees the store";
}

}  // namespace
