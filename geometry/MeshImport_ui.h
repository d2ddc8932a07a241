#pragma once

// The mesh import on the toolkit: the open-file dialog of import files and the wait cursor while
// files are scanned and read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/MeshImport.h"

class wxFileDialog;
class wxWindow;

// The filter of the file dialog; each pattern also in lower case, since host names keep their
// case.
extern const char kMeshImportFilter[];

// The open-file dialog of import files: an existing file, the folder shown first.
std::unique_ptr<wxFileDialog> MakeMeshImportFileDialog(wxWindow* pParent,
                                                       const std::string& strFolder);
// The chosen file's path, or none when cancelled.
std::optional<std::string> ChooseMeshImportFile(wxWindow* pParent, const std::string& strFolder);

// ImportMesh with the file dialog and the toolkit's wait cursor (unless another wait cursor is
// installed); the object is chosen by fnChooseObject from the names in file order.
std::unique_ptr<CTriMesh> ImportMesh(
    CImportContext& context, std::string* pstrPath, wxWindow* pParent,
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>
        fnChooseObject);

// The wait cursor of base's hook as the toolkit's busy cursor, for the life of the object, when
// no other is installed.
class CBusyCursorScope {
public:
    CBusyCursorScope();
    ~CBusyCursorScope();
    CBusyCursorScope(const CBusyCursorScope&) = delete;
    CBusyCursorScope& operator=(const CBusyCursorScope&) = delete;

private:
    bool m_bInstalled = false;
};
