/*
 * Checks the text helpers by comparing their results with literal expectations, mostly from small
 * tables run through one loop with the case text as the trace. Output buffers are prefilled with a
 * marker byte, so a missing terminator or a write past the end shows up. Two tests touch
 * program-wide state: the thousands separator, which a scope object puts back, and the resource
 * pack, which its test sets up from a temporary folder and unloads at the end. The list tests sort
 * nodes held in a vector and then walk the links.
 */
#include "base/text/TextTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/TempFolder.h"

namespace {

// Puts the program-wide separator back after a test that changes it.
class SeparatorScope {
public:
    // The separator is read here, so the object must be declared before the test sets its own;
    // declared later, it would save and put back the changed one.
    SeparatorScope() : m_chSaved(ThousandsSeparator()) {}
    ~SeparatorScope() { SetThousandsSeparator(m_chSaved); }

private:
    char m_chSaved;
};

TEST(UIntToText, GroupsOfThreeWithTheSeparator) {
    SeparatorScope scope;
    SetThousandsSeparator(',');
    struct Case {
        uint32_t nValue;
        const char* pszExpect;
    };
    for (auto [nValue, pszExpect] : std::initializer_list<Case>{
             {0, "0"},
             {7, "7"},
             {999, "999"},
             {1000, "1,000"},
             {100000, "100,000"},
             {1234567, "1,234,567"},
             {4294967295u, "4,294,967,295"}}) {
        SCOPED_TRACE(pszExpect);
        char buf[kUIntTextSize];
        // Without the fill, a missing terminator could go unnoticed because the stack happened to
        // hold a zero there.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(UIntToText(nValue, buf), buf);
        EXPECT_STREQ(buf, pszExpect);
    }
    // The separator is looked up at each conversion, so the change shows in the next call, and
    // 65536 becomes "65.536".
    SetThousandsSeparator('.');
    char buf[kUIntTextSize];
    EXPECT_STREQ(UIntToText(65536, buf), "65.536");
}

TEST(UIntToText, LocaleSeparatorMustBeOne1252Character) {
    struct Case {
        const char* pszLocale;
        char chExpect;
    };
    // A locale separator is taken only if it converts to exactly one 1252 character. Empty,
    // longer, unconvertible and malformed ones all fall back to the comma.
    for (auto [pszLocale, chExpect] : std::initializer_list<Case>{
             {".", '.'},
             {"'", '\''},
             {"", ','},
             {"\xC2\xA0", '\xA0'},          // no-break space, in 1252 at A0
             {"\xE2\x80\xAF", ','},         // narrow no-break space: not in 1252
             {"\xE2\x80\x99", '\x92'},      // right single quote, one 1252 byte
             {",,", ','},
             {"\xFF", ','}}) {              // malformed UTF-8
        SCOPED_TRACE(pszLocale);
        EXPECT_EQ(ThousandsSeparatorOf(pszLocale), chExpect);
    }
}

TEST(StrSplice, ReplacesTheRangeAndMovesTheTail) {
    struct Case {
        const char* pszText;
        int nFirst, nLast;
        const char* pszNew;
        const char* pszExpect;
        int nDelta;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"abcXYZdef", 3, 5, "12", "abc12def", -1},
             {"abcXYZdef", 3, 5, "", "abcdef", -3},
             {"abcXYZdef", 3, 3, "1234", "abc1234YZdef", 3},
             {"abc", 0, 0, "Z", "Zbc", 0},
             {"abc", 2, 2, "", "ab", -1},
             {"abc", 0, 2, "xyz!", "xyz!", 1}}) {
        SCOPED_TRACE(std::string(c.pszText) + " <- " + c.pszNew);
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.pszText);
        // A length of -1 has the function measure the text itself. Both ends of the range are
        // included and the result is the change in length: 3 to 5 takes out three characters, "12"
        // puts in two, which gives -1.
        EXPECT_EQ(StrSplice(buf, sizeof buf, -1, c.nFirst, c.nLast, c.pszNew, -1), c.nDelta);
        EXPECT_STREQ(buf, c.pszExpect);
    }
    // Given lengths are used as they are.
    char buf[16] = "abcXYZdef";
    // The new text has five characters but its length is given as 2, so only "12" goes in and the
    // change is 2 - 3 = -1.
    EXPECT_EQ(StrSplice(buf, sizeof buf, 9, 3, 5, "12345", 2), -1);
    EXPECT_STREQ(buf, "abc12def");
}

