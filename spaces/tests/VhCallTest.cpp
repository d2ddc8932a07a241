// The house-and-visitor function module over the real script system, space manager, records,
// house handler rows, settings store and rooms' door: its rows and constants, the hook slots and
// their verdicts, house signals, messages to one peer, furniture menus and program states. The
// visitors are recording connections; the peer link and the shell are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "net/wire/tests/GoldenFrames.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Props.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/HookVerdict.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"
#include "spaces/vhcall/VhHouse.h"

namespace {

using basetest::CPortFake;
using spacestest::CVisSockRecorder;

// Compiled by SetUp, these routines leave evidence in the #trail global. Note appends its text and
// a semicolon, so a test can read both which routines ran and in what order. Sig1 answers TRUE and
// Sig2 FALSE on purpose: a handler's answer decides what the next one receives in h. Stop, Nil and
// Seven supply the three kinds of hook answer: a BOOL, NIL and an INT. MenuShort pairs three
// captions with two actions, which FurnMenu must refuse.
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "FUNCTION Sig1(s, t, h)\nNote(\"sig1 \" + t)\nRETURN TRUE\n"
    "FUNCTION Sig2(s, t, h)\nIF h\nNote(\"sig2 handled \" + t)\nELSE\n"
    "Note(\"sig2 open \" + t)\nENDIF\nRETURN FALSE\n"
    "FUNCTION Stop(n, a)\nNote(\"door\")\nRETURN FALSE\n"
    "FUNCTION Nil(s)\nRETURN NIL\n"
    "FUNCTION Seven(s)\nRETURN 7\n"
    "FUNCTION Help\nRETURN ##IDC_HELP\n"
    "FUNCTION Bmp\nRETURN ##FILE_BMP\n"
    "FUNCTION Jfif\nRETURN ##FILE_JFIF\n"
    "FUNCTION UserSet\nRETURN ##HH_USER_SET\n"
    "FUNCTION UseNil\nRETURN ThingUseHandler()\n"
    "FUNCTION MenuSingle\nRETURN FurnMenu(\"Lamp\", {\"Light\", \"Dim\"}, \"Switch\")\n"
    "FUNCTION MenuOnly\nRETURN FurnMenu(\"Lamp\")\n"
    "FUNCTION MenuShort\nRETURN FurnMenu(\"Lamp\", {\"a\", \"b\", \"c\"}, {#X, #Y})\n"
    "FUNCTION MenuKinds\nRETURN FurnMenu(#Lamp, {\"Say\", \"Run\"}, {\"hello\", \"Go\"}, "
    "{2, 1})\n"
    "FUNCTION MenuActions\nRETURN FurnMenu(#Lamp, {\"One\"}, {\"First\"})\n"
    "FUNCTION Dump(s)\nRETURN SetState(##STATE_DUMP, s)\n";

// Adds the compiled scripts, the faked peer link and an empty trail to the house fixture. Tests
// drive the module two ways: Sys calls a row directly with CPoly arguments and yields its raw
// value, while Call runs a script routine and yields the result as text.
class VhCallTest : public spacestest::CVhHouseTest {
protected:
    VhCallTest() : CVhHouseTest("vhcall") {}

    // The order matters: a fatal failure in the base set-up ends this one before anything touches
    // a half-built script system, and the scripts must be loaded before Reset can be called. Reset
    // gives #trail a text value, which Note needs for its concatenation and which lets a test
    // compare an untouched trail with "".
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhHouseTest::SetUp());
        Load(kScripts);
        LinkPeer();
        Call("Reset");
    }
    // Hook slots and handler rows are reached through free functions and outlive a fixture object,
    // so they are emptied here while the base fixture still stands. A leftover routine would break
    // the tests that expect symbol 0 as the first previous hook, or TRUE when a handler is first
    // added.
    void TearDown() override {
        ClearVhHooks();
        FreeHouseHandlers();
        CVhHouseTest::TearDown();
    }

    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
    // Symbols.Add enters the name if it is new, so a symbol can be built for a routine that no
    // script defines.
    static CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }
    static CPoly True() { return CPoly::Bool(1); }
    // Reads the menu back through the spaces port, the way in for other modules, instead of
    // looking into the module's own storage. An empty list stands for no menu.
    std::vector<CScriptMenuRecord> Menu(const char* pszName) {
        std::vector<CScriptMenuRecord> menu;
        SpacesPort()->ScriptMenu(Symbols.Add(pszName), menu);
        return menu;
    }
};

// ---- the rows and the constants ----

constexpr uint32_t S = kPolyString, Y = kPolySymbol, SY = kPolySymbolString, B = kPolyBool,
                   I = kPolyInt, P = kPolyPointer, V = kPolyVector, A = kPolyArray;

// A signature lists the fewest and most arguments, the accepted types for each position and the
// result type. Joined type bits mean that either kind is taken: SY accepts text or a symbol, and
// the third argument of FurnMenu accepts an array, text or a symbol.
TEST_F(VhCallTest, TheRowsHaveTheirSignatures) {
    using Case = CSignature;
    const Case cases[] = {
        {"TextInputHook", 0, 1, {SY}, Y, 0x20},
        {"DoorHook", 0, 1, {SY}, Y, 0x20},
        {"HealthHook", 0, 1, {SY}, Y, 0x20},
        {"ButtonHook", 0, 1, {SY}, Y, 0x20},
        {"MoveHook", 0, 1, {SY}, Y, 0x20},
        {"ChatHook", 0, 1, {SY}, Y, 0x20},
        {"VisEnterHook", 0, 1, {SY}, Y, 0x20},
        {"MsgHook", 0, 1, {SY}, Y, 0x20},
        {"DragToServantHook", 0, 1, {SY}, Y, 0x20},
        {"OwnerStoppedHook", 0, 1, {SY}, Y, 0x20},
        {"OwnerChangedHook", 0, 1, {SY}, Y, 0x20},
        {"ViewChgHook", 0, 1, {SY}, Y, 0x20},
        {"EscHook", 0, 1, {SY}, Y, 0x20},
        {"OwnerReceivedHook", 0, 1, {SY}, Y, 0x20},
        {"OwnerInteractHook", 0, 1, {SY}, Y, 0x20},
        {"RenameHook", 0, 1, {SY}, Y, 0x20},
        {"ArtDecoHook", 0, 1, {SY}, Y, 0x20},
        {"DragHook", 0, 1, {SY}, Y, 0x20},
        {"ExtDropHook", 0, 1, {SY}, Y, 0x20},
        {"ThingSetHandler", 2, 2, {S, SY}, B, 0},
        {"ThingUseHandler", 0, 1, {B}, B, 0},
        {"HouseSignal", 1, 3, {S, B, B}, B, 0},
        {"HoSigHandAdd", 1, 1, {SY}, B, 0},
        {"HoSigHandDel", 1, 1, {SY}, B, 0},
        {"HouseHandAdd", 2, 2, {I, SY}, B, 0},
        {"HouseHandDel", 2, 2, {I, SY}, B, 0},
        {"VisCall", 2, 2, {P, S}, B, 0},
        {"VisRoomSig", 2, 2, {P, S}, B, 0},
        {"ShotDescSend", 8, 8, {P, I, V, V, I, P, I, I}, B, 0},
        {"FurnMenu", 1, 4, {SY, A, A | SY, A}, B, 0},
        {"FurnCheckFlag", 2, 2, {P, I}, B, 0},
        {"NoFurnAdd", 0, 1, {B}, B, 0},
        {"QueryState", 1, 1, {I}, 0x01000000, 0},
        {"SetState", 1, 2, {I, 0}, B, 0},
        {"FireEvent", 1, 3, {I, 0, 0}, B, 0},
    };
    ASSERT_EQ(std::size(cases), 35u);
    // The rows are spread over two tables, 19 hooks and 16 others in this list. Comparing the sum
    // makes a row added to or dropped from either table fail here until the list follows.
    ASSERT_EQ(VhHookRows().size() + VhHouseRows().size(), std::size(cases));
    // ExpectSignature stops the test on a fatal failure, so the looked-up row is dereferenced only
    // after its signature has been checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_NO_FATAL_FAILURE(ExpectSignature(c));
        EXPECT_EQ(SysfuncLookupName(c.pszName)->m_pFolder, nullptr);
    }
}

