// A space's things, furniture groups and paints through the real record, things, groups, send
// queue, settings store and agency: adding and queueing for visitors, removing, refreshing and
// deleting things, the furniture creation hook, painting sections and showing the contents. The
// peer link is a fake; the visitors are recording connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/image/Jpeg.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "geometry/Material.h"
#include "net/wire/PeerWire.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/Assembler.h"
#include "spaces/Agency.h"
#include "spaces/SendQueue.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CSoundPortFake;
using spacestest::CVisSockRecorder;
using thingtest::KindOf;
using thingtest::U32At;

using spacestest::Guid;

// A connection whose sends all fail (it still records them).
class CFailingSock : public CVisSockRecorder {
public:
    using CVisSockRecorder::CVisSockRecorder;
    // Records the frame through the base first and then reports failure whatever the base
    // returned, so a test can tell that a send was tried from whether it succeeded.
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        CVisSockRecorder::SendMsg(pMessage, nLength);
        return false;
    }
};

// Turns the recorded frames into their message kinds in sending order. Comparing the whole list
// therefore checks the number and the order of the messages as well as their kinds.
std::vector<int32_t> Kinds(const CVisSockRecorder& sock) {
    std::vector<int32_t> kinds;
    for (const std::vector<uint8_t>& frame : sock.m_sent) kinds.push_back(KindOf(frame));
    return kinds;
}

// ---- the furniture creation hook of the tests ----

struct CFurnCreateSeen {
    int m_nCalls = 0;
    std::string m_strText;
    CVector m_point;
};
// Globals, because the hook is a plain function handed to the assembler and has no way to reach
// the fixture. They outlive a test, so SetUp resets them.
CFurnCreateSeen g_furnSeen;
// The record the hook adds its furniture to (none: it makes nothing).
CSpaceRecord* g_pFurnTarget = nullptr;
// Does not own the group: the space does once AddGroup has taken it. It serves to compare with
// what the space finds afterwards.
CPRGroup* g_pFurnMade = nullptr;

// Runs as the primitive called by the assembled __FurnCreate routine. It notes the creation text
// from the first argument and the point from the second, and makes a group only when a target
// space is set.
CPoly NoteFurnCreate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    ++g_furnSeen.m_nCalls;
    // Copied with its length, so the text can still be compared after the routine has returned.
    g_furnSeen.m_strText.assign(pArgs[0].Chars(), pArgs[0].Length());
    const float* pXYZ = pArgs[1].VectorData();
    g_furnSeen.m_point = CVector{pXYZ[0], pXYZ[1], pXYZ[2]};
    if (g_pFurnTarget) {
        // The real furniture under the placeholder's number, as a script would make it.
        auto pGroup = std::make_unique<CPRGroup>();
        // The same atom as the placeholder of AddPlaceholder, so the new group claims the number
        // the placeholder has in the space.
        pGroup->SetNameAtom(Symbols.Add("Lamp"));
        pGroup->m_nKind = 1;
        // Taken before the move, which leaves pGroup empty.
        g_pFurnMade = pGroup.get();
        g_pFurnTarget->AddGroup(false, std::move(pGroup), false);
    }
    // Answers 1 even when no group was made, so the space has to look for the furniture itself
    // instead of relying on this result.
    return CPoly::Int(1);
}

// The assembled routine as the compiler would leave it.
void FillFromAssembled(Routine& routine, const testasm::CTestRoutine& assembled) {
    // Copies the header, the line table and the code cells into the routine's own arrays, so the
    // assembled routine may go afterwards.
    routine.m_nKind = assembled.m_nKind;
    routine.m_nName = assembled.m_nName;
    routine.m_nArgCount = assembled.m_nParams;
    routine.m_nLocalCount = assembled.m_nLocals;
    // Without line entries the pointer is left as it was and only the count of 0 is written.
    if (!assembled.m_lines.empty()) {
        routine.m_pLines = std::make_unique<uint16_t[]>(assembled.m_lines.size());
        std::copy(assembled.m_lines.begin(), assembled.m_lines.end(), routine.m_pLines.get());
    }
    routine.m_nLineCount = uint32_t(assembled.m_lines.size());
    routine.m_nCodeCells = uint32_t(assembled.m_code.size());
    routine.m_pCode = std::make_unique<uint64_t[]>(assembled.m_code.size());
    for (size_t i = 0; i < assembled.m_code.size(); ++i)
        routine.m_pCode[i] = assembled.m_code[i].m_nWord;
    // This cell holds the address of the routine itself. It is written after the copy, which would
    // overwrite it, and it ties the code to this object: the routine must not be moved afterwards,
    // and the code must be long enough to have this cell.
    routine.m_pCode[kCodeRoutineCell] = uint64_t(uintptr_t(&routine));
}

