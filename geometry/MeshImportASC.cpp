// ASCII scene exports: "Named object:" with a quoted name introduces an object, "Tri-mesh,"
// its mesh, then "Vertices:", "Faces:", an optional "Mapped", the vertex list (X:, Y:, Z:, and
// U:, V: when mapped) and the face list (A:, B:, C: with the edge flags AB:, BC:, CA:).
#include <cmath>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "geometry/ImportReader.h"
#include "geometry/MeshImport.h"
#include "geometry/VectorOps.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kNameChars = 63;
constexpr size_t kObjectTokenChars = 63;
constexpr size_t kMappedTokenChars = 9;

// Why an object failed, as the resource string that reports it.
struct CAscFailure {
    int m_nString;
};

float WrapCoordinate(double d) {
    // Coordinates beyond 1 keep only their fraction; negative ones stay as they are.
    return ToSingle(d > 1.0 ? d - std::trunc(d) : d);
}

class CAscMeshParser {
public:
    CAscMeshParser(CImportReader& reader, const CImportContext& context,
                   std::vector<CVector>& points)
        : m_in(reader), m_context(context), m_points(points) {}

    // The mesh, or a CAscFailure thrown.
    std::unique_ptr<CTriMesh> Parse() {
        int32_t nVertices = 0, nFaces = 0;
        Keyword("Vertices:");
        Int(nVertices);
        if (nVertices > kImportMaxAscVertices) {
            DebugLogF("Too many vert: %d\n", nVertices);
            throw CAscFailure{kImportTooManyString};
        }
        Keyword("Faces:");
        Int(nFaces);
        std::string strToken;
        m_in.ReadToken(strToken, kMappedTokenChars + 1);
        m_bMapped = strToken.starts_with("Mapped");
        ReadVertices(nVertices);
        auto pMesh = std::make_unique<CTriMesh>();
        ReadFaces(*pMesh, nVertices, nFaces);
        pMesh->CalcSizes();
        pMesh->CalcVertexNormals();
        if (m_bMapped) {
            pMesh->EnsureTexChannels();
            if (uint8_t* pBytes = pMesh->FaceBytes())
                std::fill_n(pBytes, size_t(pMesh->FaceCapacity()), uint8_t(0));
        } else {
            MapPlanar(*pMesh);
        }
        return pMesh;
    }

private:
    void Keyword(const char* pszKeyword) {
        if (!m_in.SeekKeyword(pszKeyword)) throw CAscFailure{kImportSyntaxString};
    }
    void Int(int32_t& n) {
        if (!m_in.ReadInt(n)) throw CAscFailure{kImportSyntaxString};
    }
    double Float(const char* pszKeyword) {
        double d = 0;
        Keyword(pszKeyword);
        if (!m_in.ReadFloat(d)) throw CAscFailure{kImportSyntaxString};
        return d;
    }

    void ReadVertices(int32_t nVertices) {
        m_uv.assign(size_t(std::max(nVertices, 0)), {});
        CBounds bounds;
        for (int32_t i = 0; i < nVertices; ++i) {
            Keyword("Vertex");
            double x = Float("X:"), y = Float("Y:"), z = Float("Z:");
            if (m_bMapped) {
                double u = Float("U:"), v = Float("V:");
                m_uv[size_t(i)] = {WrapCoordinate(u), WrapCoordinate(v)};
            }
            CVector& p = m_points[size_t(i)];
            p = ImportPoint(x, y, z);
            if (i == 0) bounds.min = bounds.max = p;
            BoundsIncludeMin(bounds.min, p);
            BoundsIncludeMax(bounds.max, p);
        }
        CentreAndSize(m_points.data(), nVertices, bounds, m_context);
    }

    void ReadCorners(int32_t nVertices, int32_t corners[3]) {
        const char* const keywords[3] = {"A:", "B:", "C:"};
        for (size_t k = 0; k < 3; ++k) {
            Keyword(keywords[k]);
            Int(corners[k]);
            // A corner outside the vertex list would read past the points.
            if (corners[k] < 0 || corners[k] >= nVertices) throw CAscFailure{kImportSyntaxString};
        }
    }

