/*
 * Checks how system-function records are described, registered, found and called, and how named
 * constants are kept beside them. Most tests build records with Record(), hand them to the
 * registry and then compare addresses, because the registry works on the caller's own records and
 * fills in missing names and help texts there. Records may form chains through m_pNext, where the
 * head has the name and the variants take it over at registration. The constant tests run between
 * SyscallInit and SyscallExit, which set up and clear the constant map. The last test puts a
 * handler through the machine to see where its arguments lie.
 */
#include "script/sysfuncs/core/Sysfunc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/ActorsPortFake.h"
#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/GeneralTables.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;

// These four serve as addresses to register and search for; the tests here do not call them. Their
// different return values keep the bodies distinct, so that a linker which merges identical
// functions cannot give two of them one address and upset the searches by handler.
CPoly HandlerA(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(1); }
CPoly HandlerB(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(2); }
CPoly HandlerC(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(3); }
CPoly HandlerD(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(4); }

// Added to an argument mask, this lets the place take NIL as well as its own type.
constexpr uint32_t kNilToo = kPolyMaskNil;

// Builds a record with the fields the tests vary. A variant passes a null name, since registration
// gives it the head's, and pNext links the next longer form.
SysfuncRecord Record(const char* pszName, uint8_t nClass, uint8_t nMin, uint8_t nMax,
                     std::initializer_list<uint32_t> masks, uint32_t nResult,
                     SysfuncHandler pHandler = nullptr, SysfuncRecord* pNext = nullptr,
                     const char* pszHelp = nullptr) {
    // The values are positional and must follow the field order of SysfuncRecord.
    SysfuncRecord record{pHandler, pNext, nClass, nMin, nMax, 0, {}, nResult, pszName, nullptr,
                         pszHelp};
    size_t i = 0;
    // Nothing checks the number of masks against the size of the array, so a caller must not list
    // more than it holds. Places without a mask stay 0, which the help text shows as ANY.
    for (uint32_t nMask : masks) record.m_aArgMasks[i++] = nMask;
    return record;
}

