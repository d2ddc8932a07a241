// The input rules of skinned controls: when a push button looks pressed or hot and when it is
// clicked, the hover tracking of a tip button, and the word wrap of static texts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/toolkit/tips/HoverTrack.h"
#include "ui/toolkit/skin/SkinButtonInput.h"
#include "ui/toolkit/text/StaticTextLayout.h"

namespace {

// E enter, L leave, D press, i/o move in/out, U/u release in/out, S/s space down/up, C cancel.
int Play(CSkinButtonInput& input, std::string_view events) {
    int nClicks = 0;
    for (char c : events) {
        switch (c) {
        case 'E': input.Enter(); break;
        case 'L': input.Leave(); break;
        case 'D': input.MouseDown(); break;
        case 'i': input.MouseMove(true); break;
        case 'o': input.MouseMove(false); break;
        case 'U': nClicks += input.MouseUp(true); break;
        case 'u': nClicks += input.MouseUp(false); break;
        case 'S': input.SpaceDown(); break;
        case 's': nClicks += input.SpaceUp(); break;
        case 'C': input.Cancel(); break;
        default: ADD_FAILURE() << "unknown event " << c;
        }
    }
    return nClicks;
}

TEST(SkinButtonInput, PressedHotAndClicks) {
    struct Case { const char* pszEvents; uint32_t nState; int nClicks; };
    for (auto [pszEvents, nState, nClicks] : std::initializer_list<Case>{
             {"", 0, 0},
             {"E", kButHot, 0},
             {"EL", 0, 0},
             {"ED", kButPressed | kButHot, 0},
             {"EDU", kButHot, 1},
             // Dragged off the button it no longer looks pressed, and a release there is no click.
             {"EDo", 0, 0},
             {"EDou", 0, 0},
             {"EDoiU", kButHot, 1},
             {"EDLiU", kButHot, 1},
             // A release without a press on the button (pressed elsewhere, dragged over).
             {"EiU", kButHot, 0},
             {"EDCU", kButHot, 0},
             {"S", kButPressed, 0},
             {"Ss", 0, 1},
             {"SCs", 0, 0},
             {"SSs", 0, 1},
             {"s", 0, 0}}) {
        SCOPED_TRACE(pszEvents);
        CSkinButtonInput input;
        EXPECT_EQ(Play(input, pszEvents), nClicks);
        EXPECT_EQ(input.State(true), nState);
        EXPECT_EQ(input.State(false), nState | kButDisabled);
    }
}

TEST(HoverTrack, ArmsOnMovementFiresOnceAndRearms) {
    CHoverTrack track;
    CPointL pt;
    EXPECT_FALSE(track.Move({5, 5}, false));   // no tip: nothing is armed
    EXPECT_FALSE(track.LeaveArmed());
    EXPECT_FALSE(track.Hover(pt));

    EXPECT_TRUE(track.Move({5, 5}, true));
    EXPECT_TRUE(track.LeaveArmed());
    EXPECT_TRUE(track.HoverArmed());
    // Within the hover rectangle the timer runs on; leaving it starts the wait anew.
    EXPECT_FALSE(track.Move({7, 3}, true));
    EXPECT_TRUE(track.Move({8, 5}, true));
    EXPECT_FALSE(track.Move({9, 6}, true));
    ASSERT_TRUE(track.Hover(pt));
    EXPECT_EQ(pt, (CPointL{9, 6}));
    EXPECT_FALSE(track.HoverArmed());
    EXPECT_TRUE(track.LeaveArmed());
    EXPECT_FALSE(track.Hover(pt));             // one shot
    EXPECT_TRUE(track.Move({9, 6}, true));     // the next movement arms it again

    track.Leave();
    EXPECT_FALSE(track.LeaveArmed());
    EXPECT_FALSE(track.HoverArmed());
    EXPECT_FALSE(track.Hover(pt));             // a timer that fires late shows nothing
}

TEST(StaticTextLayout, WrapsAtWordsAndLineEnds) {
    // Every character is 1 wide.
    auto width = [](std::string_view s) { return int32_t(s.size()); };
    struct Case { const char* pszText; int32_t cx; std::vector<std::string> lines; };
    for (const Case& c : std::initializer_list<Case>{
             {"", 10, {}},
             {"one two three", 20, {"one two three"}},
             {"one two three", 7, {"one two", "three"}},
             {"one two three", 6, {"one", "two", "three"}},
             // A word wider than the line stands alone.
             {"a verylongword b", 5, {"a", "verylongword", "b"}},
             {"verylongword", 3, {"verylongword"}},
             // Blanks at a break go; those opening a paragraph stay.
             {"one    two", 5, {"one", "two"}},
             {"  indented", 20, {"  indented"}},
             {"first\r\nsecond\n\nfourth", 20, {"first", "second", "", "fourth"}},
             {"end\n", 20, {"end", ""}},
             {"x", 0, {"x"}}}) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(WrapStaticText(c.pszText, c.cx, width), c.lines);
    }
}

TEST(StaticTextLayout, MnemonicMarkers) {
    struct Case { const char* pszText; const char* pszShown; };
    for (auto [pszText, pszShown] : std::initializer_list<Case>{
             {"&OK", "OK"}, {"Save && quit", "Save & quit"}, {"a&&&b", "a&b"},
             {"trailing&", "trailing"}, {"plain", "plain"}, {"", ""}}) {
        SCOPED_TRACE(pszText);
        EXPECT_EQ(StripMnemonics(pszText), pszShown);
    }
}

}  // namespace
