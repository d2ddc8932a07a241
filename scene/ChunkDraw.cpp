// Drawing one chunk with the software rasteriser, the ray test against its faces and its
// smoothed vertex normals.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "geometry/Intersect.h"
#include "geometry/VectorOps.h"
#include "scene/Scene.h"
#include "scene/raster/ShadeTables.h"

namespace {

// Outline colours (0x00BBGGRR): textured faces in cyan, colour faces in palette colour 10's.
constexpr uint32_t kTexturedOutline = 0xFFFF00;
constexpr uint32_t kColourOutline = 10;
// The faces whose normals are smoothed; more are left out with a trace.
constexpr int32_t kNormalFaceLimit = 2665;
// Compared with a strict less-than on each axis, so two corners count as the same point only when
// x, y and z all differ by less than this.
constexpr float kSameCorner = 0.001f;

CVector Corner(const ScenePolygon& face, int32_t k) {
    return CVector{face.afPoints[k][0], face.afPoints[k][1], face.afPoints[k][2]};
}

// Both DrawFPolyChunk and RayHitChunkFaces filter with this, so a hidden face can be neither drawn
// nor hit. A negative value rules out an untextured face, but on a textured one it may name an
// owner's picture and passes. The upper limit of four also protects the four-element corner array
// in RayHitChunkFaces; raise both together.
bool Drawable(const ScenePolygon& face) {
    return face.nVertices >= 3 && face.nVertices <= 4 && !(face.nFlags & kScenePolyHidden) &&
           ((face.nFlags & kScenePolyTextured) || face.nTexOrColor >= 0);
}

// A texture for the rasteriser: pixels, stride and sizes.
struct CFaceTexture {
    const uint8_t* pBits = nullptr;
    int32_t nStride = 0, nWidth = 0, nHeight = 0;
};

// The slot's pixels, "Missing" for a slot without any; false for an index outside the tables.
// Through the port, which keeps the manager's tables from changing under the read.
bool SlotTexture(int32_t nSlot, CFaceTexture& out) {
    std::shared_ptr<IScenePort> pPort = ScenePort();
    CTexSlot slot;
    if (!pPort->TexSlot(nSlot, slot)) return false;
    // The second lookup overwrites the whole slot record, so pixels, stride and sizes below come
    // from the same texture.
    if (!slot.m_pPixels && !pPort->TexSlot(pPort->GetMissingTex(16), slot)) return false;
    out = {slot.m_pPixels, slot.m_nStride, slot.m_nWidth, slot.m_nHeight};
    return true;
}

// Drawn means the output texture is filled in. Skipped drops the face silently, while Bad makes
// DrawFPolyChunk log it before going on.
enum class ETexChoice { Drawn, Skipped, Bad };

// The texture a face's value names: a slot, or a picture of the chunk's owner.
ETexChoice FaceTexture(int32_t nValue, const void* pOwner, CFaceTexture& out) {
    // Zero and above are slot numbers, and a failed lookup here is the one case reported as Bad.
    if (nValue >= 0) return SlotTexture(nValue, out) ? ETexChoice::Drawn : ETexChoice::Bad;
    if (nValue != -100 && nValue != -101 && nValue != -200 && nValue != -201)
        return ETexChoice::Skipped;
    COwnerPicture picture;
    if (!pOwner || !SpacesPort()->OwnerPicture(pOwner, nValue, picture)) return ETexChoice::Skipped;
    // After the filter above this can only be -200 or -201, for which the owner's picture supplies
    // a slot number. The values -100 and -101 supply the pixels directly and carry on below.
    if (nValue <= -200)
        return SlotTexture(picture.m_nTexture, out) ? ETexChoice::Drawn : ETexChoice::Skipped;
    if (!picture.m_pPixels) return ETexChoice::Skipped;
    out = {picture.m_pPixels, picture.m_nStride, picture.m_nWidth, picture.m_nHeight};
    return ETexChoice::Drawn;
}

void MergeRect(RasterRect& into, const RasterRect& r) {
    // The marker in nMinX says the draw touched no pixel; merging it would spoil the minimum.
    if (r.nMinX == kRasterNothingDrawn) return;
    into.nMinX = std::min(into.nMinX, r.nMinX);
    into.nMaxY = std::max(into.nMaxY, r.nMaxY);
    into.nMaxX = std::max(into.nMaxX, r.nMaxX);
    into.nMinY = std::min(into.nMinY, r.nMinY);
}

}  // namespace

