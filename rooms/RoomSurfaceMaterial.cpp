// How a section takes its material, paint record and piece texture, and how a paint change
// rebuilds one section in place.
#include <algorithm>

#include "base/image/DibTools.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/ScenePort.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"

namespace {

// String of the resource pack: a piece texture could not be had.
constexpr int kErrPieceTexture = 535;

void TextureSize(int32_t nTexture, float& fW, float& fH) {
    CTexSlot slot;
    if (!ScenePort()->TexSlot(nTexture, slot)) slot = CTexSlot{};
    fW = float(slot.m_nWidth);
    fH = float(slot.m_nHeight);
}

}  // namespace

// The material supplies the defaults and the paint record overrides them. A textured material is
// settled in the first branch; below it, a material without a texture gives either the build
// checker or a flat colour.
int CRoomSurface::SetupMaterial() {
    if (!m_pRoom || m_nMaterial < 0 || size_t(m_nMaterial) >= m_pRoom->m_Materials.size())
        return 0;
    CMaterial& material = *m_pRoom->m_Materials[size_t(m_nMaterial)];
    m_nPolyFlags = int32_t(material.m_nFlags);
    // Counted on every call that finds a material, even if its texture then proves missing.
    // SetMaterial takes one off the former material.
    ++material.m_nUses;
    m_bShaded = material.m_bShade;
    m_nBrightness = 31;

    if (!material.m_strTexture.empty()) {
        m_crColor = -1;
        m_nMapping = material.m_nMapping;
        if (m_nMapping == kMappingTiled) {
            m_dTileU = material.m_dTileU;
            m_dTileV = material.m_dTileV;
        } else {
            m_dTileU = m_nTileW;
            m_dTileV = m_nTileH;
        }
        bool bLit = false;
        // A painted shadow comes from the piece texture when a shadow map is named. Without one,
        // m_dDiff stands in for it, either as a brightness (0.5 gives 15 of 31) or through a lit
        // copy of the texture.
        if (!m_Paint.m_bShadow) {
            m_bPieceTex = 0;
        } else if (!m_strSmap.empty()) {
            m_bPieceTex = 1;
        } else {
            m_bPieceTex = 0;
            if (m_Paint.m_bDiff)
                m_nBrightness = int32_t(std::clamp(m_dDiff * 31, 0.0, 31.0));
            else
                bLit = true;
        }
        // The sign decides: positive forces tiling at 1 x 1, negative forces stretching over the
        // section's own tile size, and 0 keeps the material's mapping. m_nFShorten below follows
        // the same pattern.
        if (m_Paint.m_nMapping > 0) {
            m_nMapping = kMappingTiled;
            m_dTileU = m_dTileV = 1.0;
        } else if (m_Paint.m_nMapping < 0) {
            m_nMapping = kMappingStretched;
            m_dTileU = m_nTileW;
            m_dTileV = m_nTileH;
        }
        const CMaterialArea& area = material.m_rcArea;
        // Tested after the paint's override, because a sub-rectangle counts only for the mapping
        // finally chosen.
        m_bTexRect = m_nMapping == kMappingStretched && area.m_nLeft < area.m_nRight;
        if (m_bTexRect) m_rcTex = {area.m_nLeft, area.m_nTop, area.m_nRight, area.m_nBottom};
        m_bFShorten = m_Paint.m_nFShorten > 0 ? 1 : m_Paint.m_nFShorten < 0 ? 0 : material.m_bShorten;

        // The old reference goes first, so a missing texture leaves m_nTexture at -1 although
        // flags and mapping have already changed.
        DropTexture();
        material.LoadTexture();
        int32_t nTexture = material.m_nTexture;
        if (bLit && nTexture >= 0) nTexture = ScenePort()->GetLitTex(nTexture, m_dDiff);
        if (nTexture < 0) return -1;
        m_nTexture = nTexture;
        ScenePort()->AddTexRef(m_nTexture);
        TextureSize(m_nTexture, m_fTexW, m_fTexH);
        return 1;
    }

    DropTexture();
    m_nMapping = kMappingTiled;
    // Colour -1 selects the checker, whose two entries are the low bytes of m_nChecker: 0x0705
    // gives 5 and 7. They are stored in the room, so the next checkered section set up overwrites
    // them.
    if (material.m_crColor == -1) {
        m_crColor = -1;
        m_bPieceTex = 0;
        m_pRoom->m_anBuildChecker[0] = uint8_t(material.m_nChecker);
        m_pRoom->m_anBuildChecker[1] = uint8_t(material.m_nChecker >> 8);
        m_fTexW = float(material.m_dTileU);
        m_fTexH = float(material.m_dTileV);
        return 1;
    }
    m_crColor = material.m_crColor;
    m_bPieceTex = m_Paint.m_bShadow && !m_strSmap.empty() ? 1 : 0;
    if (m_Paint.m_bShadow && m_strSmap.empty()) {
        uint8_t r = uint8_t(m_crColor), g = uint8_t(m_crColor >> 8), b = uint8_t(m_crColor >> 16);
        ScaleRGB(r, g, b, m_dDiff);
        if (m_Paint.m_bDiff) m_crColor = int32_t(r | g << 8 | b << 16);
    }
    m_fTexW = m_fTexH = 0.0f;
    return 1;
}

