// The chat line's balloon breaking and its tags, display-free.
#include "app/chat/ChatSay.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

TEST(ChatLineBreaking, BlanksFromColumn46EndALineOnlyWithoutThePlugin) {
    struct Case {
        std::string strIn;
        bool bPlugin;
        std::string strOut;
    };
    const std::string a44(44, 'a');
    const Case cases[] = {
        {a44 + " b", false, a44 + " b"},     // the blank is the 45th character: kept
        {a44 + "a b", false, a44 + "a\nb"},  // the 46th
        {a44 + "a b", true, a44 + "a b"},
        {"x|" + a44 + "a b", false, "x\n" + a44 + "a\nb"},  // the count starts again after "|"
        {std::string(60, 'w') + " z", false, std::string(60, 'w') + "\nz"},  // a word is not split
        {"p|q", true, "p\nq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strIn);
        std::string strLine = c.strIn;
        BreakChatLine(strLine, c.bPlugin);
        EXPECT_EQ(strLine, c.strOut);
    }
}

TEST(ChatLineTags, EachClosedNonEmptyPairInOrder) {
    struct Case {
        const char* pszLine;
        std::vector<std::string> tags;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"<wave> hi <smile>", {"wave", "smile"}},
             {"<>", {}},
             {"a<b", {}},
             {"<><x>", {"x"}},
             {"<a<b>c>", {"a<b"}},
             {"<x> <y", {"x"}},
         }) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(ChatLineTags(c.pszLine), c.tags);
    }
}

}  // namespace
