#include "geometry/MeshImport_ui.h"

#include <wx/filedlg.h>
#include <wx/utils.h>

#include "base/AppHooks.h"

const char kMeshImportFilter[] =
    "All|*.*|"
    "3DS ASCII Files (*.ASC)|*.ASC;*.asc|"
    "3DS Files (*.3DS)|*.3DS;*.3ds|"
    "DXF Files (*.DXF)|*.DXF;*.dxf|"
    "VRML 2.0 Files (*.WRL)|*.WRL;*.wrl|"
    "Data Files (*.3DS;*.ASC;*.DXF;*.WRL)|*.3DS;*.ASC;*.DXF;*.WRL;*.3ds;*.asc;*.dxf;*.wrl";

std::unique_ptr<wxFileDialog> MakeMeshImportFileDialog(wxWindow* pParent,
                                                       const std::string& strFolder) {
    return std::make_unique<wxFileDialog>(pParent, wxFileSelectorPromptStr,
                                          wxString::FromUTF8(strFolder), wxString(),
                                          wxString::FromUTF8(kMeshImportFilter),
                                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

std::optional<std::string> ChooseMeshImportFile(wxWindow* pParent, const std::string& strFolder) {
    std::unique_ptr<wxFileDialog> pDialog = MakeMeshImportFileDialog(pParent, strFolder);
    if (pDialog->ShowModal() != wxID_OK) return std::nullopt;
    return pDialog->GetPath().utf8_string();
}

CBusyCursorScope::CBusyCursorScope() {
    BusyCursorHook prev = SetBusyCursorHook([](bool bBusy) {
        if (bBusy) wxBeginBusyCursor();
        else wxEndBusyCursor();
    });
    m_bInstalled = !prev;
    if (!m_bInstalled) SetBusyCursorHook(std::move(prev));
}

CBusyCursorScope::~CBusyCursorScope() {
    if (m_bInstalled) SetBusyCursorHook(nullptr);
}

std::unique_ptr<CTriMesh> ImportMesh(
    CImportContext& context, std::string* pstrPath, wxWindow* pParent,
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>
        fnChooseObject) {
    CBusyCursorScope busy;
    CMeshImportDialogs dialogs;
    dialogs.m_fnChooseFile = [pParent](const std::string& strFolder) {
        return ChooseMeshImportFile(pParent, strFolder);
    };
    dialogs.m_fnChooseObject = std::move(fnChooseObject);
    return ImportMesh(context, pstrPath, dialogs);
}