// Holds one local space with a real folder below a temporary base, a current room and the running
// space manager. Tests add recording visitors, call the space, and then look at its slots, the
// send queue, the recorded frames and the trace.
class SpaceContentsTest : public reporttest::ReportTest {
protected:
    // The order matters: symbols come before MakeSpace, which turns the folder into an atom, and
    // the peer fake gets its answers before the manager starts. The main thread is set to the
    // test's own, since painting is refused on another one.
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        // Reads the member at each call, so a test can switch visiting on or off halfway through.
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        m_peer.Set(&CPeerPortFake::m_fnOwnIPAddr, [] { return 0x0A000001u; });
        ASSERT_EQ(SpaceManInit(), 1);
        fs::create_directories(m_base.Path() / "space");
        m_pSpace = MakeSpace(1, ProgramFolder() + "space\\");
        // Painting looks its material up by index in the current room, so the tests' materials and
        // walls go into this one.
        g_pCurrentRoom = &m_room;
        g_furnSeen = {};
        g_pFurnTarget = nullptr;
        g_pFurnMade = nullptr;
    }
    // Takes things down against the order of SetUp. The space goes first, while the manager, the
    // agency and the symbols it was built with are still up.
    void TearDown() override {
        m_pSpace.reset();
        SpaceManExit();
        // The routine table and the compile hooks exist only in tests that called
        // InstallFurnCreate; the hooks found there are put back for whatever runs next in the
        // process.
        if (m_bRoutines) {
            RoutineTableExit();
            SetRoutineCompileHooks(std::move(m_previousCompile));
        }
        // The room is a member of the fixture and dies with it, so the global must not keep
        // pointing at it.
        g_pCurrentRoom = nullptr;
        SpacesExit();
        AgencyDelete();
        platform::SetBaseFolder({});
        SymbolsExit();
        ReportTest::TearDown();
    }

    static std::string ProgramFolder() { return platform::BaseFolder().string() + "/"; }
    // The number becomes the space's guid. Tests that replace m_pSpace pass another number than
    // the 1 of SetUp, because the new record is built before the assignment destroys the old one
    // and both exist for a moment.
    static std::unique_ptr<CSpaceRecord> MakeSpace(uint32_t nGuid, const std::string& strFolder) {
        return std::make_unique<CSpaceRecord>(Symbols.Add(strFolder.c_str()), Guid(nGuid));
    }
    fs::path Folder() const { return m_base.Path() / "space"; }
    // Makes a thing backed by a real file in the space's folder; a.txt for example holds "content
    // of a.txt".
    std::unique_ptr<CThing> FileThing(const std::string& strName) {
        return thingtest::FileThing(Folder(), strName, "content of " + strName);
    }
    // The space and the test share the connection, so its recorded frames can still be read after
    // the space has been reset.
    std::shared_ptr<CVisSockRecorder> AddVisitor(int64_t nSocket) {
        auto pSock = std::make_shared<CVisSockRecorder>(nSocket, 0x0A000100u + uint32_t(nSocket));
        m_pSpace->m_visitors.push_back(pSock);
        return pSock;
    }
    CSendQueue& Queue() { return TheSpaceMan()->SendQueue(); }
    // The targets of the queue's entries in use: null for an entry without a target.
    std::vector<const CVisSockBase*> QueuedTargets() {
        // Walks the entries inside the queue's own callback and returns plain pointers. They are
        // meant for comparing identities, not for use as connections.
        return Queue().WithEntries([](std::vector<CSendEntry>& entries, size_t, int32_t) {
            std::vector<const CVisSockBase*> targets;
            for (const CSendEntry& e : entries)
                if (e.m_nKind != kSendFree)
                    targets.push_back(e.m_bTargeted ? e.m_pTargetKey : nullptr);
            return targets;
        });
    }
    // The current room's material of that index with the flags.
    int32_t AddMaterial(const std::string& strName, uint32_t nFlags) {
        auto pMaterial = std::make_unique<CMaterial>();
        pMaterial->m_strName = strName;
        pMaterial->m_nFlags = nFlags;
        m_room.m_Materials.push_back(std::move(pMaterial));
        // The index of the material just added: 0 for the first, 1 for the second.
        return int32_t(m_room.m_Materials.size() - 1);
    }
    // "__FurnCreate" as a FUNCTION of the routine table that notes its arguments; the manager
    // binds it when it starts again.
    void InstallFurnCreate() {
        ASSERT_EQ(RoutineTableInit(), 1);
        // Set right after the table is up, so TearDown takes the table down even when a later step
        // here fails.
        m_bRoutines = true;
        SimInit();
        // The first hook supplies a source text for __FurnCreate and refuses every other name; the
        // second ignores that text and fills the routine with assembled code. The hooks that were
        // there before are kept for TearDown.
        m_previousCompile = SetRoutineCompileHooks(
            {[](const char* pszName, std::string& strText) {
                 if (!pszName || std::string(pszName) != "__FurnCreate") return false;
                 strText = "FUNCTION __FurnCreate(s, v)";
                 return true;
             },
             [](Routine& routine, const std::string&, void*) {
                 // Two parameters and no locals, matching the (s, v) of the source text.
                 testasm::CAssembler a(Symbols.Add("__FurnCreate"), 2, 0);
                 // A primitive's first argument is pushed last.
                 a.Line().Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
                 // With parameter 1 pushed last, NoteFurnCreate sees the text as pArgs[0] and the
                 // vector as pArgs[1]. The primitive's 1 is then returned as the routine's result.
                 a.Op(EOp::OpCallPrim2).Handler(NoteFurnCreate).Op(EOp::OpRetTop);
                 FillFromAssembled(routine, *a.Finish());
                 return true;
             }});
        // The manager started in SetUp, before the routine existed, so it has to go down and come
        // up again to bind it. The space made in SetUp stays in place meanwhile.
        SpaceManExit();
        ASSERT_EQ(SpaceManInit(), 1);
        ASSERT_NE(FurnCreateRoutine(), nullptr);
    }
    // A placeholder group of the record file: scripted, at (1, 2, 3) with its lower y 0.5.
    CPRGroup* AddPlaceholder(const std::string& strCreation) {
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->SetNameAtom(Symbols.Add("Lamp"));
        pGroup->m_nKind = 1;
        // This flag sends a group to the hook; a group that has a creation text but not the flag
        // is left alone.
        pGroup->m_nFlags = kGroupScripted;
        pGroup->m_szPosName = strCreation;
        pGroup->m_Placement.m_vPosition = CVector{1.0f, 2.0f, 3.0f};
        // The hook is given the lower y of the box in place of the position's y: position (1, 2,
        // 3) with a lower y of 0.5 arrives as (1, 0.5, 3).
        pGroup->m_vMin = CVector{0.0f, 0.5f, 0.0f};
        CPRGroup* pAdded = pGroup.get();
        // Put straight into the map, past AddGroup, as if read from a record. The key is the low
        // 16 bits of the name atom, so a second group named Lamp would replace the first.
        m_pSpace->m_groups[uint16_t(pAdded->GetNameAtom())] = std::move(pGroup);
        return pAdded;
    }

    // Members are destroyed in reverse order, so the registry scope, declared first, ends after
    // the temporary folder, the fakes and the room.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"contents"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CSoundPortFake> m_sound;
    CPortFake<CPeerPortFake> m_peer;
    bool m_bVisiting = false;
    CRoom m_room;
    std::unique_ptr<CSpaceRecord> m_pSpace;
    bool m_bRoutines = false;
    CRoutineCompileHooks m_previousCompile;
};