// Checks the constants twice: first the table itself, entry by entry and in order, then each name
// through the symbol lookup that scripts depend on. The second pass would notice a name whose
// effective record holds another value than the one listed here.
TEST_F(VhCallTest, EveryConstantResolvesToItsValue) {
    struct Case {
        const char* pszName;
        int32_t nValue;
    };
    // By group, in the table's order.
    const Case cases[] = {
        {"NEUTRAL", 1}, {"SMILE", 2}, {"LAUGH", 3}, {"SAD", 4}, {"ANGRY", 5}, {"PASSIONATE", 6},
        {"SICK", 7}, {"ABSURD", 8}, {"INTOXICATED", 9}, {"TIRED", 10}, {"ASTONISHED", 11},
        {"SOCK_DGRAM", 2}, {"SOCK_STREAM", 1},
        {"NORMAL", 0}, {"SMALL", 1}, {"LORES", 2},
        {"CT_UNKNOWN", 0}, {"CT_ACTOR", 1}, {"CT_GROUP", 2}, {"CT_WF", 3}, {"CT_FLOOR", 4},
        {"CT_WALL", 5}, {"CT_CEILING", 6}, {"CT_SPRITE", 7}, {"CT_BALLOON", 8}, {"CT_FLMENU", 9},
        {"CT_SPOLY", 10}, {"CT_RONIN", 11},
        {"FILE_JFIF", 0}, {"FILE_TIF", 0}, {"FILE_BMP", 0}, {"FILE_PCX", 0}, {"FILE_PNG", 0},
        {"FILE_TGA", 0},
        {"IDC_ARROW", 32512}, {"IDC_BEAM", 32513}, {"IDC_WAIT", 32514}, {"IDC_CROSS", 32515},
        {"IDC_UPARROW", 32516}, {"IDC_SIZE", 32640}, {"IDC_ICON", 32641},
        {"IDC_SIZENWSE", 32642}, {"IDC_SIZENESW", 32643}, {"IDC_SIZEWE", 32644},
        {"IDC_SIZENS", 32645}, {"IDC_SIZEALL", 32646}, {"IDC_NO", 32648},
        {"IDC_APPSTARTING", 32650}, {"IDC_HELP", 32651},
        {"DBC_BELL", 11}, {"DBC_CAMERA", 12}, {"DBC_FAVOPLA", 13}, {"DBC_PLANET", 14},
        {"DBC_NAVIGATOR", 15}, {"DBC_SACK", 16}, {"DBC_THEATRICS", 23}, {"DBC_BODYSHOP", 24},
        {"DBC_LOGWINDOW", 25}, {"DBC_PAINTER", 33}, {"DBC_RBUILDER", 34}, {"DBC_MODWIZ", 35},
        {"DBC_CONWIZ", 36}, {"DBC_SEL0", 0}, {"DBC_SEL1", 1}, {"DBC_SEL2", 2},
        {"GSFX_EXPLODE", 0}, {"GSFX_FLATTEN", 1},
        {"DIR_GRAPHDESC_IDX", 0}, {"DIR_TEXTURE_IDX", 1}, {"DIR_SURFACE_IDX", 2},
        {"DIR_SPRITE_IDX", 3}, {"DIR_ROOM_IDX", 4}, {"DIR_DB_IDX", 5}, {"DIR_MOD_IDX", 6},
        {"DIR_SPC_IDX", 7}, {"DIR_FILERULE_IDX", 8}, {"DIR_OUTFIT_IDX", 9},
        {"ACTORVIEW", 2147483647},
        {"PPF_TRANS_CYAN", 0}, {"PPF_ROTATE", 1},
        {"RD_WIDTH", 0}, {"RD_HEIGHT", 1},
        {"FP_NEAR_OWNER", 1}, {"FP_OWNER_VIS", 2}, {"FP_NO_STACK", 4}, {"FP_PREF_SHELF", 8},
        {"FP_PREF_TABLE", 16}, {"FP_NEAR_ARCDOOR", 32}, {"FP_NEW_VISITOR", 64},
        {"FP_LOOKAT", 128}, {"FP_UPDOWNOK", 256}, {"FP_AT_ARCDOOR", 512},
        {"FP_ARCDELIVERY", 1024}, {"FP_ROTOK", 2048},
        {"HH_RCV_FILE", 1}, {"HH_ROOM_SIG", 0}, {"HH_FURN_MOV", 2}, {"HH_CHAT", 7},
        {"HH_WHISPER", 8}, {"HH_WALKTO", 5}, {"HH_TELEPORT", 6}, {"HH_EXPNOTIFY", 9},
        {"HH_PSTNOTIFY", 10}, {"HH_RACTORCHG", 11}, {"HH_TPLINFOCHG", 12}, {"HH_EXIT", 3},
        {"HH_ENTRY", 4}, {"HH_RENAME", 13}, {"HH_SHOT", 14}, {"HH_SPRITECLICK", 15},
        {"HH_ACTORCRE", 16}, {"HH_INTERACT", 17}, {"HH_FINTERACT", 18}, {"HH_CONFIRM", 19},
        {"HH_USER_SET", 20},
        {"VI_HOUSENAME", 0}, {"VI_ROOMNAME", 1}, {"VI_SOCKET", 2}, {"VI_TIMEOUT", 3},
        {"VI_IA", 4}, {"VI_ROOMIDX", 5}, {"VI_SPACEIDX", 6}, {"VI_LASTACT", 7},
        {"VI_USERNAME", 8}, {"VI_USERTPL", 9}, {"VI_USEROUTFIT", 10}, {"VI_USERSOUL", 11},
        {"VI_USERPOS", 12}, {"VI_USERYROT", 13},
        {"DM_LOCAL_EXF", 1}, {"DM_LOCAL_EXS", 2}, {"DM_REMOTE_S", 4}, {"DM_PASS_OWNER", 8},
        {"DM_PASS_ID", 64}, {"DM_GRAYED", 16}, {"DM_CHECKED", 32},
        {"PRF_CASTSHADOW", 1}, {"PRF_DYNCREATED", 2}, {"PRF_NONSTACKABLE", 8},
        {"SD_REQ", 0}, {"SD_ACK", 1},
        {"FIG_RECTANGLE", 0}, {"FIG_ELLIPSE", 1}, {"FIG_LINE", 2}, {"FIG_ROUNDRECT", 3},
        {"STATE_FURNADD", 1}, {"STATE_MAXNRBROWSER", 2}, {"STATE_TC_BACKDROP", 3},
        {"STATE_PERM_TE", 4}, {"STATE_ROOM_MODE", 7}, {"STATE_COMM_LOGIN", 8},
        {"STATE_IN_REM_TRANSIT", 9}, {"STATE_NET_LOGIN", 10}, {"STATE_NET", 11},
        {"STATE_CLEAR_CACHE", 12}, {"STATE_MAXIMIZE", 13}, {"STATE_MINIMIZE", 14},
        {"STATE_USER_SET", 16}, {"STATE_OFFLINE", 17}, {"STATE_SHOW_HASH", 18},
        {"STATE_DUMP", 19}, {"STATE_IN_ACTSTUDIO", 23}, {"STATE_COMM_IN", 15},
        {"STATE_HW_RENDERER", 20}, {"STATE_USER", 21}, {"STATE_USER_PATH", 22},
    };
    // IDC_HELP stands twice in the module's table.
    ASSERT_EQ(std::size(cases) + 1, 167u);
    // One more than the list above, since the repeated IDC_HELP is listed only once there.
    ASSERT_EQ(VhConstants().size(), 167u);
    for (size_t i = 0; i < VhConstants().size(); ++i) {
        SCOPED_TRACE(i);
        // Registered in the table's order: each name's record is the last of that name.
        const FixedSymbolRecord& constant = VhConstants()[i];
        // IDC_HELP is case 48 and fills table entries 48 and 49. From entry 49 on, the case index
        // therefore lags by one: entry 49 maps to case 48 again, and entry 50 to case 49,
        // DBC_BELL. Inserting a constant before IDC_HELP means moving the 49 as well.
        const Case& c = cases[i < 49 ? i : i - 1];
        EXPECT_STREQ(constant.m_pszName, c.pszName);
        EXPECT_EQ(constant.m_nValue, c.nValue);
        EXPECT_STREQ(constant.m_pszComment, "");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // No constant in the list is -1, so a lookup that reports success without storing a value
        // still fails the comparison.
        int32_t nValue = -1;
        ASSERT_TRUE(FixedSymbolValue(FixedSymbols.Find(c.pszName), &nValue));
        EXPECT_EQ(nValue, c.nValue);
    }
}