// Reuses the stored texture unless bTemp is set, in which case it is freed by name and made afresh
// so that a changed material or paint shows.
int CRoomSurface::LoadPieceTexture(int32_t bTemp) {
    std::string strName = PieceName(m_pRoom, m_nIndex);
    if (bTemp) ScenePort()->FreeTexByName(strName);
    int32_t nTexture = bTemp ? -1 : ScenePort()->GetTex(strName, true);
    if (nTexture < 0) {
        // Success here does not prove that a texture exists, since a wall's CreateTextures makes
        // none; hence the second look-up by name.
        if (!CreateTextures(m_pRoom, m_nIndex)) {
            ErrorStr(strName.c_str(), kErrPieceTexture);
            return 0;
        }
        // This look-up may report the texture missing, which the user can silence.
        nTexture = ScenePort()->GetTex(strName, false);
        if (nTexture < 0) {
            ErrorStr(strName.c_str(), kErrPieceTexture);
            return 0;
        }
    }
    // This method changes the mapping and the held reference only once a texture was found. Colour
    // -1 fits because the piece texture already contains the material's colour.
    m_crColor = -1;
    m_nMapping = kMappingStretched;
    m_dTileU = m_nTileW;
    m_dTileV = m_nTileH;
    DropTexture();
    m_nTexture = nTexture;
    ScenePort()->AddTexRef(m_nTexture);
    TextureSize(m_nTexture, m_fTexW, m_fTexH);
    return 1;
}

int CRoomSurface::SetMaterial(int32_t nMaterial, const CPaintRecord* pPaint) {
    // A section that was never built has no range in the scene to replace.
    if (nMaterial < 0 || !m_pRoom || m_nFirstPoly < 0) return 0;
    // Must name the buffer that holds the section's polygons, as m_nFirstPoly and m_nLastPoly are
    // positions in it.
    ESceneBuffer nBuffer = m_bZBuf ? ESceneBuffer::Fore : ESceneBuffer::Back;
    if (m_nMaterial < 0) {
        ScenePort()->SetPolygonRangeFlag(nBuffer, m_nFirstPoly, m_nLastPoly + 1, true);
    } else if (size_t(m_nMaterial) < m_pRoom->m_Materials.size()) {
        int32_t& nUses = m_pRoom->m_Materials[size_t(m_nMaterial)]->m_nUses;
        nUses = std::max(nUses - 1, 0);
    }
    m_nMaterial = nMaterial;
    // The old paint's reference has to go before the record is overwritten, which would lose its
    // texture number.
    ReleasePaintTexture(m_Paint);
    m_Paint = pPaint ? *pPaint : CPaintRecord{};
    // The copy holds a reference of its own.
    if (m_Paint.m_nTexture >= 0) ScenePort()->AddTexRef(m_Paint.m_nTexture);

    Build(1, m_pRoom, m_nIndex);
    // The new polygons are copied out of the temporary buffer before it is emptied, then put in
    // place of the old range.
    std::vector<CSceneEntry> entries = ScenePort()->TempEntries();
    ScenePort()->EmptyTemp();
    int32_t nCount = int32_t(entries.size());
    ScenePort()->ReplacePolygonRange(nBuffer, m_nFirstPoly, m_nLastPoly, entries.data(), nCount,
                                     m_nIndex, m_nType);
    // Updated only after the replacement, which needs the old end. The range is inclusive: first
    // 40 with 6 entries ends at 45, and no entries give 39, an empty range.
    m_nLastPoly = m_nFirstPoly + nCount - 1;

    m_pRoom->m_bModified = 1;
    ScenePort()->SetDirty(true);
    if (ScenePort()->RendererBound())
        ScenePort()->RendererAddPolyBuffer(nBuffer, ScenePort()->EntryCount(nBuffer));
    ScenePort()->SetPendingBuild(false);
    ScenePort()->Render(0);
    return 1;
}
