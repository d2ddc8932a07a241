/*
 * Keeps the fill of a polygon and carries it to the scene buffer, to a binary record and to a
 * text. A setter writes name, colour or texture, and tiles; LoadTexture or LoadTextureEx then
 * obtains a slot, from which EmitPolygon builds a textured polygon. The slot in m_nTexture stands
 * for one reference, exchanged through SetTextureHandle and given back by the destructor. The kind
 * of fill is not stored but follows from the fields: a texture name means a texture, else a colour
 * other than -1 a plain fill, else a checker. Read and FromText parse into a local material and
 * commit afterwards.
 */
#include "geometry/Material.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/image/ImageConv.h"
#include "base/world/SceneTools.h"
#include "base/text/NumberFields.h"
#include "base/ports/ScenePort.h"
#include "geometry/ArchiveIO.h"
#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"

namespace {

// Longer names are stored as empty ones.
constexpr size_t kArchiveNameMax = 255;
// Rounding to the four decimals of the text form moves a tile size by at most about 0.00005, so a
// material sent as text still compares equal to its source.
constexpr double kTileTolerance = 0.001;
constexpr double kCheckerTile = 64.0;
constexpr int32_t kFullBrightness = 31;
constexpr int32_t kFullOpacity = 100;

// The table keeps blue first while a material keeps red in the low byte, so the ends swap: an
// entry 10, 20, 30 gives 30 | 20 << 8 | 10 << 16 = 660510. The index is not checked here; both
// callers keep it within 0..255.
int32_t PaletteColor(int32_t nIndex) {
    const CColorEntry& entry = g_PaletteTable[size_t(nIndex)];  // blue, green, red, reserved
    return int32_t(entry[2]) | int32_t(entry[1]) << 8 | int32_t(entry[0]) << 16;
}

// The sign test comes first so that -1, meaning no slot, never reaches the port.
bool HoldsUsedSlot(int32_t nSlot) {
    CTexSlot slot;
    return nSlot >= 0 && ScenePort()->TexSlot(nSlot, slot) && slot.m_bUsed;
}

// The text form's fields in order, empty fields skipped as strtok skips them.
class CFieldReader {
public:
    explicit CFieldReader(std::string_view text) : m_text(text) {}
    // A field is never empty and is a view into the text given to the constructor, which must
    // outlive it. The position stops on the separator, and the next call skips it with the ones
    // that follow. False means the text is used up, and the field is then untouched.
    bool Next(std::string_view& field) {
        while (m_nAt < m_text.size() && m_text[m_nAt] == '\\') ++m_nAt;
        if (m_nAt >= m_text.size()) return false;
        size_t nEnd = m_text.find('\\', m_nAt);
        if (nEnd == std::string_view::npos) nEnd = m_text.size();
        field = m_text.substr(m_nAt, nEnd - m_nAt);
        m_nAt = nEnd;
        return true;
    }
    // Fails only when no field is left; the number is whatever AtoiText makes of the field.
    bool Int(int32_t& n) {
        std::string_view field;
        if (!Next(field)) return false;
        n = AtoiText(field);
        return true;
    }
    bool Double(double& d) {
        std::string_view field;
        if (!Next(field)) return false;
        d = AtofText(field);
        return true;
    }

private:
    std::string_view m_text;
    size_t m_nAt = 0;
};

// Appends the fields of the text form; numbers never follow the process's locale.
class CFieldWriter {
public:
    void Int(int32_t n) {
        // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so
        // the returned end pointer sets the length.
        char szBuf[16];
        Sep();
        m_strText.append(szBuf, std::to_chars(szBuf, szBuf + sizeof szBuf, n).ptr);
    }
    void Fixed4(double d) {
        // The largest double has 309 digits before the point; with sign, point and four decimals
        // that is 315 characters, so the conversion cannot run out of room.
        char szBuf[400];
        Sep();
        m_strText.append(
            szBuf, std::to_chars(szBuf, szBuf + sizeof szBuf, d, std::chars_format::fixed, 4).ptr);
    }
    void Text(std::string_view text) {
        Sep();
        m_strText.append(text);
    }
    const std::string& Result() const { return m_strText; }

private:
    // Puts the separator before each field but the first, so the text neither starts nor ends with
    // one of its own. A flag is used because an empty first field would leave the string empty
    // too.
    void Sep() {
        if (m_bFirst)
            m_bFirst = false;
        else
            m_strText.push_back('\\');
    }
    std::string m_strText;
    bool m_bFirst = true;
};

// PtrObject is called on a copy because the value comes in as const. The shared pointer keeps the
// material alive while its name is printed, and snprintf cuts the result to nSize. A handle
// without a material still gets a description.
int DescribeMaterialPtr(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<CMaterial> pMaterial = handle.PtrObject<CMaterial>(kAtomMaterial);
    if (pMaterial)
        snprintf(pszBuf, nSize, "Material '%s'", pMaterial->m_strName.c_str());
    else
        snprintf(pszBuf, nSize, "Material");
    return 1;
}

}  // namespace