// Goes through the compiler's ## syntax, which the table checks above don't touch. Call returns
// text, hence the quoted numbers.
TEST_F(VhCallTest, CompiledScriptsReadTheConstants) {
    EXPECT_EQ(Call("Help"), "32651");
    EXPECT_EQ(Call("Bmp"), "0");
    EXPECT_EQ(Call("Jfif"), "0");
    EXPECT_EQ(Call("UserSet"), "20");
}

// An omitted optional argument arrives as NIL; an optional BOOL given INT 1 counts as FALSE.
TEST_F(VhCallTest, OmittedArgumentsAreNilAndOnlyABoolIsTrue) {
    // The flag starts as TRUE because only then can NIL be told from FALSE: an omitted argument
    // taken for FALSE would switch it off, whereas NIL leaves it on and merely reports it.
    SetThingHandlerFlag(true);
    EXPECT_EQ(Call("UseNil"), "TRUE");
    EXPECT_TRUE(ThingHandlerFlag());
    // The flag is global, so it is switched off again before the other rows are tried.
    SetThingHandlerFlag(false);

    ASSERT_TRUE(IsBool(Sys("HoSigHandAdd", {Str("Sig2")}), true));
    // The signal itself is accepted in both calls; only the own handlers depend on the second
    // argument. INT 1 leaves the trail empty, while a real TRUE runs Sig2, which sees h as FALSE
    // because no handler ran before it.
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("one"), CPoly::Int(1)}), true));
    EXPECT_EQ(Call("Trail"), "") << "fSelf INT 1 is no TRUE";
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("two"), True()}), true));
    EXPECT_EQ(Call("Trail"), "sig2 open two;");

    // NoFurnAdd answers the state before the call. INT 1 counts as FALSE and keeps the switch at
    // 0, TRUE answers FALSE and sets it to 1, and the call without an argument answers TRUE and
    // leaves the 1 in place.
    EXPECT_TRUE(IsBool(Sys("NoFurnAdd", {CPoly::Int(1)}), false));
    EXPECT_EQ(VhSwitches().m_nNoFurnAdd.load(), 0);
    EXPECT_TRUE(IsBool(Sys("NoFurnAdd", {True()}), false));
    EXPECT_TRUE(IsBool(Sys("NoFurnAdd"), true));
    EXPECT_EQ(VhSwitches().m_nNoFurnAdd.load(), 1);
}

// Pins the conversions the rows share. The fallback of VhOptBool applies to NIL alone, so an
// explicit FALSE wins over a fallback of true. VhInt gives 2 for 2.5 and 0 for NIL, and VhText
// keeps NIL apart from text by answering nullopt.
TEST_F(VhCallTest, TheArgumentKitReadsAsTheRuntimeDoes) {
    EXPECT_TRUE(VhOptBool(True()));
    EXPECT_FALSE(VhOptBool(CPoly::Int(1)));
    EXPECT_TRUE(VhOptBool(CPoly::Nil(), true));
    EXPECT_FALSE(VhOptBool(CPoly::Bool(0), true));
    EXPECT_EQ(VhInt(CPoly::Real(2.5)), 2);
    EXPECT_EQ(VhInt(CPoly::Bool(1)), 1);
    EXPECT_EQ(VhInt(CPoly::Nil()), 0);
    EXPECT_EQ(VhText(CPoly::Nil()), std::nullopt);
    EXPECT_EQ(VhText(CPoly::Int(12)), "12");
    const uint32_t nDoor = VhRoutineAtom(Str("Door"));
    EXPECT_NE(nDoor, 0u);
    // Text and symbol arguments must end in the same atom, otherwise a handler added by text could
    // not be found again by its symbol.
    EXPECT_EQ(nDoor, Symbols.Find("Door"));
    {
        sysfunctest::CRecordedBoxes boxes;
        // Unlike NIL, which quietly becomes 0, text that is asked for as a number is reported and
        // then read as 0.
        EXPECT_EQ(VhInt(Str("x")), 0);
        EXPECT_EQ(boxes.m_texts.size(), 1u) << "the runtime's type error";
    }
    // NIL the current space, a handle the space of it; a number that is no handle none.
    EXPECT_EQ(VhSpaceArg(CPoly::Nil()), m_pSpace);
    EXPECT_EQ(VhSpaceArg(CPoly::Int(12345)), nullptr);
}

