#include "script/runtime/AtomTable.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace {

using runtimetest::CRuntimeTest;

class AtomTable : public CRuntimeTest {};

struct Keyword {
    uint32_t nAtom;
    const char* pszName;
};

constexpr Keyword kKeywordTable[] = {
        {1, "END"}, {2, "ENDIF"}, {3, "ELSE"}, {4, "TO"}, {5, "NEXT"}, {6, "ELSEIF"},
        {7, "ENDWHILE"}, {8, "ENDTRY"}, {9, "CATCH"}, {10, "UNTIL"}, {11, "IF"}, {12, "TRY"},
        {13, "LOOP"}, {14, "EXIT"}, {15, "WHILE"}, {16, "REPEAT"}, {17, "LOCAL"}, {18, "FOR"},
        {19, "RETURN"}, {20, "THROW"}, {21, "DO"}, {22, "PRAGMA"}, {23, "GOTO"}, {24, "LABEL"},
        {25, "GLOBAL"}, {26, "EXTERN"}, {27, "TRUE"}, {28, "FALSE"}, {29, "NIL"}, {30, "SELF"},
        {31, "PARENT"}, {32, "THREAD_HANDLE"}, {33, "CODE_HANDLE"}, {34, "ASSERT"}, {35, "ACTION"},
        {36, "POSTURE"}, {37, "FUNCTION"}, {38, "CLASS"}, {39, "TEMPLATE"}, {40, "EXPORTED"},
        {41, "MEMBER"}, {42, "PART"}, {43, "JOINT"}, {44, "DIM"}, {45, "HEAD"}, {46, "ORIGIN"},
        {47, "RANGE"}, {48, "FROM"}, {49, "AXES"}, {50, "STEP"}, {51, "ON"}, {52, "OR"},
        {53, "ACTOR"}, {54, "FILE_HANDLE"}, {55, "AND"}, {56, "X"}, {57, "Y"}, {58, "Z"},
        {59, "VECTOR"}, {60, "COLOR"}, {61, "FURNITURE"}, {62, "METHOD"}, {63, "ANY"}, {64, "REF"},
        {65, "SCALE"}, {66, "ROUTINE_HANDLE"}, {67, "__StringExec"}, {68, "__StringExecThread"},
        {69, "__StringCompile"}, {70, "__Interpret"}, {71, "MUTEX"}, {72, "RWMUTEX"},
        {73, "SOUND"}, {74, "ROOM"}, {75, "WALL"}, {76, "ROOMDIALOG"}, {77, "MATERIAL"},
        {78, "REGION"}, {79, "POLYGROUP"}, {80, "THING"}, {81, "CONTAINER"}, {82, "VIRCONTAINER"},
        {83, "STREAM"}, {84, "PANEL"}, {85, "StringSet"}, {86, "STORAGE"}, {87, "VISSOCK"},
        {88, "CONNECTION"}, {89, "LeftFoot"}, {90, "RightFoot"}, {91, "Init"}, {92, "Export"},
        {93, "Connect"}, {94, "PreChange"}, {95, "AF_Moved"}, {96, "AF_Rotated"},
        {97, "PROTECTED"}, {98, "LogAll"}, {99, "IDispatch"}, {100, "IUnknown"}, {101, "NONBBOX"},
        {102, "SHOWCASEITEM"}, {103, "CONSOLE"}, {104, "Space"}, {105, "SPACEITEM"},
        {106, "SCENE"}, {107, "BYNAME"}, {108, "MUSCLE"}, {109, "HEADPART"}, {110, "SCENEITEM"},
        {111, "CHUNK"}, {112, "ASSEMBLY"}, {113, "BOX"},};

TEST_F(AtomTable, KeywordsHaveTheirFixedAtomsInEveryTable) {
    ASSERT_EQ(std::size(kKeywordTable), 113u);
    CAtomTable fixed("FixedSymbols");
    ASSERT_TRUE(fixed.Init(1024));
    for (auto [nAtom, pszName] : kKeywordTable) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Symbols.Find(pszName), nAtom);
        EXPECT_EQ(fixed.Find(pszName), nAtom);
        EXPECT_STREQ(GetAtomText(nAtom), pszName);
    }
    EXPECT_EQ(Symbols.Count(), 113u);
    EXPECT_EQ(fixed.Count(), 113u);
    // The constants native code names keywords by.
    EXPECT_EQ(kAtomThreadHandle, 32u);
    EXPECT_EQ(kAtomActor, 53u);
    EXPECT_EQ(kAtomRef, 64u);
    EXPECT_EQ(kAtomStringExec, 67u);
    EXPECT_EQ(kAtomLogAll, 98u);
    EXPECT_EQ(kAtomBox, 113u);
}