TEST(DoubleBackslashes, StopsAtTheTerminatorOrTheSize) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(DoubleBackslashes("C:\\a", buf, 4), buf);
    // The third source character already fills bytes 2 and 3 with its pair, so the 'a' is dropped
    // and byte 4 keeps its marker.
    EXPECT_EQ(std::string(buf, 5), "C:\\\\#");  // size reached: no terminator

    std::memset(buf, '#', sizeof buf);
    DoubleBackslashes("C:\\a\\b", buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\\\a\\\\b");
    // The doubled text has eight characters and its terminator stands at index 8, so index 9 is
    // the first byte that must stay as it was.
    EXPECT_EQ(buf[9], '#');  // nothing written after the terminator

    // A backslash that fits once is not doubled past the size.
    std::memset(buf, '#', sizeof buf);
    DoubleBackslashes("a\\", buf, 2);
    EXPECT_EQ(std::string(buf, 3), "a\\#");
}

TEST(StrStartsWithNoCase, ComparesOverThePrefix) {
    EXPECT_EQ(StrStartsWithNoCase("Hello world", "hELLO"), 1);
    EXPECT_EQ(StrStartsWithNoCase("Hello", ""), 1);
    EXPECT_EQ(StrStartsWithNoCase("\xC4rger", "\xE4R"), 1);  // 1252 letters have case too
    // A text shorter than the prefix is no match, even though all its characters agree.
    EXPECT_EQ(StrStartsWithNoCase("Hel", "Hello"), 0);
    EXPECT_EQ(StrStartsWithNoCase("Help", "Hello"), 0);
}

TEST(StrArray, FindWithAndWithoutCaseAndAssign) {
    std::vector<std::string> array{"abc", "def", "ABC"};
    // With case respected the search passes over "abc" at 0 and stops at 2; with case ignored the
    // first entry already matches.
    EXPECT_EQ(StrArrayFind(array, "ABC", false), 2);
    EXPECT_EQ(StrArrayFind(array, "ABC", true), 0);
    EXPECT_EQ(StrArrayFind({"abc"}, "ABC", false), -1);
    // An entry must match as a whole; "ab" is only the start of "abc".
    EXPECT_EQ(StrArrayFind(array, "ab", true), -1);
    EXPECT_EQ(StrArrayFind({}, "", true), -1);

    std::vector<std::string> target{"old", "older", "oldest", "more"};
    // The source comes first and the target second. The target starts with four entries, so a
    // leftover fourth would show.
    StrArrayAssign(array, target);
    EXPECT_EQ(target, array);
    // Assigning an array to itself must not empty it before it is copied.
    StrArrayAssign(target, target);
    EXPECT_EQ(target, array);
}

TEST(TextToStrArray, PiecesBetweenLineEnds) {
    struct Case {
        const char* pszText;
        std::vector<std::string> expect;
    };
    // A run of line ends in any mix separates only once, and line ends at the start or end add no
    // empty piece. A text without any piece still gives one empty string, so the array is never
    // left empty.
    for (const Case& c : std::initializer_list<Case>{
             {"one\r\ntwo", {"one", "two"}},
             {"", {""}},
             {"\r\n\n\r", {""}},
             {"\nalone\n", {"alone"}},
             {"a\rb\n\nc", {"a", "b", "c"}}}) {
        SCOPED_TRACE(c.pszText);
        // Old entries must be replaced, not added to.
        std::vector<std::string> array{"left", "over"};
        TextToStrArray(c.pszText, array);
        EXPECT_EQ(array, c.expect);
    }
}

// Two link fields let the same nodes stand in two lists at once; nOrder keeps the starting
// position for the stability check.
struct Node {
    int nKey = 0;
    int nOrder = 0;
    Node* pNext = nullptr;
    Node* pOther = nullptr;
};

// Links the nodes in vector order through the chosen field. The links point into the vector's
// storage, so it must not grow while the list is in use.
Node* Chain(std::vector<Node>& nodes, Node* Node::*pLink) {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].*pLink = &nodes[i + 1];
    if (!nodes.empty()) nodes.back().*pLink = nullptr;
    return nodes.empty() ? nullptr : &nodes[0];
}