TEST_F(VhCallTest, TheMainThreadCheckReportsAndRaisesElsewhere) {
    VhAssertMainThread(__LINE__);  // nothing on the main thread
    sysfunctest::CRecordedBoxes boxes;
    bool bRaised = false;
    // The exception has to be caught inside the thread, since one that leaves a thread function
    // ends the whole program. The flag needs no lock because it is read only after join.
    std::thread other([&] {
        try {
            VhAssertMainThread(4711);
        } catch (const CScriptException&) {
            bRaised = true;
        }
    });
    other.join();
    EXPECT_TRUE(bRaised);
    // The recorder was set up before the thread started, so it catches the report made there. The
    // box holds only the fixed text, without the line number passed in.
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_EQ(boxes.m_texts[0], "Wrong Thread");
}

// Covers an absolute path, a climb out of the folder written with a backslash, and a name inside
// the folder. The last must come back usable, which shows that the guard doesn't simply refuse
// everything.
TEST_F(VhCallTest, ThePathGuardRefusesPathsOutsideTheProgramFolder) {
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_THROW(VhGuardPath("/etc/passwd"), CScriptException);
    EXPECT_THROW(VhGuardWritePath(ProgramFolder() + "..\\x.txt"), CScriptException);
    EXPECT_EQ(VhGuardWritePath(ProgramFolder() + "ok.txt").filename(), "ok.txt");
}

// ---- the hooks ----

TEST_F(VhCallTest, RegisteringGivesThePreviousRoutineAndClears) {
    struct Case {
        const char* pszName;
        EVhHook hook;
    };
    const Case cases[] = {
        {"TextInputHook", EVhHook::TextInput}, {"DoorHook", EVhHook::Door},
        {"HealthHook", EVhHook::Health}, {"ButtonHook", EVhHook::Button},
        {"MoveHook", EVhHook::Move}, {"ChatHook", EVhHook::Chat},
        {"VisEnterHook", EVhHook::VisEnter}, {"MsgHook", EVhHook::Msg},
        {"DragToServantHook", EVhHook::DragToServant},
        {"OwnerStoppedHook", EVhHook::OwnerStopped},
        {"OwnerChangedHook", EVhHook::OwnerChanged}, {"ViewChgHook", EVhHook::ViewChg},
        {"EscHook", EVhHook::Esc}, {"OwnerReceivedHook", EVhHook::OwnerReceived},
        {"OwnerInteractHook", EVhHook::OwnerInteract}, {"RenameHook", EVhHook::Rename},
        {"ArtDecoHook", EVhHook::ArtDeco}, {"DragHook", EVhHook::Drag},
        {"ExtDropHook", EVhHook::ExtDrop},
    };
    // Ties the list to the number of slots, so a new hook can't be added without a case here.
    ASSERT_EQ(std::size(cases), size_t(kVhHookCount));
    const uint32_t nFirst = Symbols.Add("First");
    const uint32_t nSecond = Symbols.Add("Second");
    // Takes each slot through a full round: empty, First, Second, empty. Each call answers the
    // routine it replaces, with symbol 0 for an empty slot, so a script can save the old hook and
    // put it back later.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Sys(c.pszName, {Str("First")}), CPoly::Symbol(0));
        // The text argument is stored as the atom of the same name, so both argument kinds compare
        // as plain numbers.
        EXPECT_EQ(VhHookRoutine(c.hook), nFirst);
        // The routine need not exist.
        EXPECT_EQ(Sys(c.pszName, {Sym("Second")}), CPoly::Symbol(nFirst));
        EXPECT_EQ(VhHookRoutine(c.hook), nSecond);
        // Every other slot is its own.
        for (const Case& other : cases)
            if (other.hook != c.hook) {
                // Earlier rounds ended with a clearing call, so a value other than 0 means that
                // this row wrote into a foreign slot.
                EXPECT_EQ(VhHookRoutine(other.hook), 0u) << other.pszName;
            }
        // Called without an argument, the row clears the slot and still hands back the last
        // routine.
        EXPECT_EQ(Sys(c.pszName), CPoly::Symbol(nSecond));
        EXPECT_EQ(VhHookRoutine(c.hook), 0u);
    }
}

// The slots the other modules read: the owner's, the servant drop's and the health hook where
// they live, the door, chat and view-change hooks through the spaces port.
TEST_F(VhCallTest, TheEventSitesReadTheSlots) {
    // One atom goes into eight slots. Each reader is then asked for it, which proves that the row
    // and the place that raises the event share the same storage.
    const uint32_t nAtom = Symbols.Add("Watch");
    for (const char* psz : {"OwnerStoppedHook", "OwnerChangedHook", "OwnerInteractHook",
                            "HealthHook", "DoorHook", "ChatHook", "ViewChgHook",
                            "DragToServantHook"})
        Sys(psz, {Sym("Watch")});
    EXPECT_EQ(DragToServantHook(), nAtom);
    EXPECT_EQ(OwnerStoppedHook(), nAtom);
    EXPECT_EQ(OwnerChangedHook(), nAtom);
    EXPECT_EQ(OwnerInteractHook(), nAtom);
    EXPECT_EQ(HealthHookRoutine(), nAtom);
    EXPECT_EQ(SpacesPort()->DoorHookRoutine(), nAtom);
    EXPECT_EQ(SpacesPort()->ChatHookRoutine(), nAtom);
    EXPECT_EQ(SpacesPort()->ViewChangeRoutine(), nAtom);
    // Clearing must also reach slots kept outside this module, such as the owner's and the health
    // hook. Otherwise a routine would stay hooked after a reset.
    ClearVhHooks();
    EXPECT_EQ(OwnerStoppedHook(), 0u);
    EXPECT_EQ(HealthHookRoutine(), 0u);
    EXPECT_EQ(SpacesPort()->DoorHookRoutine(), 0u);
}

// Activate answers 0 when the hook forbids the passage and 1 when it goes ahead. After clearing,
// the trail still holds a single "door;", so the second passage succeeded because no hook ran, not
// because one answered differently.
TEST_F(VhCallTest, ADoorHookAnsweringFalseStopsThePassageUntilItIsCleared) {
    CDoor door;
    Sys("DoorHook", {Str("Stop")});
    EXPECT_EQ(door.Activate(nullptr), 0);
    EXPECT_EQ(Call("Trail"), "door;");
    Sys("DoorHook");
    EXPECT_EQ(door.Activate(nullptr), 1);
    EXPECT_EQ(Call("Trail"), "door;");
}