TEST_F(AtomTable, CaseOfLettersIsIgnoredAndTheFirstSpellingKept) {
    for (const char* pszName : {"if", "If", "IF", "iF"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Symbols.Find(pszName), 11u);
        EXPECT_EQ(Symbols.Add(pszName), 11u);
    }
    EXPECT_EQ(Symbols.Find("Self"), 30u);
    uint32_t nAtom = Symbols.Add("MyRoutine");
    EXPECT_EQ(Symbols.Add("MYROUTINE"), nAtom);
    EXPECT_EQ(Symbols.Find("myroutine"), nAtom);
    EXPECT_STREQ(GetAtomText(nAtom), "MyRoutine");
    // Accented capitals of the 8-bit text fold too.
    uint32_t nUmlaut = Symbols.Add("\xC4rger");
    EXPECT_EQ(Symbols.Find("\xE4rger"), nUmlaut);
    // Bit 5 alone does not make two names equal.
    EXPECT_EQ(Symbols.Find("@x"), 0u);
    EXPECT_NE(Symbols.Add("@x"), Symbols.Add("`x"));
}

TEST_F(AtomTable, NewNamesAreNumberedAfterTheKeywords) {
    EXPECT_EQ(Symbols.Find("Walker"), 0u);
    EXPECT_EQ(Symbols.Count(), 113u) << "Find enters nothing";
    EXPECT_EQ(Symbols.Add("Walker"), 114u);
    EXPECT_EQ(Symbols.Add("Runner"), 115u);
    EXPECT_EQ(Symbols.Add("walker"), 114u);
    EXPECT_EQ(Symbols.Count(), 115u);
    // An explicit length takes part of a longer text.
    EXPECT_EQ(Symbols.Add("Runner and more", 6), 115u);
    EXPECT_EQ(Symbols.Find("ENDIF", 3), 1u);
}

TEST_F(AtomTable, EmptyNameGivesNoAtom) {
    EXPECT_EQ(Symbols.Find(""), 0u);
    EXPECT_EQ(Symbols.Add(""), 0u);
    EXPECT_EQ(Symbols.Add(nullptr), 0u);
    EXPECT_EQ(Symbols.Count(), 113u);
}

TEST(AtomHash, VectorsForEveryLengthRule) {
    struct Case {
        std::string strName;
        uint32_t nHash;
    };
    const Case cases[] = {
        {"", 0x20202020},
        {"X", 0x78},  // 'X' | 0x20
        {"x", 0x78},
        {"Do", 0x20206F64},
        {"DO", 0x20206F64},
        {"END", 0x20206E01},  // 0x20206E65 - 0x64
        {"end", 0x20206E01},
        {"ELSE", 0x3241FA11},
        {"ENDIF", 0x5651BB12},
        {"ACTION", 0x176270AF},
        {"PRAGMA_", 0x776DC03C},
        {"ENDWHILE", 0xA4321BB2},
        {"THREAD_HANDLE", 0x08130814},  // 0x6D7F6C75 - 0x656C646E + 13
        {"__StringExecThread", 0x131E1A1F},
        // 260 bytes: the low byte of the length is 4, so the first-and-last-word rule applies.
        {std::string(256, 'A') + "WXYZ", 0x70D0B08F},
        {[] {
             std::string s;
             for (int i = 0; i < 130; ++i) s += "ab";
             return s;
         }(),
         0xAECDAECD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName.substr(0, 20) + " (" + std::to_string(c.strName.size()) + ")");
        EXPECT_EQ(AtomHash(c.strName.data(), uint32_t(c.strName.size())), c.nHash);
    }
}

