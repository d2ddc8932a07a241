// The graphic-resources module's windows under Xvfb: a combo box filled from an atom list.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include <memory>

#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"
#include "ui/windows/sprites/GraRes_ui.h"

namespace spritemanagerui {

// Fills a combo box that already holds an entry from an atom list and checks that the names are
// appended in list order, not sorted, and converted from code page 1252 to Unicode. The symbol
// table must exist before atoms are added.
TEST(GraResUi, ComboGetsTheAtomNamesAfterItsEntries) {
    ASSERT_TRUE(SymbolsInit());
    const uint32_t nChair = Symbols.Add("Chair\xe9");  // 1252 e-acute
    const uint32_t nWalker = Symbols.Add("Walker");
    AtomList list;
    list.Push(nWalker);
    list.Push(nChair);
    {
        std::unique_ptr<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "atoms"));
        auto* pCombo = new wxComboBox(frame.get(), 1033);
        pCombo->Append("first");
        FillComboWithAtoms(*pCombo, list);
        ASSERT_EQ(pCombo->GetCount(), 3u);
        EXPECT_EQ(pCombo->GetString(0), "first");
        EXPECT_EQ(pCombo->GetString(1), "Walker");
        EXPECT_EQ(pCombo->GetString(2), wxString::FromUTF8("Chair\xc3\xa9"));
        // wx deletes the frame itself after Destroy, so the pointer gives up ownership first to
        // avoid a second deletion.
        frame.release()->Destroy();
    }
    SymbolsExit();
}

}  // namespace spritemanagerui