// NIL lets the action go on, a BOOL decides, anything else is the runtime's type error.
TEST_F(VhCallTest, TheVerdictOfAHookRoutine) {
    const CPoly line = Str("hello");
    struct Case {
        const char* pszRoutine;
        bool bGoesOn;
        size_t nBoxes;
    };
    // Each case is a routine, whether the action goes on, and how many error boxes appear. Seven
    // is the delicate one: a wrong type is reported once and then counts as a refusal, not as
    // consent.
    for (auto [pszRoutine, bGoesOn, nBoxes] :
         {Case{"Nil", true, 0}, Case{"Stop", false, 0}, Case{"Seven", false, 1}}) {
        SCOPED_TRACE(pszRoutine);
        Sys("TextInputHook", {Str(pszRoutine)});
        // A new recorder for each case starts the count at zero, and it exists before the call so
        // that reports from the routine and from the verdict are both counted.
        sysfunctest::CRecordedBoxes boxes;
        CPoly result;
        CPoly args[2] = {line, CPoly::Nil()};
        // Calls the routine through the slot, as an event site does, with two arguments. Nil and
        // Seven declare just one parameter, yet their cases still expect the normal verdicts.
        SimCallFunction(VhHookRoutine(EVhHook::TextInput), result, 2, args,
                        CurrentRuntimeThread());
        EXPECT_EQ(HookVerdict(result), bGoesOn);
        EXPECT_EQ(boxes.m_texts.size(), nBoxes);
    }
    EXPECT_TRUE(HookVerdict(True()));
}

TEST_F(VhCallTest, ThingHandlersAreSettingsOfTheExtension) {
    EXPECT_TRUE(IsBool(Sys("ThingSetHandler", {Str(".jpg"), Str("OpenPic")}), true));
    EXPECT_EQ(RegGetString("MODEL\\.JPG", "Handler", "?"), "OpenPic");
    EXPECT_TRUE(IsBool(Sys("ThingSetHandler", {Str(".Wav"), Sym("PlayIt")}), true));
    EXPECT_EQ(RegGetString("MODEL\\.WAV", "Handler", "?"), "PlayIt");
    EXPECT_TRUE(IsBool(Sys("ThingSetHandler", {Str(".jpg"), CPoly::Nil()}), true));
    // NIL stores an empty name and doesn't delete the value: if it were missing, the read would
    // give the "?" fallback.
    EXPECT_EQ(RegGetString("MODEL\\.JPG", "Handler", "?"), "");
}

// The answer is the state before the call. Without an argument the row is a pure query, and with a
// BOOL it sets the flag.
TEST_F(VhCallTest, ThingUseHandlerSwitchesAndAnswersThePreviousState) {
    SetThingHandlerFlag(false);
    EXPECT_TRUE(IsBool(Sys("ThingUseHandler"), false));
    EXPECT_FALSE(ThingHandlerFlag());
    EXPECT_TRUE(IsBool(Sys("ThingUseHandler", {True()}), false));
    EXPECT_TRUE(ThingHandlerFlag());
    EXPECT_TRUE(IsBool(Sys("ThingUseHandler", {CPoly::Bool(0)}), true));
    EXPECT_FALSE(ThingHandlerFlag());
}

// ---- house signals and handlers ----

TEST_F(VhCallTest, AloneAtHomeASignalGoesNowhere) {
    // A handler is registered so that the empty trail means something: without TRUE as second
    // argument the signal must not come back to the own handlers, even though nobody else is there
    // to get it.
    ASSERT_TRUE(IsBool(Sys("HoSigHandAdd", {Str("Sig1")}), true));
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("lights")}), true));
    EXPECT_TRUE(m_kinds.empty()) << "no message was built";
    EXPECT_TRUE(m_toHost.empty());
    EXPECT_EQ(Call("Trail"), "");
    // An empty or NIL signal name is refused before anything else, even when the own handlers are
    // asked for.
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("")}), false));
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {CPoly::Nil(), True()}), false));
}

TEST_F(VhCallTest, TheOwnHandlersRunInOrderWithTheHandledFlag) {
    EXPECT_TRUE(IsBool(Sys("HoSigHandAdd", {Str("Sig1")}), true));
    // Text "Sig1" and symbol Sig1 are the same handler, so the second registration changes nothing
    // and answers FALSE. This is what keeps a handler from running twice for one signal.
    EXPECT_TRUE(IsBool(Sys("HoSigHandAdd", {Sym("Sig1")}), false));
    EXPECT_TRUE(IsBool(Sys("HoSigHandAdd", {Str("Sig2")}), true));
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("x"), True()}), true));
    // Sig1 runs first and answers TRUE, which Sig2 receives as h. A TRUE doesn't end the chain; it
    // only tells later handlers that the signal was dealt with.
    EXPECT_EQ(Call("Trail"), "sig1 x;sig2 handled x;") << "each handler once";
    EXPECT_TRUE(IsBool(Sys("HoSigHandDel", {Str("Sig1")}), true));
    EXPECT_TRUE(IsBool(Sys("HoSigHandDel", {Str("Sig1")}), false));
    Call("Reset");
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("y"), True()}), true));
    // With Sig1 removed, Sig2 is first in line and h is FALSE again.
    EXPECT_EQ(Call("Trail"), "sig2 open y;");
}

TEST_F(VhCallTest, AtHomeTheVisitorsGetTheSignalUnlessItStaysOnTheServer) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    Sys("HoSigHandAdd", {Str("Sig2")});
    // The third argument keeps the signal away from the visitors, while the second still runs the
    // own handlers. Both connections must stay empty.
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("lights"), True(), True()}), true));
    EXPECT_TRUE(pA->m_sent.empty());
    EXPECT_TRUE(pB->m_sent.empty());
    EXPECT_EQ(Call("Trail"), "sig2 open lights;");

    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("lights")}), true));
    // Frames are compared byte for byte with the recorded one, so the signal has to be "lights",
    // the name that frame carries.
    const std::vector<uint8_t> golden = wiretest::GoldenFrame(kVisitGolden, "RoomSig");
    ASSERT_EQ(pA->m_sent.size(), 1u);
    ASSERT_EQ(pB->m_sent.size(), 1u);
    EXPECT_EQ(pA->m_sent[0], golden);
    EXPECT_EQ(pB->m_sent[0], golden);
    EXPECT_TRUE(m_toHost.empty());
}

// A visitor is connected as well, to show that the role decides: once the program is itself a
// guest, the signal goes to the host and is not passed on to its own visitors.
TEST_F(VhCallTest, WhileVisitingTheSignalGoesToTheHostOnly) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    m_bVisiting = true;
    EXPECT_TRUE(IsBool(Sys("HouseSignal", {Str("lights"), CPoly::Nil(), CPoly::Bool(0)}), true));
    ASSERT_EQ(m_toHost.size(), 1u);
    wire::CRoomSig sig;
    // Reading the frame back names the wrong field if the signal is lost, while the comparison
    // after it covers the whole frame.
    ASSERT_TRUE(wire::Read(m_toHost[0], sig));
    EXPECT_EQ(sig.strSignal, "lights");
    EXPECT_EQ(m_toHost[0], wiretest::GoldenFrame(kVisitGolden, "RoomSig"));
    EXPECT_TRUE(pA->m_sent.empty());
}