TEST_F(AtomTable, TextsOfAtomsOutsideTheTable) {
    RecordBoxes();
    uint32_t nLength = 0;
    EXPECT_STREQ(GetAtomText(0), "#");
    EXPECT_TRUE(m_boxes.empty()) << "atom 0 is the empty symbol, not an error";
    EXPECT_STREQ(Symbols.TextAndLength(500, nLength), "#");
    EXPECT_EQ(nLength, 1u);
    EXPECT_TRUE(m_boxes.empty()) << "the machine's form reports nothing";
    EXPECT_STREQ(GetAtomText(500), "500");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "Invalid atom #500");
    EXPECT_EQ(m_boxes[0].strCaption.rfind("Error in Sym_dict(805)", 0), 0u)
        << m_boxes[0].strCaption;
    EXPECT_STREQ(Symbols.TextAndLength(30, nLength), "SELF");
    EXPECT_EQ(nLength, 4u);
    EXPECT_EQ(Symbols.TextOrNull(114), nullptr);
}

TEST_F(AtomTable, ConcatWithCharNamesAMethod) {
    uint32_t nWalker = Symbols.Add("Walker");
    uint32_t nAtom = Symbols.ConcatWithChar(nWalker, ':', kAtomInit);
    EXPECT_STREQ(GetAtomText(nAtom), "Walker:Init");
    EXPECT_EQ(Symbols.ConcatWithChar(nWalker, ':', kAtomInit), nAtom);
    EXPECT_EQ(Symbols.Find("WALKER:INIT"), nAtom);
}

uint32_t BucketOf(const std::string& strName) {
    return AtomHash(strName.data(), uint32_t(strName.size())) & 0x1FF;
}

// nCount names that share one bucket, none of them a keyword.
std::vector<std::string> NamesInOneBucket(const std::string& strPrefix, size_t nCount,
                                          uint32_t& nBucket) {
    std::vector<std::vector<std::string>> buckets(CAtomTable::kBuckets);
    for (int i = 0;; ++i) {
        std::string strName = strPrefix + std::to_string(i);
        std::vector<std::string>& names = buckets[BucketOf(strName)];
        names.push_back(strName);
        if (names.size() == nCount) {
            nBucket = BucketOf(strName);
            return names;
        }
    }
}

// Names that share one bucket: the bucket grows past several steps and keeps every name.
TEST_F(AtomTable, CrowdedBucketKeepsEveryName) {
    uint32_t nBucket = 0;
    std::vector<std::string> names = NamesInOneBucket("n", 300, nBucket);
    uint32_t nBefore = Symbols.BucketCount(nBucket);
    ASSERT_LE(nBefore, 20u);
    std::vector<uint32_t> atoms;
    for (const std::string& strName : names) atoms.push_back(Symbols.Add(strName.c_str()));
    EXPECT_EQ(Symbols.BucketCount(nBucket), nBefore + 300);
    EXPECT_EQ(Symbols.BucketCapacity(nBucket), (nBefore + 300 + 31) / 32 * 32);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(atoms[i], 114 + i);
        EXPECT_EQ(Symbols.Find(names[i].c_str()), atoms[i]);
    }
}

