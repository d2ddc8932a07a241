// Entering spaces, rooms and houses, the house lists, file things, names and paths, and actor
// packages of the house-and-visitor module, over the real script system, space manager, records,
// agency and settings store. The entries go to a recording shell through the main queue; the peer
// link is faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Servant.h"
#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/crypto/Guid.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhSpace.h"

namespace {

using spacestest::CVisSockRecorder;

// The GUID the rows fall back on when a script gives none or gives a text that is no GUID. The
// tests compare it as text with GuidToText output, so its braces and capitals have to match that
// form exactly.
constexpr char kEntryGuid[] = "{BE008BF1-4257-4E40-96A4-ED66F138A2FC}";

// The shell's entry hooks, set in SetUp, append what they receive to the three vectors at the end.
// The entering rows only post to the main queue, so a test has to call RunPosted() before it looks
// into a vector. An empty vector proves nothing until the queue has run.
class VhSpaceTest : public spacestest::CVhHouseTest {
protected:
    VhSpaceTest() : CVhHouseTest("vhspace") {}

    void SetUp() override {
        // A fatal failure in the base stops the set-up here, before m_pSpace and m_shell are used
        // below.
        ASSERT_NO_FATAL_FAILURE(CVhHouseTest::SetUp());
        // SpaceGetName without an argument answers from this atom, so the test space has to be the
        // current path as well as the current space.
        SceneLocation().nCurrentPathAtom = m_pSpace->m_nNameAtom;
        // A shell with a main rectangle counts as having a main frame. SpaceEnterGUID answers
        // false and posts nothing once it is reset.
        m_shell->m_mainRect = std::array<int32_t, 4>{0, 0, 640, 480};
        // The hook stands in for the real entry, so nothing is entered. It copies the record,
        // which lets a test compare several entries after all of them have run.
        m_shell->m_fnEnterSpaceAt = [this](uint32_t nAtom, const CSpaceEntryRecord& entry) {
            m_entries.emplace_back(nAtom, entry);
        };
        m_shell->m_fnEnterLinkedSpace = [this](const platform::GUID& guid,
                                               const CSpaceEntryRecord* pEntry) {
            m_guids.push_back(platform::GuidToText(guid));
            EXPECT_EQ(pEntry, nullptr) << "a script's entry goes to the space's own entry";
        };
        m_shell->m_fnEnterHostSpace = [this](const CSpaceRequest& request, int32_t nValue) {
            EXPECT_EQ(nValue, 1) << "the handler owns the request";
            m_requests.push_back(request);
        };
        // SpaceEnterRemoteGUID refuses while the client is offline, so the tests start logged in
        // and the one that needs the refusal switches this off itself.
        SetClientOnline(true);
    }
    void TearDown() override {
        // Jobs a test left behind run here, while the hooks and the vectors they write to still
        // exist. The queue does not belong to the fixture, so a leftover job would otherwise run
        // during a later test.
        platform::MainQueue().RunPending();
        SetClientOnline(false);
        SetOwnerActor(nullptr);
        // Tests point this at a CRoom on their own stack, which is gone when the test body
        // returns. The next test has to start with no room, as several of them check that state
        // first.
        g_pCurrentRoom = nullptr;
        CVhHouseTest::TearDown();
    }

    static CPoly Str(const std::string& s) {
        // The text lives as long as the test: the rows read it during the call only.
        static std::vector<std::unique_ptr<std::string>> texts;
        // Each string gets its own heap object. A short std::string keeps its characters inside
        // itself, so storing the strings directly in the vector would move them when it grows and
        // leave earlier values pointing at freed memory.
        texts.push_back(std::make_unique<std::string>(s));
        return CPoly::String(texts.back()->data(), uint32_t(texts.back()->size()));
    }
    static CPoly Flag(bool b) { return CPoly::Bool(b ? 1 : 0); }
    // A value of another type records a failure and gives "?", so its characters are not read and
    // the caller's comparison can still run.
    static std::string TextOf(const CPoly& v) {
        EXPECT_EQ(v.Tag(), kPolyString);
        return v.Tag() == kPolyString ? std::string(v.Chars(), v.Length()) : std::string("?");
    }
    // Copies the elements out of the array. A value that is no array gives an empty vector, but
    // the failed tag check is already recorded, so a caller that expects an empty list does not
    // pass on a Nil by mistake.
    static std::vector<CPoly> Elements(const CPoly& v) {
        EXPECT_EQ(v.Tag(), kPolyArray);
        if (v.Tag() != kPolyArray) return {};
        const ArrayHead* pHead = v.Head();
        return std::vector<CPoly>(pHead->m_pElements, pHead->m_pElements + pHead->m_nCount);
    }
    // Keeps the order of the list and puts "?" for an element that is no symbol, so one comparison
    // checks types, texts and order together.
    static std::vector<std::string> SymbolTexts(const CPoly& v) {
        std::vector<std::string> out;
        for (const CPoly& e : Elements(v))
            out.push_back(e.Tag() == kPolySymbol ? Symbols.Text(e.Word()) : "?");
        return out;
    }
    // A path inside the program folder, as scripts write it.
    static std::string InProgram(const std::string& strRest) { return ProgramFolder() + strRest; }
    // Gives the number of jobs that ran, so a result of 0 shows that nothing was posted at all,
    // not just that no hook was reached.
    size_t RunPosted() { return platform::MainQueue().RunPending(); }

