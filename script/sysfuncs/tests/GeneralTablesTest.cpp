// The general tables as SyscallInit registers them: order, chains, the rows still to come, the
// named constants, the platform rows and the descriptions of the system functions.
#include "script/sysfuncs/core/GeneralTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/program/StartupChecks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/process/LastError.h"
#include "platform/threads/Thread.h"
#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using GeneralTables = sysfunctest::CRegisteredSysfuncTest;

// Copies the names of one table into strings and keeps their order, so that the tests can compare
// by content, by index and through front() and back() instead of by pointer.
std::vector<std::string> Names(ESysfuncCheckedTable which) {
    std::vector<std::string> names;
    for (const char* pszName : GeneralTableNames(which)) names.emplace_back(pszName);
    return names;
}

TEST(GeneralTableNames, EachNameOnceInTableOrder) {
    std::vector<std::string> a = Names(ESysfuncCheckedTable::GeneralA);
    std::vector<std::string> b = Names(ESysfuncCheckedTable::GeneralB);
    // The two sizes are asserted first because the fixed indexes 104 and 349 below are read
    // unchecked. They also have to be adjusted whenever a row is added to or taken from a table.
    ASSERT_EQ(a.size(), 264u);
    ASSERT_EQ(b.size(), 363u);
    EXPECT_EQ(a.front(), "Trace");
    EXPECT_EQ(a[104], "GetLogicalDrives");  // the first platform row of table A
    EXPECT_EQ(a.back(), "IsWinNT");
    EXPECT_EQ(b.front(), "VNorm");
    EXPECT_EQ(b[349], "waveOutGetNumDevs");  // the first platform row of table B
    EXPECT_EQ(b.back(), "GetCurrentThreadId");
    // The set drops repeated names, so it reaches 264 + 363 = 627 entries only if no name occurs
    // twice, neither within a table nor across the two.
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), a.size() + b.size());
    // The enumeration also has a value for the actor table. GeneralTableNames answers it with an
    // empty list.
    EXPECT_TRUE(Names(ESysfuncCheckedTable::Actor).empty());
}

TEST_F(GeneralTables, RowsStillToComeAreTheFamiliesNotLandedYet) {
    // The included file supplies the initializers of this vector. It is compared as a sequence
    // below, so its entries must stand in the order in which GeneralTableMissingRows returns them.
    const std::vector<std::string> kMissing = {
#include "script/sysfuncs/tests/GeneralTablesMissing.inc"
    };
    EXPECT_EQ(GeneralTableMissingRows(), kMissing);
    // A row counted as missing must really be absent from the registry. Once a family registers
    // such a name, its entry has to leave the list or this loop fails.
    for (const std::string& strName : kMissing)
        EXPECT_EQ(SysfuncLookupName(strName.c_str()), nullptr) << strName;
}

// A family's record that neither table names keeps its own registration.
TEST_F(GeneralTables, RegisteredHeadsOutsideBothTables) {
    // Collects the names of both tables first. The walk over the registry then keeps the heads
    // found in neither, in the order SysfuncForEach visits them, which is also the order the
    // expected list must have.
    std::set<std::string> listed;
    for (auto which : {ESysfuncCheckedTable::GeneralA, ESysfuncCheckedTable::GeneralB})
        for (const char* pszName : GeneralTableNames(which)) listed.insert(pszName);
    std::vector<std::string> outside;
    SysfuncForEach([&](uint32_t, const SysfuncRecord& head) {
        if (!listed.count(head.m_pszName)) outside.push_back(head.m_pszName);
    });
    // The runtime's own functions that neither table lists, the records the compiler calls for
    // Left and Right with the count 1, and those of PCount and ParamGet.
    EXPECT_EQ(outside, (std::vector<std::string>{"Left(,1)", "Right(,1)",
                                                 "PCount(F)", "PCount(M)", "ParamGet(F)",
                                                 "ParamGet(M)"}));
    // ActorSoulGet, ActorsLastUpdated and PathNameCD are the actor table's own.
    EXPECT_EQ(SysfuncLookupName("ActorSoulGet"), nullptr);
    EXPECT_EQ(SysfuncLookupName("PathNameCD"), nullptr);
}