TEST_F(AtomTable, FullTableRefusesNewNames) {
    CAtomTable table(nullptr);
    ASSERT_TRUE(table.Init(0));
    EXPECT_EQ(table.Capacity(), 1024u);
    char name[16];
    for (uint32_t i = 114; i <= CAtomTable::kMaxAtoms; ++i) {
        snprintf(name, sizeof name, "a%x", i);
        ASSERT_EQ(table.Add(name), i);
    }
    EXPECT_EQ(table.Capacity(), 65536u);
    RecordBoxes();
    EXPECT_EQ(table.Add("OneTooMany"), 0u);
    EXPECT_EQ(table.Add("TwoTooMany"), 0u);
    EXPECT_EQ(table.Add("ThreeTooMany"), 0u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Symbol table full: 65536 names"})
        << "reported once, not for every name";
    EXPECT_EQ(table.Count(), 65536u);
    EXPECT_EQ(table.Find("a10000"), 65536u);
    EXPECT_EQ(table.Add("IF"), 11u) << "names already in still resolve";
}

// Numbered file names ("t0.txt" ... ) share a few dozen of the 512 buckets; every one of them is
// still found, in either case. (The name pool, shared by the tables, holds about 60,000 such.)
TEST_F(AtomTable, NumberedNamesCrowdingFewBucketsAreAllFound) {
    CAtomTable table(nullptr);
    ASSERT_TRUE(table.Init(0));
    char name[32];
    constexpr uint32_t kLast = 30000;
    for (uint32_t i = 114; i <= kLast; ++i) {
        snprintf(name, sizeof name, "t%u.txt", i);
        ASSERT_EQ(table.Add(name), i);
    }
    uint32_t nUsed = 0;
    for (uint32_t i = 0; i < CAtomTable::kBuckets; ++i) nUsed += table.BucketCount(i) > 100;
    EXPECT_LT(nUsed, 64u) << "the names no longer crowd: the case shows nothing";
    for (uint32_t i = 114; i <= kLast; ++i) {
        snprintf(name, sizeof name, "T%u.TXT", i);
        ASSERT_EQ(table.Find(name), i) << name;
    }
    EXPECT_EQ(table.Find("t99999.txt"), 0u);
}

// Scripts and peers can turn any text into a symbol: a full name pool fails the add, reported,
// and the program goes on.
TEST_F(AtomTable, ExhaustedNamePoolFailsTheAddAndNothingElse) {
    RecordBoxes();
    std::string strName(60000, 'q');
    uint32_t nLast = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        strName[0] = c;
        uint32_t nAtom = Symbols.Add(strName.c_str());
        if (nAtom == 0) break;
        nLast = nAtom;
    }
    ASSERT_GT(nLast, 113u);
    EXPECT_EQ(Symbols.Count(), nLast);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Out of memory for SymbolStrings"});
    EXPECT_EQ(Symbols.Find(strName.c_str()), 0u) << "the failed name was not entered";
    EXPECT_EQ(Symbols.Add("Short"), nLast + 1) << "a name that still fits is entered";

    // Without boxes the report goes to the trace log and the add still just fails.
    m_boxes.clear();
    ShowInternal = 0;
    strName[0] = '!';
    EXPECT_EQ(Symbols.Add(strName.c_str()), 0u);
    EXPECT_TRUE(m_boxes.empty());
}

std::vector<uint8_t> ReadOldSizes(const char* pszTable) {
    std::vector<uint8_t> record(CAtomTable::kOldSizesBytes);
    if (!RegGetProductBinary("OldSizes", pszTable, record))
        record.clear();
    return record;
}

uint32_t CountOf(const std::vector<uint8_t>& record) {
    return record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24;
}

TEST_F(AtomTable, OldSizesAreSavedWhenTheTableGrew) {
    const char* pszTable = "SizesTest";
    uint32_t nCrowded = 0;
    std::vector<std::string> crowded = NamesInOneBucket("c", 300, nCrowded);
    std::vector<uint32_t> counts(CAtomTable::kBuckets);
    {
        CAtomTable table(pszTable);
        ASSERT_TRUE(table.Init(16));
        EXPECT_EQ(table.CountAtLoad(), 0u);
        for (const std::string& strName : crowded) table.Add(strName.c_str());
        table.Add("Lonely");
        for (uint32_t i = 0; i < CAtomTable::kBuckets; ++i) counts[i] = table.BucketCount(i);
        table.Free();
    }
    std::vector<uint8_t> record = ReadOldSizes(pszTable);
    ASSERT_EQ(record.size(), 516u);
    EXPECT_EQ(CountOf(record), 113u + 300 + 1);
    for (uint32_t i = 0; i < CAtomTable::kBuckets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record[4 + i], std::min<uint32_t>(counts[i], 255));
    }
    EXPECT_EQ(record[4 + nCrowded], 255) << "a bucket's size is capped at 255";

    // The next start sizes every bucket as saved; a table that did not grow writes nothing.
    std::vector<uint8_t> marked = record;
    uint32_t nMarked = (nCrowded + 1) % CAtomTable::kBuckets;
    marked[4 + nMarked] = 99;
    {
        CAtomTable table(pszTable);
        ASSERT_TRUE(table.Init(16));
        EXPECT_EQ(table.CountAtLoad(), 414u);
        EXPECT_EQ(table.Capacity(), 1024u);
        EXPECT_EQ(table.BucketCapacity(nCrowded), 255u);
        EXPECT_EQ(table.BucketCapacity(0x1FF), record[4 + 0x1FF]);
        for (const std::string& strName : crowded) table.Add(strName.c_str());
        table.Add("Lonely");
        EXPECT_EQ(table.Count(), 414u);
        ASSERT_TRUE(RegPutProductBinary("OldSizes", pszTable, marked));
        table.Free();
    }
    EXPECT_EQ(ReadOldSizes(pszTable), marked) << "rewritten although the table did not grow";

    {
        CAtomTable table(pszTable);
        ASSERT_TRUE(table.Init(16));
        EXPECT_EQ(table.BucketCapacity(nMarked), 99u);
        for (const std::string& strName : crowded) table.Add(strName.c_str());
        table.Add("Lonely");
        table.Add("OneMore");
        table.Free();
        EXPECT_EQ(table.Capacity(), 0u);
        EXPECT_EQ(table.Count(), 0u);
    }
    record = ReadOldSizes(pszTable);
    ASSERT_EQ(record.size(), 516u);
    EXPECT_EQ(CountOf(record), 415u);
}

