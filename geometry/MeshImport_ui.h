#pragma once

// The mesh import on the toolkit: the open-file dialog of import files and the wait cursor while
// files are scanned and read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "base/ports/ToolkitPort.h"
#include "geometry/MeshImport.h"

class wxFileDialog;
class wxListBox;
class wxWindow;

// The filter of the file dialog; each pattern also in lower case, since host names keep their
// case.
extern const char kMeshImportFilter[];

// The open-file dialog of import files: an existing file, the folder shown first.
std::unique_ptr<wxFileDialog> MakeMeshImportFileDialog(wxWindow* pParent,
                                                       const std::string& strFolder);
// The chosen file's path, or none when cancelled.
std::optional<std::string> ChooseMeshImportFile(wxWindow* pParent, const std::string& strFolder);

// The object dialog: template 199, its list box 114 holding the objects' names in file order.
// OK or a double click on a name confirms; the selected name is taken on confirmation.
class CMeshObjectDlg : public wxDialog {
public:
    // False with a message when the template cannot be loaded.
    bool Create(wxWindow* pParent, const std::vector<std::string>& names,
                std::string* pstrError = nullptr);
    wxListBox* List() const;
    // The name selected on confirmation; empty when none was.
    const std::string& ChosenName() const { return m_strChosen; }

private:
    void Confirm();
    std::string m_strChosen;
};

// The object dialog, modal; the chosen name, none when cancelled. A template that cannot be
// loaded is reported as a non-fatal error and answered as Cancel.
std::optional<std::string> ChooseMeshImportObject(wxWindow* pParent,
                                                  const std::vector<std::string>& names);

// The file dialog and the object dialog as the import asks for them.
CMeshImportDialogs MeshImportDialogs(wxWindow* pParent);

// ImportMesh with the file dialog, the object dialog and the toolkit's wait cursor (unless
// another wait cursor is installed).
std::unique_ptr<CTriMesh> ImportMesh(CImportContext& context, std::string* pstrPath,
                                     wxWindow* pParent);
// The same with the object chosen by fnChooseObject from the names in file order.
std::unique_ptr<CTriMesh> ImportMesh(
    CImportContext& context, std::string* pstrPath, wxWindow* pParent,
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>
        fnChooseObject);

// The toolkit's windowed port (its busy cursor is the wait cursor) for the life of the object,
// when only the display-free one or none is installed.
class CBusyCursorScope {
public:
    CBusyCursorScope();
    ~CBusyCursorScope();
    CBusyCursorScope(const CBusyCursorScope&) = delete;
    CBusyCursorScope& operator=(const CBusyCursorScope&) = delete;

private:
    bool m_bInstalled = false;
    std::shared_ptr<IToolkitPort> m_pPrev;
};