// Tries both edges: -1 and 21 are refused, while HH_USER_SET, which is 20, is the last row
// accepted. Adding a routine twice and deleting one that isn't there both answer FALSE and leave
// the row as it was.
TEST_F(VhCallTest, HouseHandlersTakeTheRowsZeroToTwenty) {
    EXPECT_TRUE(IsBool(Sys("HouseHandAdd", {CPoly::Int(21), Str("Sig1")}), false));
    EXPECT_TRUE(IsBool(Sys("HouseHandAdd", {CPoly::Int(-1), Str("Sig1")}), false));
    EXPECT_TRUE(IsBool(Sys("HouseHandAdd", {CPoly::Int(HH_USER_SET), Str("Sig1")}), true));
    EXPECT_TRUE(IsBool(Sys("HouseHandAdd", {CPoly::Int(HH_USER_SET), Sym("Sig1")}), false));
    EXPECT_EQ(HouseHandlerAtoms(HH_USER_SET), std::vector<uint32_t>{Symbols.Add("Sig1")});
    EXPECT_TRUE(IsBool(Sys("HouseHandDel", {CPoly::Int(21), Str("Sig1")}), false));
    EXPECT_TRUE(IsBool(Sys("HouseHandDel", {CPoly::Int(HH_USER_SET), Str("Sig1")}), true));
    EXPECT_TRUE(IsBool(Sys("HouseHandDel", {CPoly::Int(HH_USER_SET), Str("Sig1")}), false));
    EXPECT_TRUE(HouseHandlerAtoms(HH_USER_SET).empty());
}

// ---- messages to one peer ----

// Every POINTER that is no ACTOR is taken for a connection handle, whatever class it carries.
TEST_F(VhCallTest, AnActorPointerReachesTheVisitorOfItsAddress) {
    // Two visitors are needed here: with one alone, a message sent to everybody would look the
    // same as one sent to the right peer.
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    const CPoly actor = ActorAt(kAddrA);
    EXPECT_TRUE(IsBool(Sys("VisCall", {actor, Str("GAMEMODE(1)")}), true));
    EXPECT_TRUE(IsBool(Sys("VisRoomSig", {actor, Str("lights")}), true));
    ASSERT_EQ(pA->m_sent.size(), 2u);
    EXPECT_EQ(pA->m_sent[0], wiretest::GoldenFrame(kVisitGolden, "CallFunc"));
    EXPECT_EQ(pA->m_sent[1], wiretest::GoldenFrame(kVisitGolden, "RoomSig"));
    EXPECT_TRUE(pB->m_sent.empty());

    // The visitor's own connection handle works as well.
    EXPECT_TRUE(IsBool(Sys("VisRoomSig", {CPoly::Pointer(pB->Handle(), kAtomVissock), Str("a")}),
                       true));
    EXPECT_TRUE(IsBool(Sys("VisRoomSig", {CPoly::Pointer(pB->Handle(), kAtomThing), Str("b")}),
                       true));
    EXPECT_EQ(pB->m_sent.size(), 2u);
}

TEST_F(VhCallTest, APeerArgumentThatNamesNoVisitorFails) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    // An actor whose address belongs to no connected visitor. Being an ACTOR is not enough; the
    // address must also be found in the house.
    const CPoly stranger = ActorAt(0x0C00000Au);
    // The INT carries the number of a live connection and still fails, because only a POINTER may
    // name a peer. The two pointers with 999999 have the right type but no connection behind them.
    for (const CPoly& peer : {CPoly::Int(int32_t(pA->Handle())), Str("Amber"), CPoly::Nil(),
                              stranger, CPoly::Pointer(999999, kAtomVissock),
                              CPoly::Pointer(999999, kAtomThing)}) {
        SCOPED_TRACE(peer.AsText());
        EXPECT_TRUE(IsBool(Sys("VisCall", {peer, Str("GAMEMODE(1)")}), false));
        EXPECT_TRUE(IsBool(Sys("VisRoomSig", {peer, Str("x")}), false));
    }
    // A connection the manager let go is no visitor any more.
    const CPoly gone = CPoly::Pointer(pA->Handle(), kAtomVissock);
    ASSERT_EQ(TheSpaceMan()->RemoveVisitor(m_pSpace, kAddrA, -1), 1);
    EXPECT_TRUE(IsBool(Sys("VisRoomSig", {gone, Str("x")}), false));
    // Also covers the loop above: none of the refused calls reached the one visitor who was there.
    EXPECT_TRUE(pA->m_sent.empty());
    // A failing send answers FALSE.
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    pB->m_bSendFails = true;
    EXPECT_TRUE(IsBool(Sys("VisRoomSig", {ActorAt(kAddrB), Str("x")}), false));
}

