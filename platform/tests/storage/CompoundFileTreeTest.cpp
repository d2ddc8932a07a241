/*
 * Exercises a case-blind name comparison and a red-black tree whose nodes are indices into a
 * vector of link records. The caller owns that vector, its last slot serves as nil, and the tree
 * is given an ordering callback and a root index. Results are judged with IsValid and InOrder, and
 * links set by hand show that both can also answer false.
 */
#include "platform/storage/CompoundFileTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "platform/storage/CompoundFileFormat.h"

namespace platform::cfb {
namespace {

TEST(CompoundFileTree, NameOrderIsLengthThenUpperCase) {
    struct Case { std::u16string a, b; int expect; };
    for (const auto& [a, b, expect] : std::initializer_list<Case>{
             {u"B", u"AA", -1},              // shorter first, whatever the letters
             {u"abc", u"ABC", 0},            // case does not count
             {u"abc", u"ABD", -1},
             {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},  // accented letters fold too
             {u"\u00ff", u"\u0178", 0},
             {u"a_", u"aZ", 1},              // '_' (0x5F) sorts after 'Z' (0x5A)
             {u"Z", u"a", 1}}) {
        SCOPED_TRACE(std::string(a.begin(), a.end()));
        int n = CompareNames(a, b);
        // Just the sign of the result counts, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ(n < 0 ? -1 : n > 0 ? 1 : 0, expect);
    }
}

// Random inserts and erases keep a valid red-black tree holding exactly the members.
TEST(CompoundFileTree, InsertsAndErasesKeepTreeValid) {
    constexpr uint32_t kIds = 300;
    std::vector<std::u16string> names(kIds);
    for (uint32_t i = 0; i < kIds; ++i) {
        // 7919 shares no factor with 1000, so the 300 names are distinct (1 gives 919, 2 gives
        // 838) and no two ids compare equal.
        std::string s = std::to_string(i * 7919 % 1000);
        names[i] = std::u16string(s.begin(), s.end());
    }
    std::vector<CTreeLinks> links(kIds + 1);
    auto less = [&](uint32_t a, uint32_t b) { return CompareNames(names[a], names[b]) < 0; };
    // The root starts as kIds, the extra last slot of links, so the tree begins empty.
    CSiblingTree tree(links, less, kIds);
    std::set<uint32_t> members;
    std::mt19937 rng(42);
    for (int step = 0; step < 3000; ++step) {
        uint32_t id = rng() % kIds;
        if (members.count(id)) {
            tree.Erase(id);
            members.erase(id);
        } else {
            tree.Insert(id);
            members.insert(id);
        }
        ASSERT_TRUE(tree.IsValid(kIds)) << "step " << step;
    }
    std::vector<uint32_t> inOrder, expect(members.begin(), members.end());
    // The set yields ids by number; sorting with the tree's own callback turns that into name
    // order.
    std::sort(expect.begin(), expect.end(), less);
    ASSERT_TRUE(tree.InOrder(&inOrder, kIds));
    EXPECT_EQ(inOrder, expect);
}

TEST(CompoundFileTree, BuiltTreesAreValidForEverySize) {
    // Sizes 0 to 139 take in the full trees of 1, 3, 7 up to 127 nodes and the partly filled ones
    // between.
    for (uint32_t n = 0; n < 140; ++n) {
        SCOPED_TRACE(n);
        std::vector<CTreeLinks> links(n + 1);
        std::vector<uint32_t> ids(n);
        for (uint32_t i = 0; i < n; ++i) ids[i] = i;
        CSiblingTree tree(links, [](uint32_t a, uint32_t b) { return a < b; }, n);
        tree.Build(ids);
        EXPECT_TRUE(tree.IsValid(n));
    }
}

TEST(CompoundFileTree, DetectsBrokenTrees) {
    std::vector<CTreeLinks> links(4);
    constexpr uint32_t nil = 3;
    auto less = [](uint32_t a, uint32_t b) { return a < b; };
    // 1 at the root with 0 left and 2 right, all black: valid.
    links[1] = {0, 2, nil, false};
    links[0] = {nil, nil, 1, false};
    links[2] = {nil, nil, 1, false};
    EXPECT_TRUE(CSiblingTree(links, less, 1).IsValid(3));
    links[0].bRed = true;  // unequal black heights
    EXPECT_FALSE(CSiblingTree(links, less, 1).IsValid(3));
    links[0].bRed = false;
    links[1] = {2, 0, nil, false};  // out of order
    EXPECT_FALSE(CSiblingTree(links, less, 1).IsValid(3));
    links[1] = {0, 2, nil, false};
    // Node 1 leads right to 2, and 2 now leads left back to 1. The walk has to notice this and
    // answer false.
    links[2].nLeft = 1;  // a loop
    std::vector<uint32_t> ids;
    EXPECT_FALSE(CSiblingTree(links, less, 1).InOrder(&ids, 3));
}

}  // namespace
}  // namespace platform::cfb
