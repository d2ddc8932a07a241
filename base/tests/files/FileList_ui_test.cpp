// A folder's file titles in a toolkit combo box.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files/FileList_ui.h"
#include "testsupport/TempFolder.h"

namespace {

// Reads the entries back as UTF-8 and sorts them, since the order in which the folder is listed is
// not fixed.
std::vector<std::string> Items(const wxComboBox& combo) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < combo.GetCount(); ++i)
        items.push_back(std::string(combo.GetString(i).ToUTF8().data()));
    std::sort(items.begin(), items.end());
    return items;
}

TEST(DirToCombo, FillsTheTitlesOfTheFiles) {
    testsupport::CTempFolder folder("combo");
    // Only the first two files count: the pattern ignores case and skips dot names and folders.
    // Just the last extension is cut, so two.part.TCF becomes two.part.
    folder.Write("Caf\xc3\xa9.tcf", "");
    folder.Write("two.part.TCF", "");
    folder.Write("other.txt", "");
    folder.Write(".hidden.tcf", "");
    std::filesystem::create_directory(folder.Path() / "dir.tcf");
    std::string strPattern = (folder.Path() / "*.tcf").string();

    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "combo");
    auto* pCombo = new wxComboBox(pFrame, wxID_ANY);
    pCombo->Append("old");
    // With true the old entry stays, but the result counts only the titles added, 2 of the 3
    // entries.
    EXPECT_EQ(DirToCombo(strPattern.c_str(), pCombo, true), 2);
    EXPECT_EQ(Items(*pCombo), (std::vector<std::string>{"Caf\xc3\xa9", "old", "two.part"}));
    EXPECT_EQ(DirToCombo(strPattern.c_str(), pCombo, false), 2);
    EXPECT_EQ(Items(*pCombo), (std::vector<std::string>{"Caf\xc3\xa9", "two.part"}));
    // A missing folder still empties the list when nothing is to be kept.
    EXPECT_EQ(DirToCombo((folder.Path() / "none" / "*.*").string().c_str(), pCombo, false), 0);
    EXPECT_EQ(pCombo->GetCount(), 0u);
    EXPECT_EQ(DirToCombo(strPattern.c_str(), nullptr, false), 0);
    // Destroying the frame also deletes the combo box, its child window.
    pFrame->Destroy();
}

}  // namespace