// ---- adding things ----

TEST_F(SpaceContentsTest, AnAddedThingIsQueuedOncePerVisitorAndOnceMoreToShowLater) {
    // With two visitors a local space queues two targeted entries. An untargeted one joins them
    // when the thing is to be shown but not right now. A remote space queues nothing for its
    // visitors, which leaves the untargeted entry alone.
    struct Case {
        bool bShow, bNow, bRemoteSpace;
        size_t nTargeted, nUntargeted;
    };
    for (const Case& c : std::initializer_list<Case>{{false, false, false, 2, 0},
                                                     {true, false, false, 2, 1},
                                                     {true, true, false, 2, 0},
                                                     {true, false, true, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.bShow << c.bNow << c.bRemoteSpace);
        // Each pass counts entries from zero, so what the pass before left must go.
        Queue().Clear();
        m_pSpace = MakeSpace(2, ProgramFolder() + "space\\");
        m_pSpace->m_bRemote = c.bRemoteSpace;
        auto pFirst = AddVisitor(1);
        auto pSecond = AddVisitor(2);
        EXPECT_EQ(m_pSpace->AddThing(c.bShow, FileThing("a.txt"), c.bNow), 0);
        EXPECT_TRUE(m_pSpace->m_bChanged);
        EXPECT_EQ(Queue().Used(), c.nTargeted + c.nUntargeted);
        const std::vector<const CVisSockBase*> targets = QueuedTargets();
        EXPECT_EQ(size_t(std::count(targets.begin(), targets.end(), nullptr)), c.nUntargeted);
        // Half of the targeted count belongs to each of the two visitors: 2 / 2 = 1 entry each, or
        // 0 in the remote space.
        EXPECT_EQ(size_t(std::count(targets.begin(), targets.end(), pFirst.get())),
                  c.nTargeted / 2);
        EXPECT_EQ(size_t(std::count(targets.begin(), targets.end(), pSecond.get())),
                  c.nTargeted / 2);
        // Gone before the next pass builds a space with the same guid.
        m_pSpace.reset();
    }
}

TEST_F(SpaceContentsTest, ARemoteThingTakesItsEmptySlotOrIsAppended) {
    // nSlot is where the thing is stored, nIndex what AddThing returns. They differ in one case:
    // while visiting with slot 5 taken, the thing is appended in slot 8 but keeps its sender's
    // number 5.
    struct Case {
        bool bSlotEmpty, bVisiting;
        size_t nSlot;
        int32_t nIndex;
    };
    for (const Case& c : std::initializer_list<Case>{
             {true, false, 5, 5}, {false, false, 8, 8}, {false, true, 8, 5}, {true, true, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << c.bSlotEmpty << c.bVisiting);
        // Visiting is off while the slots are filled, so the eight own things take 0 to 7 whatever
        // the case tests later.
        m_bVisiting = false;
        m_pSpace = MakeSpace(3, ProgramFolder() + "space\\");
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(m_pSpace->AddThing(false, FileThing("t" + std::to_string(i)), false), i);
        if (c.bSlotEmpty) {
            // Removing leaves a hole at 5 and does not shorten the list, so the remote thing finds
            // its own number free.
            ASSERT_EQ(m_pSpace->RemoveThing(m_pSpace->m_things[5].get()), 1);
        }
        m_bVisiting = c.bVisiting;
        auto pRemote = FileThing("remote.jpg");
        pRemote->m_nFlags |= kThingRemote;
        pRemote->m_nId = 5;
        CThing* pAdded = pRemote.get();
        EXPECT_EQ(m_pSpace->AddThing(false, std::move(pRemote), false), c.nIndex);
        ASSERT_GT(m_pSpace->m_things.size(), c.nSlot);
        EXPECT_EQ(m_pSpace->m_things[c.nSlot].get(), pAdded);
        // Filling the hole keeps eight slots; appending makes nine.
        EXPECT_EQ(m_pSpace->m_things.size(), c.bSlotEmpty ? 8u : 9u);
        // In the second case the remote thing was renumbered to 8 and the own t5 still sits in
        // slot 5, yet the look-up for 5 gives null: an own thing is not an answer to it.
        EXPECT_EQ(m_pSpace->FindThingById(5), c.nIndex == 5 ? pAdded : nullptr);
        m_pSpace.reset();
        // The thing removed from slot 5 was parked, not destroyed, and outlives its space until
        // this call.
        ReleaseParkedContents();
    }
}

TEST_F(SpaceContentsTest, AnInvalidItemIsNotAdded) {
    // A failed AddThing returns -1 because 0 is a valid slot index. Groups and paints report
    // success as 1, so their failure is 0.
    EXPECT_EQ(m_pSpace->AddThing(true, nullptr, true), -1);
    EXPECT_EQ(m_pSpace->AddGroup(true, nullptr, true), 0);
    EXPECT_EQ(m_pSpace->AddPaint(true, nullptr, true), 0);
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_EQ(Queue().Used(), 0u);
}

// ---- file things ----

TEST_F(SpaceContentsTest, AFileOfTheFolderBecomesAThingOnce) {
    std::ofstream(Folder() / "notes.txt") << "text";
    std::ofstream(Folder() / "photo.jpg") << "not really";
    auto pVisitor = AddVisitor(1);
    // The second field of the placement text becomes x and the fourth z, here 10 and 20.
    CThing* pThing = m_pSpace->AddFileThing("notes.txt", "4|10|0|20|0|1000003");
    ASSERT_NE(pThing, nullptr);
    EXPECT_EQ(pThing->GetName(), "notes.txt");
    EXPECT_EQ(pThing->m_nKind, kThingKindFile);
    EXPECT_EQ(pThing->m_nId, 0);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.x, 10.0f);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.z, 20.0f);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // One entry, for the visitor. No untargeted entry is queued, so the file thing is not put down
    // for showing later.
    EXPECT_EQ(QueuedTargets(), std::vector<const CVisSockBase*>{pVisitor.get()});
    // The same name again: the thing there.
    EXPECT_EQ(m_pSpace->AddFileThing("notes.txt", "4|0|0|0|0|1000003"), pThing);
    // The second call carried another placement text and still added nothing. photo.jpg lies in
    // the folder too, but does not count until someone adds it.
    EXPECT_EQ(m_pSpace->CountThings(), 1);
}