// Registered A before B, each in table order: the names' atoms rise along the tables.
TEST_F(GeneralTables, HeadsAreRegisteredInTableOrder) {
    // Declared outside both loops on purpose: the last atom of table A is still here when table B
    // starts, so the first checked row of B has to lie above it.
    uint32_t nPrevious = 0;
    std::string strPrevious;
    for (auto which : {ESysfuncCheckedTable::GeneralA, ESysfuncCheckedTable::GeneralB}) {
        for (const char* pszName : GeneralTableNames(which)) {
            const SysfuncRecord* pHead = SysfuncLookupName(pszName);
            // A row that is not registered yet has no head and no place in the order. The list of
            // missing rows is checked in a test of its own.
            if (!pHead) continue;
            uint32_t nAtom = Symbols.Find(pszName);
            // Keyword atoms come first, whatever the tables say.
            if (nAtom <= 113) continue;
            // Strictly greater, so two rows cannot share an atom. Rows skipped above leave
            // nPrevious as it was, and the comparison runs against the last row that counted.
            EXPECT_GT(nAtom, nPrevious) << pszName << " after " << strPrevious;
            nPrevious = nAtom;
            strPrevious = pszName;
        }
    }
}

TEST_F(GeneralTables, CheckedTableSearchSeesTheGeneralRows) {
    for (const char* pszName : {"CodeLine", "Out", "VNorm", "GetCurrentThreadId", "[]"}) {
        SCOPED_TRACE(pszName);
        // A round trip: the name gives the head, the head gives its handler, and the search by
        // handler must lead back to a record of the same name. A handler shared with an earlier
        // row of another name would break this.
        const SysfuncRecord* pHead = SysfuncLookupName(pszName);
        ASSERT_NE(pHead, nullptr);
        const SysfuncRecord* pFound = SysfuncFindByHandlerInTables(pHead->m_pHandler);
        ASSERT_NE(pFound, nullptr);
        EXPECT_STREQ(pFound->m_pszName, pszName);
    }
}

