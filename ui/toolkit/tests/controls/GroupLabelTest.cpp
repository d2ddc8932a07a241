/*
 * Checks, without a window, where a group label puts its caption and line, how the caption is
 * copied into a caller's buffer, and what a chat entry asks of the shell. Rectangles are given as
 * left, top, right, bottom. The fake shell has to exist before the chat calls, since the test
 * reads them back from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/toolkit/controls/ChatEntry.h"
#include "ui/toolkit/controls/GroupLabel.h"
#include "ui/toolkit/testing/ShellHooksFake.h"

namespace {

TEST(GroupLabelLayout, LinesBesideTheCaption) {
    struct Case {
        const char* pszName;
        int32_t cx, cy, tw, th;
        EGroupLabelAlign align;
        CLabelRect text, line, line2;
    };
    using A = EGroupLabelAlign;
    // The line is two pixels high and keeps six pixels from the text: 50 + 6 = 56 on the left, 150
    // - 6 = 144 on the right. The text's top (20 - 13) / 2 = 3.5 becomes 4.
    const Case cases[] = {
        {"left", 200, 20, 50, 13, A::Left, {0, 4, 50, 17}, {56, 9, 200, 11}, {}},
        {"right", 200, 20, 50, 13, A::Right, {150, 4, 200, 17}, {0, 9, 144, 11}, {}},
        {"centred", 200, 21, 50, 13, A::Centre, {75, 4, 125, 17}, {0, 10, 69, 12}, {131, 10, 200, 12}},
        // Text taller than the control: moved up by half, rounded away from zero.
        {"tall", 100, 10, 30, 13, A::Left, {0, -2, 30, 11}, {36, 4, 100, 6}, {}},
    };
    for (const Case& c : cases) {
        const CGroupLabelLayout l = LayoutGroupLabel({0, 0, c.cx, c.cy}, true, c.tw, c.th, c.align);
        EXPECT_TRUE(l.m_bText) << c.pszName;
        EXPECT_EQ(l.m_text, c.text) << c.pszName;
        EXPECT_EQ(l.m_line, c.line) << c.pszName;
        if (c.align == A::Centre) EXPECT_EQ(l.m_line2, c.line2) << c.pszName;
        else EXPECT_TRUE(l.m_line2.Empty()) << c.pszName;
    }
}

TEST(GroupLabelLayout, NarrowCentredDrawsNoLineAndEmptyCaptionOneFullLine) {
    const CGroupLabelLayout narrow = LayoutGroupLabel({0, 0, 40, 20}, true, 50, 13, EGroupLabelAlign::Centre);
    EXPECT_TRUE(narrow.m_line.Empty());
    EXPECT_TRUE(narrow.m_line2.Empty());

    for (EGroupLabelAlign a : {EGroupLabelAlign::Left, EGroupLabelAlign::Centre, EGroupLabelAlign::Right}) {
        const CGroupLabelLayout l = LayoutGroupLabel({0, 0, 120, 16}, false, 0, 0, a);
        EXPECT_FALSE(l.m_bText);
        EXPECT_EQ(l.m_line, (CLabelRect{0, 7, 120, 9}));
        EXPECT_TRUE(l.m_line2.Empty());
    }
}

TEST(GroupLabelText, CopyStopsBeforeTheBufferEnd) {
    char buf[8];
    EXPECT_EQ(CopyLabelText("Display", buf, 8), 7);
    EXPECT_STREQ(buf, "Display");
    // A size of 4 holds three characters and the terminator; the result counts the characters
    // alone.
    EXPECT_EQ(CopyLabelText("Display", buf, 4), 3);
    EXPECT_STREQ(buf, "Dis");
    // A mark to show that size 0 writes nothing, not even a terminator.
    buf[0] = 'x';
    EXPECT_EQ(CopyLabelText("Display", buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(CopyLabelText("", buf, 8), 0);
    EXPECT_STREQ(buf, "");
}

TEST(ChatEntry, StartsTheChatLineThroughTheShell) {
    toolkittest::CShellHooksFake shell;
    EXPECT_EQ(BeginChatEntry('a'), 1);
    EXPECT_EQ(BeginChatEntry(0), 1);
    // A given text replaces the character, yet the caret stays at 1, not at the text's end.
    EXPECT_EQ(BeginChatEntry('x', std::string("hello")), 1);
    EXPECT_EQ(shell.Calls(), (std::vector<std::string>{"StartChatEntry a 1 950", "StartChatEntry  0 950",
                                                       "StartChatEntry hello 1 950"}));
    EXPECT_EQ(TextInputInit(), 1);
    EXPECT_EQ(TextInputExit(), 1);
}

}  // namespace