TEST_F(SpaceContentsTest, AFileThingIsShownWithTheOwnerElseAPicturePreviewIsMade) {
    for (bool bOwnerPresent : {false, true}) {
        SCOPED_TRACE(bOwnerPresent);
        m_pSpace = MakeSpace(7, ProgramFolder() + "space\\");
        m_pSpace->m_bOwnerPresent = bOwnerPresent;
        // Sixteen rows of 16 pixels at 3 bytes each, so 48 bytes a row, all mid grey. It is
        // encoded as a real JPEG so that a preview can be made from it.
        std::vector<uint8_t> rows(size_t(48) * 16, 0x80);
        ASSERT_NE(JpegEncode24(rows.data(), 16, 16, (Folder() / "photo.jpg").string().c_str(), 90),
                  0);
        // Both passes use the same folder. The first one, without the owner, leaves a preview
        // behind that would spoil the second pass's check that none is made.
        fs::remove(Folder() / "photo.xfer");
        CThing* pThing = m_pSpace->AddFileThing("photo.jpg", "4|0|0|0|0|1000003");
        ASSERT_NE(pThing, nullptr);
        EXPECT_EQ(pThing->m_bShown, bOwnerPresent);
        EXPECT_EQ(fs::exists(Folder() / "photo.xfer"), !bOwnerPresent);
        m_pSpace.reset();
    }
}

TEST_F(SpaceContentsTest, AFileThingNeedsTheFileInTheFolderAndALocalSpace) {
    std::ofstream(Folder() / "notes.txt") << "text";
    // The file exists next to the space's folder, so the null for the two names with .. comes from
    // refusing the path and not from a missing file.
    std::ofstream(m_base.Path() / "secret.txt") << "outside";
    for (const char* pszName : {"missing.txt", "..\\secret.txt", "../secret.txt", "*.jpg"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(m_pSpace->AddFileThing(pszName, "4|0|0|0|0|1000003"), nullptr);
        EXPECT_NE(Trace().find(std::string("NF Sp::AFT ") + pszName + "\n"), std::string::npos);
    }
    EXPECT_EQ(m_pSpace->CountThings(), 0);
    // The folder's search pattern matches the platform's way, whatever the case.
    std::optional<CThingFindData> find = m_pSpace->FindFolderFile("*.TXT");
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->m_strName, "notes.txt");
    // The four bytes of "text".
    EXPECT_EQ(find->m_nSize, 4u);

    // Uses the same folder, where notes.txt does exist, so the null is due to the remote flag
    // alone.
    auto pRemote = MakeSpace(4, ProgramFolder() + "space\\");
    pRemote->m_bRemote = true;
    EXPECT_EQ(pRemote->AddFileThing("notes.txt", "4|0|0|0|0|1000003"), nullptr);
}

// ---- removing things ----

TEST_F(SpaceContentsTest, ARemovedThingIsParkedAndTheVisitorsAreTold) {
    auto pFirst = AddVisitor(1);
    auto pSecond = AddVisitor(2);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("a.txt"), false), 0);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("b.txt"), false), 1);
    CThing* pThing = m_pSpace->m_things[1].get();
    // Two things for two visitors make four entries; removing one thing takes its two away.
    ASSERT_EQ(Queue().Used(), 4u);
    // Cleared so that the flag seen after the removal was set by the removal and not by the
    // adding.
    m_pSpace->m_bChanged = false;

    EXPECT_EQ(m_pSpace->RemoveThing(pThing), 1);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    EXPECT_TRUE(m_pSpace->m_bHoles);
    // The slot is emptied, not erased, so the things behind it would keep their index.
    EXPECT_EQ(m_pSpace->m_things.size(), 2u);
    EXPECT_EQ(m_pSpace->m_things[1], nullptr);
    EXPECT_EQ(m_pSpace->CountThings(), 1);
    // The entries of the other thing stay.
    EXPECT_EQ(Queue().Used(), 2u);
    for (const auto& pSock : {pFirst, pSecond}) {
        ASSERT_EQ(pSock->m_sent.size(), 1u);
        EXPECT_EQ(KindOf(pSock->m_sent[0]), wire::MG_THINGLEAVE);
        // The number at offset 14 of the frame is the thing's index, 1 for b.txt.
        EXPECT_EQ(U32At(pSock->m_sent[0], 14), 1u);
    }
    EXPECT_TRUE(IsValidThing(pThing));
    // Takes the ownership over from the parking place, so the thing now lives as long as pParked.
    std::unique_ptr<CThing> pParked = TakeParkedThing(pThing);
    EXPECT_EQ(pParked.get(), pThing);
    // The thing still exists, but no slot holds it any more, so a second removal finds nothing and
    // returns 0.
    EXPECT_EQ(m_pSpace->RemoveThing(pThing), 0);
}