// Head, then the argument counts of head and variants (255: variadic).
TEST_F(GeneralTables, OverloadChainsOfThePresentHeads) {
    // The counts are the m_nMaxArgs values along the chain, head first. For Out, {0, 1, 255} means
    // a head without arguments, a variant with one and a variadic one at the end.
    struct Case {
        const char* pszName;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"Out", {0, 1, 255}},   {"OutAdd", {0, 1, 255}}, {"ArrayBuild", {0, 255}},
        {"[]:=", {3, 4, 5, 6}}, {"[]", {2, 3, 4, 5}},    {"ArrayGet", {2, 3, 4, 5}},
        {"AFill", {2, 3, 4}},   {"Ptr", {1, 2}},         {"VNorm", {1, 2}},       {"VNeg", {1, 2}},
        {"VEnlarge", {3, 4}},   {"VLerp", {3, 4}},       {"VScaleTo", {2, 3}},
        {"VAdd", {2, 3}},       {"VCross", {2, 3}},      {"VThird", {2, 3}},
        {"VZRot", {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<int> counts;
        // Follows m_pNext from the head to the null at the end. An unregistered name yields an
        // empty vector, which fails the comparison below without a null pointer being read.
        for (const SysfuncRecord* p = SysfuncLookupName(c.pszName); p; p = p->m_pNext)
            counts.push_back(p->m_nMaxArgs);
        EXPECT_EQ(counts, c.counts);
    }
    // The store variants carry names of their own.
    const SysfuncRecord* pStore = SysfuncLookupName("[]:=");
    ASSERT_NE(pStore, nullptr);
    std::vector<std::string> variants;
    // Starts behind the head, so its own name is left out. The three names that remain belong to
    // the counts 4, 5 and 6 of the chain checked above.
    for (const SysfuncRecord* p = pStore->m_pNext; p; p = p->m_pNext)
        variants.push_back(p->m_pszName);
    EXPECT_EQ(variants, (std::vector<std::string>{"[][]:=", "[][][]:=", "[][][][]:="}));
}

TEST_F(GeneralTables, SignaturesOfTellingRows) {
    // Square brackets in a signature enclose what may be left out, and the dots stand for any
    // number of further arguments. So \"[]\" with ARRAY, INT and three optional INT takes two to
    // five arguments, which agrees with its chain {2, 3, 4, 5}.
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    const Case cases[] = {
        // Every row the tables' description prints a signature for, in its order.
        {"Trace", "BOOL <- ([BOOL])"},
        {"Str", "STRING <- ( NUM,[INT, INT])"},
        {"OwnerOut", "  <- ([ANY,...])"},
        {"SPrintF", "STRING <- ( STRING,[ANY,...])"},
        {"GetFileSize", "[-1] <- ( STRING/POINTER ) Q"},
        {"GetLogicalDrives", "NUM <- () Q"},
        {"GetKeyState", "NUM <- ( INT ) D"},
        {"getenv", "STRING <- ( STRING ) QD"},
        {"Exec", "BOOL <- ( STRING,[STRING]) ED"},
        {"DeclareGlobal", "( SYMBOL )"},
        {"MutexInit", "( SYMBOL )"},
        {"[]", "ANY <- ( ARRAY, INT,[INT, INT, INT])"},
        {"ArrayBuild", "ARRAY <- ([ANY,...])"},
        {"PRandom", "ANY <- ([ANY,...])"},
        {"ExecSelfMethod", "ANY <- ( SYMBOL,[ANY,...]) E"},
        {"StringExec", "ANY <- ( STRING ) E"},
        {"ParamGet", "ANY <- ( INT )"},
        {"PCount", "NUM <- ()"},
        {"CreateFixedSymbol", "NUM <- ( STRING, INT )"},
        {"IsMainThread", "BOOL <- ()"},
        {"At", "[-1] <- ( STRING, STRING,[INT])"},
        // More rows.
        {"GetCurrentThreadId", "NUM <- ()"},
        {"SysFunctionComment", "STRING <- ( ANY ) Q"},
        {"IsRecursive", "BOOL <- ([NUM])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The description is asked for through the registered function itself, so the lookup of
        // the name and the building of the text are tested together, spaces included.
        CPoly result = CallByName("SysFunctionTypeString",
                                  {CPoly::String(c.pszName, uint32_t(strlen(c.pszName)))});
        // Chars() and Length() are read on the next line, so a result that is not a STRING has to
        // stop the test here.
        ASSERT_EQ(result.m_nTag, kPolyString);
        EXPECT_EQ(std::string(result.Chars(), result.Length()), c.pszSignature);
    }
}

TEST_F(GeneralTables, PlatformRowsTakeNoArgumentAndEndTheirHelpWithWinSdk) {
    // These rows are compared field by field because they share one shape: no argument, an INT
    // result and no folder. A platform row added to the tables with the same shape belongs in this
    // list too.
    const char* kRows[] = {"GetLogicalDrives",       "waveOutGetNumDevs",    "waveInGetNumDevs",
                           "midiOutGetNumDevs",      "midiInGetNumDevs",     "auxGetNumDevs",
                           "GetSystemDefaultLangID", "GetUserDefaultLangID", "GetVersion",
                           "GetLastError",           "GetCurrentProcessId",  "GetCurrentThreadId"};
    for (const char* pszName : kRows) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pHead = SysfuncLookupName(pszName);
        ASSERT_NE(pHead, nullptr);
        EXPECT_EQ(pHead->m_nMaxArgs, 0);
        EXPECT_EQ(pHead->m_nResult, kPolyInt);
        EXPECT_EQ(pHead->m_pFolder, nullptr);
        // GetCurrentThreadId is the exception with class 0. The difference shows in the signatures
        // above as well: GetLogicalDrives ends in Q, while GetCurrentThreadId has no letter after
        // its parentheses.
        EXPECT_EQ(pHead->m_nClass, std::string(pszName) == "GetCurrentThreadId" ? 0 : CAP_QUERY);
        std::string strHelp = pHead->m_pszHelp;
        // WIN SDK is seven characters long, hence the 7. The help text must have at least that
        // length, since substr throws when its start lies beyond the end.
        EXPECT_EQ(strHelp.substr(strHelp.size() - 7), "WIN SDK");
    }
}

TEST_F(GeneralTables, SoundDeviceCountsComeFromTheSoundModule) {
    // Without a fake in place the count is 0. The same call after the block gives 0 again, which
    // shows that the fake's answers end with its scope.
    EXPECT_EQ(CallByName("waveOutGetNumDevs", {}), CPoly::Int(0));
    {
        basetest::CPortFake<basetest::CSoundPortFake> sound;
        // Two of the device counts get an answer of their own. The auxiliary devices are left
        // unset and report 0, so a row wired to the wrong count would show up.
        sound->m_fnWaveOutDevices = [] { return 2u; };
        sound->m_fnMidiInDevices = [] { return 1u; };
        EXPECT_EQ(CallByName("waveOutGetNumDevs", {}), CPoly::Int(2));
        EXPECT_EQ(CallByName("midiInGetNumDevs", {}), CPoly::Int(1));
        EXPECT_EQ(CallByName("auxGetNumDevs", {}), CPoly::Int(0));
    }
    EXPECT_EQ(CallByName("waveOutGetNumDevs", {}), CPoly::Int(0));
}

TEST_F(GeneralTables, DrivesVersionLanguageAndProcess) {
    // The reader answers one setting, InstallCDDrive, and passes the default through for the
    // others. The reader it replaces is kept so that it can be put back.
    SettingsReader previous = SetSettingsReader(
        [](const char* pszSection, const char* pszName, const char* pszDef) -> std::string {
            if (std::string(pszSection) == "Initial" && std::string(pszName) == "InstallCDDrive")
                return "f";
            return pszDef;
        });
    // Bit 0 is drive A, so the configured letter f, the sixth, sets bit 5: 1 << 5 = 32. No other
    // drive may appear in the mask.
    EXPECT_EQ(CallByName("GetLogicalDrives", {}), CPoly::Int(1 << 5));
    // The reader is shared by the whole program, so it goes back as soon as the drive mask is
    // checked and before the remaining rows are asked.
    SetSettingsReader(previous);
    EXPECT_EQ(CallByName("GetVersion", {}), CPoly::Int(int32_t(WindowsVersion.load())));
    CPoly lang = CallByName("GetUserDefaultLangID", {});
    // Two language ids are accepted because the answer may differ with the machine. Whichever it
    // is, the system default must agree with the user default.
    EXPECT_TRUE(lang == CPoly::Int(0x0407) || lang == CPoly::Int(0x0409));
    EXPECT_EQ(CallByName("GetSystemDefaultLangID", {}), lang);
    EXPECT_EQ(CallByName("GetCurrentProcessId", {}),
              CPoly::Int(int32_t(platform::CurrentProcessId())));
}

// Each thread reads its own last error and its own id.
TEST_F(GeneralTables, LastErrorAndThreadIdBelongToTheCallingThread) {
    // The records are looked up before the second thread starts, so that thread has only to call
    // the two handlers and needs neither the fixture nor the name lookup.
    const SysfuncRecord* pError = SysfuncLookupName("GetLastError");
    const SysfuncRecord* pThreadId = SysfuncLookupName("GetCurrentThreadId");
    ASSERT_TRUE(pError && pThreadId);
    // The second thread is handed this thread's RuntimeThread on purpose. Its answers can then
    // differ only if the handlers ask the running thread and not the object passed to them.
    RuntimeThread& thread = CurrentRuntimeThread();
    // Set before the other thread writes 5. If the two shared one value, the check after the join
    // would read 5 here instead of 32.
    platform::SetLastError(32);
    CPoly otherError, otherId;
    std::thread other([&] {
        platform::SetLastError(5);
        otherError = pError->m_pHandler(thread, nullptr, 0);
        otherId = pThreadId->m_pHandler(thread, nullptr, 0);
    });
    // The join must come before otherError and otherId are read, because the other thread writes
    // both without a lock.
    other.join();
    EXPECT_EQ(otherError, CPoly::Int(5));
    EXPECT_EQ(CallByName("GetLastError", {}), CPoly::Int(32));
    CPoly ownId = CallByName("GetCurrentThreadId", {});
    EXPECT_EQ(ownId, CPoly::Int(int32_t(platform::CurrentThreadId())));
    EXPECT_NE(otherId, ownId);
}

TEST_F(GeneralTables, CommentsOfHeadsOnly) {
    // Passes the name as a STRING with its measured length and copies the answer out by its
    // length, so an empty answer becomes an empty std::string.
    auto comment = [&](const char* pszName) {
        CPoly result =
            CallByName("SysFunctionComment", {CPoly::String(pszName, uint32_t(strlen(pszName)))});
        return std::string(result.Chars(), result.Length());
    };
    // Neither a name that heads no chain nor an unknown name is an error: both give an empty text.
    EXPECT_EQ(comment("[][]"), "");
    EXPECT_EQ(comment("NoSuchName"), "");
    // The expected text is the help of the head record itself, so this line needs no change when
    // the wording of the help does.
    EXPECT_EQ(comment("Out"), SysfuncLookupName("Out")->m_pszHelp);
    // By SYMBOL and by INT atom alike.
    uint32_t nAtom = Symbols.Find("GetVersion");
    CPoly bySymbol = CallByName("SysFunctionComment", {CPoly::Symbol(nAtom)});
    CPoly byInt = CallByName("SysFunctionComment", {CPoly::Int(int32_t(nAtom))});
    EXPECT_EQ(std::string(bySymbol.Chars(), bySymbol.Length()),
              SysfuncLookupName("GetVersion")->m_pszHelp);
    EXPECT_EQ(std::string(byInt.Chars(), byInt.Length()),
              SysfuncLookupName("GetVersion")->m_pszHelp);
}

TEST_F(GeneralTables, SysFunctionListRisesByAtom) {
    CPoly list = CallByName("SysFunctionList", {});
    // Head() and the element array below are meaningful for an ARRAY only, so the tag is settled
    // first.
    ASSERT_EQ(list.m_nTag, kPolyArray);
    const ArrayHead* pHead = list.Head();
    uint32_t nRegistered = 0;
    SysfuncForEach([&](uint32_t, const SysfuncRecord&) { ++nRegistered; });
    // The list has one element for each head the registry walk visits. Further variants of a chain
    // therefore add nothing to it.
    ASSERT_EQ(pHead->m_nCount, nRegistered);
    // A lower bound that keeps the loop below from passing on a registry that is empty or nearly
    // so.
    ASSERT_GT(nRegistered, 200u);
    // Compares neighbours from the second element on. Strictly rising atoms also mean that no
    // function is listed twice.
    for (uint32_t i = 1; i < pHead->m_nCount; ++i)
        EXPECT_LT(pHead->m_pElements[i - 1].Atom(), pHead->m_pElements[i].Atom());
    // Without a source store there is nothing to list.
    EXPECT_EQ(CallByName("FunctionList", {}).Head()->m_nCount, 0u);
    EXPECT_EQ(CallByName("ClassList", {}).Head()->m_nCount, 0u);
}

TEST_F(GeneralTables, SimilarNameHasTheSameLettersAndTheLowestAtom) {
    EXPECT_STREQ(SysfuncFindSimilarName(std::string_view("Thraed")), "Thread");
    // Upper and lower case count as the same letter, and the order of the letters does not matter:
    // GETTIEM still leads to GetTime.
    EXPECT_STREQ(SysfuncFindSimilarName(std::string_view("GETTIEM")), "GetTime");
    // The overload that takes an atom. Veclone has one e more than VClone, so the comparison goes
    // by which letters occur and not by how often.
    EXPECT_STREQ(SysfuncFindSimilarName(Symbols.Add("Veclone")), "VClone");
    EXPECT_EQ(SysfuncFindSimilarName(std::string_view("Qqqzzz")), nullptr);
    // "Cos" and "Sco..." share letters: the lower atom wins.
    EXPECT_STREQ(SysfuncFindSimilarName(std::string_view("ocs")), "Cos");
}

TEST_F(GeneralTables, NamedConstantsInTheirOrder) {
    std::span<FixedSymbolRecord> constants = GeneralConstants();
    // Asserted because fixed indexes up to 12 and distances from the end are used below.
    ASSERT_EQ(constants.size(), 465u);
    // The registry of fixed symbols holds exactly as many entries as the table, so nothing else
    // has added one and no entry was lost while registering.
    EXPECT_EQ(FixedSymbolCount(), 465u);
    struct Case {
        const char* pszName;
        int32_t nValue;
    };
    // Colours keep red in the lowest byte: Aliceblue, F0F8FF in web notation, is 0xFFF8F0 here.
    // Lightgrey and LightGray are separate constants with different values, so neither spelling
    // may replace the other.
    const Case cases[] = {
        {"MB_OK", 0},
        {"IDYES", 6},
        {"INVALID_HANDLE_VALUE", -1},
        {"HWND_MAIN", 65536},
        {"SHELL_FLAG_ALLOWUNDO", 64},
        {"E_FAIL", int32_t(0x80004005u)},
        {"ERROR_SHARING_VIOLATION", 32},
        {"Aliceblue", 0xFFF8F0},
        {"Skin", 0x82AFDC},
        {"INT_MIN", INT32_MIN},
        {"Lightgrey", 0xD3D3D3},
        {"LightGray", 0xC0C0C0},
        {"Yellowgreen", 0x32CD9A},
        {"THREAD_PRIORITY_IDLE", -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Goes from the name to its atom in FixedSymbols and from there to the record, the two
        // steps a lookup by name needs.
        const FixedSymbolRecord* pRecord = FixedSymbolGet(FixedSymbols.Find(c.pszName));
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nValue, c.nValue);
    }
    EXPECT_STREQ(constants[0].m_pszName, "NIL");
    EXPECT_STREQ(constants[0].m_pszComment, "Runtime: no value");
    EXPECT_STREQ(constants[2].m_pszName, "INT");
    // The comment of INT has two lines, the kind of the constant and a short description, while
    // REAL below has the first alone.
    EXPECT_STREQ(constants[2].m_pszComment,
                 "Runtime Type\nbinary number from -2147483648 to 2147483647");
    EXPECT_STREQ(constants[3].m_pszComment, "Runtime Type");  // REAL has no short form
    EXPECT_STREQ(constants.back().m_pszName, "Yellowgreen");
    EXPECT_STREQ(constants[12].m_pszComment, "");
    // The colours: the system's nine, then 140 keywords in alphabetical order.
    size_t nFirstKeyword = constants.size() - 140;
    // With 465 constants the keywords begin at index 325, so the nine system colours take 316 to
    // 324 and LightBlack has to stand at 316.
    EXPECT_STREQ(constants[nFirstKeyword - 9].m_pszName, "LightBlack");
    // Starts at the second keyword, because the entry before the first one is a system colour that
    // takes no part in the alphabetical order. The comparison ignores case.
    for (size_t i = nFirstKeyword + 1; i < constants.size(); ++i)
        EXPECT_LT(strcasecmp(constants[i - 1].m_pszName, constants[i].m_pszName), 0)
            << constants[i].m_pszName;
}

}  // namespace