void ReleasePaintTexture(CPaintRecord& paint) {
    if (paint.m_nTexture < 0) return;
    ScenePort()->ReleaseTexRef(paint.m_nTexture);
    // With the number gone, a second call returns at once, so the reference is given back once.
    paint.m_nTexture = -1;
}

CMaterial::~CMaterial() { SetTextureHandle(-1); }

// The slot this material held before is not given back here, and the copied number brings no
// reference with it. Since each destructor releases the slot it finds, the caller has to settle
// who owns it; Read does so by putting its own slot number back.
void CMaterial::Assign(const CMaterial& other) {
    if (this == &other) return;
    m_strName = other.m_strName;
    m_nFlags = other.m_nFlags;
    m_strTexture = other.m_strTexture;
    m_crColor = other.m_crColor;
    m_bPaletteIndex = other.m_bPaletteIndex;
    m_dTileU = other.m_dTileU;
    m_dTileV = other.m_dTileV;
    m_rcArea = other.m_rcArea;
    m_nChecker = other.m_nChecker;
    m_bShade = other.m_bShade;
    m_nMapping = other.m_nMapping;
    m_bShorten = other.m_bShorten;
    m_nTexture = other.m_nTexture;
}

// The flags must match in both modes. A plain colour is then decided by the colour alone and a
// checker by its packed value, so tiles, shade and mapping matter only between textures, and the
// name is never compared.
int CMaterial::Equals(const CMaterial& other, int nMode) const {
    if (m_nFlags != other.m_nFlags) return 0;
    if (m_strTexture.empty()) {
        if (m_crColor != -1) return m_crColor == other.m_crColor;
        // A checker: count (bits 16-31), first colour (0-7) and second colour (8-15).
        return other.m_strTexture.empty() && other.m_crColor == -1 &&
               (m_nChecker >> 16) == (other.m_nChecker >> 16) &&
               (m_nChecker & 0xFF) == (other.m_nChecker & 0xFF) &&
               (m_nChecker & 0xFF00) == (other.m_nChecker & 0xFF00);
    }
    if (other.m_strTexture.empty()) return 0;
    if (nMode == 0) {
        // Written as "not less than" so that a tile size that is not a number counts as different.
        // Tiles 1.0 and 1.0005 are equal, 1.0 and 1.002 are not.
        if (!(std::fabs(m_dTileU - other.m_dTileU) < kTileTolerance) ||
            !(std::fabs(m_dTileV - other.m_dTileV) < kTileTolerance) ||
            m_bShade != other.m_bShade || m_nMapping != other.m_nMapping ||
            m_bShorten != other.m_bShorten)
            return 0;
        // Two unset areas count as equal even if their other three edges differ.
        if ((m_rcArea.IsSet() || other.m_rcArea.IsSet()) && m_rcArea != other.m_rcArea) return 0;
    }
    return platform::AnsiCompareNoCase(m_strTexture, other.m_strTexture) == 0;
}

// Common end of the palette and RGB setters. The checker value and the held slot are left alone;
// clearing the texture name is what makes EmitPolygon use the colour and give the slot back.
void CMaterial::SetPlain(std::string strName, int32_t crColor) {
    m_strName = std::move(strName);
    m_nFlags = 0;
    m_strTexture.clear();
    m_crColor = crColor;
    m_bPaletteIndex = false;
    m_dTileU = 0.0;
    m_dTileV = 0.0;
    m_bShade = 0;
    m_nMapping = kMappingTiled;
    m_bShorten = 0;
    m_rcArea = CMaterialArea{};
}

// The index is turned into its colour at once and survives only in the name, so a later change of
// the palette table does not reach this material.
int CMaterial::SetPaletteIndex(int32_t nIndex) {
    if (nIndex < 0 || nIndex > 255) return 0;
    char szName[32];
    snprintf(szName, sizeof szName, "PALETTEINDEX(%d)", int(nIndex));
    SetPlain(szName, PaletteColor(nIndex));
    return 1;
}