    // The atom of the space's path with the entry made for it, in the order the queue ran them.
    std::vector<std::pair<uint32_t, CSpaceEntryRecord>> m_entries;
    std::vector<std::string> m_guids;
    std::vector<CSpaceRequest> m_requests;
};

// Short tags to keep the table below readable. They can be combined with |, as in I | P for the
// first argument of SpaceEnterRemoteGUID, which takes an address or an actor.
constexpr uint32_t S = kPolyString, Y = kPolySymbol, SY = kPolySymbolString, B = kPolyBool,
                   I = kPolyInt, N = kPolyNumber, P = kPolyPointer, V = kPolyVector,
                   A = kPolyArray;

TEST_F(VhSpaceTest, TheRowsHaveTheirSignatures) {
    using Case = CSignature;
    // The two numbers after the name are the fewest and the most arguments: SpaceEnterGUID has 0
    // and 1 and is called below both without and with its GUID. The order of the cases matters,
    // because the loop further down walks them side by side with the three row tables.
    const Case cases[] = {
        // space entering and house lists
        {"SpaceEnterSync", 1, 2, {S, B}, B, 0},
        {"SpaceEnter", 1, 4, {S, V, N, I}, B, 0},
        {"SpaceEnterGUID", 0, 1, {S}, B, 0},
        {"SpaceEnterRemote", 4, 4, {S, I, I, S}, B, 0},
        {"SpaceEnterRemoteGUID", 1, 5, {I | P, S, S, I, I}, B, 0},
        {"RemoteContact", 1, 1, {N | S}, B, 0},
        {"RoomEnter", 1, 2, {S, B}, B, 0},
        {"RoomReBuild", 0, 0, {}, B, 0},
        {"RoomIsPortable", 0, 0, {}, B, 0},
        {"RoomSave", 0, 0, {}, B, 0},
        {"RoomDelete", 1, 1, {S}, B, 0},
        {"SpaceSetAssoc", 2, 2, {S, 0}, B, 0x04},
        {"SpaceGetAssoc", 1, 1, {S}, S, 0},
        {"ConCreate", 6, 6, {S, I, I, 0, V, 0}, P, 0},
        {"ConGet", 1, 1, {S}, P, 0},
        {"ConCollect", 1, 2, {0, B}, I, 0},
        {"ConScanToCollect", 0, 0, {}, I, 0},
        {"OwnerGetSpaceIdx", 0, 0, {}, I, 0},
        {"VisitorGetList", 0, 1, {N}, A, 0},
        {"ServantNameList", 0, 0, {}, A, 0},
        {"ServantList", 0, 0, {}, A, 0},
        {"ActorGetList", 0, 3, {B, B, B}, A, 0},
        {"IntraGetHouseList", 0, 2, {B, I}, A, 0},
        {"RemoteGetRoomList", 1, 2, {I, I}, A, 0},
        {"CreateNewSpace", 3, 5, {S, I, S, S, S}, S, 0},
        {"PathOfSpace", 1, 1, {0}, S, 0},
        // file things, names and paths
        {"FileThingAdd", 1, 2, {S, V}, P, 0},
        {"FileThingFind", 1, 1, {S}, P, 0},
        {"FileThingList", 0, 0, {}, A, 0},
        {"FileThingMoveTo", 2, 2, {P, V}, B, 0},
        {"FileThingMoveToWall", 3, 3, {P, I, V}, B, 0},
        {"FileThingDel", 1, 1, {P}, B, 0},
        {"FileThingMoveScr", 3, 3, {P, N, N}, B, 0},
        {"OwnerOutOfHouse", 0, 0, {}, B, 0},
        {"OwnerSolo", 0, 0, {}, B, 0},
        {"OwnerInArcRoom", 0, 0, {}, B, 0},
        {"RemoteGetName", 0, 0, {}, S, 0},
        {"RemoteGetAddr", 0, 0, {}, I, 0},
        {"RemoteGetPort", 1, 1, {B}, I, 0},
        {"RoomGetName", 0, 0, {}, S, 0},
        {"SpaceGetName", 0, 1, {I}, S, 0},
        {"ReceivedPath", 0, 0, {}, S, 0},
        {"InventoryPath", 0, 0, {}, S, 0},
        {"SpaceFlush", 0, 1, {S}, B, 0},
        {"SpaceChanged", 0, 0, {}, B, 0},
        {"SpacePath", 1, 1, {S}, S, 0x02},
        {"RoomCalcThumbName", 1, 1, {0}, S, 0},
        // actor packages and creation
        {"ActorExport", 0, 5, {S, S, S, B, B}, B, 0},
        {"ActorImport", 1, 1, {S}, B, 0},
        {"CreateOutfit", 1, 1, {S}, B, 0},
        {"CreateJpegPvw", 0, 1, {B}, B, 0},
        {"EnterActorStudio", 0, 1, {B}, B, 0},
        {"CreateActorFile", 3, 4, {S, S, S, S}, B, 0},
        {"OwnerCreate", 1, 1, {S}, B, 0},
        {"AsmFileToOutfit", 2, 3, {S, S, S}, B, 0},
        {"EditInfluences", 1, 1, {SY}, B, 0},
        {"OwnerChangeBody", 2, 3, {SY, SY, SY}, B, 0},
        {"OwnerSwitchBody", 1, 1, {P}, B, 0},
        {"ActorEnableBodySwitch", 1, 2, {P, B}, B, 0},
        {"PostureWizard", 0, 0, {}, B, 0},
        {"SetServantAdd", 0, 2, {SY, SY}, Y, 0},
    };
    ASSERT_EQ(std::size(cases), 61u);
    // Has to hold before the loop: cases[nRow++] has no bounds check of its own, and one row too
    // many would read past the end of the array.
    ASSERT_EQ(VhSpaceRows().size() + VhFileThingRows().size() + VhActorPackageRows().size(),
              std::size(cases));
    size_t nRow = 0;
    // The families are walked in the order of the sections above: 26 space rows, 21 file rows and
    // 14 actor rows, which makes the 61. A new row needs its case at the same position in its
    // section.
    for (auto family : {VhSpaceRows, VhFileThingRows, VhActorPackageRows})
        for (const SysfuncRecord& row : family()) {
            // In the table's order, each the one record of its name.
            ASSERT_STREQ(row.m_pszName, cases[nRow++].pszName);
            // Compares addresses, not names. If the lookup found some other record of the same
            // name, the texts would agree and only this check would fail.
            EXPECT_EQ(SysfuncLookupName(row.m_pszName), &row) << row.m_pszName;
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_NO_FATAL_FAILURE(ExpectSignature(c));
    }
}

TEST_F(VhSpaceTest, TheFixedAnswersStand) {
    // Called without arguments, although the table asks for four in the case of SpaceEnterRemote.
    // The answer has to be false whatever is passed, so the handlers must not read arguments that
    // are not there.
    for (const char* psz : {"SpaceEnterRemote", "RoomDelete", "CreateJpegPvw", "CreateActorFile",
                            "EditInfluences", "PostureWizard"})
        EXPECT_TRUE(IsBool(Sys(psz), false)) << psz;
    for (const char* psz : {"ConCreate", "ConGet"}) {
        // The answer is a pointer value holding 0, not Nil. A script that checks the type still
        // sees a pointer, so both the tag and the value are checked.
        const CPoly v = Sys(psz);
        EXPECT_EQ(v.Tag(), kPolyPointer) << psz;
        EXPECT_EQ(v.PtrValue(), 0u) << psz;
    }
    for (const char* psz : {"ConCollect", "ConScanToCollect"}) {
        const CPoly v = Sys(psz);
        EXPECT_EQ(v.Tag(), kPolyInt) << psz;
        EXPECT_EQ(v.IntValue(), 0) << psz;
    }
    // Elements() also checks the tag, so these two lines ask for an array without elements and
    // would not accept a Nil.
    EXPECT_TRUE(Elements(Sys("IntraGetHouseList", {Flag(true), CPoly::Int(5)})).empty());
    EXPECT_TRUE(Elements(Sys("RemoteGetRoomList", {CPoly::Int(0x0100007F)})).empty());
    EXPECT_EQ(TextOf(Sys("SpacePath", {Str("x")})), "");
    // The queue runs first, as && evaluates from left to right. Only then do the empty vectors
    // mean that none of the calls above entered anything.
    EXPECT_TRUE(RunPosted() == 0 && m_entries.empty() && m_requests.empty());
}

// ---- entering ----

TEST_F(VhSpaceTest, SpaceEnterPostsItsPlacementInARecordOfItsOwn) {
    const std::string strPath = InProgram("Space1\\");
    EXPECT_TRUE(IsBool(Sys("SpaceEnter", {Str(strPath)}), true));
    EXPECT_TRUE(m_entries.empty()) << "posted, not done inside the function";
    RunPosted();
    ASSERT_EQ(m_entries.size(), 1u);
    // Find only looks the text up. The row has to have made the atom itself, and the entry has to
    // carry that same atom.
    EXPECT_EQ(m_entries[0].first, Symbols.Find(strPath.c_str()));
    const CSpaceEntryRecord& only = m_entries[0].second;
    EXPECT_EQ(only.m_nKind, 6);
    EXPECT_EQ(only.m_nZero, 1) << "valid";
    // FLT_MAX in x alone is the mark for a missing position. The y and z values are not checked
    // here, since such a call leaves in them whatever was there before.
    EXPECT_EQ(only.m_fX, FLT_MAX) << "no position";
    EXPECT_EQ(only.m_fAngle, 0.0f);
    EXPECT_EQ(only.m_nEnd, -1) << "no camera";
    m_entries.clear();

    // Two calls before the frame runs: each request keeps its own placement; a call without a
    // position keeps y and z of the one before.
    float afPos[3] = {10, 20, 30};
    // The arguments are path, position, angle in degrees and camera. The two calls give the angle
    // once as an INT and once as a REAL, and both have to be accepted.
    EXPECT_TRUE(IsBool(Sys("SpaceEnter", {Str(strPath), CPoly::Vector(afPos), CPoly::Int(180),
                                          CPoly::Int(2)}),
                       true));
    EXPECT_TRUE(IsBool(Sys("SpaceEnter", {Str(strPath), CPoly::Nil(), CPoly::Real(90.0),
                                          CPoly::Real(3.0)}),
                       true));
    RunPosted();
    // Both requests were queued before either ran. If they shared one record, the first would
    // arrive with the angle and the missing position of the second.
    ASSERT_EQ(m_entries.size(), 2u);
    const CSpaceEntryRecord& a = m_entries[0].second;
    const CSpaceEntryRecord& b = m_entries[1].second;
    EXPECT_EQ(std::vector<float>({a.m_fX, a.m_fY, a.m_fZ}), std::vector<float>({10, 20, 30}));
    // 180 * pi / 180 is 3.14159265..., and the nearest float to it prints as 3.14159274. The
    // comparison is exact.
    EXPECT_EQ(a.m_fAngle, 3.14159274f) << "180 degrees as a float";
    EXPECT_EQ(a.m_nEnd, 2);
    // Only x was replaced by the mark; 20 and 30 come from the first call. Whoever reads an entry
    // has to test x before using y and z.
    EXPECT_EQ(std::vector<float>({b.m_fX, b.m_fY, b.m_fZ}), std::vector<float>({FLT_MAX, 20, 30}));
    // The product is taken in double and narrowed to float once at the end. Multiplying in float
    // could differ in the last bit and fail this exact comparison.
    EXPECT_EQ(b.m_fAngle, float(90.0 * 0.017453292519943295));
    EXPECT_EQ(b.m_nEnd, -1) << "a REAL is no camera";
}

TEST_F(VhSpaceTest, EnteringRefusesAPathOutsideTheProgramFolder) {
    // The second argument is Nil because SpaceSetAssoc takes two. All three rows have to throw,
    // not answer false, so a script cannot mistake the refusal for an ordinary failure.
    for (const char* psz : {"SpaceEnter", "SpaceEnterSync", "SpaceSetAssoc"}) {
        SCOPED_TRACE(psz);
        EXPECT_THROW(Sys(psz, {Str("/etc/passwd"), CPoly::Nil()}), CScriptException);
    }
    EXPECT_THROW(Sys("RoomEnter", {Str("/etc/room.rde"), Flag(true)}), CScriptException);
    // The path is checked before anything is posted, so a refused call leaves no job behind that
    // would enter the space later.
    EXPECT_EQ(RunPosted(), 0u);
    EXPECT_TRUE(m_entries.empty());
}

TEST_F(VhSpaceTest, SpaceEnterGUIDPostsTheGuidOrTheEntrySpace) {
    const std::string strGuid = platform::GuidToText(spacestest::Guid(7));
    // Four calls: no argument, a text that is no GUID, a proper GUID, and a value that is no text.
    // Every call answers true, and all but the third fall back on the entry space.
    EXPECT_TRUE(IsBool(Sys("SpaceEnterGUID"), true));
    EXPECT_TRUE(IsBool(Sys("SpaceEnterGUID", {Str("abc")}), true));
    EXPECT_TRUE(IsBool(Sys("SpaceEnterGUID", {Str(strGuid)}), true));
    EXPECT_TRUE(IsBool(Sys("SpaceEnterGUID", {CPoly::Int(3)}), true));
    RunPosted();
    EXPECT_EQ(m_guids, std::vector<std::string>({kEntryGuid, kEntryGuid, strGuid, kEntryGuid}));

    m_guids.clear();
    // With the main frame gone the same GUID that worked above is refused, and the refusal comes
    // before the post.
    m_shell->m_mainRect.reset();
    EXPECT_TRUE(IsBool(Sys("SpaceEnterGUID", {Str(strGuid)}), false)) << "no main frame";
    RunPosted();
    EXPECT_TRUE(m_guids.empty());
}

TEST_F(VhSpaceTest, SpaceEnterRemoteGUIDPostsOneRequestPerCall) {
    const std::string strGuid = platform::GuidToText(spacestest::Guid(9));
    const std::string strLong(40, 'n');
    // The arguments are address, GUID, user name, porter port and transfer port. The two ports are
    // left out here and get the defaults 9793 and 9795.
    EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {CPoly::Int(0x0700000A), Str(strGuid),
                                                    Str(strLong)}),
                       true));
    // A text that is no GUID falls back on the entry space, a Nil name becomes an empty one, and
    // the REAL port 200.4 arrives as 200.
    EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {CPoly::Int(0x0800000A), Str("no guid"),
                                                    CPoly::Nil(), CPoly::Int(100),
                                                    CPoly::Real(200.4)}),
                       true));
    std::shared_ptr<CActor> pPuppet = LiveActor("Visitor", 0x0900000A, EActorHolder::Puppet);
    // With an actor as the only argument, the address and the user name are both taken from it.
    EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {pPuppet->SelfValue()}), true));
    EXPECT_TRUE(m_requests.empty());
    RunPosted();
    ASSERT_EQ(m_requests.size(), 3u);
    EXPECT_EQ(m_requests[0].m_dwAddress, 0x0700000Au);
    EXPECT_EQ(platform::GuidToText(m_requests[0].m_guid), strGuid);
    EXPECT_EQ(m_requests[0].m_strUserName, strLong.substr(0, 32)) << "32 characters kept";
    EXPECT_EQ(m_requests[0].m_nPorterPort, 9793);
    EXPECT_EQ(m_requests[0].m_nTransferPort, 9795);
    EXPECT_EQ(m_requests[1].m_dwAddress, 0x0800000Au);
    EXPECT_EQ(platform::GuidToText(m_requests[1].m_guid), kEntryGuid);
    EXPECT_EQ(m_requests[1].m_strUserName, "");
    EXPECT_EQ(m_requests[1].m_nPorterPort, 100);
    EXPECT_EQ(m_requests[1].m_nTransferPort, 200);
    EXPECT_EQ(m_requests[2].m_dwAddress, 0x0900000Au) << "the actor's address";
    EXPECT_EQ(m_requests[2].m_strUserName, "Visitor") << "and its name";
}

