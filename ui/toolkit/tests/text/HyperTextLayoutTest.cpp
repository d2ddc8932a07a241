/*
 * Checks how a small tagged text is laid out into positioned items, how the view built on that
 * scrolls and takes clicks, and where a tooltip is placed. The text is measured with fixed
 * character widths, so an expected coordinate can be worked out by counting characters, and Shown
 * turns the items into strings to compare. The view needs SetText and then Layout before scrolling
 * and hit tests have items to work on. A click on a link ends in a call that the script fake
 * records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/toolkit/text/HyperTextLayout.h"
#include "ui/toolkit/tips/ToolTipPlace.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"

namespace {

// 6 pixels a character, lines 10 high.
class CFixedMeasurer : public CHyperTextMeasurer {
public:
    int32_t TextWidth(std::string_view strRun) override { return int32_t(strRun.size()) * 6; }
    int32_t LineHeight() override { return 10; }
};

// Each item as "text@left,top-right,bottom" (a bullet as "*"), with "#link" for a link.
std::vector<std::string> Shown(const std::vector<HyperTextItem>& items) {
    std::vector<std::string> out;
    for (const HyperTextItem& item : items) {
        std::string s = item.m_nKind == kHyperTextBullet ? "*" : item.m_strText;
        s += "@" + std::to_string(item.m_nLeft) + "," + std::to_string(item.m_nTop) + "-" +
             std::to_string(item.m_nRight) + "," + std::to_string(item.m_nBottom);
        // A negative link number marks plain text; from 0 up it is an index into the layout's
        // m_links.
        if (item.m_nLink >= 0) s += "#" + std::to_string(item.m_nLink);
        out.push_back(s);
    }
    return out;
}

CHyperTextLayout Lay(const std::string& text, int32_t nWidth, int32_t nHeight = 100) {
    CFixedMeasurer measurer;
    return LayoutHyperText(text.c_str(), nWidth, nHeight, measurer);
}

TEST(HyperTextLayout, RunsWrapAtTheirLastBreakCharacter) {
    struct Case {
        const char* pszText;
        int32_t nWidth;
        std::vector<std::string> expect;
    };
    // A run grows until it reaches the window's width, then falls back to just after its last
    // break character. At width 60, "Hello worl" is 10 characters or 60 pixels, so the line keeps
    // "Hello " (36) and the next starts at 13, the line height of 10 plus 3. At width 32 five
    // letters make 30, still short, so a sixth is taken and the item ends at 36, beyond the
    // window. <P> moves down 13, <L> 23. A backslash keeps the next character as text, and line
    // ends are dropped.
    for (const Case& test : std::initializer_list<Case>{
             {"Hello world again", 60, {"Hello @0,0-36,10", "world @0,13-36,23", "again@0,26-30,36"}},
             {"ab,cdefghijk", 60, {"ab,@0,0-18,10", "cdefghijk@0,13-54,23"}},
             {"a.b:c;defghij", 60, {"a.b:c;@0,0-36,10", "defghij@0,13-42,23"}},
             // A break at the run's first character does not count: no line of a blank alone.
             {" abcdefghijk", 60, {" abcdefghi@0,0-60,10", "jk@0,13-12,23"}},
             // A word without breaks goes on until it alone is as wide as the window.
             {"abcdefgh", 30, {"abcde@0,0-30,10", "fgh@0,13-18,23"}},
             {"xy abcdefgh", 30, {"xy @0,0-18,10", "abcde@0,13-30,23", "fgh@0,26-18,36"}},
             {"abcdefgh", 32, {"abcdef@0,0-36,10", "gh@0,13-12,23"}},
             {"a<P>b<L>c", 600, {"a@0,0-6,10", "b@0,13-6,23", "c@0,36-6,46"}},
             {"a\\<b\r\nc\\\\d\\", 600, {"a<bc\\d@0,0-36,10"}},
         }) {
        SCOPED_TRACE(test.pszText);
        CHyperTextLayout layout = Lay(test.pszText, test.nWidth);
        EXPECT_EQ(Shown(layout.m_items), test.expect);
        EXPECT_TRUE(layout.m_links.empty());
        // The scroll maximum is set once the text has been laid out to its end; a tag that stops
        // the layout leaves it empty.
        ASSERT_TRUE(layout.m_nScrollMax);
    }
}

// Links drawn in a wider font than the text: each run starts where the one before it ends in
// its own font, so the blanks around a link and between runs stay visible.
TEST(HyperTextLayout, BlanksAroundLinksSurviveAWiderLinkFont) {
    // CFixedMeasurer does not override LinkTextWidth, and links in the other tests come out at 6
    // pixels a character like the text. Only with two different widths does it show which one
    // places the next run.
    class CWideLinks : public CFixedMeasurer {
    public:
        int32_t LinkTextWidth(std::string_view strRun) override { return int32_t(strRun.size()) * 8; }
    } measurer;
    const char* pszPage = "walk to the <A Pond>pond</A> or open the <A Case>showcase</A> of plants";
    CHyperTextLayout layout = LayoutHyperText(pszPage, 600, 100, measurer);
    // 12 characters at 6 end at 72, "pond" at 8 adds 32 to reach 104, and 13 more at 6 end at 182.
    // Measuring the link at 6 would start the next run at 96, inside the drawn word.
    EXPECT_EQ(Shown(layout.m_items),
              (std::vector<std::string>{"walk to the @0,0-72,10", "pond@72,0-104,10#0",
                                        " or open the @104,0-182,10", "showcase@182,0-246,10#1",
                                        " of plants@246,0-306,10"}));
    std::string strRead;
    for (const HyperTextItem& item : layout.m_items) strRead += item.m_strText;
    EXPECT_EQ(strRead, "walk to the pond or open the showcase of plants");

    // A link that wraps is measured in its own font on both lines.
    CHyperTextLayout wrapped = LayoutHyperText("ab <A Go>cd efgh</A> ij", 50, 100, measurer);
    // From 18, "cd e" at 8 a character reaches 50, the window's width, so the run falls back to
    // "cd ". On the second line " ij" starts at 32, after four link characters, and ends exactly
    // at 50.
    EXPECT_EQ(Shown(wrapped.m_items), (std::vector<std::string>{"ab @0,0-18,10", "cd @18,0-42,10#0",
                                                                "efgh@0,13-32,23#0", " ij@32,13-50,23"}));
}

TEST(HyperTextLayout, BulletsAndLinks) {
    CHyperTextLayout bullet = Lay("<B>Item<b>x", 600);
    // A bullet takes 12 pixels and starts no new line: the second one follows "Item" at 36 on the
    // same line.
    EXPECT_EQ(Shown(bullet.m_items),
              (std::vector<std::string>{"*@0,0-12,10", "Item@12,0-36,10", "*@36,0-48,10", "x@48,0-54,10"}));

    CHyperTextLayout link = Lay("See <A Go>the docs</A> now <a Run(1, \"x\")>there</a>", 600);
    EXPECT_EQ(Shown(link.m_items),
              (std::vector<std::string>{"See @0,0-24,10", "the docs@24,0-72,10#0", " now @72,0-102,10",
                                        "there@102,0-132,10#1"}));
    // The target is everything between the A and the closing bracket, its leading blank included.
    // "()" is added where the target has no parentheses of its own.
    EXPECT_EQ(link.m_links, (std::vector<std::string>{" Go()", " Run(1, \"x\")"}));

    // A link's words wrap like any others and keep their link.
    CHyperTextLayout wrapped = Lay("ab <A Go>cd efgh</A>", 42);
    EXPECT_EQ(Shown(wrapped.m_items),
              (std::vector<std::string>{"ab @0,0-18,10", "cd @18,0-36,10#0", "efgh@0,13-24,23#0"}));
}

TEST(HyperTextLayout, MalformedOrUnknownTagsEndTheLayoutThere) {
    // One character more than a target may have; the longest accepted one is tried at the end.
    std::string strLongTarget(258, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> expect;
    };
    // A run becomes an item when the tag after it is accepted, so the text directly before a bad
    // tag is lost as well: "ab<P>cd<X>ef" keeps "ab" but not "cd". A link opened inside another, a
    // closing tag without its opening and a text that ends within a tag or a link stop the layout
    // in the same way.
    for (const Case& test : std::initializer_list<Case>{
             {"Hello world<X> more", {}},
             {"ab<P>cd<X>ef", {"ab@0,0-12,10"}},
             {"a<A x>b<A y>c</A>", {"a@0,0-6,10"}},
             {"a</A>b", {}},
             {"a<P>b</B>", {"a@0,0-6,10"}},
             {"a<P", {}},
             {"a<Px>", {}},
             {"a<", {}},
             {"<A" + strLongTarget + ">b</A>", {}},
             {"<A unterminated", {}},
             {"a<A x>b</A", {"a@0,0-6,10"}},
         }) {
        // Cut to 40 characters to keep the overlong target out of the failure message.
        SCOPED_TRACE(test.text.substr(0, 40));
        CHyperTextLayout layout = Lay(test.text, 600);
        EXPECT_EQ(Shown(layout.m_items), test.expect);
        EXPECT_FALSE(layout.m_nScrollMax);
    }
    // 257 characters are still a target.
    CHyperTextLayout longest = Lay("<A" + std::string(257, 'y') + ">b</A>", 600);
    ASSERT_TRUE(longest.m_nScrollMax);
    EXPECT_EQ(longest.m_links.at(0), std::string(257, 'y') + "()");
}

TEST(HyperTextLayout, ScrollMaximumAndHiddenScrollBar) {
    CFixedMeasurer measurer;
    CHyperTextView view;
    EXPECT_EQ(view.Layout(60, 13, measurer), CHyperTextView::EScrollBar::Unchanged);  // no text
    view.SetText("Hi");
    EXPECT_EQ(view.Layout(60, 13, measurer), CHyperTextView::EScrollBar::Hidden);
    // One line counts 13 pixels, its height and the 3 below it, so a window of 13 needs no bar and
    // one of 12 leaves a maximum of 1.
    EXPECT_EQ(view.Layout(60, 12, measurer), CHyperTextView::EScrollBar::Shown);
    EXPECT_EQ(view.ScrollMax(), 1);

    // A long text scrolled down, then a short one: nothing stays scrolled out of sight.
    view.SetText("a<P>b<P>c<P>d<P>e");
    ASSERT_EQ(view.Layout(60, 20, measurer), CHyperTextView::EScrollBar::Shown);
    // Five lines of 13 make 65, less the window's 20.
    EXPECT_EQ(view.ScrollMax(), 45);
    EXPECT_EQ(view.Scroll(EHyperTextScroll::PageDown, 0), 30);
    view.SetText("x<Q>");
    EXPECT_EQ(view.Layout(60, 20, measurer), CHyperTextView::EScrollBar::Unchanged);
    // The stray tag leaves no scroll maximum, so both the bar and the offset stay as the last
    // complete layout left them.
    EXPECT_EQ(view.OffsetY(), 30);
    view.SetText("x");
    EXPECT_EQ(view.Layout(60, 20, measurer), CHyperTextView::EScrollBar::Hidden);
    EXPECT_EQ(view.OffsetY(), 0);
}

TEST(HyperTextLayout, ScrollRequests) {
    using E = EHyperTextScroll;
    struct Case {
        E eRequest;
        int32_t nOffset, nThumb, nMax, nExpect;
    };
    for (auto [eRequest, nOffset, nThumb, nMax, nExpect] : std::initializer_list<Case>{
             {E::PageDown, 0, 0, 20, 20},
             {E::PageDown, 0, 0, 100, 30},
             {E::PageUp, 40, 0, 100, 10},
             {E::PageUp, 20, 0, 100, 0},
             {E::LineDown, 18, 0, 20, 20},
             {E::LineDown, 10, 0, 20, 15},
             {E::LineUp, 3, 0, 20, 0},
             {E::LineUp, 13, 0, 20, 8},
             {E::ThumbPosition, 3, 7, 20, 7},
             {E::ThumbTrack, 3, 12, 20, 12},
             {E::Top, 13, 0, 20, 0},
             {E::Bottom, 3, 0, 20, 20},
             {E::Other, 3, 0, 20, 3},
         }) {
        SCOPED_TRACE(int(eRequest));
        SCOPED_TRACE(nOffset);
        EXPECT_EQ(HyperTextScroll(eRequest, nOffset, nThumb, nMax), nExpect);
    }
}

TEST(HyperTextLayout, ALongRunStaysBoundedAndLosesNothing) {
    // 600 characters take 3600 pixels, far below the window's 100000, so it is the limit on a
    // run's length that splits the text, not its width.
    std::string strRun(600, 'w');
    CHyperTextLayout layout = Lay(strRun, 100000);
    ASSERT_EQ(layout.m_items.size(), 2u);
    EXPECT_EQ(layout.m_items[0].m_strText.size(), kHyperTextMaxRun);
    EXPECT_EQ(layout.m_items[0].m_strText + layout.m_items[1].m_strText, strRun);
    EXPECT_EQ(layout.m_items[1].m_nLeft, layout.m_items[0].m_nRight);
    EXPECT_EQ(layout.m_items[1].m_nTop, 0);
}

TEST(HyperTextLayout, PointerAndClicks) {
    toolkittest::CScriptHostHooksFake script;
    CFixedMeasurer measurer;
    CHyperTextView view;
    view.SetText("See <A Go>the docs</A><P>a<P>b<P>c<P>d");
    ASSERT_EQ(view.Layout(600, 20, measurer), CHyperTextView::EScrollBar::Shown);
    // Left and top edges belong to an item, right and bottom edges do not. The link covers 24 to
    // 72 across and 0 to 10 down, so 71,9 is its last pixel.
    EXPECT_FALSE(view.IsOverLink(23, 5));
    EXPECT_TRUE(view.IsOverLink(24, 5));
    EXPECT_TRUE(view.IsOverLink(71, 9));
    EXPECT_FALSE(view.IsOverLink(72, 5));
    EXPECT_FALSE(view.IsOverLink(30, 10));

    EXPECT_TRUE(view.Click(5, 5));      // plain words: nothing runs
    EXPECT_FALSE(view.Click(300, 5));   // no item: the window's own handling
    EXPECT_TRUE(view.Click(30, 5));
    // The single entry also shows that the two clicks before ran nothing. One of the two blanks
    // belongs to the target " Go()".
    EXPECT_EQ(script.TakeCalls(), std::vector<std::string>{"ExecStringOnThread  Go()"});

    // Scrolled down by 13 the second line is at the top; the link has left the window.
    view.Scroll(EHyperTextScroll::ThumbPosition, 13);
    EXPECT_EQ(view.ItemAt(0, 0)->m_strText, "a");
    // Items keep their place in the text and the offset is taken off when testing: the link's
    // bottom goes from 10 to -3, while item 4 moves from 39 to 26, still below a window 20 high.
    EXPECT_FALSE(view.IsVisible(view.Items()[1], 600, 20));
    EXPECT_TRUE(view.IsVisible(view.Items()[2], 600, 20));
    EXPECT_FALSE(view.IsVisible(view.Items()[4], 600, 20));
}

TEST(ToolTipPlace, StaysOnTheDesktop) {
    struct Case {
        int32_t x, y, w, h;
        CToolTipRect expect;
    };
    // The tip goes 19 below the given point and is 4 higher than its text. For y = 1070 that would
    // be 1089, but the lower limit is 1080 - 19 = 1061, so a tip of 20 moves up to 1041. For x =
    // 1900 a width of 100 leaves 1820.
    for (auto [x, y, w, h, expect] : std::initializer_list<Case>{
             {100, 100, 80, 16, {100, 119, 80, 20}},
             // Near the lower right corner: left of the right edge, above the bottom − 19.
             {1900, 1070, 100, 16, {1820, 1041, 100, 20}},
             {1840, 1041, 80, 16, {1840, 1041, 80, 20}},
             {1841, 1042, 80, 16, {1840, 1041, 80, 20}},
         }) {
        SCOPED_TRACE(x);
        CToolTipRect rc = PlaceToolTip(x, y, w, h, 1920, 1080);
        EXPECT_EQ(rc, expect);
        EXPECT_LE(rc.x + rc.cx, 1920);
        EXPECT_LE(rc.y + rc.cy, 1080 - 19);
    }
}

}  // namespace