// The keys here are small, so the subtraction cannot overflow.
int ByKey(const Node* a, const Node* b) { return a->nKey - b->nKey; }

TEST(SortLinkedList, EmptyAndSingleNode) {
    int nCount = -1;
    // The node type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(SortLinkedList<Node>(nullptr, &Node::pNext, ByKey, &nCount), nullptr);
    EXPECT_EQ(nCount, 0);

    Node one{5, 0, reinterpret_cast<Node*>(&nCount)};  // a stale link must not survive
    Node* pHead = &one;
    one.pNext = nullptr;
    EXPECT_EQ(SortLinkedList(pHead, &Node::pNext, ByKey, &nCount), &one);
    EXPECT_EQ(one.pNext, nullptr);
    EXPECT_EQ(nCount, 1);
}

TEST(SortLinkedList, AscendingStableAndCounted) {
    // There are only 37 different keys, so just the sizes 1000 and 1025 bring equal keys and put
    // stability to the test.
    for (int nSize : {2, 3, 7, 1000, 1025}) {
        SCOPED_TRACE(nSize);
        std::vector<Node> nodes(static_cast<size_t>(nSize));
        // Keys with many repeats, in a scrambled order.
        for (int i = 0; i < nSize; ++i) nodes[size_t(i)] = {(i * 7919) % 37, i, nullptr, nullptr};
        int nCount = 0;
        Node* pHead = SortLinkedList(Chain(nodes, &Node::pNext), &Node::pNext, ByKey, &nCount);
        EXPECT_EQ(nCount, nSize);
        int nSeen = 0;
        // Key and starting position together must rise at each step, so a list that loops back
        // fails an assertion instead of running forever.
        for (Node* p = pHead; p; p = p->pNext, ++nSeen) {
            if (!p->pNext) continue;
            ASSERT_LE(p->nKey, p->pNext->nKey);
            if (p->nKey == p->pNext->nKey) {
                ASSERT_LT(p->nOrder, p->pNext->nOrder);
            }
        }
        // The walk is counted apart from nCount, which shows that no node fell out of the list.
        EXPECT_EQ(nSeen, nSize);
    }
}

TEST(SortLinkedList, OneLinkLeavesTheOtherListAlone) {
    std::vector<Node> nodes(6);
    for (int i = 0; i < 6; ++i) nodes[size_t(i)] = {6 - i, i, nullptr, nullptr};
    Chain(nodes, &Node::pNext);
    Node* pOther = Chain(nodes, &Node::pOther);
    // The keys run from 6 down to 1, so every pOther link has to change, while pNext must still
    // follow the vector order afterwards.
    Node* pHead = SortLinkedList(pOther, &Node::pOther, ByKey);
    std::vector<int> keys;
    for (Node* p = pHead; p; p = p->pOther) keys.push_back(p->nKey);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (size_t i = 0; i + 1 < nodes.size(); ++i) EXPECT_EQ(nodes[i].pNext, &nodes[i + 1]);
    EXPECT_EQ(nodes.back().pNext, nullptr);
}

TEST(LoadResourceString, OwnedTextOrNoneForMissingAndEmpty) {
    testsupport::CTempFolder base("respack");
    // The pack is looked up below the base folder, so this has to come before loading. Each line
    // of the file is a number, a tab and the text.
    platform::SetBaseFolder(base.Path());
    base.Write("res/en/strings.txt", "1038\tinstalled text\n1040\t\n");
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    EXPECT_EQ(LoadResourceString(1038), "installed text");
    EXPECT_EQ(platform::ResourceString(1040), "");
    // The entry exists but is empty; the owning call answers it the same way as the absent 1017,
    // with no value.
    EXPECT_EQ(LoadResourceString(1040), std::nullopt);
    EXPECT_EQ(LoadResourceString(1017), std::nullopt);
    platform::SetBaseFolder({});
    platform::UnloadResourcePack();
}

TEST(MisctoolStubs, AnswerZero) {
    EXPECT_EQ(UrlOpenStub("http://example.invalid/"), 0);
    EXPECT_EQ(FileConvertPicStub("x.bmp", 1), 0);
}

}  // namespace