TEST_F(VhCallTest, AShotDescriptionGoesToThePeerTheHostOrTheVisitors) {
    std::vector<CShotDescription> built;
    // Stands in for the peer link's frame builder. It keeps each description for inspection and
    // writes a small frame that holds only the id. The frame lies in the fixture's buffer, since
    // the caller uses the pointer after this function returns, and a failed write is reported as
    // length 0.
    m_peer->m_fnBuildShotDesc = [&](const CShotDescription& desc, uint8_t*& pFrame) -> size_t {
        built.push_back(desc);
        pFrame = m_buf.data();
        wire::CShotDesc shot;
        shot.nId = desc.nId;
        const int n = wire::Write(m_buf, kOwn, shot);
        return n > 0 ? size_t(n) : 0;
    };
    RuntimeThread& thread = CurrentRuntimeThread();
    // The vectors live in the script runtime's memory and are used over several calls, so they are
    // held by roots and read through Value() each time.
    CPolyRoot from(thread, CPoly::Vector(sim::NewVector(thread, 1, 2, 3)));
    CPolyRoot to(thread, CPoly::Vector(sim::NewVector(thread, 4, 5, 6)));
    const CPoly target = ActorAt(kAddrB);
    // Only the peer and the id vary between the calls, so the id tells which call produced which
    // description.
    auto Shot = [&](const CPoly& peer, int32_t nId) {
        return Sys("ShotDescSend", {peer, CPoly::Int(nId), from.Value(), to.Value(),
                                    CPoly::Int(wire::CT_ACTOR), target, CPoly::Int(9),
                                    CPoly::Int(wire::SD_ACK)});
    };
    // Alone at home nothing needs sending.
    EXPECT_TRUE(IsBool(Shot(CPoly::Nil(), 1), true));
    // The description is built even though nobody receives it, and the call still counts as a
    // success.
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].nId, 1u);
    EXPECT_EQ(built[0].vTo.z, 6.0f);
    EXPECT_EQ(built[0].nTargetType, wire::CT_ACTOR);
    // Holds because the target was the latest actor made so far. The ActorAt(kAddrA) further down
    // adds another, after which back() would be a different one.
    EXPECT_EQ(built[0].pActor, m_actors.back().get());
    EXPECT_EQ(built[0].nTargetData, 9);
    EXPECT_EQ(built[0].nFlags, wire::SD_ACK);
    EXPECT_TRUE(m_toHost.empty());

    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    EXPECT_TRUE(IsBool(Shot(ActorAt(kAddrA), 2), true));
    EXPECT_EQ(pA->m_sent.size(), 1u);
    EXPECT_TRUE(pB->m_sent.empty());
    EXPECT_TRUE(IsBool(Shot(CPoly::Nil(), 3), true));
    // The counts add up: shot 2 went to the first visitor alone and shot 3 to both, giving 2 and
    // 1. Shot 4 is sent as a guest and goes to the host, so the first visitor stays at 2.
    EXPECT_EQ(pA->m_sent.size(), 2u);
    EXPECT_EQ(pB->m_sent.size(), 1u);
    m_bVisiting = true;
    EXPECT_TRUE(IsBool(Shot(CPoly::Nil(), 4), true));
    EXPECT_EQ(m_toHost.size(), 1u);
    EXPECT_EQ(pA->m_sent.size(), 2u);

    // A peer that is no POINTER, and a vector that is none.
    EXPECT_TRUE(IsBool(Shot(CPoly::Int(1), 5), false));
    sysfunctest::CRecordedBoxes boxes;
    // Here the start is an INT where a vector belongs. The call answers FALSE after one report,
    // whereas the wrong peer above is refused before this recorder exists.
    EXPECT_TRUE(IsBool(Sys("ShotDescSend", {CPoly::Nil(), CPoly::Int(6), CPoly::Int(1), to.Value(),
                                            CPoly::Int(0), target, CPoly::Int(0), CPoly::Int(0)}),
                       false));
    EXPECT_EQ(boxes.m_texts.size(), 1u);
    // Shots 1 to 4 were built; 5 and 6 failed their argument checks before the builder was called.
    EXPECT_EQ(built.size(), 4u) << "nothing built for the refused calls";
}

// ---- furniture menus ----

TEST_F(VhCallTest, FurnMenuReplacesAndRemovesTheMenuOfAFurnitureName) {
    EXPECT_EQ(Call("MenuSingle"), "TRUE");
    std::vector<CScriptMenuRecord> menu = Menu("Lamp");
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].m_strCaption, "Light");
    EXPECT_EQ(menu[1].m_strCaption, "Dim");
    for (const CScriptMenuRecord& entry : menu) {
        EXPECT_EQ(entry.m_nFlags, kFurnMenuDefaultFlags);
        // A single routine name serves every entry, and without a fourth argument each entry gets
        // the default flags.
        EXPECT_EQ(entry.m_nFunction, Symbols.Find("Switch"));
    }
    EXPECT_EQ(Call("MenuOnly"), "TRUE");
    EXPECT_TRUE(Menu("Lamp").empty());

    // Puts a menu back first, so that the failing call has something to lose. Three captions with
    // two actions answer FALSE, and the furniture is left with no menu at all instead of its
    // earlier one.
    EXPECT_EQ(Call("MenuSingle"), "TRUE");
    EXPECT_EQ(Call("MenuShort"), "FALSE");
    EXPECT_TRUE(Menu("Lamp").empty()) << "the old menu went first";

    // This menu is named by the symbol #Lamp and found under the same name as the text "Lamp". Its
    // actions come as an array, one for each caption.
    EXPECT_EQ(Call("MenuActions"), "TRUE");
    menu = Menu("Lamp");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].m_nFunction, Symbols.Find("First"));
}

// The furniture's own context menu shows the script's entries instead of its default ones.
TEST_F(VhCallTest, TheFurnitureContextMenuShowsTheScriptsEntries) {
    CPortFake<basetest::CToolkitPortFake> toolkit;
    std::vector<std::string> shown;
    toolkit->m_fnPopupMenuBegin = [](CPopupMenuSink*, int32_t) { return 1; };
    // Receives the entries the script defined. It only notes their captions, so no real menu opens
    // and nothing is chosen.
    toolkit->m_fnPopupMenuTrackList = [&](const std::vector<CScriptMenuRecord>& records, int32_t,
                                          int32_t) {
        for (const CScriptMenuRecord& record : records) shown.push_back(record.m_strCaption);
        return 0;
    };
    CPRGroup lamp;
    // The script's menu is found by the furniture's name atom, so the group must carry the same
    // "Lamp" as the script.
    lamp.SetNameAtom(Symbols.Add("Lamp"));
    lamp.m_nKind = GT_PR;
    EXPECT_EQ(Call("MenuSingle"), "TRUE");
    EXPECT_EQ(lamp.ShowContextMenu(10, 20), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Light", "Dim"}));
    EXPECT_EQ(Call("MenuOnly"), "TRUE");
    // Emptied so that the second call is judged alone. This list is filled by the script-menu
    // tracking only, so it stays empty when the default menu is shown.
    shown.clear();
    lamp.ShowContextMenu(10, 20);
    EXPECT_TRUE(shown.empty()) << "the default menu is back";
}

TEST_F(VhCallTest, TheEntryFlagsDecideBetweenActionAndParameter) {
    // The second array means different things for each entry, depending on its flag. Flag 2 keeps
    // "hello" as script text with no routine, and flag 1 turns "Go" into a routine atom with no
    // text.
    EXPECT_EQ(Call("MenuKinds"), "TRUE");
    std::vector<CScriptMenuRecord> menu = Menu("Lamp");
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].m_nFlags, DM_LOCAL_EXS);
    EXPECT_EQ(menu[0].m_strScript, "hello");
    EXPECT_EQ(menu[0].m_nFunction, 0u);
    EXPECT_EQ(menu[1].m_nFlags, DM_LOCAL_EXF);
    EXPECT_EQ(menu[1].m_nFunction, Symbols.Find("Go"));
    EXPECT_EQ(menu[1].m_strScript, "");
}

// Menus belong to the current space. With none set, reading gives nothing and setting fails, but
// the menu stored earlier is untouched: it is back with both entries once the space is current
// again.
TEST_F(VhCallTest, WithoutACurrentSpaceThereIsNoMenu) {
    EXPECT_EQ(Call("MenuSingle"), "TRUE");
    SceneLocation().pCurrentSpace = nullptr;
    EXPECT_TRUE(Menu("Lamp").empty());
    EXPECT_EQ(Call("MenuSingle"), "FALSE");
    SceneLocation().pCurrentSpace = m_pSpace;
    EXPECT_EQ(Menu("Lamp").size(), 2u);
}

