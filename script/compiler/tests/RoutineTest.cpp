/*
 * Checks the compiler's record of one routine: how it is emptied and freed, how its result type
 * and capability letters are worked out, and how a code block leads back to its record. Init and
 * Free are judged by the fields they leave behind. The lookup tests depend on a two-way link: the
 * record owns the block, and one cell of the block holds the record's address.
 */
#include "script/compiler/Routine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "script/runtime/Poly.h"
#include "script/runtime/StringHeader.h"

namespace {

TEST(Routine, InitLeavesAnEmptyUncompiledRecord) {
    Routine routine;
    // Fields are filled first, so the checks show that Init overwrites old values.
    routine.m_nKind = kRoutineFunction;
    routine.m_nArgCount = 2;
    routine.m_pArgNames = std::make_unique<uint16_t[]>(2);
    routine.m_nResultType = kPolyInt;
    routine.m_nFlags = CAP_EXEC;
    routine.Init();
    EXPECT_EQ(routine.m_nKind, 0u);
    EXPECT_EQ(routine.m_nArgCount, 0u);
    EXPECT_EQ(routine.m_pArgNames, nullptr);
    // -1 stays distinct from 0, which RoutineResultType gives when no type was seen.
    EXPECT_EQ(routine.m_nResultType, -1);
    EXPECT_EQ(routine.m_nFlags, 0);
    EXPECT_EQ(routine.m_nRefresh, 0);
}

// Run under the leak checker: every owned table, string and the code block go, null strings
// are skipped, and the record stays usable.
TEST(Routine, FreeReleasesWhatTheRecordOwns) {
    Routine routine;
    routine.Init();
    // The count covers three slots but only 0 and 2 get a string; make_unique leaves slot 1 null,
    // so Free meets a gap in mid-table.
    routine.m_nStringCount = 3;
    routine.m_ppStrings = std::make_unique<RoutineString[]>(3);
    routine.m_ppStrings[0] = AllocRoutineString("abc", 3);
    routine.m_ppStrings[2] = AllocRoutineString("", 0);
    routine.m_nLocalCount = 1;
    routine.m_pLocalNames = std::make_unique<uint16_t[]>(1);
    routine.m_nLineCount = 4;
    routine.m_pLines = std::make_unique<uint16_t[]>(4);
    routine.m_pCode = std::make_unique<uint64_t[]>(8);
    routine.m_pCode[0] = reinterpret_cast<uintptr_t>(&routine);

    // Static and read-only, so that no run can change a constant.
    EXPECT_EQ(StringHeader(routine.m_ppStrings[0].get()), kStringStatic);
    EXPECT_TRUE(IsReadOnlyString(routine.m_ppStrings[2].get()));
    EXPECT_STREQ(routine.m_ppStrings[0].get(), "abc");
    routine.Free();
    EXPECT_EQ(routine.m_ppStrings, nullptr);
    EXPECT_EQ(routine.m_pCode, nullptr);
    EXPECT_EQ(routine.m_pLines, nullptr);
    EXPECT_EQ(routine.m_pLocalNames, nullptr);
    // The second call finds the tables already null and must do no harm.
    routine.Free();
}

TEST(Routine, ResultTypeIsTheUnionOfTheReturns) {
    struct Case { uint32_t nSeen; int32_t expect; };
    // A single type comes back unchanged. Int with Real gives 6, but Int with String or Bool gives
    // 0x01000000.
    for (auto [nSeen, expect] : std::initializer_list<Case>{
             {0, 0},
             {kPolyInt, kPolyInt},
             {kPolyString, kPolyString},
             {kPolyInt | kPolyReal, 6},
             {kPolyInt | kPolyString, 0x01000000},
             {kPolyBool | kPolyInt, 0x01000000}}) {
        SCOPED_TRACE(nSeen);
        EXPECT_EQ(RoutineResultType(nSeen), expect);
    }
}

TEST(Routine, CapabilityTextListsLettersInTheirOrder) {
    struct Case { uint8_t nFlags; const char* expect; };
    // A blank always leads, and no flags give a dash. 0xFF shows the full letter order.
    for (auto [nFlags, expect] : std::initializer_list<Case>{
             {0, " -"},
             {CAP_EXEC, " E"},
             {CAP_QUERY | CAP_DISABLED, " QD"},
             {CAP_EXEC | CAP_DISABLED, " ED"},
             {0xFF, " UEWRSQND"},
             {CAP_MAINTHREAD | CAP_ROUTINE | CAP_READ, " URN"}}) {
        // Without the cast the uint8_t would be printed as a character.
        SCOPED_TRACE(int(nFlags));
        EXPECT_EQ(CapabilityText(nFlags), expect);
    }
}

// A code block is trusted only when a live record owns that very block; only records made
// shared can be shared further (handles).
TEST(Routine, CodeIsKnownOnlyThroughItsLiveOwner) {
    auto pShared = std::make_shared<Routine>();
    pShared->m_pCode = std::make_unique<uint64_t[]>(3);
    pShared->m_nCodeCells = 3;
    pShared->m_pCode[kCodeRoutineCell] = reinterpret_cast<uintptr_t>(pShared.get());
    EXPECT_EQ(RoutineOfCode(pShared->Code()), pShared.get());
    EXPECT_EQ(RoutineOwner(pShared->Code()), pShared);

    // A copy of the block names the record in cell 0 but is not its code.
    uint64_t copy[3] = {pShared->m_pCode[0], 0, 0};
    EXPECT_EQ(RoutineOfCode(reinterpret_cast<const CCell*>(copy)), nullptr);
    EXPECT_EQ(RoutineOfCode(nullptr), nullptr);

    // No shared_ptr manages this record, so it can be found but not shared.
    Routine plain;
    plain.m_pCode = std::make_unique<uint64_t[]>(3);
    plain.m_pCode[kCodeRoutineCell] = reinterpret_cast<uintptr_t>(&plain);
    EXPECT_EQ(RoutineOfCode(plain.Code()), &plain);
    EXPECT_EQ(RoutineOwner(plain.Code()), nullptr);

    std::weak_ptr<Routine> weak = pShared;
    pShared.reset();
    // Expiry shows that the lookups above kept no reference to the record.
    EXPECT_TRUE(weak.expired());
    // Cell 0 of the copy now holds the address of a destroyed record.
    EXPECT_EQ(RoutineOfCode(reinterpret_cast<const CCell*>(copy)), nullptr);

    plain.Free();
    EXPECT_EQ(plain.m_nCodeCells, 0u);
}

}  // namespace
