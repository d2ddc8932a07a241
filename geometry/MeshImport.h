#pragma once

// Mesh import from text exports of modelling programs: ASCII scene files (".ASC", objects
// introduced by "Named object:") and VRML 2.0 (".WRL", objects introduced by "geometry DEF").
// A file is scanned once per import context for the names and positions of its objects; one
// object is then parsed, centred, sized and returned as a new mesh. ".3DS" and ".DXF" are
// offered by the file dialog but refused.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/TriMesh.h"

class CImportContext;

// The points of a file's object are collected here before the mesh is built.
inline constexpr int32_t kImportMaxPoints = 5120;
// Above this an ASCII object is refused (string 511).
inline constexpr int32_t kImportMaxAscVertices = 5119;
inline constexpr int32_t kImportMaxFaces = 32000;
// Automatic sizing below this absolute scale.
inline constexpr double kImportAutoScaleBelow = 0.001;

// Resource strings of the reports.
inline constexpr int kImportNoObjectsString = 509;
inline constexpr int kImportOpenString = 510;
inline constexpr int kImportTooManyString = 511;
inline constexpr int kImportSyntaxString = 512;
// Lines of the refusals of binary scene and drawing exchange files.
inline constexpr int kImport3dsLine = 234;
inline constexpr int kImportDxfLine = 259;

enum class EImportFormat { Unsupported3ds, UnsupportedDxf, Asc, Vrml, Other };
// By the path's extension, compared without case.
EImportFormat ImportFormatOf(const std::string& strPath);

class CImportFileEntry {
public:
    CImportFileEntry(std::string strPath, CImportContext* pContext)
        : m_strPath(std::move(strPath)), m_pContext(pContext) {}

    const std::string& Path() const { return m_strPath; }
    CImportContext* Context() const { return m_pContext; }
    bool Supported() const { return m_bSupported; }
    // The objects' name atoms in file order, and the file position after each introduction.
    const std::vector<uint16_t>& Atoms() const { return m_atoms; }
    const std::vector<int64_t>& Positions() const { return m_positions; }
    std::vector<std::string> ObjectNames() const;
    // The object's index, or -1.
    int32_t FindObject(const std::string& strName) const;
    // How often the file was scanned.
    int32_t ScanCount() const { return m_nScans; }

    // Records the file's objects by its format.
    void Scan();
    // The object parsed by the file's format; null when it fails (reported as the format asks).
    std::unique_ptr<CTriMesh> ImportObject(int32_t nObject, std::vector<CVector>& points) const;

private:
    std::string m_strPath;
    CImportContext* m_pContext;
    std::vector<uint16_t> m_atoms;
    std::vector<int64_t> m_positions;
    bool m_bSupported = true;
    int32_t m_nScans = 0;
};

// Owned by the page that imports: the target sizes, the scale, and every file scanned so far.
class CImportContext {
public:
    std::array<int32_t, 3> m_sizes{};
    double m_dScale = 0.0;

    // The entry of the path (exact comparison), else a new one, appended and scanned.
    CImportFileEntry& EntryFor(const std::string& strPath);
    const std::vector<std::unique_ptr<CImportFileEntry>>& Entries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<CImportFileEntry>> m_entries;
};

// The import of one named object of a file, as the object dialog ends: the file's entry looked
// up or scanned; an unsupported format reported (Vh_imp, "3DS support disabled" or "DXF
// support disabled"), a file without objects answered with the box of string 509. The path is
// copied out when the format is unsupported or the object is found. Null when anything failed.
std::unique_ptr<CTriMesh> ImportMeshObject(CImportContext& context, const std::string& strPath,
                                           const std::string& strObject, std::string* pstrPath);

// What the import asks of its user: a file (the first folder given; none when cancelled) and
// one of the objects listed in file order (none when cancelled).
struct CMeshImportDialogs {
    std::function<std::optional<std::string>(const std::string& strFolder)> m_fnChooseFile;
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>
        m_fnChooseObject;
};

// The whole import: the folder of Directories\MeshImportDir, the file dialog, the chosen folder
// stored back, the file's entry, the object dialog and the object. Null when cancelled or failed.
std::unique_ptr<CTriMesh> ImportMesh(CImportContext& context, std::string* pstrPath,
                                     const CMeshImportDialogs& dialogs);

// An object of a scanned file: its name's atom and the file position after its introduction.
struct CImportObjectMark {
    uint16_t m_nAtom = 0;
    int64_t m_nPosition = 0;
};
// The objects of a file in file order; a file that cannot be opened is reported (string 510).
std::vector<CImportObjectMark> ScanASC(const std::string& strPath);
std::vector<CImportObjectMark> ScanVRML(const std::string& strPath);

// The parsers of one object from its position on; points holds kImportMaxPoints.
std::unique_ptr<CTriMesh> ImportASCObject(const std::string& strPath, uint16_t nAtom,
                                          int64_t nPosition, const CImportContext& context,
                                          std::vector<CVector>& points);
std::unique_ptr<CTriMesh> ImportVRMLObject(const std::string& strPath, uint16_t nAtom,
                                           int64_t nPosition, const CImportContext& context,
                                           std::vector<CVector>& points);

// Centres the points and sizes them: with automatic sizing (|scale| below 0.001) each axis to its
// target size, else every axis by the scale. An axis thinner than 0.001 becomes flat (0).
void CentreAndSize(CVector* pPoints, int32_t nCount, const CBounds& bounds,
                   const CImportContext& context);
// (x, y, z) of the exports, whose z is the height, as (x, z, -y).
CVector ImportPoint(double x, double y, double z);
