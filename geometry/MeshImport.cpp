/*
 * Turns one object of a mesh file into a CTriMesh. The extension selects the format, a scan
 * records the atom and file position of each object, and the import hands the chosen object's pair
 * to that format's parser. The context keeps one entry per path, so a file is scanned when it is
 * first asked for and later imports reuse the result. ImportMesh, which asks through dialogs, and
 * ImportMeshObject, which is given the names, differ only in how they choose and meet in
 * ImportFromFile.
 */
#include "geometry/MeshImport.h"

#include <cmath>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/TextTools.h"
#include "base/settings/FolderSettings.h"
#include "geometry/ImportReader.h"
#include "platform/files/Path.h"
#include "script/runtime/AtomTable.h"

namespace {

// Changes ASCII letters only, so the extension test does not depend on the locale.
char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

EImportFormat ImportFormatOf(const std::string& strPath) {
    size_t nDot = strPath.find_last_of('.');
    size_t nSeparator = strPath.find_last_of("\\/");
    std::string strExt;
    // A dot before the last separator belongs to a folder: "a.b\mesh" has no extension and gives
    // Other, while "a.b\mesh.asc" gives Asc.
    if (nDot != std::string::npos && (nSeparator == std::string::npos || nDot > nSeparator))
        for (char c : strPath.substr(nDot)) strExt += UpperAZ(c);
    if (strExt == ".3DS") return EImportFormat::Unsupported3ds;
    if (strExt == ".DXF") return EImportFormat::UnsupportedDxf;
    if (strExt == ".ASC") return EImportFormat::Asc;
    if (strExt == ".WRL") return EImportFormat::Vrml;
    return EImportFormat::Other;
}

// A quarter turn about X that makes the file's z the up axis y: (1, 2, 3) becomes (1, 3, -2). It
// is a pure rotation, so the winding of faces is kept.
CVector ImportPoint(double x, double y, double z) { return MakeVector(x, z, -y); }

// Moves the centre of the bounds to the origin and scales in place; bounds must already describe
// these points. A scale near zero asks for each axis to be fitted to its own size from the
// context. With an axis from 2 to 6 and a size of 10, the centre is 4 and the factor 2.5, so 6
// becomes 5.
void CentreAndSize(CVector* pPoints, int32_t nCount, const CBounds& bounds,
                   const CImportContext& context) {
    const bool bAuto = std::fabs(context.m_dScale) < kImportAutoScaleBelow;
    double centre[3], factor[3];
    bool bFlat[3];
    for (size_t k = 0; k < 3; ++k) {
        double dMin = bounds.min[k], dExtent = double(bounds.max[k]) - dMin;
        centre[k] = dMin + dExtent / 2;
        // An axis thinner than the tolerance is flat: dividing by its extent would send a thin
        // but not flat axis to infinity.
        bFlat[k] = bAuto && dExtent < 0.001;
        // An explicit scale is shared by the three axes and treats none as flat, so a thin axis
        // then keeps its thickness.
        factor[k] = !bAuto ? context.m_dScale : bFlat[k] ? 0.0 : context.m_sizes[k] / dExtent;
    }
    for (int32_t i = 0; i < nCount; ++i) {
        // Indexing from x reaches y and z, which relies on the three floats lying next to each
        // other in CVector.
        float* p = &pPoints[i].x;
        for (size_t k = 0; k < 3; ++k)
            p[k] = bFlat[k] ? 0.0f : ToSingle((p[k] - centre[k]) * factor[k]);
    }
}

std::vector<std::string> CImportFileEntry::ObjectNames() const {
    std::vector<std::string> names;
    for (uint16_t nAtom : m_atoms) names.emplace_back(GetAtomText(nAtom));
    return names;
}

// Compares atoms rather than text. A name the symbol table does not hold cannot belong to a
// scanned object, hence the early -1. Where two objects share a name, the first is found.
int32_t CImportFileEntry::FindObject(const std::string& strName) const {
    uint32_t nAtom = Symbols.Find(strName.c_str(), uint32_t(strName.size()));
    if (nAtom == 0) return -1;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (m_atoms[i] == nAtom) return int32_t(i);
    return -1;
}

// Rebuilds the entry from the file. Atoms and positions are parallel arrays, filled together so
// that one index serves both; the early returns leave both empty.
void CImportFileEntry::Scan() {
    ++m_nScans;
    m_atoms.clear();
    m_positions.clear();
    m_bSupported = true;
    std::vector<CImportObjectMark> marks;
    switch (ImportFormatOf(m_strPath)) {
        case EImportFormat::Unsupported3ds:
        case EImportFormat::UnsupportedDxf:
            m_bSupported = false;
            return;
        case EImportFormat::Asc:
            marks = ScanASC(m_strPath);
            break;
        case EImportFormat::Vrml:
            marks = ScanVRML(m_strPath);
            break;
        case EImportFormat::Other:
            // An unknown extension stays marked as supported with no objects, so the user sees the
            // "no objects" box and not a format error.
            return;
    }
    for (const CImportObjectMark& mark : marks) {
        m_atoms.push_back(mark.m_nAtom);
        m_positions.push_back(mark.m_nPosition);
    }
}

std::unique_ptr<CTriMesh> CImportFileEntry::ImportObject(int32_t nObject,
                                                         std::vector<CVector>& points) const {
    // Null stands for a bad index or an entry without a context as well as for a format that has
    // no parser.
    if (nObject < 0 || size_t(nObject) >= m_atoms.size() || !m_pContext) return nullptr;
    const uint16_t nAtom = m_atoms[size_t(nObject)];
    const int64_t nPosition = m_positions[size_t(nObject)];
    switch (ImportFormatOf(m_strPath)) {
        case EImportFormat::Asc:
            return ImportASCObject(m_strPath, nAtom, nPosition, *m_pContext, points);
        case EImportFormat::Vrml:
            return ImportVRMLObject(m_strPath, nAtom, nPosition, *m_pContext, points);
        default:
            return nullptr;
    }
}

// Paths are compared as exact text, so another spelling of the same file gets its own entry and
// scan. Entries are held by pointer, so a returned reference stays good when the list grows. An
// entry found here is not scanned again.
CImportFileEntry& CImportContext::EntryFor(const std::string& strPath) {
    for (const auto& pEntry : m_entries)
        if (pEntry->Path() == strPath) return *pEntry;
    m_entries.push_back(std::make_unique<CImportFileEntry>(strPath, this));
    m_entries.back()->Scan();
    return *m_entries.back();
}

namespace {

using ObjectChooser =
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>;

void ShowNoObjectsBox() {
    std::string strText =
        LoadResourceString(uint32_t(kImportNoObjectsString)).value_or("No objects found.");
    ShowMessageBox(strText.c_str(), "Tessarand", MB_OK | MB_ICONWARNING);
}

// Everything after the file is chosen; points is the import's shared buffer.
std::unique_ptr<CTriMesh> ImportFromFile(CImportContext& context, const std::string& strPath,
                                         const ObjectChooser& fnChoose, std::string* pstrPath,
                                         std::vector<CVector>& points) {
    CImportFileEntry& entry = context.EntryFor(strPath);
    // Must come before the test for no objects, because an unsupported file has an empty list too
    // and would show the wrong message.
    if (!entry.Supported()) {
        if (pstrPath) *pstrPath = strPath;
        if (ImportFormatOf(strPath) == EImportFormat::Unsupported3ds)
            AppErrorStr(kImportModule, kImport3dsLine, "3DS support disabled");
        else
            AppErrorStr(kImportModule, kImportDxfLine, "DXF support disabled");
        return nullptr;
    }
    if (entry.Atoms().empty()) {
        ShowNoObjectsBox();
        return nullptr;
    }
    std::optional<std::string> strName = fnChoose(entry.ObjectNames());
    // No name means the choice was called off; this ends quietly and leaves *pstrPath as it was.
    if (!strName) return nullptr;
    int32_t nObject = entry.FindObject(*strName);
    if (nObject < 0) return nullptr;
    // Set before the parser runs, so the caller has the path even when the import itself gives
    // null.
    if (pstrPath) *pstrPath = strPath;
    return entry.ImportObject(nObject, points);
}

}  // namespace

// The chooser ignores the list and returns the given name, so the checks and messages are those of
// ImportMesh. A name the file lacks gives null without a message.
std::unique_ptr<CTriMesh> ImportMeshObject(CImportContext& context, const std::string& strPath,
                                           const std::string& strObject, std::string* pstrPath) {
    std::vector<CVector> points(static_cast<size_t>(kImportMaxPoints));
    auto fnChoose = [&strObject](const std::vector<std::string>&) {
        return std::optional<std::string>(strObject);
    };
    return ImportFromFile(context, strPath, fnChoose, pstrPath, points);
}

std::unique_ptr<CTriMesh> ImportMesh(CImportContext& context, std::string* pstrPath,
                                     const CMeshImportDialogs& dialogs) {
    // Held for the whole import, as the parsers expect it.
    std::vector<CVector> points(static_cast<size_t>(kImportMaxPoints));
    std::string strFolder = GetDirSetting("MeshImportDir", nullptr, false);
    if (!dialogs.m_fnChooseFile) return nullptr;
    std::optional<std::string> strPath =
        dialogs.m_fnChooseFile(platform::HostPath(strFolder).string());
    if (!strPath) return nullptr;
    // The folder is remembered as soon as a file is picked, whether or not the import then
    // succeeds.
    PutDirSettingOfPath("MeshImportDir", strPath->c_str());
    ObjectChooser fnChoose = dialogs.m_fnChooseObject;
    // Calling an empty std::function would throw, so a missing object dialog is replaced by one
    // that chooses nothing, and the import ends with null.
    if (!fnChoose) fnChoose = [](const std::vector<std::string>&) {
        return std::optional<std::string>();
    };
    return ImportFromFile(context, *strPath, fnChoose, pstrPath, points);
}