TEST_F(SpaceContentsTest, RemoteThingsAreDestroyedOrParkedWithoutAWord) {
    // The three ways of removing a remote thing must agree, each with destroying and with parking.
    struct Case {
        const char* pszHow;
        bool bDestroy;
    };
    for (const Case& c : std::initializer_list<Case>{{"all", true},
                                                     {"all", false},
                                                     {"pointer", true},
                                                     {"pointer", false},
                                                     {"id", true},
                                                     {"id", false}}) {
        SCOPED_TRACE(testing::Message() << c.pszHow << c.bDestroy);
        m_pSpace = MakeSpace(5, ProgramFolder() + "space\\");
        auto pVisitor = AddVisitor(1);
        ASSERT_EQ(m_pSpace->AddThing(false, FileThing("own.txt"), false), 0);
        auto pRemote = FileThing("remote.txt");
        pRemote->m_nFlags |= kThingRemote;
        CThing* pThing = pRemote.get();
        // Not visiting, so the thing gets its slot's index 1 as its number; the removal by id
        // below relies on that.
        ASSERT_EQ(m_pSpace->AddThing(false, std::move(pRemote), false), 1);
        m_pSpace->m_bChanged = false;
        const std::string strHow = c.pszHow;
        int nResult = 0;
        if (strHow == "all") nResult = m_pSpace->RemoveAllRemoteThings(c.bDestroy);
        if (strHow == "pointer") nResult = m_pSpace->RemoveRemoteThing(pThing, c.bDestroy);
        if (strHow == "id") nResult = m_pSpace->RemoveRemoteThingById(1, c.bDestroy);
        EXPECT_EQ(nResult, 1);
        EXPECT_EQ(m_pSpace->m_things[1], nullptr);
        EXPECT_NE(m_pSpace->m_things[0], nullptr);
        EXPECT_TRUE(m_pSpace->m_bHoles);
        // Unlike the removal of an own thing, this neither marks the space as changed nor sends
        // the visitors a leave message.
        EXPECT_FALSE(m_pSpace->m_bChanged);
        EXPECT_TRUE(pVisitor->m_sent.empty());
        // A parked thing is still a valid one; a destroyed one is no longer known.
        EXPECT_EQ(IsValidThing(pThing), !c.bDestroy);
        // Only the own thing's entry is left.
        EXPECT_EQ(Queue().Used(), 1u);
        // The own thing is never taken for a remote one.
        EXPECT_EQ(m_pSpace->RemoveRemoteThing(m_pSpace->m_things[0].get(), c.bDestroy), 0);
        EXPECT_EQ(m_pSpace->RemoveRemoteThingById(0, c.bDestroy), 0);
        m_pSpace.reset();
        ReleaseParkedContents();
        Queue().Clear();
    }
}

TEST_F(SpaceContentsTest, KillAllThingsDeletesNothingInAFolderTheGuardRefuses) {
    // A folder outside the program's base, which is what makes KillAllThings refuse it. The
    // refusal must come before anything is touched: files, slots, changed flag and visitors all
    // stay as they were.
    testsupport::CTempFolder outside{"outside"};
    std::ofstream(outside.Path() / "keep.txt") << "keep";
    std::string strFolder = outside.Path().string() + "\\";
    m_pSpace = MakeSpace(6, strFolder);
    auto pVisitor = AddVisitor(1);
    ASSERT_EQ(m_pSpace->AddThing(false, thingtest::FileThing(outside.Path(), "a.txt", "a"), false),
              0);
    m_pSpace->m_bChanged = false;
    EXPECT_EQ(m_pSpace->KillAllThings(), 0);
    EXPECT_TRUE(fs::exists(outside.Path() / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside.Path() / "a.txt"));
    EXPECT_EQ(m_pSpace->CountThings(), 1);
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_TRUE(pVisitor->m_sent.empty());
    EXPECT_NE(Trace().find("F KillAllThings " + strFolder + "\n"), std::string::npos) << Trace();
}

TEST_F(SpaceContentsTest, KillAllThingsEmptiesTheSlotsAndTheFolder) {
    auto pVisitor = AddVisitor(1);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("a.txt"), false), 0);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("b.jpg"), false), 1);
    CThing* pThing = m_pSpace->m_things[0].get();
    // Belongs to no thing and is deleted all the same: the folder's files go, not just those of
    // the slots.
    std::ofstream(Folder() / "loose.dat") << "no thing";
    fs::create_directories(Folder() / "sub");
    std::ofstream(Folder() / "sub" / "inner.txt") << "kept";

    EXPECT_EQ(m_pSpace->KillAllThings(), 1);
    EXPECT_EQ(m_pSpace->CountThings(), 0);
    EXPECT_TRUE(m_pSpace->m_bHoles);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // The things are destroyed here, not parked as RemoveThing does.
    EXPECT_FALSE(IsValidThing(pThing));
    EXPECT_EQ(Queue().Used(), 0u);
    for (const char* pszName : {"a.txt", "b.jpg", "loose.dat"})
        EXPECT_FALSE(fs::exists(Folder() / pszName)) << pszName;
    // Only the folder's own files: a sub-folder stays.
    EXPECT_TRUE(fs::exists(Folder() / "sub" / "inner.txt"));
    // One message stands for the whole clearing; no leave message is sent for each thing.
    EXPECT_EQ(Kinds(*pVisitor), std::vector<int32_t>{wire::MG_THINGALLGONE});
}

// ---- iterating and refreshing ----

TEST_F(SpaceContentsTest, IteratingSkipsEmptySlotsAndCorrectsIndices) {
    // Pushed straight into the slots, past AddThing, so the indices can be set wrong and a gap
    // left in between.
    m_pSpace->m_things.push_back(FileThing("first.txt"));
    m_pSpace->m_things.push_back(nullptr);
    m_pSpace->m_things.push_back(FileThing("third.txt"));
    m_pSpace->m_things[0]->m_nId = -1;
    m_pSpace->m_things[2]->m_nId = 7;

    // Starts at a value that is no slot, so the 0 below must come from ToFirstThing.
    int32_t nPosition = -2;
    m_pSpace->ToFirstThing(nPosition);
    EXPECT_EQ(nPosition, 0);
    std::vector<CThing*> seen;
    while (CThing* pThing = m_pSpace->GetNextThing(nPosition)) seen.push_back(pThing);
    EXPECT_EQ(seen,
              (std::vector<CThing*>{m_pSpace->m_things[0].get(), m_pSpace->m_things[2].get()}));
    // The walk sets each thing's number to its slot: -1 becomes 0 and 7 becomes 2. The empty slot
    // 1 is skipped but still counts.
    EXPECT_EQ(m_pSpace->m_things[0]->m_nId, 0);
    EXPECT_EQ(m_pSpace->m_things[2]->m_nId, 2);
    const std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("Thing first.txt idx -1 ! (corr. to 0)\n"), std::string::npos)
        << strTrace;
    EXPECT_NE(strTrace.find("Thing third.txt idx 7 ! (corr. to 2)\n"), std::string::npos);
    // A second walk finds nothing to correct.
    nPosition = 0;
    while (m_pSpace->GetNextThing(nPosition)) {}
    EXPECT_EQ(Trace(), strTrace);
}