TEST_F(VhSpaceTest, SpaceEnterRemoteGUIDNeedsTheLogInAndALiveActor) {
    // The value is taken while the actor is registered. The shared pointer then keeps the object
    // in memory, so the refusal has to come from the register of live actors and not from the
    // memory being gone.
    std::shared_ptr<CActor> pGone = LiveActor("Gone", 0x0900000A, EActorHolder::Puppet);
    const CPoly gone = pGone->SelfValue();
    UnregisterLiveActor(pGone.get());
    EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {gone}), false)) << "a deleted actor";
    {
        sysfunctest::CRecordedBoxes boxes;
        EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {CPoly::Pointer(5, kAtomThing)}), false));
        EXPECT_EQ(boxes.m_texts.size(), 1u) << "the runtime's class error";
    }

    // The address is one that is accepted while logged in, so only the lost connection can be the
    // reason for the refusal.
    SetClientOnline(false);
    EXPECT_TRUE(IsBool(Sys("SpaceEnterRemoteGUID", {CPoly::Int(0x0700000A)}), false));
    RunPosted();
    EXPECT_TRUE(m_requests.empty()) << "nothing posted";
}

TEST_F(VhSpaceTest, RemoteContactTellsTheFrameTheHostOrTheAddress) {
    std::vector<std::vector<double>> posted;
    // The message reaches the frame during the call itself, which is why this test checks it
    // without running the queue. Doubles hold 32-bit atoms and addresses exactly, so the
    // comparisons below can be exact.
    m_shell->m_fnPostUserMessage = [&](uint32_t nMessage, double a, double b, double c) {
        posted.push_back({double(nMessage), a, b, c});
    };
    EXPECT_TRUE(IsBool(Sys("RemoteContact", {Str("host.example")}), true));
    EXPECT_TRUE(IsBool(Sys("RemoteContact", {CPoly::Int(0x0100007F)}), true));
    ASSERT_EQ(posted.size(), 2u);
    // The first value after the message number tells how to read the second: 1 means the atom of a
    // host name, 0 means the address as a number.
    EXPECT_EQ(posted[0], std::vector<double>({1245, 1, double(Symbols.Find("host.example")), 0}));
    EXPECT_EQ(posted[1], std::vector<double>({1245, 0, double(0x0100007F), 0}));
}