// Help text comes from the record alone, so these tests need no fixture and register nothing.
TEST(SysfuncHelpText, SignaturesOfHeadsWithoutVariants) {
    struct Case { SysfuncRecord record; const char* expect; };
    // Arguments past the minimum go in brackets: with minimum 1 and maximum 2 the second BOOL of
    // GetFullPathName becomes [BOOL]. A maximum beyond the listed places ends in "...", as with
    // CreateFont, which lists ten masks for up to 14 arguments. The wording depends on the
    // position: kPolyInt is INT as an argument but NUM as a result, and kPolyNumber is NUM as an
    // argument but NUMBER as a result. Letters for the class bits come last; 0x82 and 0xA0 share
    // the bit 0x80 and both show a D.
    std::vector<Case> cases = {
        {Record("GetFullPathName", 0, 1, 2, {kPolyString, kPolyBool}, kPolyString),
         "STRING <- ( STRING,[BOOL])"},
        {Record("ComCall", CAP_EXEC, 2, 255, {kPolyCom, kPolySymbol}, 0x81000000),
         "ANY <- ( COM, SYMBOL,[ANY,...]) E"},
        {Record("FOpen", CAP_QUERY, 1, 3, {kPolyString, kPolyInt, kPolyInt}, kPolyPointer),
         "POINTER <- ( STRING,[INT, INT]) Q"},
        {Record("CreateFont", 0, 2, 14,
                {kPolyInt, kPolyString, kPolyInt, kPolyInt, kPolyInt, kPolyInt, kPolyBool,
                 kPolyBool, kPolyBool, kPolyInt},
                kPolyPointer),
         "POINTER <- ( INT, STRING,[INT, INT, INT, INT, BOOL, BOOL, BOOL, INT,...])"},
        {Record("OwnerOut", 0, 0, 255, {}, 0x80000000), "  <- ([ANY,...])"},
        {Record("SPrintF", 0, 1, 255, {kPolyString}, 0x80000010), "STRING <- ( STRING,[ANY,...])"},
        {Record("Trace", 0, 0, 1, {kPolyBool}, kPolyBool), "BOOL <- ([BOOL])"},
        {Record("GetFileSize", CAP_QUERY, 1, 1, {kPolyString | kPolyPointer}, 0x60000002),
         "[-1] <- ( STRING/POINTER ) Q"},
        {Record("GetLogicalDrives", CAP_QUERY, 0, 0, {}, kPolyInt), "NUM <- () Q"},
        {Record("getenv", 0x82, 1, 1, {kPolyString}, 0x40000010), "STRING <- ( STRING ) QD"},
        {Record("Exec", 0xA0, 1, 2, {kPolyString, kPolyString}, 0x40000001),
         "BOOL <- ( STRING,[STRING]) ED"},
        {Record("DeclareGlobal", 0, 1, 1, {kPolySymbol}, SYSFUNC_NOVALUE), "( SYMBOL )"},
        {Record("ArrayBuild", 0, 0, 0, {}, 0x40000020), "ARRAY <- ()"},
        {Record("Mixed", 0, 1, 1, {kPolyNumber}, kPolyNumber), "NUMBER <- ( NUM )"},
        // NIL admitted in a required place shows in brackets of its own.
        {Record("NilFirst", 0, 2, 2, {kPolyString | kNilToo, kPolyInt}, kPolyInt),
         "NUM <- ([STRING], INT )"},
        // The optional part of a variadic tail keeps its opening bracket.
        {Record("LateTail", 0, 3, 255, {}, SYSFUNC_ANY), "ANY <- ( ANY, ANY, ANY,[ANY,...])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.m_pszName);
        EXPECT_EQ(SysfuncHelpText(c.record), c.expect);
    }
}

// The longest variant gives the arguments, the head the first optional one.
TEST(SysfuncHelpText, HeadWithVariantsShowsTheLongestForm) {
    // Chains are built from the tail because each record needs the address of the next. Here the
    // head takes one argument and the longest form three, so the text opens its bracket after the
    // first: NUM,[INT, INT].
    SysfuncRecord str3 = Record(nullptr, 0, 3, 3, {kPolyNumber, kPolyInt, kPolyInt}, kPolyString);
    SysfuncRecord str2 = Record(nullptr, 0, 2, 2, {kPolyNumber, kPolyInt}, kPolyString, nullptr, &str3);
    SysfuncRecord str = Record("Str", 0, 1, 1, {kPolyNumber}, kPolyString, nullptr, &str2);
    EXPECT_EQ(SysfuncHelpText(str), "STRING <- ( NUM,[INT, INT])");

    // The same rule with a head of two required arguments: only the third is optional.
    SysfuncRecord at3 = Record(nullptr, 0, 3, 3, {kPolyString, kPolyString, kPolyInt}, 0x60000002);
    SysfuncRecord at = Record("At", 0, 2, 2, {kPolyString, kPolyString}, 0x60000002, nullptr, &at3);
    EXPECT_EQ(SysfuncHelpText(at), "[-1] <- ( STRING, STRING,[INT])");
}

// Adds nothing to the base; it gives the tests below a suite name of their own, with fresh Symbols
// and recorded errors for each.
class SysfuncRegistry : public CSysfuncTest {};

TEST_F(SysfuncRegistry, LookupByNameFindsTheHeadAndLatestWins) {
    std::vector<SysfuncRecord> table = {
        Record("Alpha", 0, 0, 0, {}, kPolyInt, HandlerA, nullptr, "() alpha"),
        Record("Beta", 0, 0, 0, {}, kPolyInt, HandlerB),
    };
    // The registry refers to these elements by address, so the vector must not grow or move once
    // it is registered.
    SysfuncRegisterTable(table);
    // Lookup by name and by atom lead to the same record, and neither depends on case.
    ASSERT_EQ(SysfuncLookupName("alpha"), &table[0]);
    EXPECT_EQ(SysfuncLookup(Symbols.Find("BETA")), &table[1]);
    // Beta came without help; registration put an empty string in place of the null, so readers of
    // a registered record need no null check.
    EXPECT_STREQ(table[1].m_pszHelp, "");
    EXPECT_EQ(SysfuncLookupName("Gamma"), nullptr);
    EXPECT_EQ(SysfuncLookup(60000), nullptr);

    // A second record under a known name takes over the name and does not join a chain.
    SysfuncRecord replacement = Record("Alpha", 0, 0, 0, {}, kPolyInt, HandlerC);
    EXPECT_EQ(SysfuncRegister(replacement), 1);
    EXPECT_EQ(SysfuncLookupName("Alpha"), &replacement);
}

// Zeta and Alpha share a handler, so the search has to choose. Zeta is interned first and wins by
// its lower atom, although Alpha would win by spelling.
TEST_F(SysfuncRegistry, FindByHandlerTakesTheLowestAtomAndNeverANullHandler) {
    SysfuncRecord variant = Record(nullptr, 0, 1, 1, {}, kPolyInt, HandlerD);
    std::vector<SysfuncRecord> table = {
        Record("Zeta", 0, 0, 0, {}, kPolyInt, HandlerA),     // interned first: lower atom
        Record("Alpha", 0, 0, 0, {}, kPolyInt, HandlerA),
        Record("Folded", 0, 0, 0, {}, kPolyInt, nullptr),  // compile-time only
        Record("Chain", 0, 0, 0, {}, kPolyInt, HandlerB, &variant),
    };
    SysfuncRegisterTable(table);
    // Guards the premise of the next check: without this order of atoms the result would prove
    // nothing.
    ASSERT_LT(Symbols.Find("Zeta"), Symbols.Find("Alpha"));
    EXPECT_EQ(SysfuncFindByHandler(HandlerA), &table[0]);
    EXPECT_EQ(SysfuncFindByHandler(HandlerB), &table[3]);
    // The search goes down the chains too, and a hit there gives the variant itself, not its head.
    // The variant has taken the name "Chain" from that head.
    EXPECT_EQ(SysfuncFindByHandler(HandlerD), &variant);
    EXPECT_STREQ(variant.m_pszName, "Chain");
    // Folded is registered with a null handler, so a plain comparison would find it; the search
    // must answer null instead.
    EXPECT_EQ(SysfuncFindByHandler(nullptr), nullptr);
    EXPECT_EQ(SysfuncFindByHandler(HandlerC), nullptr);
}

// The two searches differ on purpose: GenOne, registered first, wins the general one by its atom,
// while the search in tables prefers ActOne.
TEST_F(SysfuncRegistry, FindByHandlerInTablesSearchesActorTableFirst) {
    std::vector<SysfuncRecord> general = {Record("GenOne", 0, 0, 0, {}, kPolyInt, HandlerA)};
    std::vector<SysfuncRecord> actors = {Record("ActOne", 0, 0, 0, {}, kPolyInt, HandlerA)};
    std::vector<SysfuncRecord> other = {Record("Other", 0, 0, 0, {}, kPolyInt, HandlerB)};
    SysfuncRegisterTable(general, ESysfuncCheckedTable::GeneralA);
    SysfuncRegisterTable(actors, ESysfuncCheckedTable::Actor);
    // Registered without naming a checked table, so the search in tables does not see HandlerB.
    SysfuncRegisterTable(other);
    EXPECT_EQ(SysfuncFindByHandler(HandlerA), &general[0]);
    EXPECT_EQ(SysfuncFindByHandlerInTables(HandlerA), &actors[0]);
    EXPECT_EQ(SysfuncFindByHandlerInTables(HandlerB), nullptr);
    EXPECT_EQ(SysfuncFindByHandlerInTables(nullptr), nullptr);
}

// A variant shared by two heads carries the name and help of the head registered first, so an
// argument error in the shared form names that head.
TEST_F(SysfuncRegistry, SharedVariantIsNamedByTheFirstHead) {
    // Both heads lead into the same chain, oneArg and then variadic, so registration reaches each
    // variant twice. The second pass must leave the name and help of the first in place.
    SysfuncRecord variadic = Record(nullptr, 0, 0, 255, {}, 0x80000000, HandlerC);
    SysfuncRecord oneArg = Record(nullptr, 0, 1, 1, {kPolyString}, 0, HandlerB, &variadic);
    std::vector<SysfuncRecord> table = {
        Record("QOut", 0, 0, 0, {}, 0, HandlerA, &oneArg, "() quiet output"),
        Record("Out", 0, 0, 0, {}, 0, HandlerD, &oneArg, "() output"),
    };
    SysfuncRegisterTable(table);
    EXPECT_STREQ(oneArg.m_pszName, "QOut");
    EXPECT_STREQ(oneArg.m_pszHelp, "() quiet output");
    EXPECT_STREQ(variadic.m_pszName, "QOut");
    EXPECT_STREQ(SysfuncName(HandlerB), "QOut");

    CPoly arg = CPoly::Int(5);
    // The reporter gets only the handler and the arguments. It finds the record through the
    // handler, compares the INT with the STRING mask, and closes with the help text on a line of
    // its own.
    SysfuncArgTypeError(HandlerB, &arg, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Arg 1 for sysfunc 'QOut' has type INT instead of STRING\n() quiet output"});
}

// Constants have their own atoms, counted apart from Symbols. FixedSymbols counts names, keywords
// included, while FixedSymbolCount counts only the constants. Three names are in both groups and
// take one atom each, hence the minus 3: with 10 table constants there would be 113 + 10 - 3 = 120
// names.
TEST_F(SysfuncRegistry, NamedConstantsLiveInTheirOwnDictionary) {
    ASSERT_EQ(SyscallInit(), 1);
    // The keywords, which name no constant, and the constants the tables register.
    const uint32_t nTableConstants = uint32_t(GeneralConstants().size());
    // NIL, VECTOR and COLOR are keywords as well as constants.
    EXPECT_EQ(FixedSymbols.Count(), 113u + nTableConstants - 3);
    // An atom can exist without a constant behind it, so callers must expect null even for a valid
    // one.
    EXPECT_EQ(FixedSymbolGet(1), nullptr);

    // Registered by address like the function records, with a null comment turned into an empty
    // string.
    FixedSymbolRecord constants[] = {{"MY_PATH", 260, nullptr}, {"MY_MAX", 32767, "limit"}};
    for (FixedSymbolRecord& constant : constants) EXPECT_NE(RegisterFixedSymbol(constant), 0u);
    uint32_t nAtom = FixedSymbols.Find("my_path");
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(Symbols.Find("MY_PATH"), 0u);
    ASSERT_EQ(FixedSymbolGet(nAtom), &constants[0]);
    EXPECT_STREQ(constants[0].m_pszComment, "");
    EXPECT_EQ(FixedSymbolCount(), 2u + nTableConstants);

    // Run-time constants are owned by the map and freed once, by the exit or when a static one
    // replaces them.
    uint32_t nRun = AddRunTimeFixedSymbol("MY_CONST", 7);
    ASSERT_NE(nRun, 0u);
    const FixedSymbolRecord* pFirst = FixedSymbolGet(nRun);
    EXPECT_EQ(AddRunTimeFixedSymbol("MY_CONST", 8), nRun);
    EXPECT_EQ(FixedSymbolGet(nRun), pFirst);  // set again in place: readers keep a live record
    EXPECT_EQ(FixedSymbolGet(nRun)->m_nValue, 8);
    // The record of a run-time constant has no name pointer, so code that walks the constants must
    // not rely on m_pszName.
    EXPECT_EQ(FixedSymbolGet(nRun)->m_pszName, nullptr);
    // For a name that a static record already holds, the call answers the atom of that name.
    EXPECT_EQ(AddRunTimeFixedSymbol("MY_MAX", 1), FixedSymbols.Find("MY_MAX"));
    EXPECT_EQ(SyscallExit(), 1);
    EXPECT_EQ(FixedSymbolGet(nRun), nullptr);
    EXPECT_EQ(SysfuncLookupName("MY_PATH"), nullptr);
}

TEST_F(SysfuncRegistry, FixedSymbolsAreCreatedDeletedAndTestedByName) {
    ASSERT_EQ(SyscallInit(), 1);
    FixedSymbolRecord registered[] = {{"MY_LIMIT", 99, nullptr}};
    ASSERT_NE(RegisterFixedSymbol(registered[0]), 0u);
    // Taken after MY_LIMIT is registered, so this number includes it; the last count below relies
    // on that.
    const uint32_t nBefore = FixedSymbolCount();

    uint32_t nAtom = CreateFixedSymbol("MY_NEW", 5);
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(nAtom, FixedSymbols.Find("my_new"));
    int32_t nValue = 0;
    ASSERT_TRUE(FixedSymbolValue(nAtom, &nValue));
    EXPECT_EQ(nValue, 5);
    // Unlike AddRunTimeFixedSymbol, which sets a new value, creation refuses a name in use and
    // answers 0.
    EXPECT_EQ(CreateFixedSymbol("MY_NEW", 6), 0u) << "an existing constant is left alone";
    EXPECT_EQ(CreateFixedSymbol("MY_LIMIT", 6), 0u) << "a registered one too";
    ASSERT_TRUE(FixedSymbolValue(nAtom, &nValue));
    EXPECT_EQ(nValue, 5);
    EXPECT_EQ(CreateFixedSymbol("", 1), 0u);
    EXPECT_EQ(FixedSymbolCount(), nBefore + 1);

    EXPECT_TRUE(IsFixedSymbol("MY_NEW"));
    EXPECT_TRUE(IsFixedSymbol("my_limit"));
    EXPECT_FALSE(IsFixedSymbol("MY_NEVER"));
    EXPECT_EQ(FixedSymbols.Find("MY_NEVER"), 0u) << "testing a name does not intern it";
    EXPECT_FALSE(IsFixedSymbol("WHILE")) << "keywords name no constant";

    // Deletion succeeds once. A second try, or a name not heard of, gives false and leaves no
    // trace in the dictionary.
    EXPECT_TRUE(DeleteFixedSymbol("MY_NEW"));
    EXPECT_FALSE(IsFixedSymbol("MY_NEW"));
    EXPECT_FALSE(DeleteFixedSymbol("MY_NEW"));
    EXPECT_FALSE(DeleteFixedSymbol("MY_UNHEARD"));
    EXPECT_EQ(FixedSymbols.Find("MY_UNHEARD"), 0u);
    // A registered constant goes from the map; its record stays in the module's table.
    EXPECT_TRUE(DeleteFixedSymbol("MY_LIMIT"));
    // Called without a place for the value, the function only tells whether the constant exists.
    EXPECT_FALSE(FixedSymbolValue(FixedSymbols.Find("MY_LIMIT")));
    EXPECT_EQ(registered[0].m_nValue, 99);
    // MY_NEW came and went, which cancels out, and MY_LIMIT was part of nBefore, so one less
    // remains.
    EXPECT_EQ(FixedSymbolCount(), nBefore - 1);
    // The name can be created again after its deletion.
    EXPECT_EQ(CreateFixedSymbol("MY_NEW", 7), nAtom);
    EXPECT_EQ(SyscallExit(), 1);
}

// Compilers read constants while scripts create and delete them: a reader sees the constant
// with its value or no constant, never a freed record (which the sanitizer builds would catch).
TEST_F(SysfuncRegistry, ReadersOfFixedSymbolsRunBesideCreateAndDelete) {
    ASSERT_EQ(SyscallInit(), 1);
    // The readers hold on to this one atom throughout, which works because each new creation gives
    // the same atom again.
    uint32_t nAtom = CreateFixedSymbol("MY_FLICKER", 42);
    ASSERT_NE(nAtom, 0u);
    std::atomic<bool> bStop{false};
    std::atomic<int> nWrongValues{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!bStop.load()) {
                // Starts at the expected value, so only a read that reports success and delivers
                // another number is counted. Finding no constant is a normal outcome between
                // delete and create.
                int32_t nValue = 42;
                if (FixedSymbolValue(nAtom, &nValue) && nValue != 42) ++nWrongValues;
            }
        });
    // The checks in this loop must stay EXPECT: an ASSERT would leave the function with the
    // threads still joinable, and their destructors would end the program.
    for (int i = 0; i < 2000; ++i) {
        EXPECT_TRUE(DeleteFixedSymbol("MY_FLICKER"));
        EXPECT_EQ(CreateFixedSymbol("MY_FLICKER", 42), nAtom);
    }
    // Has to come before the joins, as the readers loop until they see it. The exit follows only
    // when they are done, so none of them reads during the teardown.
    bStop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(nWrongValues.load(), 0);
    EXPECT_EQ(SyscallExit(), 1);
}