    void Add(CTriMesh& mesh, int32_t a, int32_t b, int32_t c, const int32_t* pD) {
        const CVector* pFourth = pD ? &m_points[size_t(*pD)] : nullptr;
        if (!m_bMapped) {
            mesh.AddFace(m_points[size_t(a)], m_points[size_t(b)], m_points[size_t(c)], pFourth);
            return;
        }
        mesh.AddFaceTex(m_points[size_t(a)], m_uv[size_t(a)], m_points[size_t(b)],
                        m_uv[size_t(b)], m_points[size_t(c)], m_uv[size_t(c)], pFourth,
                        pD ? m_uv[size_t(*pD)] : CTexCoord{});
    }

    // A face with "CA:" 0 is the first half of a quad; the next face tells with "AB:" whether
    // the two become one quad (0) or stay two triangles.
    void ReadFaces(CTriMesh& mesh, int32_t nVertices, int32_t nFaces) {
        bool bKept = false;
        int32_t kept[3] = {};
        for (int32_t f = 0; f < nFaces; ++f) {
            Keyword("Face");
            int32_t corners[3];
            ReadCorners(nVertices, corners);
            int32_t nFlag = 0;
            if (bKept) {
                Keyword("AB:");
                Int(nFlag);
                if (nFlag == 0) {
                    Add(mesh, kept[0], kept[1], kept[2], &corners[2]);
                } else {
                    Add(mesh, kept[0], kept[2], kept[1], nullptr);
                    Add(mesh, corners[0], corners[1], corners[2], nullptr);
                }
                bKept = false;
                continue;
            }
            Keyword("CA:");
            Int(nFlag);
            if (nFlag == 0) {
                std::copy_n(corners, 3, kept);
                bKept = true;
            } else {
                Add(mesh, corners[0], corners[1], corners[2], nullptr);
            }
        }
    }

    static void MapPlanar(CTriMesh& mesh) {
        const std::array<int32_t, 3>& sizes = mesh.Sizes();
        int32_t nHalfX = sizes[0] / 2, nHalf = sizes[1] / 2;
        if (nHalf < 1) nHalf = sizes[2] / 2;
        CViewRect rect;
        rect.nLeft = -nHalfX;
        rect.nTop = nHalf;
        rect.nRight = nHalfX;
        rect.nBottom = -nHalf;
        mesh.MapTexture(3, 6, &rect, 0, 0);
    }

    CImportReader& m_in;
    const CImportContext& m_context;
    std::vector<CVector>& m_points;
    std::vector<CTexCoord> m_uv;
    bool m_bMapped = false;
};

// The object's mesh from the reader's position, just after "Tri-mesh,"; a failure is reported
// with the object's name and gives null.
std::unique_ptr<CTriMesh> ParseASCMesh(CImportReader& reader, uint16_t nAtom,
                                       const CImportContext& context,
                                       std::vector<CVector>& points) {
    try {
        return CAscMeshParser(reader, context, points).Parse();
    } catch (const CAscFailure& failure) {
        ErrorStr(GetAtomText(nAtom), failure.m_nString);
        return nullptr;
    }
}

}  // namespace

std::vector<CImportObjectMark> ScanASC(const std::string& strPath) {
    return ScanImportFile(strPath, "Named object:", [](CImportReader& reader, std::string& strName) {
        return reader.ReadQuoted(strName, kNameChars + 1) != 0;
    });
}

std::unique_ptr<CTriMesh> ImportASCObject(const std::string& strPath, uint16_t nAtom,
                                          int64_t nPosition, const CImportContext& context,
                                          std::vector<CVector>& points) {
    platform::File file;
    if (!OpenImportFile(strPath, file)) return nullptr;
    CImportBusyCursor busy;
    if (points.size() < size_t(kImportMaxPoints)) points.resize(size_t(kImportMaxPoints));
    CImportReader reader(file);
    reader.Reset();
    try {
        file.Seek(nPosition, platform::File::begin);
    } catch (const platform::FileException&) {
        return nullptr;
    }
    std::string strToken;
    while (reader.ReadToken(strToken, kObjectTokenChars + 1)) {
        if (strToken == "Page") {
            int32_t nPage;
            reader.ReadInt(nPage);
            continue;
        }
        if (strToken == "Tri-mesh") return ParseASCMesh(reader, nAtom, context, points);
        break;
    }
    // Lights, cameras and the like are no meshes.
    return nullptr;
}