// The names a start enters every time (40 in one bucket, past its first step, and 1000 more
// atoms than the hint's places) size nothing a later start needs a record for; a run's own names
// that need one more step of a bucket or more atom places do.
TEST_F(AtomTable, SizesReachedByTheStartAreNotSaved) {
    uint32_t nCrowded = 0;
    const std::vector<std::string> crowded = NamesInOneBucket("s", 90, nCrowded);
    struct Case {
        const char* pszTable;
        size_t nRunCrowded;  // more names of the crowded bucket after the start
        int nRunSpread;      // more names spread over the buckets after the start
        bool bSaved;
    };
    const Case cases[] = {
        {"StartOnly", 0, 0, false},
        {"RunWithinStep", 12, 0, false},     // 52 of the bucket's 64 places
        {"RunPastStep", 30, 0, true},        // 70: a third step
        {"RunWithinPlaces", 0, 300, false},  // 113 + 40 + 1000 + 300 of 2048 places
        {"RunPastPlaces", 0, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTable);
        CAtomTable table(c.pszTable);
        ASSERT_TRUE(table.Init(16));
        // Spread names (eight characters, which the hash reads all of) go to buckets far from a
        // step; the start's and the run's names come from different index ranges.
        auto addSpread = [&table](uint32_t nFirst, int nCount) {
            for (uint32_t i = nFirst; nCount > 0; ++i) {
                ASSERT_LT(i, nFirst + 1000000u) << "no bucket left";
                char name[16];
                std::snprintf(name, sizeof name, "%c%07x", 'a' + char(i % 26),
                              (i * 0x9E3779B9u) >> 4);
                if (table.Find(name) || table.BucketCount(BucketOf(name)) >= 24) continue;
                table.Add(name);
                --nCount;
            }
        };
        for (size_t i = 0; i < 40; ++i) table.Add(crowded[i].c_str());
        addSpread(0, 1000);
        table.MarkStarted();
        for (size_t i = 40; i < 40 + c.nRunCrowded; ++i) table.Add(crowded[i].c_str());
        addSpread(1u << 24, c.nRunSpread);
        table.Free();
        EXPECT_EQ(!ReadOldSizes(c.pszTable).empty(), c.bSaved);
    }
    // Without the mark the same start's names are saved: its crowded bucket is past a step.
    CAtomTable table("Unmarked");
    ASSERT_TRUE(table.Init(16));
    for (size_t i = 0; i < 40; ++i) table.Add(crowded[i].c_str());
    table.Free();
    EXPECT_FALSE(ReadOldSizes("Unmarked").empty());
}

TEST_F(AtomTable, DestroyingATableSavesNothing) {
    {
        CAtomTable table("SizesDropped");
        ASSERT_TRUE(table.Init(16));
        table.Add("Unsaved");
    }
    EXPECT_TRUE(ReadOldSizes("SizesDropped").empty());
}

