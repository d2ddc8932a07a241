// The primitive shapes that models of things are built from: a box, an octagonal prism and a
// double frustum, filled into a chunk of the shape's face count. The models texture the faces
// afterwards by their numbers, so the corner, face and coordinate orders are fixed.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "scene/Scene.h"

namespace {

// Builds the quads of a solid in model space and writes them into a scene chunk. CreateBoxChunk
// limits the sizes, picks one builder by the shape number and copies the returned face list into a
// chunk with that many faces. A builder only computes: it gives four corners and four texture
// coordinates per face and touches no scene state. The solids stand on y = 0 and are centred on
// the y axis, so the half sizes go to both sides while the height goes up.
constexpr int32_t kShapeBox = 3;
constexpr int32_t kShapeOctagon = 6;
constexpr int32_t kShapeDoubleFrustum = 10;
constexpr double kDegToRad = 0.017453292519943295;

struct CShapeFace {
    std::array<CVector, 4> corners;
    std::array<std::array<float, 2>, 4> uv;
};

using UV = std::array<float, 2>;
constexpr std::array<UV, 4> kQuadUV = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

std::vector<CShapeFace> BoxFaces(float hw, float h, float hd) {
    // Corners 0 to 3 are the +z side and corner k + 4 lies straight behind corner k.
    const CVector c[8] = {{-hw, 0, hd},  {-hw, h, hd},  {hw, h, hd},  {hw, 0, hd},
                          {-hw, 0, -hd}, {-hw, h, -hd}, {hw, h, -hd}, {hw, 0, -hd}};
    // The face order is +z, +x, -x, -z, bottom, top. Each side starts with its two lower corners,
    // so kQuadUV puts v = 0 at the foot and v = 1 at the upper edge.
    constexpr int kFaces[6][4] = {{0, 3, 2, 1}, {3, 7, 6, 2}, {4, 0, 1, 5},
                                  {7, 4, 5, 6}, {4, 7, 3, 0}, {1, 2, 6, 5}};
    std::vector<CShapeFace> faces;
    for (const auto& f : kFaces) faces.push_back({{c[f[0]], c[f[1]], c[f[2]], c[f[3]]}, kQuadUV});
    return faces;
}

std::vector<CShapeFace> DoubleFrustumFaces(float hw, float h, float hd) {
    const float qw = hw / 2, qd = hd / 2, hh = h / 2;
    // Three rings of four in the same turning order: 0 to 3 the full-size waist at half height, 4
    // to 7 the top and 8 to 11 the base, both at half the width and depth.
    const CVector c[12] = {{-hw, hh, -hd}, {hw, hh, -hd}, {hw, hh, hd}, {-hw, hh, hd},
                           {-qw, h, -qd},  {qw, h, -qd},  {qw, h, qd},  {-qw, h, qd},
                           {-qw, 0, -qd},  {qw, 0, -qd},  {qw, 0, qd},  {-qw, 0, qd}};
    struct Row {
        int corners[4];
        UV uv[4];
    };
    // Row 0 is the top, 1 to 4 the upper slopes, 5 the base, 6 to 9 the lower slopes. Upper slopes
    // use v from 0.5 to 1 and lower ones from 0 to 0.5, so one picture runs on across the waist.
    static constexpr Row kRows[10] = {
        {{4, 7, 6, 5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{0, 4, 5, 1}, {{1, 0.5f}, {1, 1}, {0, 1}, {0, 0.5f}}},
        {{5, 6, 2, 1}, {{1, 1}, {0, 1}, {0, 0.5f}, {1, 0.5f}}},
        {{7, 3, 2, 6}, {{0, 1}, {0, 0.5f}, {1, 0.5f}, {1, 1}}},
        {{0, 3, 7, 4}, {{0, 0.5f}, {1, 0.5f}, {1, 1}, {0, 1}}},
        {{8, 9, 10, 11}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{0, 1, 9, 8}, {{1, 0.5f}, {0, 0.5f}, {0, 0}, {1, 0}}},
        {{9, 1, 2, 10}, {{1, 0}, {1, 0.5f}, {0, 0.5f}, {0, 0}}},
        {{11, 10, 2, 3}, {{0, 0}, {1, 0}, {1, 0.5f}, {0, 0.5f}}},
        {{0, 8, 11, 3}, {{0, 0.5f}, {0, 0}, {1, 0}, {1, 0.5f}}},
    };
    std::vector<CShapeFace> faces;
    for (const Row& row : kRows) {
        CShapeFace face;
        for (size_t k = 0; k < 4; ++k) {
            face.corners[k] = c[row.corners[k]];
            face.uv[k] = row.uv[k];
        }
        faces.push_back(face);
    }
    return faces;
}

std::vector<CShapeFace> OctagonFaces(float hw, float h, float hd) {
    const double r = (double(hw) + hd) * 0.5;
    // Equal half sizes give 45 degrees: 50 and 50 make x1 and z1 about 35.4. Above a ratio of 2
    // the angle passes 90 degrees and the cosine turns negative, hence the fabs. The size limits
    // in CreateBoxChunk keep hd at 1 or more for this division.
    const double a = double(hw) / hd * 45.0 * kDegToRad;
    float x1 = float(std::fabs(r * std::cos(a))), z1 = float(std::fabs(r * std::sin(a)));
    // A long, thin base can push the slanting corner outside its own half width. With hw 20 and hd
    // 100, r is 60 and x1 about 59.3, so the corner becomes 18, 90.
    if (hw < x1) {
        x1 = hw - 2;
        z1 = hd - 10;
    }
    // The same for depth: hw 100 and hd 20 give z1 of about 42.4, so the corner becomes 90, 18.
    if (hd < z1) {
        x1 = hw - 10;
        z1 = hd - 2;
    }
    CVector c[16] = {{0, 0, -hd}, {x1, 0, -z1}, {hw, 0, 0},  {x1, 0, z1},
                     {0, 0, hd},  {-x1, 0, z1}, {-hw, 0, 0}, {-x1, 0, -z1}};
    // Corner k + 8 stands straight above corner k; the side faces below rely on that.
    for (int k = 0; k < 8; ++k) c[k + 8] = CVector{c[k].x, h, c[k].z};
    // The cap picture follows the angle alone, so corners pulled in above keep their texture
    // coordinates. At 45 degrees corner 1 gets about (0.85, 0.15).
    const float cu = float(std::fabs(0.5 * std::cos(a))), su = float(std::fabs(0.5 * std::sin(a)));
    const UV t[8] = {{0.5f, 0}, {0.5f + cu, 0.5f - su}, {1, 0.5f}, {0.5f + cu, 0.5f + su},
                     {0.5f, 1}, {0.5f - cu, 0.5f + su}, {0, 0.5f}, {0.5f - cu, 0.5f - su}};
    const UV tm = {0.5f, 0.5f};
    // Each cap quad: a corner, the centre and the two corners after it going round.
    constexpr int kCap[4][3] = {{7, 5, 6}, {5, 3, 4}, {3, 1, 2}, {1, 7, 0}};

    std::vector<CShapeFace> faces;
    for (int nCap = 0; nCap < 2; ++nCap) {
        const int o = nCap * 8;
        const CVector m{0, nCap ? h : 0.0f, 0};
        for (const auto& q : kCap) {
            CShapeFace face{{c[q[0] + o], m, c[q[1] + o], c[q[2] + o]},
                            {t[q[0]], tm, t[q[1]], t[q[2]]}};
            if (nCap == 1) {
                // The top looks up: reversed turning, and mirrored so the picture reads right.
                std::swap(face.corners[1], face.corners[3]);
                std::swap(face.uv[1], face.uv[3]);
                for (UV& uv : face.uv) uv[0] = 1 - uv[0];
            }
            faces.push_back(face);
        }
    }
    // Faces 0 to 3 are the base, 4 to 7 the top and 8 to 15 these sides. The picture goes round
    // once, an eighth per side: p = 2 spans u from 0.75 to 0.625, and p = 7 closes on corner 0
    // with u = 0.
    for (int p = 0; p < 8; ++p) {
        const int q = (p + 1) % 8;
        const float up = 1.0f - 0.125f * float(p), un = 1.0f - 0.125f * float(p + 1);
        faces.push_back({{c[p], c[p + 8], c[q + 8], c[q]}, {{{up, 0}, {up, 1}, {un, 1}, {un, 0}}}});
    }
    return faces;
}

}  // namespace

// Returns 1 for an unknown shape number too, leaving *pIndex as it was. It returns 0 without an
// index to fill or when the new chunk is refused; *pIndex is then -1.
int CScene::CreateBoxChunk(int32_t* pIndex, int32_t nShape, int32_t nWidth, int32_t nHeight,
                           int32_t nDepth, int32_t nKind, const void* pOwner, int16_t nExtra) {
    nWidth = std::clamp(nWidth, 5, 200);
    nHeight = std::clamp(nHeight, 5, 200);
    // Depth has a lower limit of its own: 2 to 4 stay as they are and only less becomes 5, while a
    // width of 3 becomes 5.
    if (nDepth < 2) nDepth = 5;
    if (nDepth > 200) nDepth = 200;
    // The halving is done in integers, so a width of 5 gives hw = 2 and a solid 4 wide. The height
    // is not halved.
    const float hw = float(nWidth / 2), hd = float(nDepth / 2), h = float(nHeight);

    std::vector<CShapeFace> faces;
    switch (nShape) {
    case kShapeBox: faces = BoxFaces(hw, h, hd); break;
    case kShapeOctagon: faces = OctagonFaces(hw, h, hd); break;
    case kShapeDoubleFrustum: faces = DoubleFrustumFaces(hw, h, hd); break;
    default: return 1;
    }
    if (!pIndex) return 0;
    const int32_t nFaces = int32_t(faces.size());
    // A chunk that already has the right face count is refilled and keeps its client; nKind,
    // pOwner and nExtra count only when a new one is made.
    if (!CheckFPolyChunkSize(*pIndex, nFaces, true))
        *pIndex = CreateFPolyChunk(nFaces, nKind, pOwner, nExtra);
    FPolyChunk* pChunk = Chunk(*pIndex);
    if (!pChunk) return 0;
    for (int32_t f = 0; f < nFaces; ++f) {
        ScenePolygon& rec = pChunk->Face(f);
        rec.nVertices = 4;
        for (size_t k = 0; k < 4; ++k) {
            const CVector& v = faces[size_t(f)].corners[k];
            rec.afPoints[k][0] = v.x;
            rec.afPoints[k][1] = v.y;
            rec.afPoints[k][2] = v.z;
            rec.afUV[k][0] = faces[size_t(f)].uv[k][0];
            rec.afUV[k][1] = faces[size_t(f)].uv[k][1];
        }
        // The flags are replaced whole, so a refilled face loses its textured and hidden bits and
        // has to be textured again.
        rec.nFlags = kScenePolyOutlined;
        rec.nTexOrColor = 255;
        rec.nBrightness = 31;
        rec.nTransparency = 100;
        pChunk->NoteFaceColour(f);
    }
    MarkChunk(*pChunk, false);
    return 1;
}
