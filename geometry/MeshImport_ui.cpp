/*
 * Puts the mesh import on wxWidgets windows. Both windowed ImportMesh overloads first install a
 * toolkit port through CBusyCursorScope, then wrap the dialogs as callbacks and hand them to the
 * ImportMesh that takes CMeshImportDialogs, which does the scanning and parsing. Control returns
 * here only when that import asks for a file or an object. Cancelling either dialog comes back as
 * an empty optional, and the previous port is restored when the scope ends, also on an exception.
 */
#include "geometry/MeshImport_ui.h"

#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/utils.h>

#include <typeinfo>

#include "base/errors/ErrorReport.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {
constexpr uint32_t kObjectDialog = 199;
constexpr int kObjectList = 114;
}  // namespace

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

// Second half of construction: the dialog has no window until the template is loaded, so this must
// succeed before ShowModal.
bool CMeshObjectDlg::Create(wxWindow* pParent, const std::vector<std::string>& names,
                            std::string* pstrError) {
    if (!LoadDialogTemplate(this, pParent, kObjectDialog, pstrError)) return false;
    wxListBox* pList = List();
    if (!pList) {
        if (pstrError) *pstrError = "dialog template 199 has no list box 114";
        return false;
    }
    // Unsorted, so that the names keep their file order.
    for (const std::string& strName : names)
        pList->Append(wxString::FromUTF8(platform::AnsiToUtf8(strName)));
    // Handling OK here, without skipping the event, keeps the default handler from closing the
    // dialog before Confirm has stored the name.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Confirm(); }, wxID_OK);
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Confirm(); }, kObjectList);
    return true;
}

// Null when the control is absent or is not a list box, hence the checks in Create and Confirm.
wxListBox* CMeshObjectDlg::List() const {
    return dynamic_cast<wxListBox*>(FindWindow(kObjectList));
}

// Converts the name back from UTF-8, reversing the conversion in Create. OK without a selection
// still ends with wxID_OK, so the caller receives an empty name, which differs from the nullopt of
// Cancel.
void CMeshObjectDlg::Confirm() {
    wxListBox* pList = List();
    int nIndex = pList ? pList->GetSelection() : wxNOT_FOUND;
    m_strChosen = nIndex == wxNOT_FOUND
                      ? std::string()
                      : platform::Utf8ToAnsi(pList->GetString(unsigned(nIndex)).utf8_string());
    EndModal(wxID_OK);
}

std::optional<std::string> ChooseMeshImportObject(wxWindow* pParent,
                                                  const std::vector<std::string>& names) {
    CMeshObjectDlg dlg;
    std::string strError;
    if (!dlg.Create(pParent, names, &strError)) {
        AppErrorStr(__FILE__, __LINE__, strError.c_str());
        return std::nullopt;
    }
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return dlg.ChosenName();
}

// The typeid test matches the exact class, so a port derived from CToolkitPort is left alone. A
// nested scope therefore finds CToolkitWindowsPort installed and changes nothing.
CBusyCursorScope::CBusyCursorScope() {
    std::shared_ptr<IToolkitPort> pPort = ToolkitPort();
    // Only the display-free toolkit, or none: its windows show the wait cursor meanwhile.
    m_bInstalled = !ToolkitPortInstalled() || typeid(*pPort) == typeid(CToolkitPort);
    if (m_bInstalled) m_pPrev = InstallToolkitPort(std::make_shared<CToolkitWindowsPort>());
}

CBusyCursorScope::~CBusyCursorScope() {
    if (m_bInstalled) InstallToolkitPort(std::move(m_pPrev));
}

CMeshImportDialogs MeshImportDialogs(wxWindow* pParent) {
    CMeshImportDialogs dialogs;
    // The parent is captured as a plain pointer, so the window must outlive the returned
    // callbacks.
    dialogs.m_fnChooseFile = [pParent](const std::string& strFolder) {
        return ChooseMeshImportFile(pParent, strFolder);
    };
    dialogs.m_fnChooseObject = [pParent](const std::vector<std::string>& names) {
        return ChooseMeshImportObject(pParent, names);
    };
    return dialogs;
}

std::unique_ptr<CTriMesh> ImportMesh(CImportContext& context, std::string* pstrPath,
                                     wxWindow* pParent) {
    CBusyCursorScope busy;
    // The third argument's type selects the overload that does the import, so this is no
    // recursion.
    return ImportMesh(context, pstrPath, MeshImportDialogs(pParent));
}

std::unique_ptr<CTriMesh> ImportMesh(
    CImportContext& context, std::string* pstrPath, wxWindow* pParent,
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>
        fnChooseObject) {
    CBusyCursorScope busy;
    CMeshImportDialogs dialogs = MeshImportDialogs(pParent);
    dialogs.m_fnChooseObject = std::move(fnChooseObject);
    return ImportMesh(context, pstrPath, dialogs);
}