// A table that grew but stays within what a start without a record gives (every bucket within
// its first 32 places, the atoms within the hint's places) saves nothing: a run in a fresh
// settings folder then makes no database for it. Past either, it saves.
TEST_F(AtomTable, OldSizesAreSavedOnlyBeyondTheDefaults) {
    uint32_t nBucket = 0;
    std::vector<std::string> crowded = NamesInOneBucket("d", 40, nBucket);
    // Names that the hash spreads well ("baa_kaa", "bba_kha", ...): numbered names crowd a
    // few buckets.
    auto spread = [](size_t i) {
        auto letters = [](size_t n) {
            std::string str;
            for (int k = 0; k < 3; ++k, n /= 26) str += char('a' + n % 26);
            return str;
        };
        return letters(i) + "_" + letters(i * 7 + 3);
    };
    auto widest = [](const CAtomTable& table) {
        uint32_t nWidest = 0;
        for (uint32_t i = 0; i < CAtomTable::kBuckets; ++i)
            nWidest = std::max(nWidest, table.BucketCount(i));
        return nWidest;
    };
    struct Case {
        const char* pszTable;
        uint32_t nHint;
        size_t nCrowded;  // names of the crowded bucket added
        size_t nSpread;   // names spread over the buckets added
        bool bSaved;
    };
    for (const Case& c : {Case{"WithinDefaults", 2048, 28, 500, false},
                          Case{"BucketPastItsStep", 2048, 40, 0, true},
                          Case{"PastTheHintsPlaces", 16, 0, 1000, true}}) {
        SCOPED_TRACE(c.pszTable);
        {
            CAtomTable table(c.pszTable);
            ASSERT_TRUE(table.Init(c.nHint));
            ASSERT_LE(table.BucketCount(nBucket), 1u);
            for (size_t i = 0; i < c.nCrowded; ++i) table.Add(crowded[i].c_str());
            for (size_t i = 0; i < c.nSpread; ++i) table.Add(spread(i).c_str());
            ASSERT_GT(table.Count(), table.CountAtLoad());
            if (!c.bSaved) {
                ASSERT_LE(widest(table), 32u);
            }
            table.Free();
        }
        EXPECT_EQ(ReadOldSizes(c.pszTable).empty(), !c.bSaved);
    }
}

TEST_F(AtomTable, UnusableOldSizesAreIgnored) {
    struct Case {
        const char* pszTable;
        std::vector<uint8_t> record;
        uint32_t nCountAtLoad;
        uint32_t nCapacity;
    };
    auto Record = [](uint32_t nCount, size_t nSize) {
        std::vector<uint8_t> record(nSize, 40);
        for (int i = 0; i < 4; ++i) record[i] = uint8_t(nCount >> (8 * i));
        return record;
    };
    const Case cases[] = {
        {"SizesShort", Record(500, 515), 0, 1024},
        {"SizesLong", Record(500, 517), 0, 1024},
        {"SizesTooMany", Record(65536, 516), 0, 1024},
        // Saved nearly full: the table still fits its reserve.
        {"SizesNearlyFull", Record(65000, 516), 65000, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTable);
        ASSERT_TRUE(RegPutProductBinary("OldSizes", c.pszTable, c.record));
        CAtomTable table(c.pszTable);
        ASSERT_TRUE(table.Init(16));
        EXPECT_EQ(table.CountAtLoad(), c.nCountAtLoad);
        EXPECT_EQ(table.Capacity(), c.nCapacity);
        EXPECT_EQ(table.Find("BOX"), 113u);
    }
}

// Eight threads enter and look up overlapping names at once; every name gets exactly one atom.
TEST_F(AtomTable, ThreadsAddingAndFindingAtOnceAgree) {
    constexpr int kThreads = 8;
    constexpr int kNames = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back("Shared" + std::to_string(i * 7919 % 100003));
    std::vector<std::vector<uint32_t>> seen(kThreads, std::vector<uint32_t>(kNames));
    std::atomic<int> nLookupFailures{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int k = 0; k < kNames; ++k) {
                // Each thread walks the names from its own place, in either case.
                int i = (k * (t % 2 ? 1 : kNames - 1) + t * 397) % kNames;
                std::string strName = names[i];
                if (t % 3 == 0)
                    std::transform(strName.begin(), strName.end(), strName.begin(), ::toupper);
                uint32_t nAtom = Symbols.Add(strName.c_str());
                seen[t][i] = nAtom;
                if (Symbols.Find(strName.c_str()) != nAtom || Symbols.Find("ENDTRY") != 8 ||
                    Symbols.TextOrNull(nAtom) == nullptr)
                    ++nLookupFailures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nLookupFailures.load(), 0);
    std::set<uint32_t> atoms;
    for (int i = 0; i < kNames; ++i) {
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << names[i];
        atoms.insert(seen[0][i]);
    }
    EXPECT_EQ(atoms.size(), size_t(kNames)) << "no two names share an atom";
    EXPECT_EQ(*atoms.begin(), 114u);
    EXPECT_EQ(*atoms.rbegin(), 113u + kNames);
    EXPECT_EQ(Symbols.Count(), 113u + kNames);
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(strcasecmp(GetAtomText(seen[0][i]), names[i].c_str()), 0);
}

}  // namespace
