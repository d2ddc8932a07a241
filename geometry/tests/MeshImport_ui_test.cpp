// The mesh import on the toolkit: its file dialog and its wait cursor.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include "base/AppHooks.h"
#include "base/Registry.h"
#include "geometry/MeshImport_ui.h"
#include "testsupport/TempFolder.h"

namespace {

// Answers every file dialog with Cancel instead of showing it, noting the folder it offers.
class CCancelFileDialogs : public wxModalDialogHook {
public:
    CCancelFileDialogs() { Register(); }
    ~CCancelFileDialogs() override { Unregister(); }
    std::vector<std::string> m_folders;

protected:
    int Enter(wxDialog* pDialog) override {
        auto* pFileDialog = dynamic_cast<wxFileDialog*>(pDialog);
        if (!pFileDialog) return wxID_NONE;
        m_folders.push_back(pFileDialog->GetDirectory().utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST(MeshImportUi, TheFileDialogOpensExistingImportFilesInTheGivenFolder) {
    testsupport::CTempFolder folder("import-dialog");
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
    CCancelFileDialogs cancel;
    std::string strPath = "untouched";
    bool bAsked = false;
    auto fnChoose = [&bAsked](const std::vector<std::string>&) {
        bAsked = true;
        return std::optional<std::string>();
    };
    EXPECT_FALSE(ImportMesh(context, &strPath, nullptr, fnChoose));
    ASSERT_EQ(cancel.m_folders.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(cancel.m_folders[0], folder.Path()))
        << cancel.m_folders[0];
    EXPECT_FALSE(bAsked);
    EXPECT_EQ(strPath, "untouched");
    EXPECT_TRUE(context.Entries().empty());
}

TEST(MeshImportUi, TheWaitCursorIsTheToolkitsBusyCursorUnlessAnotherIsInstalled) {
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
    SetBusyCursorHook([&nCalls](bool) { ++nCalls; });
    {
        CBusyCursorScope scope;
        ShowBusyCursor(true);
        EXPECT_FALSE(wxIsBusy());
        ShowBusyCursor(false);
    }
    ShowBusyCursor(true);
    ShowBusyCursor(false);
    EXPECT_EQ(nCalls, 4) << "the installed cursor stays";
    SetBusyCursorHook(nullptr);
}

}  // namespace