TEST_F(SpaceContentsTest, RefreshSendsLeaveThenEnterAndGivesThePauseBack) {
    auto pFirst = AddVisitor(1);
    auto pSecond = AddVisitor(2);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("a.txt"), false), 0);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("b.txt"), false), 1);
    CThing* pThing = m_pSpace->m_things[1].get();
    // Refreshing pauses the queue while it works, so it must restore the state it found and not
    // simply switch the pause off.
    for (bool bPausedBefore : {false, true}) {
        SCOPED_TRACE(bPausedBefore);
        pFirst->m_sent.clear();
        pSecond->m_sent.clear();
        SetSendQueuePaused(bPausedBefore);
        EXPECT_EQ(m_pSpace->RefreshThing(pThing), 1);
        EXPECT_EQ(SendQueuePaused(), bPausedBefore);
        for (const auto& pSock : {pFirst, pSecond}) {
            // Both messages are there as soon as the call returns, even with the queue paused, so
            // they are sent directly and not through the queue. Leave has to come first, or the
            // visitor would drop the thing it was just given.
            EXPECT_EQ(Kinds(*pSock),
                      (std::vector<int32_t>{wire::MG_THINGLEAVE, wire::MG_THINGENTER}));
            ASSERT_EQ(pSock->m_sent.size(), 2u);
            EXPECT_EQ(U32At(pSock->m_sent[0], 14), 1u);
            EXPECT_EQ(U32At(pSock->m_sent[1], 14), 1u);
        }
    }
    // The pause belongs to the queue and not to this space, so it is switched off again after the
    // second pass.
    SetSendQueuePaused(false);
    // Not a thing: nothing sent.
    pFirst->m_sent.clear();
    EXPECT_EQ(m_pSpace->RefreshThing(nullptr), 0);
    EXPECT_TRUE(pFirst->m_sent.empty());
    EXPECT_FALSE(SendQueuePaused());
}

// ---- the visitors ----

TEST_F(SpaceContentsTest, SendingToVisitorsTriesEveryOneButTheExcluded) {
    auto pFirst = AddVisitor(1);
    auto pFailing = std::make_shared<CFailingSock>(2, 0x0A000102u);
    m_pSpace->m_visitors.push_back(pFailing);
    auto pThird = AddVisitor(3);
    const uint8_t frame[] = {1, 2, 3};
    // One failure makes the result 0 but does not stop the loop: the third visitor, behind the
    // failing one, still gets the frame.
    EXPECT_EQ(m_pSpace->SendToVisitors(frame, sizeof frame), 0);
    EXPECT_EQ(pFirst->m_sent.size(), 1u);
    EXPECT_EQ(pFailing->m_sent.size(), 1u);
    EXPECT_EQ(pThird->m_sent.size(), 1u);

    // With the failing connection excluded all the remaining sends succeed, so the result is 1.
    EXPECT_EQ(m_pSpace->SendToVisitors(frame, sizeof frame, pFailing.get()), 1);
    EXPECT_EQ(pFirst->m_sent.size(), 2u);
    EXPECT_EQ(pFailing->m_sent.size(), 1u);
    EXPECT_EQ(pThird->m_sent.size(), 2u);
    EXPECT_EQ(pThird->m_sent[1], std::vector<uint8_t>(frame, frame + 3));
    // An empty message is a failure and reaches nobody.
    EXPECT_EQ(m_pSpace->SendToVisitors(frame, 0), 0);
    EXPECT_EQ(pFirst->m_sent.size(), 2u);
}

// ---- paints ----

TEST_F(SpaceContentsTest, PaintingASurfaceTwiceKeepsOnePaintWithTheSecondText) {
    CWall* pWall = thingtest::AddWall(m_room, 3);
    const int32_t nBrick = AddMaterial("Brick", 0);
    // 0x0800 is bit 11, one of the two that make a paint special.
    const int32_t nGlass = AddMaterial("Glass", 0x0800);
    auto pVisitor = AddVisitor(1);
    const int32_t nId = pWall->GetUniqueId();

    ASSERT_EQ(m_pSpace->PaintSurface(pWall, nBrick, nullptr, false), 1);
    CSpacePaint* pFirst = m_pSpace->FindPaint(nId);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(m_pSpace->m_bSpecialPaints);
    // Shown later and sent to the visitor.
    EXPECT_EQ(QueuedTargets(), (std::vector<const CVisSockBase*>{nullptr, pVisitor.get()}));

    ASSERT_EQ(m_pSpace->PaintSurface(pWall, nGlass, nullptr, false), 1);
    ASSERT_EQ(m_pSpace->m_paints.size(), 1u);
    CSpacePaint* pSecond = m_pSpace->FindPaint(nId);
    ASSERT_NE(pSecond, nullptr);
    // The old paint is destroyed when the new one takes its place under the same surface id, so
    // pFirst may be tested for validity but not read.
    EXPECT_FALSE(IsValidSpacePaint(pFirst));
    char text[512] = {};
    // The expected text is made by the material itself for this surface id, so the test does not
    // depend on the text's format.
    m_room.m_Materials[size_t(nGlass)]->ToText(text, sizeof text, nId, nullptr);
    EXPECT_EQ(pSecond->m_item.m_strName, std::string(text));
    EXPECT_EQ(pSecond->m_item.m_nIndex, nId);
    EXPECT_TRUE(m_pSpace->m_bSpecialPaints);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // The first paint's entries went with it.
    EXPECT_EQ(Queue().Used(), 2u);
}

TEST_F(SpaceContentsTest, SpecialPaintsAreThoseOfBits11And12) {
    CWall* pWall = thingtest::AddWall(m_room, 1);
    // 0x0400 and 0x2000 are the bits just below and above the pair. Each pass paints the same
    // wall, so the last one also shows the flag falling back to false once the special paint of
    // 0x1000 has been replaced.
    for (const auto& [nFlags, bSpecial] : std::initializer_list<std::pair<uint32_t, bool>>{
             {0x0, false}, {0x0400, false}, {0x0800, true}, {0x1000, true}, {0x2000, false}}) {
        SCOPED_TRACE(nFlags);
        const int32_t nMaterial = AddMaterial("M", nFlags);
        ASSERT_EQ(m_pSpace->PaintSurface(pWall, nMaterial, nullptr, false), 1);
        EXPECT_EQ(m_pSpace->m_bSpecialPaints, bSpecial);
    }
}