TEST_F(VhCallTest, FurnCheckFlagReadsTheFurnituresDescriptor) {
    CPRGroupDesc desc;
    desc.m_nFlags = 1 | 8;  // PRF_CASTSHADOW, PRF_NONSTACKABLE
    CPRGroup chair;
    chair.m_nKind = GT_CHAIR;
    // The value is made once and reused. The later changes of kind and descriptor still take
    // effect, because the row looks at the furniture at the moment of the call.
    const CPoly chairValue = chair.ScriptValue();
    EXPECT_TRUE(IsBool(Sys("FurnCheckFlag", {chairValue, CPoly::Int(1)}), false)) << "no descriptor";
    chair.m_pDesc = &desc;
    struct Case {
        int32_t nKind;
        int32_t nFlag;
        bool bSet;
    };
    // The descriptor holds 1 | 8, which is 9. Asking for 2 gives 9 & 2 = 0 and FALSE, while 2 | 8
    // gives 9 & 10 = 8 and TRUE, so one matching bit is enough. Kinds 9 and 0 answer FALSE
    // although bit 1 is set, so the kind is checked too.
    for (auto [nKind, nFlag, bSet] : {Case{GT_CHAIR, 1, true}, Case{GT_CHAIR, 2, false},
                                      Case{GT_CHAIR, 2 | 8, true}, Case{GT_TELEPORTER, 8, true},
                                      Case{9, 1, false}, Case{0, 1, false}}) {
        // Joins kind and flag into one number for the trace, since neither alone identifies a
        // case.
        SCOPED_TRACE(nKind * 100 + nFlag);
        chair.m_nKind = nKind;
        EXPECT_TRUE(IsBool(Sys("FurnCheckFlag", {chairValue, CPoly::Int(nFlag)}), bSet));
    }
    // The descriptor is a local object, so the chair lets go of it before either is destroyed.
    chair.m_pDesc = nullptr;
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_TRUE(IsBool(Sys("FurnCheckFlag", {CPoly::Int(3), CPoly::Int(1)}), false));
    EXPECT_EQ(boxes.m_texts.size(), 1u) << "the group conversion's report";
}

// ---- program states ----

TEST_F(VhCallTest, QueryStateAnswersWhereTheStateLives) {
    UserProfileActive = true;
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_FURNADD)}), true));
    m_bVisiting = true;
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_FURNADD)}), false));
    // Visiting is switched off again first, so the next FALSE can only come from the NoFurnAdd
    // switch.
    m_bVisiting = false;
    Sys("NoFurnAdd", {True()});
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_FURNADD)}), false));
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_USER_SET)}), true));
    UserProfileActive = false;
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_USER_SET)}), false));

    // These codes can't be queried and answer NIL, which a script can tell from FALSE. Among them
    // are 13 and 14, maximize and minimize, which SetState does carry out, and 99, which no
    // constant names.
    for (int32_t nCode : {2, 3, 5, 6, 12, 13, 14, 18, 19, 99})
        EXPECT_TRUE(Sys("QueryState", {CPoly::Int(nCode)}).IsNil()) << nCode;

    m_shell->m_fnPermanentChatEntry = [] { return true; };
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_PERM_TE)}), true));
    SceneLocation().bRemoteEntry = true;
    EXPECT_TRUE(IsBool(Sys("QueryState", {CPoly::Int(STATE_IN_REM_TRANSIT)}), true));
    // Whether a network is there depends on the machine running the test, so no fixed answer is
    // expected. Instead the two states must agree: INT 2 when the login state is TRUE, otherwise
    // NIL.
    const CPoly net = Sys("QueryState", {CPoly::Int(STATE_NET)});
    const bool bNet = IsBool(Sys("QueryState", {CPoly::Int(STATE_NET_LOGIN)}), true);
    EXPECT_TRUE(bNet ? net == CPoly::Int(2) : net.IsNil());
}

TEST_F(VhCallTest, SetStateChangesThroughTheShellAndAnswersFalse) {
    struct Case {
        int32_t nCode;
        CPoly value;
        const char* pszCall;  // what the shell is asked, or null
    };
    // The answer is FALSE in every case, so the effect shows only in what the shell is asked. INT
    // 1 for STATE_PERM_TE becomes 0, since only a BOOL counts as TRUE. The last three codes don't
    // reach the shell.
    const Case cases[] = {
        {STATE_PERM_TE, True(), "SetPermanentChatEntry 1"},
        {STATE_PERM_TE, CPoly::Int(1), "SetPermanentChatEntry 0"},
        {STATE_ROOM_MODE, True(), "SetViewMode 1"},
        {STATE_ROOM_MODE, CPoly::Nil(), "SetViewMode 0"},
        {STATE_MAXIMIZE, CPoly::Nil(), "MaximizeMainFrame"},
        {STATE_MINIMIZE, CPoly::Nil(), "MinimizeMainFrame"},
        {STATE_NET_LOGIN, True(), nullptr},
        {STATE_CLEAR_CACHE, True(), nullptr},
        {STATE_FURNADD, True(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        // Throws away calls recorded earlier, so the list taken afterwards belongs to this case
        // alone.
        m_shell->m_rec.TakeCalls();
        EXPECT_TRUE(IsBool(Sys("SetState", {CPoly::Int(c.nCode), c.value}), false));
        std::vector<std::string> calls = m_shell->m_rec.TakeCalls();
        if (c.pszCall) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.pszCall);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // The letter folder of a name goes to the log window when there is one.
    std::vector<std::string> lines;
    // Any handle other than 0 stands for an open log window.
    m_shell->m_fnLogViewWindow = [] { return 7u; };
    // The text arrives as a view, so it is copied into a string before the call returns.
    m_shell->m_fnLogViewAddLines = [&](std::string_view text, int32_t) {
        lines.emplace_back(text);
        return true;
    };
    EXPECT_TRUE(IsBool(Sys("SetState", {CPoly::Int(STATE_SHOW_HASH), Str("AB.x")}), false));
    // 65 + 66 is 131, and 131 % 26 is 1, which gives 'B'. The ".x" adds nothing to the sum.
    EXPECT_EQ(lines, std::vector<std::string>{"B\\"});  // 'A' + (65 + 66) % 26
}

// A container is opened only by a name the path guard lets through.
TEST_F(VhCallTest, TheDumpStateGuardsItsPath) {
    EXPECT_EQ(Call("Dump", {Str("/etc/x")}), "<none>");
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "/etc/x")) << testing::PrintToString(m_reports);
    // Cleared so that the last check speaks for the second call only: a name inside the program
    // folder passes the guard, and a container that can't be dumped is a plain FALSE without a
    // report.
    m_reports.clear();
    EXPECT_EQ(Call("Dump", {Str((ProgramFolder() + "none.str").c_str())}), "FALSE");
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(VhCallTest, FireEventDoesNothing) {
    // All three arguments are given, so the FALSE doesn't come from a missing one.
    EXPECT_TRUE(IsBool(Sys("FireEvent", {CPoly::Int(1), True(), True()}), false));
}

}  // namespace
