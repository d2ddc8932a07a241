// The mesh import on the toolkit: its file dialog, its object dialog and its wait cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "geometry/MeshImport_ui.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace {

// Answers every file dialog with Cancel instead of showing it, noting the folder it offers.
class CCancelFileDialogs : public wxModalDialogHook {
public:
    // wxWidgets asks registered hooks before it shows a modal dialog, so the cancelling lasts
    // exactly as long as this object. The destructor has to unregister, or the library would go on
    // calling a hook that is gone.
    CCancelFileDialogs() { Register(); }
    ~CCancelFileDialogs() override { Unregister(); }
    std::vector<std::string> m_folders;

protected:
    // A result other than wxID_NONE becomes the result of ShowModal and the dialog never appears;
    // wxID_NONE lets a dialog of another kind open as usual.
    int Enter(wxDialog* pDialog) override {
        auto* pFileDialog = dynamic_cast<wxFileDialog*>(pDialog);
        if (!pFileDialog) return wxID_NONE;
        m_folders.push_back(pFileDialog->GetDirectory().utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

std::string Fixture(const char* pszName) {
    return std::string(TESS_GEOMETRY_FIXTURES) + "/" + pszName;
}

// Answers the object dialog once it shows by what the user does in it (fnAnswer), noting what
// it lists and its caption. A dialog that the answer does not end is cancelled, so that a fault
// fails the test instead of hanging it.
class CAnswerObjectDialog : public wxModalDialogHook {
public:
    // The answer is stored before Register, so the hook is complete by the time a dialog can reach
    // it.
    explicit CAnswerObjectDialog(std::function<void(CMeshObjectDlg&)> fnAnswer)
        : m_fnAnswer(std::move(fnAnswer)) {
        Register();
    }
    ~CAnswerObjectDialog() override { Unregister(); }
    std::vector<std::string> m_listed;
    std::string m_strTitle;
    int m_nShown = 0;

protected:
    // Runs before the dialog is visible and returns wxID_NONE so that it really opens. The answer
    // therefore cannot be given here: it is queued, and the dialog's own modal loop picks it up.
    int Enter(wxDialog* pDialog) override {
        auto* pDlg = dynamic_cast<CMeshObjectDlg*>(pDialog);
        if (!pDlg) return wxID_NONE;
        ++m_nShown;
        // Marks the dialog as open for the queued callbacks; Exit takes the mark away again.
        m_pOpen = pDlg;
        m_strTitle = pDlg->GetTitle().utf8_string();
        // The names are copied now, while the dialog surely exists; the test reads them after it
        // has closed.
        for (const wxString& name : pDlg->List()->GetStrings())
            m_listed.push_back(name.utf8_string());
        wxTheApp->CallAfter([this, pDlg] {
            // The dialog may have closed before this callback runs, and pDlg may then dangle. So
            // the pointer is only compared with the mark, and not followed unless they match.
            if (m_pOpen != pDlg) return;
            m_fnAnswer(*pDlg);
            // Queued behind the answer, so whatever the answer set off comes first. A dialog that
            // it ended is no longer marked or no longer modal, and its result is left as it is.
            wxTheApp->CallAfter([this, pDlg] {
                if (m_pOpen == pDlg && pDlg->IsModal()) pDlg->EndModal(wxID_CANCEL);
            });
        });
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override {
        // The hook hears of other dialogs too; only the end of the marked one clears the mark.
        if (pDialog == m_pOpen) m_pOpen = nullptr;
    }

private:
    std::function<void(CMeshObjectDlg&)> m_fnAnswer;
    // Null while no object dialog is open.
    wxDialog* m_pOpen = nullptr;
};

// A double click on the name at nIndex, as the list box reports it.
std::function<void(CMeshObjectDlg&)> DoubleClick(int nIndex) {
    // The index is captured by value, because the returned function runs long after DoubleClick
    // has returned.
    return [nIndex](CMeshObjectDlg& dlg) {
        wxListBox* pList = dlg.List();
        // Selecting from code sends no event in wxWidgets, so the double click is built by hand.
        // Selection and event carry the same index, whichever of the two a handler reads.
        pList->SetSelection(nIndex);
        wxCommandEvent event(wxEVT_LISTBOX_DCLICK, pList->GetId());
        event.SetEventObject(pList);
        event.SetInt(nIndex);
        // ProcessEvent runs the handlers at once; a command event that the list box does not
        // handle goes on to its parent.
        pList->GetEventHandler()->ProcessEvent(event);
    };
}

TEST(MeshImportUi, ObjectDialogListsTheObjectsInFileOrderAndADoubleClickChoosesOne) {
    ASSERT_TRUE(SymbolsInit());
    CImportContext context;
    const std::vector<std::string> names = context.EntryFor(Fixture("two-objects.asc")).ObjectNames();
    // The order is not alphabetical (that would be Lamp, Left, Right), so a dialog that sorted its
    // names would fail the comparison below.
    ASSERT_EQ(names, (std::vector<std::string>{"Left", "Lamp", "Right"}));
    struct Case { const char* pszLang; const char* pszTitle; int nIndex; };
    // Index 2 must give "Right" and index 0 "Left", so neither a fixed answer nor always the first
    // name could pass both rounds.
    for (auto [pszLang, pszTitle, nIndex] : std::initializer_list<Case>{
             {"en", "Import Object", 2}, {"de", "Objekt importieren", 0}}) {
        SCOPED_TRACE(pszLang);
        // The pack is loaded before the dialog is made, since the expected caption depends on the
        // language.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // A new hook for each language starts with a count of 0 and an empty list.
        CAnswerObjectDialog click(DoubleClick(nIndex));
        std::optional<std::string> chosen = ChooseMeshImportObject(nullptr, names);
        EXPECT_EQ(click.m_nShown, 1);
        EXPECT_EQ(click.m_strTitle, pszTitle);
        EXPECT_EQ(click.m_listed, names);
        EXPECT_EQ(chosen, names[size_t(nIndex)]);
    }
    // Drops the last pack loaded, the German one, so that it does not stay loaded for later tests.
    platform::UnloadResourcePack();
}

TEST(MeshImportUi, OkTakesTheSelectedNameAndCancelNone) {
    // Makes an answer that selects a row, unless nSelect is negative, and then presses the button
    // with the id nButton.
    auto press = [](int nButton, int nSelect) {
        return [nButton, nSelect](CMeshObjectDlg& dlg) {
            if (nSelect >= 0) dlg.List()->SetSelection(nSelect);
            wxCommandEvent event(wxEVT_BUTTON, nButton);
            event.SetEventObject(dlg.FindWindow(nButton));
            dlg.FindWindow(nButton)->GetEventHandler()->ProcessEvent(event);
        };
    };
    struct Case { const char* pszWhat; int nButton, nSelect; std::optional<std::string> chosen; };
    // OK without a selection gives an empty name, which is not the same as the missing value of
    // Cancel. Cancel is pressed with row 0 selected, to show that the selection does not count
    // then.
    for (const Case& c : std::initializer_list<Case>{
             {"OK on the second", wxID_OK, 1, "B"},
             {"OK without a selection", wxID_OK, -1, ""},
             {"Cancel", wxID_CANCEL, 0, std::nullopt}}) {
        SCOPED_TRACE(c.pszWhat);
        CAnswerObjectDialog answer(press(c.nButton, c.nSelect));
        EXPECT_EQ(ChooseMeshImportObject(nullptr, {"A", "B"}), c.chosen);
        EXPECT_EQ(answer.m_nShown, 1);
    }
}

TEST(MeshImportUi, TheImportParsesTheObjectChosenInTheObjectDialog) {
    ASSERT_TRUE(SymbolsInit());
    testsupport::CTempFolder folder("import-object");
    RegPutString("Directories", "MeshImportDir", folder.Path().string());
    CImportContext context;
    context.m_dScale = 1.0;
    CMeshImportDialogs dialogs = MeshImportDialogs(nullptr);
    const std::string strFile = Fixture("two-objects.asc");
    // Only the choice of the file is replaced; the object dialog remains the real one, which the
    // hook below answers. The lambda refers to strFile, which therefore has to outlive the import.
    dialogs.m_fnChooseFile = [&strFile](const std::string&) {
        return std::optional<std::string>(strFile);
    };
    CAnswerObjectDialog click(DoubleClick(2));
    std::string strPath;
    std::unique_ptr<CTriMesh> pMesh = ImportMesh(context, &strPath, dialogs);
    ASSERT_TRUE(pMesh);
    // The sizes tell which object was parsed, as the mesh itself is not compared by name.
    EXPECT_EQ(pMesh->Sizes(), (std::array<int32_t, 3>{20, 20, 0})) << "the object \"Right\"";
    EXPECT_EQ(strPath, strFile);
    EXPECT_EQ(click.m_nShown, 1);
}

TEST(MeshImportUi, TheFileDialogOpensExistingImportFilesInTheGivenFolder) {
    testsupport::CTempFolder folder("import-dialog");
    // The dialog is only built and questioned, not shown, so no hook is needed.
    std::unique_ptr<wxFileDialog> pDialog =
        MakeMeshImportFileDialog(nullptr, folder.Path().string());
    EXPECT_EQ(pDialog->GetWildcard().utf8_string(), kMeshImportFilter);
    EXPECT_EQ(pDialog->GetDirectory().utf8_string(), folder.Path().string());
    EXPECT_TRUE(pDialog->HasFlag(wxFD_OPEN));
    EXPECT_TRUE(pDialog->HasFlag(wxFD_FILE_MUST_EXIST));
    // Every pattern of the filter also in lower case.
    const std::string strFilter = kMeshImportFilter;
    for (const char* pszPattern : {"*.asc", "*.3ds", "*.dxf", "*.wrl"}) {
        SCOPED_TRACE(pszPattern);
        EXPECT_NE(strFilter.find(pszPattern), std::string::npos);
    }
}

TEST(MeshImportUi, ACancelledFileDialogImportsNothing) {
    testsupport::CTempFolder folder("import-dir");
    RegPutString("Directories", "MeshImportDir", folder.Path().string());
    CImportContext context;
    // Has to be registered before ImportMesh, or the real file dialog would open and wait for a
    // user.
    CCancelFileDialogs cancel;
    // A value that no import would produce, so that any write to the path shows.
    std::string strPath = "untouched";
    bool bAsked = false;
    auto fnChoose = [&bAsked](const std::vector<std::string>&) {
        bAsked = true;
        return std::optional<std::string>();
    };
    EXPECT_FALSE(ImportMesh(context, &strPath, nullptr, fnChoose));
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(cancel.m_folders.size(), 1u);
    // Compares the folders on disk rather than their spelling, so another way of writing the same
    // path passes.
    EXPECT_TRUE(std::filesystem::equivalent(cancel.m_folders[0], folder.Path()))
        << cancel.m_folders[0];
    EXPECT_FALSE(bAsked);
    EXPECT_EQ(strPath, "untouched");
    EXPECT_TRUE(context.Entries().empty());
}

TEST(MeshImportUi, TheWaitCursorIsTheToolkitsBusyCursorUnlessAnotherIsInstalled) {
    // Fetches the port anew on each call and so reaches whichever cursor is installed at that
    // moment.
    auto ShowBusyCursor = [](bool bBusy) { ToolkitPort()->ShowBusyCursor(bBusy); };
    {
        CBusyCursorScope scope;
        ShowBusyCursor(true);
        EXPECT_TRUE(wxIsBusy());
        ShowBusyCursor(false);
        EXPECT_FALSE(wxIsBusy());
    }
    ShowBusyCursor(true);
    EXPECT_FALSE(wxIsBusy()) << "gone with its scope";
    ShowBusyCursor(false);

    int nCalls = 0;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor, [&nCalls](bool) { ++nCalls; });
    {
        // With a cursor already installed the scope must neither replace it nor remove it at its
        // end.
        CBusyCursorScope scope;
        ShowBusyCursor(true);
        EXPECT_FALSE(wxIsBusy());
        ShowBusyCursor(false);
    }
    ShowBusyCursor(true);
    ShowBusyCursor(false);
    // Two calls within the scope and two after it.
    EXPECT_EQ(nCalls, 4) << "the installed cursor stays";
}

}  // namespace