// ---- rooms and lists on the real space manager ----

TEST_F(VhSpaceTest, APortableRoomUsesOnlyTheStandardRoutines) {
    EXPECT_TRUE(IsBool(Sys("RoomIsPortable"), false)) << "no room";
    CRoom room;
    g_pCurrentRoom = &room;
    struct Case {
        const char* pszInit;
        const char* pszExit;
        bool bPortable;
    };
    // The mixed cases show that both routines have to be standard ones. The last case puts a
    // standard exit routine in the place of the entry routine: the name is known, but in the wrong
    // role, so the room is not portable.
    const Case cases[] = {
        {nullptr, nullptr, true},
        {"LevelRoom_OfficeInit", "LevelRoom_RoomExit", true},
        {"AutoRoomInit", "AutoRoomExit", true},
        {"LevelRoom_AppartmentInit", nullptr, true},
        {"LevelRoom_OfficeInit", "MyRoomExit", false},
        {"MyRoomInit", "LevelRoom_RoomExit", false},
        {"LevelRoom_RoomExit", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszInit ? c.pszInit : "-") + " " + (c.pszExit ? c.pszExit : "-"));
        // Atom 0 stands for no routine, which does not stop a room from being portable. The same
        // room serves all cases, so the row has to read the atoms anew on each call.
        room.m_atomInitFunc = c.pszInit ? Symbols.Add(c.pszInit) : 0;
        room.m_atomExitFunc = c.pszExit ? Symbols.Add(c.pszExit) : 0;
        EXPECT_TRUE(IsBool(Sys("RoomIsPortable"), c.bPortable));
    }
}

TEST_F(VhSpaceTest, RoomSaveStoresTheRoomUnderTheSpacesGuid) {
    EXPECT_TRUE(IsBool(Sys("RoomSave"), false)) << "no room";
    CRoom room;
    room.m_strName = "Box";
    g_pCurrentRoom = &room;
    const std::string strGuid = platform::GuidToText(spacestest::Guid(1));
    // The association of a space is its GUID as text. A path inside the program folder with no
    // space behind it gives an empty text, whereas a path outside is refused with an exception by
    // the entering rows.
    EXPECT_EQ(TextOf(Sys("SpaceGetAssoc", {Str(m_pSpace->Name())})), strGuid);
    EXPECT_EQ(TextOf(Sys("SpaceGetAssoc", {Str(InProgram("nowhere\\"))})), "");
    EXPECT_TRUE(IsBool(Sys("RoomSave"), true));
    CRoom stored;
    // The room is loaded back by the GUID although its own name is "Box", which shows that
    // RoomSave files it under the space and not under the room's name.
    EXPECT_NE(TheAgency()->LoadRoom(strGuid, stored), 0);
}

TEST_F(VhSpaceTest, RoomEnterStoresADescriptionAndEntersItsRoom) {
    const std::filesystem::path file = m_base.Path() / "box.rde";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before RoomEnter reads it. The room is a square floor of 400 by 400 with one
    // region that sees itself.
    std::ofstream(file) << "ROOM 1, Box\n"
                           "INIT LevelRoom_OfficeInit EXIT LevelRoom_RoomExit\n"
                           "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\n"
                           "VERTEX D, 0, 0, 400\n"
                           "MATERIAL Wood PALIDX 9\n"
                           "WALKAREA A, B, C, D\n"
                           "REGION R1, A, B, C, D SEES R1\n"
                           "FLOOR A, B, C, D PAINT Wood NOSMAP\n";
    // Entering a room needs a scene. This is an ASSERT because the lines below use TheScene()
    // directly.
    ASSERT_TRUE(SceneInit());
    // True as the second argument makes the text the path of a description file. Without it the
    // text is the name of a stored room, as in the later call with "Box". The file was written
    // under m_base, which is the program folder here.
    EXPECT_TRUE(IsBool(Sys("RoomEnter", {Str(InProgram("box.rde")), Flag(true)}), true));
    CRoom stored;
    // "Box" still finds the room although its name is kept as "BOX", so the lookup does not depend
    // on the case of the name.
    EXPECT_NE(TheAgency()->LoadRoom("Box", stored), 0) << "the description stored as a room";
    ASSERT_NE(TheScene()->Room(), nullptr);
    // The agency keeps room names in upper case.
    EXPECT_EQ(TheScene()->Room()->m_strName, "BOX");
    EXPECT_EQ(TextOf(Sys("RoomGetName")), "BOX");
    EXPECT_TRUE(IsBool(Sys("RoomIsPortable"), true));
    EXPECT_TRUE(IsBool(Sys("RoomReBuild"), true));
    // The room is fetched from the scene again and not through a kept pointer, because a rebuild
    // may put a new object in its place.
    EXPECT_EQ(TheScene()->Room()->m_strName, "BOX");
    // A stored room enters by its name.
    EXPECT_TRUE(IsBool(Sys("RoomEnter", {Str("Box")}), true));
    // A missing file inside the program folder is an ordinary failure and answers false; only a
    // path outside the folder throws.
    EXPECT_TRUE(IsBool(Sys("RoomEnter", {Str(InProgram("none.rde")), Flag(true)}), false));
    SceneExit();
}