TEST_F(SysfuncRegistry, SyscallInitRunsTheActorTableLast) {
    std::vector<SysfuncRecord> actors = {Record("ActorPos", CAP_MAINTHREAD, 1, 1, {}, kPolyVector, HandlerA)};
    bool bConstantsReady = false;
    auto pActors = std::make_shared<basetest::CActorsPortFake>();
    // Runs in the midst of SyscallInit. At least 113 names at that moment shows that the keywords
    // are already in, so an actor table may count on them.
    pActors->m_fnSyscallTSInit = [&] {
        bConstantsReady = FixedSymbols.Count() >= 113;
        SysfuncRegisterTable(actors, ESysfuncCheckedTable::Actor);
    };
    {
        // The fake has to be installed before SyscallInit, which calls it, and is needed no longer
        // than this block.
        CScopedPort<IActorsPort> guard(&InstallActorsPort, pActors);
        EXPECT_EQ(SyscallInit(), 1);
    }
    EXPECT_TRUE(bConstantsReady);
    // The table was registered from within the callback, yet it is found like one registered
    // directly. The ANY in its help text stands for the mask left out, the N for CAP_MAINTHREAD.
    EXPECT_EQ(SysfuncFindByHandlerInTables(HandlerA), &actors[0]);
    EXPECT_EQ(SysfuncHelpText(actors[0]), "VECTOR <- ( ANY ) N");
}

}  // namespace