// The name shows the low three bytes, red first: 0x0000FF becomes "RGB 255, 0, 0". The colour
// itself is stored unmasked.
int CMaterial::SetRGB(int32_t crColor) {
    char szName[48];
    snprintf(szName, sizeof szName, "RGB %d, %d, %d", int(crColor & 0xFF),
             int((crColor >> 8) & 0xFF), int((crColor >> 16) & 0xFF));
    SetPlain(szName, crColor);
    return 1;
}

// Atom 0 is refused before any field is written. The atom's text serves as both name and texture
// name, and the colour becomes -1. Nothing is loaded here; a slot comes from LoadTexture or
// LoadTextureEx.
int CMaterial::SetTextureMapped(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade,
                                double dTileU, double dTileV, int32_t nMapping) {
    if (nTextureAtom == 0) return 0;
    m_strName = GetAtomText(nTextureAtom);
    m_strTexture = m_strName;
    m_nFlags = 0;
    m_crColor = -1;
    m_dTileU = dTileU;
    m_dTileV = dTileV;
    m_bShade = bShade;
    m_bShorten = bShorten;
    m_nMapping = nMapping;
    m_rcArea = CMaterialArea{};
    return 1;
}

int CMaterial::SetTexture(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade, double dTileU,
                          double dTileV) {
    return SetTextureMapped(nTextureAtom, bShorten, bShade, dTileU, dTileV, kMappingTiled);
}

int CMaterial::SetTextureStretch(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade,
                                 double dTileU, double dTileV) {
    return SetTextureMapped(nTextureAtom, bShorten, bShade, dTileU, dTileV, kMappingStretched);
}

// An empty texture name with colour -1 is what marks a checker for Equals, so both are set here.
int CMaterial::SetChecker(int32_t nCount, int32_t nTilesGiven, double dTileU, double dTileV,
                          int32_t nColor1, int32_t nColor2) {
    char szName[64];
    // The count is cut to 16 bits as in the packed value, so name and value agree: 65537 shows as
    // 1.
    snprintf(szName, sizeof szName, "CHECKER(%d,%d,%d)", int(uint16_t(nCount)), int(nColor1),
             int(nColor2));
    m_strName = szName;
    m_nFlags = 0;
    m_strTexture.clear();
    m_crColor = -1;
    // Count 8 with colours 3 and 5 gives 0x00080503. The colours are not masked, so they must lie
    // in 0..255 or they would run into the neighbouring bits.
    m_nChecker = uint32_t(nColor1) | uint32_t(nColor2) << 8 | uint32_t(nCount) << 16;
    m_dTileU = nTilesGiven > 1 ? dTileU : kCheckerTile;
    m_dTileV = nTilesGiven > 1 ? dTileV : kCheckerTile;
    m_bShade = 0;
    m_nMapping = kMappingTiled;
    m_bShorten = 0;
    return 1;
}

// Meant to run once on a freshly read colour: 0x020000C8 becomes the RGB colour 200, while a bare
// 200 is looked up in the palette. A second call would take that RGB 200 for an index. The colour
// -1 matches neither branch.
void CMaterial::ResolvePaletteColor() {
    m_bPaletteIndex = false;
    if ((m_crColor & ~0xFFFFFF) == kRoomFileRGBMark)
        m_crColor &= 0xFFFFFF;
    else if (m_crColor >= 0 && m_crColor <= 255)
        m_crColor = PaletteColor(m_crColor);
}

// Counterpart of ResolvePaletteColor: a dark red of 200 is stored as 0x020000C8, while an index
// 200 not resolved yet is stored as 200.
int32_t CMaterial::RoomFileColor() const {
    bool bReadsAsIndex = m_crColor >= 0 && m_crColor <= 255;
    return bReadsAsIndex && !m_bPaletteIndex ? m_crColor | kRoomFileRGBMark : m_crColor;
}

int CMaterial::LoadTexture() {
    // A held slot is kept, so repeated calls add no references.
    if (m_nTexture != -1 || m_strTexture.empty()) return 1;
    SetTextureHandle(ScenePort()->RendererBound() ? ScenePort()->LoadPluginTex(m_strTexture)
                                                  : ScenePort()->AccessTex16(m_strTexture));
    return 1;
}

// Unlike LoadTexture it does not stop at a held slot, because that slot may carry another variant.
// The return value does not tell which slot was obtained; m_nTexture does.
int CMaterial::LoadTextureEx(int32_t nVariant) {
    if (m_strTexture.empty()) return 1;
    SetTextureHandle(ScenePort()->RendererBound()
                         ? ScenePort()->LoadPluginTexVariant(m_strTexture, nVariant)
                         : ScenePort()->AccessTintedTex(m_strTexture, nVariant));
    return 1;
}