TEST_F(SpaceContentsTest, PaintingNeedsTheMaterialAndTheMainThread) {
    CWall* pWall = thingtest::AddWall(m_room, 1);
    // A special material, so that the special flag staying false below means something.
    const int32_t nMaterial = AddMaterial("Brick", 0x0800);
    // The room has a single material at index 0, so 1 is just past the end.
    EXPECT_EQ(m_pSpace->PaintSurface(pWall, nMaterial + 1, nullptr, false), 0);
    EXPECT_EQ(m_pSpace->PaintSurface(pWall, -1, nullptr, false), 0);
    EXPECT_EQ(m_pSpace->PaintSurface(nullptr, nMaterial, nullptr, false), 0);

    // Starts at -1, so the 0 below must come from the call. The join comes before the reading, so
    // the two threads never touch it at once.
    int nResult = -1;
    std::thread([&] { nResult = m_pSpace->PaintSurface(pWall, nMaterial, nullptr, true); }).join();
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(m_pSpace->m_paints.empty());
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_FALSE(m_pSpace->m_bSpecialPaints);
    EXPECT_EQ(Queue().Used(), 0u);
    EXPECT_NE(Trace().find("Wrong Thread (S)"), std::string::npos) << Trace();
}

TEST_F(SpaceContentsTest, APaintAppliedNowIsMarkedAndNotQueuedForTheOwner) {
    CWall* pWall = thingtest::AddWall(m_room, 1);
    const int32_t nMaterial = AddMaterial("Brick", 0);
    ASSERT_EQ(m_pSpace->PaintSurface(pWall, nMaterial, nullptr, true), 1);
    CSpacePaint* pPaint = m_pSpace->FindPaint(pWall->GetUniqueId());
    ASSERT_NE(pPaint, nullptr);
    EXPECT_TRUE(pPaint->Applied());
    // Applied is kept as bit 0 of the item's flags; DisIncarnate brings it back to 0.
    EXPECT_EQ(pPaint->m_item.m_nFlags, 1u);
    EXPECT_EQ(Queue().Used(), 0u);
}

TEST_F(SpaceContentsTest, KillAllPaintsEmptiesTheMapAndTellsTheVisitors) {
    CWall* pWall = thingtest::AddWall(m_room, 1);
    CWall* pOther = thingtest::AddWall(m_room, 2);
    const int32_t nMaterial = AddMaterial("Glass", 0x1000);
    auto pVisitor = AddVisitor(1);
    ASSERT_EQ(m_pSpace->PaintSurface(pWall, nMaterial, nullptr, false), 1);
    ASSERT_EQ(m_pSpace->PaintSurface(pOther, nMaterial, nullptr, false), 1);
    ASSERT_TRUE(m_pSpace->m_bSpecialPaints);
    m_pSpace->m_bChanged = false;
    EXPECT_EQ(m_pSpace->KillAllPaints(), 1);
    EXPECT_TRUE(m_pSpace->m_paints.empty());
    EXPECT_FALSE(m_pSpace->m_bSpecialPaints);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // Each of the two paints had an entry for showing later and one for the visitor; all four go
    // with the paints.
    EXPECT_EQ(Queue().Used(), 0u);
    EXPECT_EQ(Kinds(*pVisitor), std::vector<int32_t>{wire::MG_PAINTALLGONE});
}

// ---- furniture ----

TEST_F(SpaceContentsTest, AShortCreationTextIsTracedAndItsGroupRemovedWithoutTheHook) {
    InstallFurnCreate();
    CPRGroup* pGroup = AddPlaceholder("abc");
    // Read now, because the group is destroyed by the next call.
    const uint32_t nNumber = pGroup->GetNameAtom();
    // The result is 1 although the text was too short to use: a bad placeholder is dropped and the
    // rest goes on.
    EXPECT_EQ(m_pSpace->IncarnateFurn(), 1);
    EXPECT_EQ(m_pSpace->FindGroupByNr(nNumber), nullptr);
    EXPECT_FALSE(IsValidPRGroup(pGroup));
    EXPECT_EQ(g_furnSeen.m_nCalls, 0);
    EXPECT_NE(Trace().find("B IncarnateFurn abc\n"), std::string::npos) << Trace();
}

TEST_F(SpaceContentsTest, TheHookMakesTheFurnitureAndTheThingsOnThePlaceholderMove) {
    InstallFurnCreate();
    // In the second pass the hook is called but makes nothing, so the vase loses its support
    // instead of moving to the new lamp.
    for (bool bHookMakes : {true, false}) {
        SCOPED_TRACE(bHookMakes);
        g_furnSeen = {};
        g_pFurnMade = nullptr;
        g_pFurnTarget = bHookMakes ? m_pSpace.get() : nullptr;
        CPRGroup* pPlaceholder = AddPlaceholder("LampCreate(1)");
        // Copied, since the placeholder is gone by the time it is compared.
        const std::string strCreation = pPlaceholder->CreationText();
        ASSERT_EQ(m_pSpace->AddThing(false, FileThing("vase.txt"), false) >= 0, true);
        CThing* pVase = m_pSpace->FindThing("vase.txt");
        // The link has two sides, the placeholder's child list and the vase's support with its
        // face. Both are set by hand here, and both must be right after the move.
        pPlaceholder->AttachChild(pVase, 4);
        pVase->m_pSupport = pPlaceholder;
        pVase->m_nSupportFace = 4;

        EXPECT_EQ(m_pSpace->IncarnateFurn(), 1);
        EXPECT_EQ(g_furnSeen.m_nCalls, 1);
        EXPECT_EQ(g_furnSeen.m_strText, strCreation);
        EXPECT_EQ(g_furnSeen.m_point.x, 1.0f);
        EXPECT_EQ(g_furnSeen.m_point.y, 0.5f);
        EXPECT_EQ(g_furnSeen.m_point.z, 3.0f);
        EXPECT_FALSE(IsValidPRGroup(pPlaceholder));
        CPRGroup* pFound = m_pSpace->FindGroupByNr(Symbols.Add("Lamp"));
        // With no furniture made both sides are null: the placeholder must not stay behind under
        // its number.
        EXPECT_EQ(pFound, g_pFurnMade);
        EXPECT_EQ(pVase->m_pSupport, static_cast<CPolyGroup*>(g_pFurnMade));
        if (bHookMakes) {
            ASSERT_NE(pFound, nullptr);
            EXPECT_EQ(pVase->m_nSupportFace, 4);
            ASSERT_EQ(pFound->m_nChildren, 1);
            EXPECT_EQ(pFound->m_pChildren[0].m_pChild, pVase);
            EXPECT_EQ(pFound->m_pChildren[0].m_nFace, 4);
            m_pSpace->DeleteGroup(pFound);
        } else {
            // No support means no face either, and -1 says so.
            EXPECT_EQ(pVase->m_nSupportFace, -1);
        }
        // The next pass adds a new vase.txt and looks it up by name, so the old one must not be
        // found first.
        m_pSpace->m_things.clear();
    }
}