TEST_F(VhSpaceTest, VisitorGetListNamesTheVisitorsOfTheSpace) {
    Visit(0x0700000A, "Anna");
    Visit(0x0800000A, "Bert");
    Visit(0x0900000A, "");
    // The argument is the handle of a space. -1, 0 and a number that belongs to no space all give
    // an empty list and no error, while leaving the argument out means the current space.
    EXPECT_TRUE(Elements(Sys("VisitorGetList", {CPoly::Int(-1)})).empty());
    EXPECT_TRUE(Elements(Sys("VisitorGetList", {CPoly::Int(0)})).empty());
    EXPECT_TRUE(Elements(Sys("VisitorGetList", {CPoly::Int(12345)})).empty()) << "no space";
    const std::vector<CPoly> atHome = Elements(Sys("VisitorGetList"));
    ASSERT_EQ(atHome.size(), 3u);
    // At home there is no house name to stand in for the third visitor, so it is listed as the
    // symbol of the empty text and not left out.
    EXPECT_EQ(atHome[2].Word(), Symbols.Add("")) << "no visited house at home";
    // A visitor without a description goes by the visited house's name.
    SceneLocation().bVisiting = true;
    m_peer->m_fnVisitedHouse = [] { return CVisitedHouse{"Villa", 9793, 9795}; };
    // The handle goes in as a REAL, which the row has to accept as well as an INT. The order is
    // that of the visits.
    EXPECT_EQ(SymbolTexts(Sys("VisitorGetList", {CPoly::Real(double(m_pSpace->Handle()))})),
              std::vector<std::string>({"Anna", "Bert", "Villa"}));
    EXPECT_FALSE(m_pSpace->m_bVisitorListBusy.load()) << "the listing flag is cleared";
}

TEST_F(VhSpaceTest, ActorGetListGathersPuppetsServantsAndTheOwnerLast) {
    std::shared_ptr<CActor> pOwner = LiveActor("Me", 0x0100007F, EActorHolder::Owner);
    SetOwnerActor(pOwner.get());
    // The third switch alone asks for the owner. With all three false the list is empty although
    // the owner is set.
    std::vector<CPoly> only = Elements(Sys("ActorGetList", {Flag(false), Flag(false), Flag(true)}));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].PtrValue(), pOwner->SelfValue().PtrValue());
    EXPECT_EQ(only[0].PtrClass(), uint32_t(kAtomActor));
    EXPECT_TRUE(Elements(Sys("ActorGetList", {Flag(false), Flag(false), Flag(false)})).empty());
    // Without a current space the list is empty even though the owner is still set, and the index
    // of the owner's space is 0. No open space may therefore have the handle 0, which the last
    // check confirms for this one.
    SceneLocation().pCurrentSpace = nullptr;
    EXPECT_TRUE(Elements(Sys("ActorGetList")).empty()) << "no current space";
    EXPECT_EQ(Sys("OwnerGetSpaceIdx").IntValue(), 0);
    SceneLocation().pCurrentSpace = m_pSpace;
    EXPECT_EQ(Sys("OwnerGetSpaceIdx").IntValue(), m_pSpace->Handle());
    EXPECT_NE(m_pSpace->Handle(), 0);
}

TEST_F(VhSpaceTest, CreateNewSpaceWritesItsRecordUnderANewGuid) {
    // The arguments are name, flags, the space it is made from and a further text. The row answers
    // with the new GUID, and the checks below read the record back from the settings under that
    // GUID.
    const std::string strGuid =
        TextOf(Sys("CreateNewSpace", {Str("Garden"), CPoly::Int(0x21), Str("AmbGarden"),
                                      Str("secret")}));
    // Stops the test if the answer is no GUID, because the optional from GuidFromText is
    // dereferenced further down without a check.
    ASSERT_TRUE(platform::GuidFromText(strGuid)) << strGuid;
    const std::string strKey = RegBasePath() + "\\SPID\\" + strGuid;
    EXPECT_EQ(RegGetStringKey(strKey, "NAME", ""), "Garden");
    EXPECT_EQ(RegGetStringKey(strKey, "FROM", ""), "AmbGarden");
    // Starts at 0 so that a failed read cannot pass for the stored 0x21.
    uint32_t nFlags = 0;
    EXPECT_TRUE(RegGetValueKey(strKey, "FLAGS", nFlags));
    EXPECT_EQ(nFlags, 0x21u);
    EXPECT_TRUE(CSpaceMan::SpaceKeyExists(*platform::GuidFromText(strGuid)));
    const std::string strPath = TextOf(Sys("PathOfSpace", {Str(strGuid)}));
    EXPECT_EQ(strPath, RegGetStringKey(strKey, "PATH", ""));
    EXPECT_FALSE(strPath.empty());

    // The optional fourth text is left out here. A second space must not overwrite the first, so
    // its GUID has to differ.
    const std::string strOther = TextOf(Sys("CreateNewSpace", {Str("Yard"), CPoly::Int(0),
                                                                Str("AmbYard")}));
    EXPECT_NE(strOther, strGuid) << "each space its own GUID";
    EXPECT_EQ(TextOf(Sys("CreateNewSpace", {Str(""), CPoly::Int(0), Str("AmbYard")})), "")
        << "no name";
    // A text that is no GUID, a GUID without a record and a value that is no text: all three give
    // an empty path and do not throw.
    for (CPoly bad : {Str("x"), Str(platform::GuidToText(spacestest::Guid(99))), CPoly::Int(4)})
        EXPECT_EQ(TextOf(Sys("PathOfSpace", {bad})), "");
}

// ---- file things, names and paths on a temporary space folder ----