// Other methods change the slot through here to keep the references balanced. Passing -1 just lets
// go of the held slot.
void CMaterial::SetTextureHandle(int32_t nSlot) {
    if (HoldsUsedSlot(m_nTexture)) ScenePort()->ReleaseTexRef(m_nTexture);
    m_nTexture = nSlot;
    if (nSlot >= 0) ScenePort()->AddTexRef(nSlot);
}

int32_t CMaterial::EmitPolygon(int32_t nPoints, const CVector* pPoints, const float* pUV,
                               CBrightnessSource* pRoom, int32_t bTransparent) {
    // Checked before the copy loops, which trust nPoints as an index into the polygon's own
    // arrays.
    if (!CheckPolygon(nPoints, pPoints, pUV)) return -1;
    CScenePolygon poly;
    poly.m_nVertices = nPoints;
    for (int32_t i = 0; i < nPoints; ++i) poly.m_points[size_t(i)] = pPoints[i];
    poly.m_nOpacity = kFullOpacity;
    poly.m_nReflection = ReflectionLevel();
    if (m_nTexture >= 0 && !m_strTexture.empty()) {
        poly.m_nFlags = kPolyTextured | (m_bShorten ? kPolyFShorten : 0) |
                        (bTransparent ? kPolyTransp : 0);
        poly.m_nTexOrColor = m_nTexture;
        if (pUV) {
            poly.m_bHasUV = true;
            // The coordinates come as u, v pairs: vertex 2 takes pUV[4] and pUV[5].
            for (int32_t i = 0; i < nPoints; ++i)
                poly.m_uv[size_t(i)] = {pUV[2 * i], pUV[2 * i + 1]};
        }
        poly.m_nBrightness =
            m_bShade && pRoom ? pRoom->CalcBrightness(nPoints, pPoints) : kFullBrightness;
    } else {
        // A slot left from an earlier texture is given back here once the material is drawn as a
        // colour. This branch uses neither bTransparent nor pRoom.
        SetTextureHandle(-1);
        poly.m_nTexOrColor = m_crColor;
        poly.m_nBrightness = kFullBrightness;
    }
    return ScenePort()->AddPolygon(ESceneBuffer::Fore, poly);
}

namespace {

// The archive record after the name, for both directions.
template <class Archive, class Material, class Color>
void ArchiveFieldsAfterName(Archive& ar, Material& m, Color& crColor) {
    // The order of these calls is the record's layout, shared by writer and reader; moving one
    // makes stored records unreadable. The colour comes as a separate argument so that WriteRecord
    // can store another form of it than the member.
    ar.Field(m.m_nFlags);
    ar.Field(m.m_strTexture);
    ar.Field(m.m_dTileU);
    ar.Field(m.m_dTileV);
    ar.Field(m.m_nMapping);
    ar.Field(m.m_bShorten);
    ar.Field(m.m_bShade);
    ar.Field(m.m_rcArea.m_nLeft);
    ar.Field(m.m_rcArea.m_nTop);
    ar.Field(m.m_rcArea.m_nRight);
    ar.Field(m.m_rcArea.m_nBottom);
    ar.Field(m.m_nChecker);
    ar.Field(crColor);
}

}  // namespace

int CMaterial::Write(platform::File& file) const { return WriteRecord(file, m_crColor); }

int CMaterial::WriteRoomRecord(platform::File& file) const {
    return WriteRecord(file, RoomFileColor());
}

int CMaterial::WriteRecord(platform::File& file, int32_t crStored) const {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.ShortText(m_strName.size() > kArchiveNameMax ? std::string() : m_strName);
        ArchiveFieldsAfterName(ar, *this, crStored);
        // Flushed inside the lambda so that a failure here still ends in ArchiveCall.
        ar.Flush();
    });
}

int CMaterial::Read(platform::File& file) {
    return ArchiveCall(file, [&] {
        // Into a copy, so that a damaged record leaves the material as it was.
        CMaterial read;
        CArchiveReader ar(file);
        read.m_strName = ar.ShortText();
        ArchiveFieldsAfterName(ar, read, read.m_crColor);
        int32_t nSlot = m_nTexture;  // the held slot stays held
        // Assign brings in the local copy's slot number, -1, so the next line must restore the
        // held one or its reference would be lost. The local copy holds no slot and releases
        // nothing when it goes.
        Assign(read);
        m_nTexture = nSlot;
    });
}

