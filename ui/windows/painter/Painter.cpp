/*
 * Turns a painter's settings into a material and puts it on the room surface under a drop point.
 * Clicks change the rotation and cell mask held in CPainterLogic, while the texture name and the
 * tiled flag sit in one shared record that outlives a painter window. PainterDrop reads both,
 * packs the settings into the material's flags, adds the material to the current room and has the
 * space manager paint with it. PainterImport stands apart: it stores a picture and returns its
 * name, leaving the shared texture as it was.
 */
#include "ui/windows/painter/Painter.h"

#include <memory>

#include "base/image/Jpeg.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/settings/FolderSettings.h"
#include "geometry/Material.h"
#include "platform/files/ResourcePack.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "ui/windows/texpicker/TexPicker.h"

namespace {

// Puts the arguments in place of the text's "%s" and "%d" in turn; anything else stays as it is,
// so that a pack's text cannot reach a formatter.
std::string Fill(const std::string& strFormat, const std::vector<std::string>& args) {
    std::string out;
    size_t nArg = 0;
    for (size_t i = 0; i < strFormat.size(); ++i) {
        if (strFormat[i] == '%' && i + 1 < strFormat.size() &&
            (strFormat[i + 1] == 's' || strFormat[i + 1] == 'd')) {
            // A placeholder with no argument left vanishes: "%s/%d" with the single argument "a"
            // gives "a/". Inserted text is not scanned again, so a "%s" inside a texture name
            // stays as it is.
            if (nArg < args.size()) out += args[nArg++];
            ++i;
            continue;
        }
        out += strFormat[i];
    }
    return out;
}

// An absent string becomes empty text, so callers can fill it or append it without a test.
std::string Text(uint32_t nId) { return platform::ResourceString(nId).value_or(""); }

CRoomSurface* PickedSurface(CRoom& room, const CScenePick& pick) {
    switch (pick.m_nKind) {
        case EPickKind::Wall: return room.FindSurfaceById(pick.m_nIndex);
        case EPickKind::Floor:
            // A negative index would give an id below the floor base, so it counts as no surface;
            // the ceiling case does the same.
            return pick.m_nIndex < 0 ? nullptr : room.FindSurfaceById(kFloorIdBase + pick.m_nIndex);
        case EPickKind::Ceiling:
            return pick.m_nIndex < 0 ? nullptr : room.FindSurfaceById(kCeilingIdBase + pick.m_nIndex);
        default: return nullptr;
    }
}

}  // namespace

// The static is built on the first call, so another file's static initialiser can register its
// openers here whatever the order of initialisation.
CPainterWindowCalls& PainterWindowCalls() {
    static CPainterWindowCalls calls;
    return calls;
}

CPainterShared& PainterShared() {
    static CPainterShared shared;
    return shared;
}

// For the strip's 102 pixels a quarter is 25: offset 60 gives 2 * 90 = 180, and offsets 100 and
// 101 give 360.
int32_t PainterRotationAt(int32_t x, const CPainterRect& strip) {
    const int32_t nQuarter = strip.w / 4;
    if (nQuarter <= 0) return 0;
    return ((x - strip.x) / nQuarter) * 90;
}

int32_t PainterCellAt(int32_t x, int32_t y, const CPainterRect& grid) {
    const int32_t cx = grid.w / 3, cy = grid.h / 3;
    if (!grid.Contains(x, y) || cx <= 0 || cy <= 0) return -1;
    // The limit of 2 keeps pixels left over by the division in the last column or row. In a 102 by
    // 57 grid a cell is 34 by 19, so offset (70, 20) is column 2, row 1, cell 5.
    const int32_t nColumn = std::min((x - grid.x) / cx, 2), nRow = std::min((y - grid.y) / cy, 2);
    return nRow * 3 + nColumn;
}

std::array<std::array<int32_t, 2>, 4> PainterGlyphOrigins(const CPainterRect& strip,
                                                         int32_t nGlyphHeight) {
    const int32_t w = (strip.w - 8) / 4;
    const int32_t y = (strip.h - nGlyphHeight) / 2 + strip.y;
    std::array<std::array<int32_t, 2>, 4> at{};
    // Rotated text turns about its own top left corner, so each turned glyph needs its origin
    // moved to another corner of its slot. For a width of 102, w is 23 and the unshifted origins
    // lie 7, 30, 53 and 76 from the left.
    for (int32_t i = 0; i < 4; ++i) at[size_t(i)] = {strip.x + i * w + 7, y};
    at[1][0] += -3, at[1][1] += nGlyphHeight - 4;
    at[2][0] += w - 4, at[2][1] += nGlyphHeight;
    at[3][0] += w + 2, at[3][1] += 3;
    return at;
}

uint32_t PainterMaterialFlags(uint32_t nFlags, int32_t nRotation, uint32_t nMask, int32_t nLayer,
                              bool bSurfaceRefuses, bool* pbRefused) {
    const uint32_t nQuarter = nRotation == 90 ? 1 : nRotation == 180 ? 2 : nRotation == 270 ? 3 : 0;
    nFlags = (nFlags & ~kMaterialRotationMask) | nQuarter << kMaterialRotationShift;
    // This is an addition, so the incoming flags must have the cell bits clear, or a carry would
    // run into the rotation bits. From flags 0, rotation 180, mask 511 and layer 2 give 1024 + 511
    // + 4096 = 5631, plus bit 31.
    nFlags += nMask & kMaterialCells;
    nFlags |= kMaterialMadeAtRunTime;
    // Layer 0 is never refused. After a refusal the incoming layer bits stay as they were.
    const bool bRefused = nLayer > 0 && bSurfaceRefuses;
    if (pbRefused) *pbRefused = bRefused;
    if (!bRefused)
        nFlags = (nFlags & ~kMaterialReflectionMask) |
                 (uint32_t(nLayer & 3) << kMaterialReflectionShift) | kMaterialMadeAtRunTime;
    return nFlags;
}