TEST_F(VhSpaceTest, FileThingAddFindsOrMakesTheThingOfAFileOfTheSpace) {
    const std::filesystem::path folder = m_base.Path() / "hall";
    std::ofstream(folder / "pic.jpg") << "picture";
    std::ofstream(folder / "other.txt") << "x";
    float afPos[3] = {40, 0, 60};

    // A position is passed along with the missing file, so the row has to cope with having nothing
    // to move. The answer is a null pointer, not Nil.
    const CPoly none = Sys("FileThingAdd", {Str("missing.txt"), CPoly::Vector(afPos)});
    EXPECT_EQ(none.Tag(), kPolyPointer);
    EXPECT_EQ(none.PtrValue(), 0u) << "neither a thing nor a file";
    EXPECT_EQ(TheSpaceMan()->GetNrThing(m_pSpace), 0) << "nothing made or moved";

    // The position is optional: without it the thing is made and simply not moved.
    const CPoly made = Sys("FileThingAdd", {Str("pic.jpg")});
    ASSERT_NE(made.PtrValue(), 0u);
    EXPECT_EQ(made.PtrClass(), uint32_t(kAtomThing));
    EXPECT_EQ(TheSpaceMan()->GetNrThing(m_pSpace), 1);
    CThing* pThing = TheSpaceMan()->FindThing(m_pSpace, "pic.jpg");
    ASSERT_NE(pThing, nullptr);
    EXPECT_EQ(Sys("FileThingFind", {Str("pic.jpg")}).PtrValue(), made.PtrValue());
    EXPECT_EQ(Sys("FileThingFind", {Str("missing.txt")}).PtrValue(), 0u);

    // The thing there is given back as it is, moved (a thing off screen keeps its place).
    const CPoly again = Sys("FileThingAdd", {Str("pic.jpg"), CPoly::Vector(afPos)});
    EXPECT_EQ(again.PtrValue(), made.PtrValue());
    // Adding the same file twice must not make a second thing, so the count stays at 1 and both
    // calls give the same pointer value.
    EXPECT_EQ(TheSpaceMan()->GetNrThing(m_pSpace), 1);

    ASSERT_NE(Sys("FileThingAdd", {Str("other.txt")}).PtrValue(), 0u);
    std::vector<uint32_t> listed;
    for (const CPoly& e : Elements(Sys("FileThingList"))) listed.push_back(e.PtrValue());
    // Things are listed in the order they were added, so pic.jpg comes before other.txt.
    EXPECT_EQ(listed, std::vector<uint32_t>({made.PtrValue(),
                                             Sys("FileThingFind", {Str("other.txt")}).PtrValue()}));
}

TEST_F(VhSpaceTest, FileThingDelTakesTheThingAwayForGood) {
    std::ofstream(m_base.Path() / "hall" / "note.txt") << "hello";
    // The value is kept past the removal on purpose. Scripts may hold on to such values, so each
    // row has to look the thing up again before using it.
    const CPoly thing = Sys("FileThingAdd", {Str("note.txt")});
    ASSERT_NE(thing.PtrValue(), 0u);
    EXPECT_TRUE(IsBool(Sys("FileThingDel", {thing}), true));
    EXPECT_EQ(Sys("FileThingFind", {Str("note.txt")}).PtrValue(), 0u);
    EXPECT_TRUE(Elements(Sys("FileThingList")).empty());
    // Its value names nothing any more: a second removal finds no thing.
    EXPECT_TRUE(IsBool(Sys("FileThingDel", {thing}), false));
    EXPECT_TRUE(IsBool(Sys("FileThingDel", {CPoly::Pointer(0, kAtomThing)}), false));
    // Moving has to notice a removed thing just as removing does.
    EXPECT_TRUE(IsBool(Sys("FileThingMoveScr", {thing, CPoly::Int(1), CPoly::Int(2)}), false));
}

TEST_F(VhSpaceTest, FileThingMovesNeedARoomAThingAWallOfItAndAPosition) {
    std::ofstream(m_base.Path() / "hall" / "note.txt") << "hello";
    const CPoly thing = Sys("FileThingAdd", {Str("note.txt")});
    ASSERT_NE(thing.PtrValue(), 0u);
    float afPos[3] = {1, 2, 3};
    const CPoly at = CPoly::Vector(afPos);
    // The thing and the position are both good here, so only the missing room can be the reason
    // for the refusal.
    EXPECT_TRUE(IsBool(Sys("FileThingMoveTo", {thing, at}), false)) << "no room";
    EXPECT_TRUE(IsBool(Sys("FileThingMoveToWall", {thing, CPoly::Int(0), at}), false));
    CRoom room;
    // Two walls make 0 and 1 the valid numbers. 2 is the first one past the end and -1 the first
    // one below.
    room.m_nWalls = 2;
    g_pCurrentRoom = &room;
    const CPoly nullThing = CPoly::Pointer(0, kAtomThing);
    struct Case {
        CPoly pThing;
        int32_t nWall;
        CPoly pos;
    };
    // Each case spoils one argument and keeps the others good, so a false answer can be traced to
    // that argument alone.
    const Case refused[] = {
        {thing, 2, at},           // the wall count is no wall
        {thing, -1, at},
        {nullThing, 0, at},
        {thing, 0, CPoly::Int(3)},  // no position
    };
    for (const Case& c : refused)
        EXPECT_TRUE(IsBool(Sys("FileThingMoveToWall", {c.pThing, CPoly::Int(c.nWall), c.pos}),
                           false))
            << c.nWall;
    EXPECT_TRUE(IsBool(Sys("FileThingMoveTo", {nullThing, at}), false));
    EXPECT_TRUE(IsBool(Sys("FileThingMoveTo", {thing, CPoly::Nil()}), false));
}

TEST_F(VhSpaceTest, SpaceGetNameGivesTheFolderOfALiveSpaceOnly) {
    struct Case {
        const char* pszName;
        const char* pszGiven;
    };
    const Case cases[] = {
        {"C:\\\\", "C:\\"},                // a drive path loses its doubled backslash
        {"C:\\Space\\", "C:\\Space\\"},    // one backslash stays
        {"D:\\Space\\\\", "D:\\Space\\"},
        {"/home/u/space\\\\", "/home/u/space\\\\"},  // no drive path
    };
    for (const Case& c : cases) {
        // Without an argument the name comes from the path atom alone. No space has to exist under
        // it, which is why made-up paths will do here.
        SceneLocation().nCurrentPathAtom = Symbols.Add(c.pszName);
        EXPECT_EQ(TextOf(Sys("SpaceGetName")), c.pszGiven) << c.pszName;
    }
    EXPECT_EQ(TextOf(Sys("SpaceGetName", {CPoly::Int(m_pSpace->Handle())})), m_pSpace->Name());
    EXPECT_EQ(TextOf(Sys("SpaceGetName", {CPoly::Int(0)})), "");
    EXPECT_EQ(TextOf(Sys("SpaceGetName", {CPoly::Int(12345)})), "") << "no handle";
    // A space that was closed: its handle is freed and names nothing.
    CSpaceRecord* pOther = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(2), "yard");
    ASSERT_NE(pOther, nullptr);
    // The handle is read before DeleteSpace, since the record must not be touched afterwards. The
    // same number gives the name before the removal and an empty text after it.
    const int32_t nHandle = pOther->Handle();
    EXPECT_EQ(TextOf(Sys("SpaceGetName", {CPoly::Int(nHandle)})), pOther->Name());
    ASSERT_TRUE(TheSpaceMan()->DeleteSpace(pOther->m_nNameAtom));
    EXPECT_EQ(TextOf(Sys("SpaceGetName", {CPoly::Int(nHandle)})), "");

    // The path atom is still set from the last case above, so the empty answer comes from the
    // visit and not from a missing path.
    SceneLocation().bVisiting = true;
    EXPECT_EQ(TextOf(Sys("SpaceGetName")), "") << "while visiting";
}