namespace {

// Answers argument 1 minus argument 2 times 10, and checks that its arguments lie on the value
// stack, where the collector finds them.
CPoly HandlerDiff(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // The whole range has to lie between the mark and the top of this thread's stack, not just its
    // first value.
    bool bOnStack = pArgs >= thread.m_pStackMark && pArgs + nArgs <= thread.m_pStackTop;
    // Answers a SYMBOL when something is off, which cannot equal the INT the test expects. Three
    // arguments are demanded even though the first call passes two, so the missing one must arrive
    // as NIL.
    if (!bOnStack || nArgs != 3 || !pArgs[2].IsNil()) return CPoly::Symbol(1);
    return CPoly::Int(pArgs[0].IntValue() - 10 * pArgs[1].IntValue());
}

}  // namespace

// The arguments start in a native array, so the handler can find them on the value stack only if
// the call puts them there. Two are given and the maximum is three, so NIL fills the last place
// and the answer is 100 - 10 * 3 = 70. Swapped arguments would give -997.
TEST_F(SysfuncRegistry, NativeCallsOfHandlersPassArgumentsOnTheValueStack) {
    SimInit();
    std::vector<SysfuncRecord> table = {
        Record("Diff", 0, 2, 3, {kPolyInt, kPolyInt, kPolyInt | kNilToo}, kPolyInt, HandlerDiff),
    };
    SysfuncRegisterTable(table);
    CPoly args[2] = {CPoly::Int(100), CPoly::Int(3)};
    CPoly result;
    SimCallSysfunc(table[0], result, 2, args);
    EXPECT_EQ(result, CPoly::Int(70));
    // The mark is null again once the call is over, so no frame is left behind on the thread.
    EXPECT_EQ(CurrentRuntimeThread().m_pStackMark, nullptr);
    // By atom only with exactly the maximum count.
    EXPECT_EQ(SimCallSysfuncByAtom(Symbols.Find("Diff"), result, 2, args), 0);
    // The default CPoly is the NIL that the first call had filled in for it; now the count fits
    // and 5 - 10 * 0 = 5.
    CPoly three[3] = {CPoly::Int(5), CPoly::Int(0), CPoly{}};
    EXPECT_EQ(SimCallSysfuncByAtom(Symbols.Find("Diff"), result, 3, three), 1);
    EXPECT_EQ(result, CPoly::Int(5));
}