// Scales the low three bytes by brightness/31 and writes the result back into the face. Brightness
// is then set to 31, so a second call changes nothing instead of darkening again; a new brightness
// therefore needs the unshaded colour put back too. Example: 0x00FF8040 at brightness 15 gives
// 64*15/31 = 30, 128*15/31 = 61 and 255*15/31 = 123, that is 0x007B3D1E.
void ShadeFaceColour(ScenePolygon& face) {
    if (face.nFlags & kScenePolyTextured) return;
    const uint32_t nBright = std::min<uint32_t>(face.nBrightness, 31);
    uint32_t nColour = uint32_t(face.nTexOrColor);
    // The top byte is kept as it is, so the sign of nTexOrColor, which Drawable tests, survives
    // the shading.
    uint32_t nOut = nColour & 0xFF000000u;
    for (int nShift = 0; nShift < 24; nShift += 8)
        nOut |= (((nColour >> nShift) & 0xFFu) * nBright / 31u) << nShift;
    face.nTexOrColor = int32_t(nOut);
    face.nBrightness = 31;
}

// Returns 0 without a chunk or renderer, otherwise 1, even if single faces were skipped or failed.
// A transparency of zero or more replaces that of each face; a negative one leaves the faces their
// own. The rectangle, if asked for, is reset first and so stays inverted when nothing is drawn.
int CScene::DrawFPolyChunk(int32_t nIndex, int32_t nTransparency, RasterRect* pRect) {
    if (pRect) *pRect = RasterRect{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    FPolyChunk* pChunk = Chunk(nIndex);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pChunk || !pRenderer) return 0;
    CSoftRenderer& r = *pRenderer;
    r.m_nClip = 1;
    r.m_nCull = (pChunk->Flags() & kChunkCull) ? 1 : 0;
    const SceneClient* pClient = Client(pChunk->Client());
    const void* pOwner = pClient ? pClient->owner : nullptr;

    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        ScenePolygon& face = pChunk->Face(f);
        bool bTextured = face.nFlags & kScenePolyTextured;
        if (!Drawable(face)) continue;
        int32_t nAlpha = nTransparency >= 0 ? nTransparency : face.nTransparency;
        if (nAlpha <= 0) continue;
        // Values from 1 to 99 select pattern 0 to 98, and 100 or more draws without a pattern.
        // Zero and below were turned away above, which keeps the index from going negative.
        const uint32_t* pPattern = nAlpha < 100 ? OpacityPatterns[nAlpha - 1] : nullptr;
        bool bOutline = m_nChunkHighlight || (face.nFlags & kScenePolyOutlined);
        const float* pCorners = &face.afPoints[0][0];
        // Each face has its own try block, so a throwing draw costs that face alone, and its
        // rectangle is not merged.
        try {
            if (bTextured) {
                CFaceTexture tex;
                ETexChoice choice = FaceTexture(face.nTexOrColor, pOwner, tex);
                if (choice == ETexChoice::Skipped) continue;
                if (choice == ETexChoice::Bad) {
                    DebugLogF("Couldn't draw poly %d chunk %d!\n", int(f), int(nIndex));
                    continue;
                }
                r.m_pTexBits = tex.pBits;
                r.m_nTexStride = tex.nStride;
                r.m_nTexWidth = tex.nWidth;
                r.m_nTexHeight = tex.nHeight;
                bool bKeyed = face.nFlags & kScenePolyTransp;
                // Colour-keyed faces take the plain textured path even when flagged for
                // foreshortening, as the perspective call here is made for opaque texels.
                if ((face.nFlags & kScenePolyFShorten) && !bKeyed)
                    r.DrawPerspectivePolygon(face.nVertices, pCorners, &face.afUV[0][0], kTexOpaque,
                                             1, pPattern);
                else
                    r.DrawTexturedPolygon(face.nVertices, pCorners, &face.afUV[0][0],
                                          bKeyed ? kTexKeyed : kTexOpaque, 1, pPattern);
                if (bOutline) r.DrawPolygonOutline(face.nVertices, pCorners, kTexturedOutline);
            } else {
                if (face.nBrightness < 31) ShadeFaceColour(face);
                r.DrawFlatPolygon(face.nVertices, pCorners, uint32_t(face.nTexOrColor), 1,
                                  pPattern);
                if (bOutline) r.DrawPolygonOutline(face.nVertices, pCorners, kColourOutline);
            }
        } catch (const std::exception&) {
            DebugLogF("Couldn't draw poly %d chunk %d!\n", int(f), int(nIndex));
            continue;
        }
        if (pRect) MergeRect(*pRect, r.m_report);
    }
    return 1;
}