TEST_F(VhSpaceTest, TheVisitStateIsEmptyAtHome) {
    // The host address and the house data are filled in while still at home. The rows have to look
    // at bVisiting first and must not report these leftovers as a visit.
    SceneLocation().dwHostAddress = 0x0700000A;
    m_peer->m_fnVisitedHouse = [] { return CVisitedHouse{"Villa", 1000, 2000}; };
    EXPECT_TRUE(IsBool(Sys("OwnerOutOfHouse"), false));
    EXPECT_EQ(TextOf(Sys("RemoteGetName")), "");
    EXPECT_EQ(Sys("RemoteGetAddr").IntValue(), 0);
    EXPECT_EQ(Sys("RemoteGetPort", {Flag(true)}).IntValue(), 0);
    EXPECT_EQ(Sys("RemoteGetPort", {Flag(false)}).IntValue(), 0);

    SceneLocation().bVisiting = true;
    EXPECT_TRUE(IsBool(Sys("OwnerOutOfHouse"), true));
    EXPECT_EQ(TextOf(Sys("RemoteGetName")), "Villa");
    // Scripts get the address as a signed INT, so it is compared as unsigned; an address with its
    // top bit set would otherwise read as negative.
    EXPECT_EQ(uint32_t(Sys("RemoteGetAddr").IntValue()), 0x0700000Au);
    // The switch picks the port: true gives the last field of the visited house, 2000, and false
    // the one before it, 1000.
    EXPECT_EQ(Sys("RemoteGetPort", {Flag(true)}).IntValue(), 2000);
    EXPECT_EQ(Sys("RemoteGetPort", {Flag(false)}).IntValue(), 1000);
    EXPECT_TRUE(IsBool(Sys("SpaceFlush"), false)) << "nothing of one's own to save";

    // Each state is set both ways, so a row with a fixed answer would fail. False comes last and
    // leaves both states cleared.
    for (bool b : {true, false}) {
        SetNoVisitorsFlag(b);
        EXPECT_TRUE(IsBool(Sys("OwnerSolo"), b));
        SceneState().bInArcRoom = b;
        EXPECT_TRUE(IsBool(Sys("OwnerInArcRoom"), b));
    }
}

TEST_F(VhSpaceTest, RoomAndThumbnailNames) {
    EXPECT_EQ(TextOf(Sys("RoomGetName")), "");
    CRoom room;
    room.m_strName = "Hall";
    g_pCurrentRoom = &room;
    EXPECT_EQ(TextOf(Sys("RoomGetName")), "Hall");
    // The thumbnail name is a fixed prefix and the room name in capitals.
    EXPECT_EQ(TextOf(Sys("RoomCalcThumbName", {Str("hall")})), "__TMBN_HALL");
    // The capitals follow the single-byte Western code page, where \xFC is a small u with umlaut
    // and \xDC its capital. A conversion limited to ASCII would leave the byte as it is.
    EXPECT_EQ(TextOf(Sys("RoomCalcThumbName", {Str("Gr\xFCn")})), "__TMBN_GR\xDCN");
    // Only a string is taken. A symbol gives an empty text even though its own text would make a
    // good name.
    EXPECT_EQ(TextOf(Sys("RoomCalcThumbName", {CPoly::Symbol(Symbols.Add("hall"))})), "");
    EXPECT_EQ(TextOf(Sys("RoomCalcThumbName", {CPoly::Int(4)})), "");
}

TEST_F(VhSpaceTest, TheFoldersOfReceivedFilesAndTheInventory) {
    std::map<std::string, std::string> settings;
    // The reader refers to the local map, so the previous reader has to be put back before the map
    // goes out of scope. The checks in between are EXPECTs, which do not leave the test early.
    SettingsReader previous = SetSettingsReader(
        [&](const char* pszSection, const char* pszName, const char* pszDef) {
            EXPECT_STREQ(pszSection, "Directories");
            auto it = settings.find(pszName);
            return it != settings.end() ? it->second : std::string(pszDef);
        });
    // With no setting stored, the folder is a resource text appended to the program folder.
    EXPECT_EQ(TextOf(Sys("ReceivedPath")),
              ProgramFolder() + LoadResourceString(kStrReceivedFolder).value_or(""));
    EXPECT_EQ(TextOf(Sys("InventoryPath")),
              ProgramFolder() + LoadResourceString(kStrInventorySubFolder).value_or(""));
    settings = {{"Received", "/data/in/"}, {"Inventory", "/data/inv/"}};
    // A folder from the settings is used as it stands, without the program folder in front of it.
    EXPECT_EQ(TextOf(Sys("ReceivedPath")), "/data/in/");
    EXPECT_EQ(TextOf(Sys("InventoryPath")), "/data/inv/");
    SetSettingsReader(std::move(previous));
}

TEST_F(VhSpaceTest, SpaceFlushSavesAChangedSpace) {
    EXPECT_THROW(Sys("SpaceFlush", {Str("/etc/")}), CScriptException);
    EXPECT_TRUE(IsBool(Sys("SpaceChanged"), true));
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // A path inside the program folder that is no open space answers false. The next call names
    // the real one and clears its mark.
    EXPECT_TRUE(IsBool(Sys("SpaceFlush", {Str(InProgram("nowhere\\"))}), false)) << "no space";
    EXPECT_TRUE(IsBool(Sys("SpaceFlush", {Str(m_pSpace->Name())}), true));
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_TRUE(IsBool(Sys("SpaceChanged"), true));
    EXPECT_TRUE(IsBool(Sys("SpaceFlush"), true)) << "the current space";
    EXPECT_FALSE(m_pSpace->m_bChanged);
}

// ---- actor packages and creation ----

TEST_F(VhSpaceTest, ActorExportWritesFromItsTextsOrTheDialog) {
    const std::filesystem::path dialogFile = m_base.Path() / "dlg.qbx";
    // Without arguments the row asks the export dialog, which the recording shell cancels until a
    // hook is set. The calls are counted to show that it was asked exactly once.
    EXPECT_TRUE(IsBool(Sys("ActorExport"), false)) << "the dialog cancelled";
    const std::vector<std::string> calls = m_shell->m_rec.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ActorExportDlg"), 1);
    EXPECT_FALSE(std::filesystem::exists(dialogFile));

    // Both switches NIL: allowed. The package file is written where the script said, inside
    // the program folder.
    const std::filesystem::path scriptFile = m_base.Path() / "x.qbx";
    // The answer is not checked, only that the file exists at the path the script gave.
    Sys("ActorExport", {Str("T"), Str(""), Str(InProgram("x.qbx"))});
    EXPECT_TRUE(std::filesystem::exists(scriptFile));

    m_shell->m_fnActorExportDlg = [] {
        return CActorExportChoice{"T", "", InProgram("dlg.qbx"), false, true};
    };
    Sys("ActorExport");
    EXPECT_TRUE(std::filesystem::exists(dialogFile)) << "written from the dialog's texts";
}

