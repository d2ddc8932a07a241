// VRML 2.0 exports: "geometry DEF <name>" introduces an indexed face set whose "Coordinate"
// points, "coordIndex" faces, "TextureCoordinate" points and "texCoordIndex" faces follow in
// that order. The text after the object is read whole and cut into tokens.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "geometry/ImportReader.h"
#include "geometry/MeshImport.h"
#include "geometry/VectorOps.h"

namespace {

constexpr size_t kNameChars = 255;
constexpr size_t kTokenChars = 255;
// The exporter appends a six-character suffix to names longer than this.
constexpr size_t kSuffixAfter = 7;
constexpr size_t kSuffixChars = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One face's four corners; a triangle repeats its third.
using CFaceIndices = std::array<int32_t, 4>;

class CVrmlText {
public:
    explicit CVrmlText(std::string strText) : m_strText(std::move(strText)) {}

    // Places the cursor after the first occurrence of the keyword from the object's start on
    // (case-sensitive); false when there is none.
    bool FindFromStart(const char* pszKeyword) {
        size_t n = m_strText.find(pszKeyword);
        if (n == std::string::npos) return false;
        m_nPos = n + std::char_traits<char>::length(pszKeyword);
        return true;
    }
    // Places the cursor after the keyword's next occurrence.
    bool FindNext(const char* pszKeyword) {
        size_t n = m_strText.find(pszKeyword, m_nPos);
        if (n == std::string::npos) return false;
        m_nPos = n + std::char_traits<char>::length(pszKeyword);
        return true;
    }

    // Skips white space and commas. A number (a digit, "-" or "." first) runs through digits,
    // "-", "." and an exponent mark followed by a digit or sign; anything else to the next white
    // space or comma. At most 255 characters; false at the end of the text.
    bool NextToken(std::string& strToken, bool& bNumber) {
        strToken.clear();
        while (m_nPos < m_strText.size() && (IsImportSpace(At(0)) || At(0) == ',')) ++m_nPos;
        if (m_nPos >= m_strText.size()) return false;
        char c = At(0);
        bNumber = IsDigit(c) || c == '-' || c == '.';
        while (m_nPos < m_strText.size() && strToken.size() < kTokenChars) {
            c = At(0);
            if (bNumber) {
                bool bExponent = (c == 'e' || c == 'E') &&
                                 (IsDigit(At(1)) || At(1) == '-' || At(1) == '+');
                if (bExponent) {
                    strToken += c;
                    strToken += At(1);
                    m_nPos += 2;
                    continue;
                }
                if (!IsDigit(c) && c != '-' && c != '.') break;
            } else if (IsImportSpace(c) || c == ',') {
                break;
            }
            strToken += c;
            ++m_nPos;
        }
        return true;
    }

    // The opening bracket of a list, which must come next.
    bool OpenList() {
        while (m_nPos < m_strText.size() && (IsImportSpace(At(0)) || At(0) == ',')) ++m_nPos;
        if (At(0) != '[') return false;
        ++m_nPos;
        return true;
    }

    // Groups up to "]", each read by fnGroup from its first token; false for anything else, or
    // more than nMax groups.
    template <typename ReadGroup>
    bool ReadList(int32_t nMax, ReadGroup&& fnGroup) {
        for (int32_t nGroups = 0;; ++nGroups) {
            std::string strToken;
            bool bNumber = false;
            if (!NextToken(strToken, bNumber)) return false;
            if (strToken.starts_with("]")) return true;
            if (nGroups >= nMax || !fnGroup(strToken, bNumber)) return false;
        }
    }

    // Numbers of nPer each.
    bool ReadNumbers(int32_t nPer, int32_t nMax, std::vector<double>& out) {
        out.clear();
        return ReadList(nMax, [&](std::string& strToken, bool& bNumber) {
            for (int32_t k = 0; k < nPer; ++k) {
                if (k > 0 && !NextToken(strToken, bNumber)) return false;
                const char* pEnd = nullptr;
                double d = StrToDouble(strToken.c_str(), &pEnd);
                if (!bNumber || pEnd == strToken.c_str() || !IsImportNumber(d)) return false;
                out.push_back(d);
            }
            return true;
        });
    }

    // Three indices ended by -1, or four and then -1.
    bool ReadFaces(int32_t nMax, std::vector<CFaceIndices>& out) {
        out.clear();
        return ReadList(nMax, [&](std::string& strToken, bool& bNumber) {
            int32_t idx[5];
            for (int32_t k = 0; k < 4; ++k)
                if ((k > 0 && !NextToken(strToken, bNumber)) || !Index(strToken, idx[k]))
                    return false;
            if (idx[3] == -1) {
                out.push_back({idx[0], idx[1], idx[2], idx[2]});
                return true;
            }
            if (!NextToken(strToken, bNumber) || !Index(strToken, idx[4]) || idx[4] != -1)
                return false;
            out.push_back({idx[0], idx[1], idx[2], idx[3]});
            return true;
        });
    }

private:
    char At(size_t nAhead) const {
        return m_nPos + nAhead < m_strText.size() ? m_strText[m_nPos + nAhead] : '\0';
    }
    static bool Index(const std::string& strToken, int32_t& n) {
        const char* p = strToken.c_str();
        char* pEnd = nullptr;
        errno = 0;
        long long nValue = std::strtoll(p, &pEnd, 10);
        if (pEnd == p || *pEnd != '\0' || errno == ERANGE ||
            nValue < std::numeric_limits<int32_t>::min() ||
            nValue > std::numeric_limits<int32_t>::max())
            return false;
        n = int32_t(nValue);
        return true;
    }