char* CMaterial::ToText(char* pszBuf, size_t nSize, int32_t nSection,
                        const CPaintRecord* pPaint) const {
    // There is no room even for the terminator, and nSize - 1 below would wrap around.
    if (nSize == 0) return pszBuf;
    CFieldWriter out;
    out.Int(nSection);
    out.Text(m_strName);
    // Bit 31 makes the number negative: the default flags 0x800001FF are written as -2147483137,
    // and FromText casts them back.
    out.Int(int32_t(m_nFlags));
    // A dot stands for no texture, because the reader skips empty fields and would take the colour
    // for the texture name.
    out.Text(m_strTexture.empty() ? std::string_view(".") : std::string_view(m_strTexture));
    out.Int(m_crColor);
    out.Fixed4(m_dTileU);
    out.Fixed4(m_dTileV);
    out.Int(m_rcArea.m_nLeft);
    out.Int(m_rcArea.m_nTop);
    out.Int(m_rcArea.m_nRight);
    out.Int(m_rcArea.m_nBottom);
    out.Int(int32_t(m_nChecker));
    out.Int(m_bShade);
    out.Int(m_nMapping);
    out.Int(m_bShorten);
    // The paint flag and its three values are written even without a record, as zeros, which keeps
    // the number of fields fixed at 19.
    out.Int(pPaint ? 1 : 0);
    out.Int(pPaint ? pPaint->m_bShadow : 0);
    out.Int(pPaint ? pPaint->m_nMapping : 0);
    out.Int(pPaint ? pPaint->m_nFShorten : 0);
    const std::string& strText = out.Result();
    size_t nCopy = std::min(strText.size(), nSize - 1);
    strText.copy(pszBuf, nCopy);
    pszBuf[nCopy] = '\0';
    return pszBuf;
}

int CMaterial::FromText(std::string_view text, std::unique_ptr<CPaintRecord>& pPaint,
                        int32_t& nSection) {
    // The record has no destructor that returns its slot, so the reference must go back before the
    // pointer is reset.
    if (pPaint) ReleasePaintTexture(*pPaint);
    pPaint.reset();
    CFieldReader in(text);
    // Read into a copy first, so that a text with a missing field changes nothing.
    CMaterial parsed;
    // Both views point into text and are copied into strings only at the commit below.
    std::string_view name, texture;
    int32_t nSectionRead = 0, nFlags = 0, nChecker = 0;
    // The reads run left to right and stop at the first missing field, so their order must match
    // the one in ToText.
    if (!in.Int(nSectionRead) || !in.Next(name) || !in.Int(nFlags) || !in.Next(texture) ||
        !in.Int(parsed.m_crColor) || !in.Double(parsed.m_dTileU) ||
        !in.Double(parsed.m_dTileV) || !in.Int(parsed.m_rcArea.m_nLeft) ||
        !in.Int(parsed.m_rcArea.m_nTop) || !in.Int(parsed.m_rcArea.m_nRight) ||
        !in.Int(parsed.m_rcArea.m_nBottom) || !in.Int(nChecker) || !in.Int(parsed.m_bShade) ||
        !in.Int(parsed.m_nMapping) || !in.Int(parsed.m_bShorten))
        return 0;

    std::unique_ptr<CPaintRecord> pParsedPaint;
    std::string_view paintFlag;
    // front() is valid because Next never yields an empty field. A text that ends before the flag,
    // or a flag not starting with 1, means no paint record.
    if (in.Next(paintFlag) && paintFlag.front() == '1') {
        // The fields not carried by the text keep their defaults, among them texture slot -1.
        pParsedPaint = std::make_unique<CPaintRecord>();
        if (!in.Int(pParsedPaint->m_bShadow) || !in.Int(pParsedPaint->m_nMapping) ||
            !in.Int(pParsedPaint->m_nFShorten)) {
            ReleasePaintTexture(*pParsedPaint);
            return 0;
        }
    }

    // The commit starts here, after the last return of 0. The held texture slot is not part of the
    // text and stays.
    m_strName = name;
    m_nFlags = uint32_t(nFlags);
    m_strTexture = texture == "." ? std::string_view() : texture;
    m_crColor = parsed.m_crColor;
    m_bPaletteIndex = false;
    m_dTileU = parsed.m_dTileU;
    m_dTileV = parsed.m_dTileV;
    m_rcArea = parsed.m_rcArea;
    m_nChecker = uint32_t(nChecker);
    m_bShade = parsed.m_bShade;
    m_nMapping = parsed.m_nMapping;
    m_bShorten = parsed.m_bShorten;
    nSection = nSectionRead;
    pPaint = std::move(pParsedPaint);
    return 1;
}

void MaterialInit() { RegisterPtrDescriber({DescribeMaterialPtr, uint16_t(kAtomMaterial)}); }

void MaterialExit() {}