TEST_F(SpaceContentsTest, OnlyScriptedGroupsGoToTheHook) {
    InstallFurnCreate();
    auto pPlain = std::make_unique<CPRGroup>();
    pPlain->SetNameAtom(Symbols.Add("Table"));
    pPlain->m_nKind = 1;
    // It has a creation text like a placeholder but lacks the scripted flag, so it must survive
    // untouched.
    pPlain->m_szPosName = "TableCreate(2)";
    CPRGroup* pKept = pPlain.get();
    m_pSpace->m_groups[uint16_t(pKept->GetNameAtom())] = std::move(pPlain);
    EXPECT_EQ(m_pSpace->IncarnateFurn(), 1);
    EXPECT_EQ(g_furnSeen.m_nCalls, 0);
    EXPECT_EQ(m_pSpace->FindGroupByNr(pKept->GetNameAtom()), pKept);
}

TEST_F(SpaceContentsTest, TheRoomsDescriptorsBindTheSpacesGroupsOrMakeNewOnes) {
    auto MakeDesc = [this](const char* pszName) {
        auto pDesc = std::make_shared<CPRGroupDesc>();
        pDesc->m_atomName = Symbols.Add(pszName);
        pDesc->m_nKind = 1;
        pDesc->m_pRoom = &m_room;
        // The room files its descriptors under the low 16 bits of the atom, the same part that
        // keys the space's groups, and that is how the two are matched.
        m_room.m_GroupDescs[int32_t(pDesc->m_atomName & 0xFFFF)] = pDesc;
        return pDesc;
    };
    auto pChair = MakeDesc("Chair");
    auto pDesk = MakeDesc("Desk");
    // The space knows the chair already, from another room.
    auto pOld = std::make_unique<CPRGroup>();
    pOld->SetNameAtom(pChair->m_atomName);
    pOld->m_nKind = 1;
    CRoom other;
    pOld->m_pRoom = &other;
    CPRGroup* pKnown = pOld.get();
    m_pSpace->m_groups[uint16_t(pChair->m_atomName)] = std::move(pOld);

    EXPECT_EQ(m_pSpace->IncarnatePRGroup(), 1);
    ASSERT_EQ(m_pSpace->m_groups.size(), 2u);
    EXPECT_EQ(m_pSpace->FindGroupByNr(pChair->m_atomName), pKnown);
    // The known group is kept and bound to the current room and its descriptor, so pointers to it
    // stay good; only the desk gets a new group.
    EXPECT_EQ(pKnown->m_pRoom, &m_room);
    EXPECT_EQ(pKnown->m_pDesc, pChair.get());
    CPRGroup* pMade = m_pSpace->FindGroupByNr(pDesk->m_atomName);
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pMade->GetNameAtom(), pDesk->m_atomName);
    EXPECT_EQ(pMade->m_pRoom, &m_room);
    EXPECT_EQ(pMade->m_pDesc, pDesk.get());
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // Again: nothing new.
    m_pSpace->m_bChanged = false;
    // A group already bound to its descriptor is returned as it is, and the space is not marked as
    // changed.
    EXPECT_EQ(m_pSpace->IncarnatePRGroupS(pDesk->m_atomName, pDesk.get()), pMade);
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_EQ(m_pSpace->IncarnatePRGroupS(1, nullptr), nullptr);
    // The space goes while the local room and the descriptors still exist.
    m_pSpace.reset();
}

// ---- showing ----

TEST_F(SpaceContentsTest, IncarnatingShowsThingsAndPaintsOnceAndDisIncarnatingResets) {
    CWall* pWall = thingtest::AddWall(m_room, 1);
    const int32_t nMaterial = AddMaterial("Brick", 0);
    ASSERT_EQ(m_pSpace->AddThing(false, FileThing("a.txt"), false), 0);
    // Applied at once, which lets the next check show that DisIncarnate leaves the paint alone
    // while the space is not shown.
    ASSERT_EQ(m_pSpace->PaintSurface(pWall, nMaterial, nullptr, true), 1);
    CSpacePaint* pPaint = m_pSpace->FindPaint(pWall->GetUniqueId());
    ASSERT_TRUE(pPaint->Applied());

    EXPECT_EQ(m_pSpace->DisIncarnate(), 1);  // not shown: nothing to do
    EXPECT_TRUE(pPaint->Applied());

    m_pSpace->IncarnateThiPa();
    EXPECT_TRUE(m_pSpace->m_bIncarnated);
    EXPECT_TRUE(m_pSpace->m_things[0]->m_bShown);
    // Already shown, so the second call returns 1 at once.
    EXPECT_EQ(m_pSpace->IncarnateThiPa(), 1);

    EXPECT_EQ(m_pSpace->DisIncarnate(), 1);
    EXPECT_FALSE(m_pSpace->m_bIncarnated);
    EXPECT_FALSE(pPaint->Applied());
    // Back to not applied, so the paint can be applied anew when the space is shown again.
    EXPECT_EQ(pPaint->m_item.m_nFlags, 0u);
    // A negative chunk means the thing has no place in the room any more.
    EXPECT_LT(m_pSpace->m_things[0]->m_nChunk, 0);
}

}  // namespace