TEST_F(VhSpaceTest, ActorExportRefusesABadSwitchAndAPathOutsideTheProgramFolder) {
    {
        sysfunctest::CRecordedBoxes boxes;
        // An INT where a BOOL switch belongs is a script error. It shows one box and stops the
        // export before a file is made.
        EXPECT_TRUE(IsBool(Sys("ActorExport", {Str("T"), Str(""), Str(InProgram("y.qbx")),
                                               CPoly::Int(1)}),
                           false));
        EXPECT_EQ(boxes.m_texts.size(), 1u) << "the runtime's type error";
    }
    EXPECT_FALSE(std::filesystem::exists(m_base.Path() / "y.qbx"));
    EXPECT_THROW(Sys("ActorExport", {Str("T"), Str(""), Str("/tmp/vh-export-outside.qbx")}),
                 CScriptException);
    EXPECT_FALSE(std::filesystem::exists("/tmp/vh-export-outside.qbx"));
    // A path chosen in the dialog goes through the same check as one from a script, so both have
    // to throw and leave no file.
    m_shell->m_fnActorExportDlg = [] {
        return CActorExportChoice{"T", "", "/tmp/vh-export-outside.qbx", true, true};
    };
    EXPECT_THROW(Sys("ActorExport"), CScriptException);
    EXPECT_FALSE(std::filesystem::exists("/tmp/vh-export-outside.qbx"));
}

TEST_F(VhSpaceTest, ThePackageFilesPassThePathGuards) {
    const std::string strInside = InProgram("part.asm");
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
    };
    // AsmFileToOutfit has a path to read and a path to write, and each is refused on its own. In
    // the last case the input file does not exist either, yet the row has to throw and not answer
    // false, so the output path is checked before the missing input can end the call.
    const Case refused[] = {
        {"ActorImport", {"/etc/actor.act"}},
        {"CreateOutfit", {"/etc/outfit.txt"}},
        {"AsmFileToOutfit", {"/etc/part.asm", InProgram("out.otf")}},
        {"AsmFileToOutfit", {strInside, "/tmp/vh-out.otf"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pszName);
        std::vector<CPoly> args;
        for (const std::string& s : c.args) args.push_back(Str(s));
        EXPECT_THROW(Sys(c.pszName, args), CScriptException);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/vh-out.otf"));
    // An empty text is an ordinary failure and answers false; it does not count as a path outside
    // the program folder.
    EXPECT_TRUE(IsBool(Sys("CreateOutfit", {Str("")}), false)) << "no text";
    EXPECT_TRUE(IsBool(Sys("CreateOutfit", {Str(InProgram("none.txt"))}), false));
    EXPECT_TRUE(IsBool(Sys("AsmFileToOutfit", {Str(strInside), Str(InProgram("out.otf"))}), false))
        << "no assembly file";
}

TEST_F(VhSpaceTest, EnterActorStudioIsTheHouseModulesRowAndNeedsAScene) {
    const SysfuncRecord* pRow = SysfuncLookupName("EnterActorStudio");
    ASSERT_NE(pRow, nullptr);
    // The handler's address shows which module's function answers under this name; the name alone
    // would not tell if another module had a row called the same.
    EXPECT_EQ(pRow->m_pHandler, &SfEnterActorStudio);
    EXPECT_EQ(pRow->m_nResult, uint32_t(kPolyBool));
    EXPECT_TRUE(IsBool(Sys("EnterActorStudio", {Flag(false)}), false)) << "the studio is closed";
    EXPECT_TRUE(IsBool(Sys("EnterActorStudio"), false)) << "no scene";
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_TRUE(IsBool(Sys("EnterActorStudio", {CPoly::Int(1)}), false));
    EXPECT_EQ(boxes.m_texts.size(), 1u) << "the runtime's type error";
}

TEST_F(VhSpaceTest, SetServantAddGivesThePreviousRoutineAndKeepsTheText) {
    // The answer is the routine set before, so the first call gives symbol 0. Both arguments may
    // be strings, and the routine's name is turned into an atom.
    EXPECT_EQ(Sys("SetServantAdd", {Str("AddHelper"), Str("Add a helper")}).Word(), 0u);
    EXPECT_EQ(VhServantAdd().m_nRoutine, Symbols.Find("AddHelper"));
    EXPECT_EQ(VhServantAdd().m_strMenuText, "Add a helper");
    // Called with nothing, the row clears the routine and leaves the menu text alone. Called with
    // a routine but no text, as further down, it clears the text. The two cases must not be
    // merged.
    const CPoly previous = Sys("SetServantAdd");
    EXPECT_EQ(previous.Tag(), kPolySymbol);
    EXPECT_EQ(previous.Word(), Symbols.Find("AddHelper"));
    EXPECT_EQ(VhServantAdd().m_nRoutine, 0u);
    EXPECT_EQ(VhServantAdd().m_strMenuText, "Add a helper") << "the text stays";
    Sys("SetServantAdd", {CPoly::Symbol(Symbols.Add("Other"))});
    EXPECT_EQ(VhServantAdd().m_nRoutine, Symbols.Find("Other"));
    EXPECT_EQ(VhServantAdd().m_strMenuText, "") << "a routine without text";
}

TEST_F(VhSpaceTest, BodySwitchesNeedALiveActor) {
    std::shared_ptr<CActor> pServant = LiveActor("Butler", 0, EActorHolder::Servant);
    const CPoly servant = pServant->SelfValue();
    // With the actor alone the row only reports the state. With a switch it sets the new state but
    // answers with the old one, so the next call answers true while the member is already 0.
    EXPECT_TRUE(IsBool(Sys("ActorEnableBodySwitch", {servant}), true)) << "allowed at first";
    EXPECT_TRUE(IsBool(Sys("ActorEnableBodySwitch", {servant, Flag(false)}), true))
        << "the state before";
    EXPECT_EQ(pServant->m_bBodySwitch, 0);
    // The INT is ignored, not taken as true: the row answers with the current state, false, and
    // changes nothing.
    EXPECT_TRUE(IsBool(Sys("ActorEnableBodySwitch", {servant, CPoly::Int(1)}), false))
        << "only a BOOL sets it";
    EXPECT_EQ(pServant->m_bBodySwitch, 0);

    // The shared pointer keeps the object readable after it is unregistered, which lets the test
    // see that the refused call did not write to it.
    UnregisterLiveActor(pServant.get());
    EXPECT_TRUE(IsBool(Sys("ActorEnableBodySwitch", {servant, Flag(true)}), false))
        << "a deleted actor";
    EXPECT_EQ(pServant->m_bBodySwitch, 0) << "nothing changed on it";
    EXPECT_TRUE(IsBool(Sys("OwnerSwitchBody", {servant}), false));
    // A null actor is refused with a plain false, while a pointer of another class, as in the last
    // call, also shows the error box.
    EXPECT_TRUE(IsBool(Sys("OwnerSwitchBody", {CPoly::Pointer(0, kAtomActor)}), false));
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_TRUE(IsBool(Sys("ActorEnableBodySwitch", {CPoly::Pointer(5, kAtomThing)}), false));
    EXPECT_EQ(boxes.m_texts.size(), 1u) << "the runtime's class error";
}

}  // namespace