std::string PainterStatusText(const std::string& strTexture, uint32_t crPaint) {
    // The colour's lowest byte comes first: 0x804020 fills in 32, 64, 128.
    std::string strText =
        strTexture.empty()
            ? Fill(Text(1108), {std::to_string(crPaint & 0xFF), std::to_string((crPaint >> 8) & 0xFF),
                                std::to_string((crPaint >> 16) & 0xFF)})
            : Fill(Text(1109), {strTexture});
    strText += ".\n" + Text(1107);
    if (strText.size() > kPainterStatusMax) strText.resize(kPainterStatusMax);
    return strText;
}

CPainterLogic::EClick CPainterLogic::Click(int32_t x, int32_t y, const CPainterRect& strip,
                                           const CPainterRect& grid) {
    // The strip answers only for a stretched texture; otherwise the point goes on to the grid
    // test.
    if (!PainterShared().m_bTiled && strip.Contains(x, y) && !PainterShared().m_strTexture.empty()) {
        m_nRotation = PainterRotationAt(x, strip);
        return EClick::Strip;
    }
    const int32_t nCell = PainterCellAt(x, y, grid);
    if (nCell < 0) return EClick::None;
    // Flips one cell and leaves the others: cell 5 takes a full mask from 511 to 479, and a second
    // click brings it back.
    m_nMask ^= 1u << nCell;
    return EClick::Grid;
}

EPainterDrop PainterDrop(const CPainterLogic& painter, bool bOverView, int32_t x, int32_t y,
                         int32_t* pnMaterial) {
    if (!bOverView) return EPainterDrop::OutsideView;
    const CScenePick pick = ScenePort()->PickPoint(x, y, nullptr);
    const bool bSurfaceKind = pick.m_nKind == EPickKind::Floor ||
                              pick.m_nKind == EPickKind::Wall || pick.m_nKind == EPickKind::Ceiling;
    CRoom* pRoom = g_pCurrentRoom;
    if (!bSurfaceKind || !pRoom) {
        ShellPort()->SetViewMessage(Text(kPainterNoSurfaceString), kPainterMessageFlags);
        return EPainterDrop::NoSurface;
    }
    const CPainterShared& shared = PainterShared();
    auto pMaterial = std::make_unique<CMaterial>();
    if (shared.m_strTexture.empty()) {
        pMaterial->SetRGB(int32_t(TexPaintColor()));
    } else {
        const uint32_t nAtom = Symbols.Add((shared.m_strTexture + ".JPG").c_str());
        if (shared.m_bTiled)
            pMaterial->SetTexture(nAtom, shared.m_bShorten, 1, 1.0, 1.0);
        else
            pMaterial->SetTextureStretch(nAtom, shared.m_bShorten, 1, 1.0, 1.0);
    }
    CRoomSurface* pSurface = PickedSurface(*pRoom, pick);
    bool bRefused = false;
    pMaterial->m_nFlags =
        PainterMaterialFlags(pMaterial->m_nFlags, painter.m_nRotation, painter.m_nMask,
                             painter.m_nLayer, pSurface && pRoom->RefusesLayerValue(*pSurface),
                             &bRefused);
    if (bRefused) ShellPort()->SetViewMessage(Text(kPainterRefusedString), kPainterMessageFlags);
    // The material joins the room before the surface is tested, so pnMaterial is filled even when
    // the result is NoSurface for want of a surface object.
    const int32_t nMaterial = pRoom->AddMaterial(std::move(pMaterial), 1, 0);
    if (pnMaterial) *pnMaterial = nMaterial;
    if (!pSurface) {
        ShellPort()->SetViewMessage(Text(kPainterNoSurfaceString), kPainterMessageFlags);
        return EPainterDrop::NoSurface;
    }
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan || !pMan->PaintSurface(pSurface, nMaterial, nullptr)) return EPainterDrop::Failed;
    // Returning here keeps the refusal message on the view; only a full success clears the line
    // below.
    if (bRefused) return EPainterDrop::PaintedWithoutLayer;
    ShellPort()->SetViewMessage("", kPainterMessageFlags);
    return EPainterDrop::Painted;
}

std::optional<std::string> PainterImport(const PainterFileChooser& fnChoose) {
    if (!fnChoose) return std::nullopt;
    const std::string strFolder = GetDirSetting(kPainterImportSetting, nullptr, false);
    const std::optional<std::string> file = fnChoose(strFolder);
    if (!file || file->empty()) return std::nullopt;
    // The folder is stored before the conversion, so it is remembered even when the picture is not
    // taken over.
    PutDirSettingOfPath(kPainterImportSetting, file->c_str());
    char name[260] = {};
    // The kept folder is the agency's paints.
    if (!ConvertJpgBmp(true, file->c_str(), name, sizeof name)) return std::nullopt;
    return std::string(name);
}
