// The chat entry bar's layout and its accelerator table, as shipped in both packs.
#include "ui/windows/TextEntry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files/ResourcePack.h"

namespace {

// Checks the entry bar's rules without a window: where the edit and button go for a given width,
// how accelerator text is parsed, and what the shipped tables contain. Parsing is tried on literal
// text first, then the same kind of entries are loaded from each language pack and looked up by
// modifiers and key.
TEST(TextEntryLayout, MainBarPutsTheButtonRightAndALogFrameBarHidesIt) {
    const CEntryRect placeholder{5, 4, 100, 20};
    // Only the top of 3 reappears in the result. The new left is 327, three pixels after the edit
    // ends at 5 + 319 = 324.
    const CEntryRect button{200, 3, 60, 22};
    // Main frame's bar: edit width 400 - 6 - 5 - 70, button at 400 - 3 - 70 with its new size.
    EXPECT_EQ(LayoutTextEntry(400, placeholder, button, 70, 24, false),
              (CTextEntryLayout{{5, 4, 319, 20}, {327, 3, 70, 24}, true}));
    // Log frame's bar: the edit across, the button hidden.
    CTextEntryLayout log = LayoutTextEntry(400, placeholder, button, 70, 24, true);
    EXPECT_FALSE(log.bButtonShown);
    // With no button to leave room for, the width is 400 - 6 - 5 = 389.
    EXPECT_EQ(log.edit, (CEntryRect{5, 4, 389, 20}));
}

// A line is modifiers and key, a tab, then a decimal command. Comments and blank lines are
// skipped, both line endings work, and the last line needs none.
TEST(TextEntryAccel, ParsesKeysModifiersAndCommands) {
    std::string strError;
    auto table = ParseAccelTable("# comment\r\nCtrl+C\t57634\r\n\nShift+Insert\t57637\n"
                                 "Alt+Back\t57643\nF4\t32943\nCtrl+Shift+F12\t7",
                                 &strError);
    ASSERT_TRUE(table) << strError;
    EXPECT_EQ(*table, (std::vector<CAccelEntry>{{kAccelCtrl, 'C', 57634},
                                                {kAccelShift, kVkInsert, 57637},
                                                {kAccelAlt, kVkBack, 57643},
                                                {0, kVkF4, 32943},
                                                {kAccelCtrl | kAccelShift, 0x7B, 7}}));
    // Among the rejected are a missing tab, a lower-case key, function keys outside the range, and
    // commands that are 0, negative or above 65535.
    for (const char* psz : {"Ctrl+C 57634", "Ctrl+c\t1", "Meta+C\t1", "Ctrl+\t1", "F25\t1",
                            "F0\t1", "Ctrl+C\t0", "Ctrl+C\t65536", "Ctrl+C\t12x", "C\t",
                            "Insertion\t5", "Ctrl+C\t-5"}) {
        SCOPED_TRACE(psz);
        strError.clear();
        // The valid first line shows that one bad line rejects the whole table and that the error
        // counts lines from 1.
        EXPECT_FALSE(ParseAccelTable(std::string("F4\t1\n") + psz, &strError));
        EXPECT_EQ(strError, "accelerator table, line 2");
    }
}

// Table 128 as both packs ship it: copy, paste, cut and undo on two keys each, F4 to the frame.
TEST(TextEntryAccel, BothPacksShipTable128) {
    struct Case {
        uint32_t nMods;
        uint32_t nKey;
        int32_t nCommand;
    };
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        ASSERT_TRUE(platform::ResourceData("ACCEL", "128")) << "the pack holds its own table";
        const std::vector<CAccelEntry> table = LoadAccelTable(kTextEntryAccel);
        // The nine different combinations looked up below therefore make up the entire table.
        EXPECT_EQ(table.size(), 9u);
        for (const Case& c : std::initializer_list<Case>{
                 {kAccelCtrl, 'C', kCmdEditCopy},       {kAccelCtrl, kVkInsert, kCmdEditCopy},
                 {kAccelCtrl, 'V', kCmdEditPaste},      {kAccelShift, kVkInsert, kCmdEditPaste},
                 {kAccelCtrl, 'X', kCmdEditCut},        {kAccelShift, kVkDelete, kCmdEditCut},
                 {kAccelCtrl, 'Z', kCmdEditUndo},       {kAccelAlt, kVkBack, kCmdEditUndo},
                 {0, kVkF4, kCmdMainFrameF4}}) {
            SCOPED_TRACE(c.nCommand);
            EXPECT_EQ(FindAccel(table, c.nMods, c.nKey), c.nCommand);
        }
        // Modifiers must match too, so a plain V stays ordinary typing.
        EXPECT_EQ(FindAccel(table, 0, 'V'), std::nullopt);
    }
    platform::UnloadResourcePack();
}

}  // namespace