// Gives one normal per corner, face after face in chunk order. Faces without three or four corners
// add no entries, so a result index can't be computed from the face number alone. An unknown chunk
// gives no value, an empty one an empty vector. Each corner is compared with those of all other
// used faces, so the time grows with the square of the face count; the face limit bounds it.
std::optional<std::vector<CVector>> CScene::CalcFPolyChunkNormals(int32_t nIndex) const {
    const FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk) return std::nullopt;
    int32_t nFaces = pChunk->FaceCount();
    if (nFaces > kNormalFaceLimit) {
        DebugLogF("I CCN %d -> %d\n", int(nFaces), int(kNormalFaceLimit));
        nFaces = kNormalFaceLimit;
    }
    std::vector<int32_t> used;
    std::vector<CVector> faceNormals;
    for (int32_t f = 0; f < nFaces; ++f) {
        const ScenePolygon& face = pChunk->Face(f);
        if (face.nVertices != 3 && face.nVertices != 4) continue;
        used.push_back(f);
        CVector n;
        // A quad takes its normal from its first three corners; the fourth has no influence.
        faceNormals.push_back(TriangleNormal(Corner(face, 0), Corner(face, 1), Corner(face, 2), n));
    }
    std::vector<CVector> normals;
    for (size_t i = 0; i < used.size(); ++i) {
        const ScenePolygon& face = pChunk->Face(used[i]);
        for (int32_t k = 0; k < face.nVertices; ++k) {
            const CVector v = Corner(face, k);
            // The sum starts with the face's own normal and a count of one, which is why the loop
            // skips the face itself and the division below can't be by zero.
            CVector sum = faceNormals[i];
            int32_t nCount = 1;
            for (size_t j = 0; j < used.size(); ++j) {
                if (j == i) continue;
                const ScenePolygon& other = pChunk->Face(used[j]);
                for (int32_t m = 0; m < other.nVertices; ++m) {
                    const CVector w = Corner(other, m);
                    if (std::fabs(w.x - v.x) < kSameCorner && std::fabs(w.y - v.y) < kSameCorner &&
                        std::fabs(w.z - v.z) < kSameCorner) {
                        sum = CVector{sum.x + faceNormals[j].x, sum.y + faceNormals[j].y,
                                      sum.z + faceNormals[j].z};
                        ++nCount;
                    }
                }
            }
            // This is a plain average, not scaled back to unit length: (0,0,1) and (1,0,0) give
            // (0.5,0,0.5), about 0.71 long.
            const float fCount = float(nCount);
            normals.push_back(CVector{sum.x / fCount, sum.y / fCount, sum.z / fCount});
        }
    }
    return normals;
}

// Finds the face hit nearest to the start. On a miss it returns 0 and leaves nFace and point
// untouched, so callers must check the result first. Transparency is not looked at, so a face
// drawn with none can still be hit.
int CScene::RayHitChunkFaces(const CVector& start, const CVector& end, int32_t nIndex,
                             int32_t& nFace, CVector& point) const {
    const FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk) return 0;
    const CVector d{end.x - start.x, end.y - start.y, end.z - start.z};
    bool bHit = false;
    double dBest = 0.0;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        const ScenePolygon& face = pChunk->Face(f);
        if (!Drawable(face)) continue;
        CVector corners[4];
        for (int32_t k = 0; k < face.nVertices; ++k) corners[k] = Corner(face, k);
        CVector hit;
        if (!IntersectRayPolygon(start, d, face.nVertices, corners, hit)) continue;
        const double dx = double(hit.x) - start.x, dy = double(hit.y) - start.y,
                     dz = double(hit.z) - start.z;
        // The squared distance is enough for comparing and saves a root. On a tie the earlier face
        // stays.
        const double dDist = dx * dx + dy * dy + dz * dz;
        // A later face must be strictly nearer.
        if (bHit && dDist >= dBest) continue;
        bHit = true;
        dBest = dDist;
        nFace = f;
        point = hit;
    }
    return bHit ? 1 : 0;
}