    std::string m_strText;
    size_t m_nPos = 0;
};

struct CVrmlSections {
    std::vector<double> points;
    std::vector<CFaceIndices> faces;
    std::vector<double> texPoints;
    std::vector<CFaceIndices> texFaces;
};

// The four sections in their order; false when one is missing or malformed.
bool ReadSections(CVrmlText& text, CVrmlSections& s) {
    return text.FindFromStart("Coordinate") && text.FindNext("point") && text.OpenList() &&
           text.ReadNumbers(3, kImportMaxPoints, s.points) &&
           text.FindFromStart("coordIndex") && text.OpenList() &&
           text.ReadFaces(kImportMaxFaces, s.faces) &&
           text.FindFromStart("TextureCoordinate") && text.FindNext("point") &&
           text.OpenList() && text.ReadNumbers(2, kImportMaxPoints, s.texPoints) &&
           text.FindFromStart("texCoordIndex") && text.OpenList() &&
           text.ReadFaces(kImportMaxFaces, s.texFaces);
}

// The mesh of the sections: the points as vertices (no merging), the faces as read and each
// corner's texture point; null when an index lies outside its list.
std::unique_ptr<CTriMesh> BuildMesh(const CVrmlSections& s, const CImportContext& context,
                                    std::vector<CVector>& points) {
    const int32_t nPoints = int32_t(s.points.size() / 3);
    const int32_t nTexPoints = int32_t(s.texPoints.size() / 2);
    // Every face needs its texture indices.
    if (s.texFaces.size() < s.faces.size()) return nullptr;
    CBounds bounds;
    for (int32_t i = 0; i < nPoints; ++i) {
        const double* p = &s.points[size_t(i) * 3];
        CVector& v = points[size_t(i)];
        v = ImportPoint(p[0], p[1], p[2]);
        if (i == 0) bounds.min = bounds.max = v;
        BoundsIncludeMin(bounds.min, v);
        BoundsIncludeMax(bounds.max, v);
    }
    CentreAndSize(points.data(), nPoints, bounds, context);

    auto pMesh = std::make_unique<CTriMesh>();
    auto pVertices = std::make_unique<CVector[]>(size_t(nPoints));
    std::copy_n(points.data(), size_t(nPoints), pVertices.get());
    pMesh->Adopt(std::move(pVertices), nPoints);
    for (size_t f = 0; f < s.faces.size(); ++f) {
        const CFaceIndices& c = s.faces[f];
        if (pMesh->AddFaceByIndex(c[0], c[1], c[2], c[3]) < 0) return nullptr;
    }
    pMesh->EnsureTexChannels();
    for (size_t f = 0; f < s.faces.size(); ++f) {
        CTexCoord t[4];
        for (size_t k = 0; k < 4; ++k) {
            int32_t n = s.texFaces[f][k];
            if (n < 0 || n >= nTexPoints) return nullptr;
            t[k] = {ToSingle(s.texPoints[size_t(n) * 2]), ToSingle(s.texPoints[size_t(n) * 2 + 1])};
        }
        pMesh->SetFaceTexCoords(int32_t(f), t);
    }
    pMesh->CalcSizes();
    pMesh->CalcVertexNormals();
    return pMesh;
}

}  // namespace

std::vector<CImportObjectMark> ScanVRML(const std::string& strPath) {
    return ScanImportFile(strPath, "geometry DEF", [](CImportReader& reader, std::string& strName) {
        if (!reader.ReadToken(strName, kNameChars + 1)) return false;
        if (strName.size() > kSuffixAfter) strName.resize(strName.size() - kSuffixChars);
        return true;
    });
}

std::unique_ptr<CTriMesh> ImportVRMLObject(const std::string& strPath, uint16_t /*nAtom*/,
                                           int64_t nPosition, const CImportContext& context,
                                           std::vector<CVector>& points) {
    platform::File file;
    if (!OpenImportFile(strPath, file)) return nullptr;
    CImportBusyCursor busy;
    try {
        if (points.size() < size_t(kImportMaxPoints)) points.resize(size_t(kImportMaxPoints));
        file.Seek(nPosition, platform::File::begin);
        std::string strText;
        char buf[65536];
        for (size_t n; (n = file.Read(buf, sizeof buf)) > 0;) strText.append(buf, n);
        file.Close();
        CVrmlText text(std::move(strText));
        CVrmlSections sections;
        if (!ReadSections(text, sections)) return nullptr;
        return BuildMesh(sections, context, points);
    } catch (const std::exception&) {
        DebugLogText("C ImportVRML\n");
        return nullptr;
    }
}
