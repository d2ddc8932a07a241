// The statements of a room description that describe the room as a whole.
#include <climits>

#include "base/image/ImageConv.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"

namespace {

// ParseFrustum uses these by position where a name stands instead of a number. A slot with neither
// is still an error.
constexpr double kFrustumDefaults[6] = {-0.02, 0.02, -0.02, 0.02, 10.0, 25000.0};
constexpr double kCameraNear = 10.0;
// The camera's target is kept this far from the eye.
constexpr double kCameraTargetDistance = 6.0;
constexpr float kWalkAreaInset = 50.0f;
// Used for both width and height when a checker material gives no W or H.
constexpr double kCheckerTile = 64.0;
constexpr int32_t kCheckerSizeCode = 2;

// Signs count because ReadNumber consumes them itself, so a negative number must be recognised by
// its sign token.
bool IsNumberStart(int32_t nKind) {
    return nKind == kTokInt || nKind == kTokReal || nKind == '+' || nKind == '-';
}

// Unpacks the colour in the byte order ReadColour produces, with red lowest.
uint8_t NearestIndexOf(int32_t crColor) {
    return NearestPaletteIndex(uint8_t(crColor), uint8_t(crColor >> 8), uint8_t(crColor >> 16));
}

}  // namespace

// Expects the word to be the current token already, and the callers scan past it afterwards.
int CRoom::ReadFunctionName(std::string& strName) {
    if (!ReadRequiredWord(1)) return 0;
    strName = DescText();
    // A cut name would call another routine.
    if (strName.size() > kRoomDescMaxFunction) {
        ReportError("Function name too long (max %d)!", int(kRoomDescMaxFunction));
        return 0;
    }
    return 1;
}

// Scans to the label and checks it but does not record it. The caller adds it once the item has a
// table slot, so a failed statement leaves the label free. pszDefined is a format that receives
// the label.
int CRoom::ReadNewLabel(const std::map<std::string, int32_t>& labels, const char* pszDefined,
                        std::string& strLabel) {
    ScanToken();
    if (!ReadLabel(strLabel)) {
        ReportError("Syntax Error: %s", TokenText().c_str());
        return 0;
    }
    if (labels.count(strLabel)) {
        ReportError(pszDefined, strLabel.c_str());
        return 0;
    }
    return 1;
}

// Starts on the first vertex and ends at the first token that is not a comma, which stays current
// for the caller. pszTooMany is a format that receives the limit.
int CRoom::ReadVertexList(std::vector<int32_t>& list, const char* pszTooMany) {
    list.clear();
    for (;;) {
        // Checked before reading, so a list of exactly the maximum length passes and only a
        // further comma brings the error.
        if (list.size() == size_t(kRoomDescMaxListVertices)) {
            ReportError(pszTooMany, kRoomDescMaxListVertices);
            return 0;
        }
        int32_t n = 0;
        if (!ReadVertexRef(nullptr, n, 0)) return 0;
        list.push_back(n);
        if (ScanToken() != ',') return 1;
        ScanToken();
    }
}

// Entered with SEES as the current token. Each round first scans past SEES or the comma before it,
// so the caller must not step over the keyword.
int CRoom::ReadSeesList(std::vector<int32_t>& regions) {
    regions.clear();
    for (;;) {
        ScanToken();
        int32_t n = 0;
        if (!ReadRegionRef(n)) return 0;
        // ParseCamera uses these numbers to index a fixed bit array without checking again, so the
        // upper bound has to be enforced here.
        if (n >= kRoomMaxRegions) {
            ReportError("Illegal region");
            return 0;
        }
        regions.push_back(n);
        if (ScanToken() != ',') return 1;
    }
}

// Like the other statement readers here, this is entered on its keyword and returns 1 with the
// first token it did not use still current, or 0 when it gives up. COMMON and the number are
// optional, and without a name the room's present name stays.
int CRoom::ParseRoom() {
    if (ScanToken() == kKwCommon) ScanToken();
    if (m_pDesc->m_token.nKind == kTokInt) {
        // The token after the number is taken as its separator, whatever it is.
        ScanToken();
        SkipSeparators();
    }
    if (!ReadWord(0)) return 1;
    std::string strName = DescText();
    // An overlong name is reported and then cut, not refused, so loading goes on and the room ends
    // up under the shortened name.
    if (strName.size() > size_t(kRoomMaxName)) {
        ReportError("Room name too long (max %d)!", kRoomMaxName);
        strName.resize(size_t(kRoomMaxName));
    }
    m_strName = strName;
    ScanToken();
    return 1;
}

int CRoom::ParsePath() {
    ScanToken();
    if (!ReadRequiredWord(1)) return 0;
    std::string strPath = DescText();
    // As with the room name, too long a path is reported, cut and still used.
    if (strPath.size() > size_t(kRoomMaxPath)) {
        ReportError("Path name too long (max %d)!", kRoomMaxPath);
        strPath.resize(size_t(kRoomMaxPath));
    }
    m_pDesc->m_atomPath = Symbols.Add(strPath.c_str(), uint32_t(strPath.size()));
    ScanToken();
    return 1;
}

// One body serves both the init and the exit function; the template argument picks the member that
// receives the atom.
template <uint32_t CRoom::*Field>
int CRoom::ParseFunctionName() {
    ScanToken();
    if (!ReadWord(0)) return 0;
    this->*Field = Symbols.Add(DescText());
    ScanToken();
    return 1;
}
// The template body lives in this source file, so the two forms are instantiated here for other
// files to link against.
template int CRoom::ParseFunctionName<&CRoom::m_atomInitFunc>();
template int CRoom::ParseFunctionName<&CRoom::m_atomExitFunc>();

int CRoom::ParseControls() {
    ScanToken();
    if (!ReadRequiredWord(0)) return 0;
    m_strControls = DescText();
    ScanToken();
    return 1;
}

int CRoom::ParseResolution() {
    ScanToken();
    if (!ReadFloat(m_fResolution)) return 0;
    ScanToken();
    return 1;
}

int CRoom::ParseAmbient() {
    // Without LUX the ambient value is left as it was, and the token just read remains for the
    // next statement.
    if (ScanToken() != kKwLux) return 1;
    ScanToken();
    if (!ReadFloat(m_fAmbient)) return 0;
    ScanToken();
    return 1;
}

// The earlier background is cleared first, so the last such statement wins, and one with no known
// kind leaves the room without a panorama.
int CRoom::ParseBackground() {
    m_bPanorama = 0;
    m_nPanColor = -1;
    m_strPanTexture.clear();
    int32_t nKind = ScanToken();
    if (nKind == kKwTexture) {
        ScanToken();
        if (!ReadRequiredWord(1)) return 0;
        m_strPanTexture = DescText();
        // Zero stays when no height follows the texture name.
        m_nPanHeight = 0;
        if (ScanToken() == ',') {
            ScanToken();
            if (!ReadInt(m_nPanHeight)) return 0;
            ScanToken();
        }
        // Set only after all values have been read, so a failed statement leaves the panorama off.
        m_bPanorama = 1;
        return 1;
    }
    if (nKind == kKwPalidx) {
        ScanToken();
        int32_t n = 0;
        if (!ReadInt(n)) return 0;
        if (n < 0 || n > 255) {
            ReportError("Palette Index must be between 0 and 255");
            return 0;
        }
        m_nPanColor = n;
        m_bPanorama = 1;
        ScanToken();
        return 1;
    }
    if (nKind == kKwRgb) {
        ScanToken();
        int32_t crColor = 0;
        if (!ReadColour(crColor)) return 0;
        // A colour is reduced to its nearest palette entry, so m_nPanColor holds an index
        // whichever form was written.
        m_nPanColor = NearestIndexOf(crColor);
        m_bPanorama = 1;
        ScanToken();
    }
    return 1;
}

int CRoom::ParseFrustum() {
    m_bFrustum = 1;
    for (int i = 0; i < 6; ++i) {
        if (i == 0)
            ScanToken();
        else
            ScanSkipComma();
        // Writes straight into the room, so an error at the fourth number leaves the first three
        // already replaced.
        if (!ReadDoubleOr(m_adFrustum[i], kFrustumDefaults[i])) return 0;
    }
    ScanToken();
    return 1;
}

// POS and FACE are both optional, and the direction falls back to zero. "POS 100, 200 FACE 90"
// starts at (100, 0, 200) with direction 90.
int CRoom::ParseStart() {
    if (ScanToken() == kKwPos) ScanToken();
    if (!ReadVector(m_vStart)) return 0;
    m_fStartDir = 0.0f;
    if (ScanToken() == kKwFace) {
        ScanToken();
        if (!ReadFloat(m_fStartDir)) return 0;
        ScanToken();
    }
    return 1;
}

int CRoom::ParseLight() {
    CVector v;
    float fLux = 1.0f;
    ScanToken();
    if (!ReadVector(v)) return 0;
    if (ScanToken() == kKwLux) {
        ScanToken();
        if (!ReadFloat(fLux)) return 0;
        ScanToken();
    }
    // The slot is taken only after everything has parsed, so a bad statement uses none. A negative
    // index ends the statement before the arrays are touched.
    int32_t n = NextDescIndex(size_t(m_nLights), m_pDesc->m_iLight);
    if (n < 0) return 0;
    m_avLight[n] = v;
    m_afLux[n] = fLux;
    return 1;
}

// Everything is read into locals first; the stored view changes only after the whole statement has
// parsed and a slot is found.
int CRoom::ParseCamera() {
    CVector eye, target, up;
    if (ScanToken() == kKwAt) ScanToken();
    if (!ReadVector(eye)) return 0;
    if (ScanToken() == kKwTo) ScanToken();
    if (!ReadVector(target)) return 0;
    double dNear = kCameraNear;
    if (ScanToken() == kKwNear) {
        ScanToken();
        if (!ReadDouble(dNear)) return 0;
        ScanToken();
    }
    std::vector<int32_t> regions;
    if (m_pDesc->m_token.nKind == kKwSees && !ReadSeesList(regions)) return 0;
    int32_t n = NextDescIndex(m_pCameras.size(), m_pDesc->m_iCamera);
    if (n < 0) return 0;
    SceneView& view = m_pCameras[size_t(n)];
    std::fill(std::begin(view.m_abRegions), std::end(view.m_abRegions), uint8_t(0));
    // One bit for each region, eight to a byte: region 10 sets bit 2 of byte 1.
    for (int32_t r : regions) view.m_abRegions[r / 8] |= uint8_t(1u << (r % 8));
    // Must come before the view is filled and the matrix built, because both need the up vector
    // and the adjusted target.
    CameraTargetAndUp(eye, target, up, kCameraTargetDistance);
    view.m_vEye = eye;
    view.m_vTarget = target;
    view.m_vUp = up;
    view.m_dNear = dNear;
    CMatrix matrix;
    // Target first, as every room camera: the view then looks from the eye towards it.
    LookAtMatrix(target, eye, up, matrix);
    std::copy(std::begin(matrix.m), std::end(matrix.m), std::begin(view.m_afMatrix));
    return 1;
}

int CRoom::ParseTvScreen() {
    if (m_pDesc->m_bTvScreen) {
        ReportError("Only one TVSCREEN per ROOM allowed!");
        return 0;
    }
    // Set before the values are read, so even a statement that fails below counts as the one
    // allowed.
    m_pDesc->m_bTvScreen = 1;
    int32_t a = 0, b = 0;
    float h = 0.0f;
    ScanToken();
    if (!ReadVertexRef(nullptr, a, 0)) return 0;
    ScanSkipComma();
    if (!ReadVertexRef(nullptr, b, 0)) return 0;
    ScanSkipComma();
    if (!ReadFloat(h)) return 0;
    ScanToken();
    const CVector& va = m_pVertices[size_t(a)];
    const CVector& vb = m_pVertices[size_t(b)];
    // The corners run from b raised by h, to a raised, then a and b themselves. With a at (0, 0,
    // 0), b at (100, 0, 0) and h 50 they are (100, 50, 0), (0, 50, 0), (0, 0, 0) and (100, 0, 0).
    m_aTvScreen[0] = CVector{vb.x, vb.y + h, vb.z};
    m_aTvScreen[1] = CVector{va.x, va.y + h, va.z};
    m_aTvScreen[2] = va;
    m_aTvScreen[3] = vb;
    return 1;
}

int CRoom::ParseSndSource() {
    ScanToken();
    if (!ReadRequiredWord(0)) return 0;
    std::string strFile = DescText();
    CVector pos;
    float fVolume = 1.0f;
    if (ScanToken() == ',') {
        if (ScanToken() == ',') ScanToken();
        // ReadVector takes a comma after the second number as leading to a third, so a volume
        // needs all three coordinates before it. "10, 20, 0.5" is read wholly as a position, and
        // the volume stays 1.
        if (!ReadVector(pos)) return 0;
        if (ScanToken() == ',') {
            if (ScanToken() == ',') ScanToken();
            if (!ReadFloat(fVolume)) return 0;
            ScanToken();
        }
    }
    int32_t n = NextDescIndex(m_pSounds.size(), m_pDesc->m_iSound);
    if (n < 0) return 0;
    CSoundSource& sound = *m_pSounds[size_t(n)];
    sound.m_pszFile = strFile;
    sound.m_vPos = pos;
    sound.m_fVolume = fVolume;
    return 1;
}

// The origin affects only vertices read after it, since ParseVertex adds it while storing. A SET
// of something else is accepted and changes nothing.
int CRoom::ParseSet() {
    if (ScanToken() != kKwOrigin) return 1;
    if (ScanToken() == kKwTo) ScanToken();
    CVector origin;
    if (!ReadVector(origin)) return 0;
    (m_pDesc->m_bInGroup ? m_pDesc->m_vGroupOrigin : m_pDesc->m_vRoomOrigin) = origin;
    ScanToken();
    return 1;
}

int CRoom::ParseVertex() {
    CRoomDescState& st = *m_pDesc;
    // This pointer picks labels, table and origin together, so a group's vertices stay apart from
    // the room's and a label may occur in both.
    CPRGroupDesc* pGroup = st.m_bInGroup ? st.m_pGroup : nullptr;
    auto& labels = pGroup ? st.m_groupVertexLabels : st.m_roomVertexLabels;
    std::string strLabel;
    if (!ReadNewLabel(labels, "Vertex %s already defined", strLabel)) return 0;
    // The token after the label is its separator, whatever it is; a comma may follow it.
    ScanToken();
    ScanSkipComma();
    CVector v;
    if (!ReadVector(v)) return 0;
    std::vector<CVector>& table = pGroup ? pGroup->m_pVertices : m_pVertices;
    int32_t n = NextDescIndex(table.size(), st.m_iVertex);
    if (n < 0) return 0;
    const CVector& origin = pGroup ? st.m_vGroupOrigin : st.m_vRoomOrigin;
    // Stored positions already include the origin: with origin (100, 0, 0), "5, 0, 7" becomes
    // (105, 0, 7).
    table[size_t(n)] = CVector{v.x + origin.x, v.y + origin.y, v.z + origin.z};
    // Recorded last, so a label always leads to a filled slot.
    labels[strLabel] = n;
    ScanToken();
    return 1;
}

// W, H and the palette pair may come in any order, and a later value replaces an earlier one. "W
// 32 PALIDX 10 PALIDX 20" gives width 32, height 64 and indices 10 and 20.
int CRoom::ParseChecker(CMaterial& material) {
    double w = kCheckerTile, h = kCheckerTile;
    int32_t a = 4, b = 255;
    int32_t nKind = ScanToken();
    for (;; nKind = ScanToken()) {
        if (nKind == kKwW || nKind == kKwH) {
            ScanToken();
            // nKind still holds the keyword although the parser has moved on to the number, which
            // is how W is told from H.
            if (!ReadDouble(nKind == kKwW ? w : h)) return 0;
            continue;
        }
        if (nKind != kKwPalidx) break;
        ScanToken();
        if (!ReadInt(a)) return 0;
        if (a < 0 || a > 255) {
            ReportError("First pal index is not between 0 and 255");
            return 0;
        }
        // Palette indices come only in pairs; a single one is an error.
        if (ScanToken() != kKwPalidx) {
            ReportError("Bad or unsupported checker material syntax");
            return 0;
        }
        ScanToken();
        if (!ReadInt(b)) return 0;
        if (b < 0 || b > 255) {
            ReportError("Second pal index is not between 0 and 255");
            return 0;
        }
    }
    material.SetChecker(kCheckerSizeCode, 2, w, h, a, b);
    return 1;
}

// The material is built apart from the table, so any early return frees it and leaves the table
// and labels untouched. An unrecognised kind is no error: the material is stored with its name and
// no texture or colour set here.
int CRoom::ParseMaterial() {
    CRoomDescState& st = *m_pDesc;
    CPRGroupDesc* pGroup = st.m_bInGroup ? st.m_pGroup : nullptr;
    auto& labels = pGroup ? st.m_groupMaterialLabels : st.m_roomMaterialLabels;
    std::string strLabel;
    if (!ReadNewLabel(labels, "Material %s already defined", strLabel)) return 0;
    auto pMaterial = std::make_unique<CMaterial>();
    CMaterial& m = *pMaterial;
    m.m_strName = strLabel;
    m.m_nFlags = 0;
    // The kind may stand on a later line, so line ends before it are skipped.
    int32_t nKind = ScanToken();
    while (nKind == kTokNewline) nKind = ScanToken();

    if (nKind == kKwTexture) {
        ScanToken();
        if (!ReadRequiredWord(1)) return 0;
        m.m_strTexture = DescText();
        if (st.m_pTextureNames) st.m_pTextureNames->push_back(m.m_strTexture);
        m.m_dTileU = m.m_dTileV = 1.0;
        m.m_nMapping = kMappingTiled;
        m.m_bShade = m.m_bShorten = 0;
        m.m_rcArea = CMaterialArea{};
        nKind = ScanToken();
        // Options may follow in any order. Each case that continues must leave nKind on the next
        // token, or the loop would handle the same option again.
        for (bool bMore = true; bMore;) {
            switch (nKind) {
                case kKwStretch:
                    // STRETCH and CYCLE both demand the initial tiled mapping, so they exclude
                    // each other and neither can be given twice.
                    if (m.m_nMapping != kMappingTiled) {
                        ReportError("Conflicting mapping styles");
                        return 0;
                    }
                    m.m_nMapping = kMappingStretched;
                    m.m_dTileU = 64.0;
                    m.m_dTileV = 128.0;
                    m.m_rcArea = CMaterialArea{};
                    nKind = ScanToken();
                    // Sizes and AREA may come in either order, and a repeated one overwrites the
                    // earlier. Without them the 64 by 128 size and the default area stay.
                    for (;;) {
                        if (IsNumberStart(nKind)) {
                            if (!ReadDouble(m.m_dTileU)) return 0;
                            ScanSkipComma();
                            if (!ReadDouble(m.m_dTileV)) return 0;
                        } else if (nKind == kKwArea) {
                            CMaterialArea& r = m.m_rcArea;
                            ScanToken();
                            if (!ReadInt(r.m_nLeft)) return 0;
                            ScanSkipComma();
                            if (!ReadInt(r.m_nTop)) return 0;
                            ScanSkipComma();
                            if (!ReadInt(r.m_nRight)) return 0;
                            ScanSkipComma();
                            if (!ReadInt(r.m_nBottom)) return 0;
                        } else {
                            break;
                        }
                        nKind = ScanToken();
                    }
                    break;
                case kKwCycle:
                    if (m.m_nMapping != kMappingTiled) {
                        ReportError("Conflicting mapping styles");
                        return 0;
                    }
                    m.m_nMapping = kMappingCycled;
                    ScanToken();
                    if (!ReadDouble(m.m_dTileU)) return 0;
                    ScanSkipComma();
                    if (!ReadDouble(m.m_dTileV)) return 0;
                    nKind = ScanToken();
                    break;
                case kKwFshorten:
                    m.m_bShorten = 1;
                    nKind = ScanToken();
                    break;
                case kKwShaded:
                    m.m_bShade = 1;
                    nKind = ScanToken();
                    break;
                case kKwScale:
                    // SCALE writes the same two fields that STRETCH and CYCLE fill, so it is
                    // limited to tiled mapping. It also ends the option list, so SHADED and the
                    // rest must stand before it.
                    if (m.m_nMapping != kMappingTiled) {
                        ReportError("Wrong mapping style for SCALE");
                        return 0;
                    }
                    nKind = ScanToken();
                    if (nKind == kKwW) {
                        ScanToken();
                        if (!ReadDouble(m.m_dTileU)) return 0;
                        nKind = ScanToken();
                    }
                    // W and H are each optional, but W has to come first.
                    if (nKind == kKwH) {
                        ScanToken();
                        if (!ReadDouble(m.m_dTileV)) return 0;
                        ScanToken();
                    }
                    bMore = false;
                    break;
                default:
                    bMore = false;
                    break;
            }
        }
    } else if (nKind == kKwPalidx) {
        ScanToken();
        int32_t n = 0;
        if (!ReadInt(n)) return 0;
        if (n < 0 || n > 255) {
            ReportError("Palette Index must be between 0 and 255");
            return 0;
        }
        m.m_crColor = n;
        m.m_bPaletteIndex = true;
        ScanToken();
    } else if (nKind == kKwRgb) {
        ScanToken();
        int32_t crColor = 0;
        if (!ReadColour(crColor)) return 0;
        // As with PALIDX, what is kept is a palette index, never the RGB value.
        m.m_crColor = NearestIndexOf(crColor);
        m.m_bPaletteIndex = true;
        ScanToken();
    } else if (nKind == kKwChecker) {
        if (!ParseChecker(m)) return 0;
    }

    auto& table = pGroup ? pGroup->m_pMaterials : m_Materials;
    int32_t n = NextDescIndex(table.size(), st.m_iMaterial);
    if (n < 0) return 0;
    // Ownership passes to the table here, and only then does the label become known.
    table[size_t(n)] = std::move(pMaterial);
    labels[strLabel] = n;
    return 1;
}

int CRoom::ParseWalkArea() {
    std::vector<int32_t> list;
    ScanToken();
    if (!ReadVertexList(list, "walkarea may not use more than %d vertices!")) return 0;
    if (!SetWalkArea(int32_t(list.size()), list.data(), kWalkAreaInset)) {
        ReportError("Walk area calculation failed");
        return 0;
    }
    return 1;
}

// The region number picks the slot directly, so describing a region again replaces its vertices
// and its sees list.
int CRoom::ParseRegion() {
    ScanToken();
    int32_t nRegion = 0;
    if (!ReadRegionRef(nRegion)) return 0;
    ScanToken();  // the separator, whatever it is
    if (ScanToken() == ',') ScanToken();
    std::vector<int32_t> list;
    if (!ReadVertexList(list, "A region may not use more than %d vertices!")) return 0;
    // The table is not grown here, so the number must fit the size it already has.
    if (size_t(nRegion) >= m_pRegions.size()) {
        ReportError("Room description table overflow");
        return 0;
    }
    CRegion& region = m_pRegions[size_t(nRegion)];
    region.m_pnVertex = list;
    // Cleared even when no SEES follows, so nothing lingers from an earlier description of the
    // region.
    std::fill(std::begin(region.m_auSees), std::end(region.m_auSees), 0u);
    while (m_pDesc->m_token.nKind == kTokNewline) ScanToken();
    // SEES may start on a later line. If something else is found there, it stays current as the
    // next statement's first token.
    if (m_pDesc->m_token.nKind != kKwSees) return 1;
    std::vector<int32_t> sees;
    if (!ReadSeesList(sees)) return 0;
    for (int32_t r : sees) region.SetSees(r);
    return 1;
}

namespace {

// Reads four integers with optional commas between them and steps past the last, which leaves the
// callers nothing to scan.
int ReadSegment(CRoom& room, int32_t (&an)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (i == 0)
            room.ScanToken();
        else
            room.ScanSkipComma();
        if (!room.ReadInt(an[i])) return 0;
    }
    room.ScanToken();
    return 1;
}

}  // namespace

// The four numbers are plain integers handed on in the order written, not vertex references as in
// ParseTrigger.
int CRoom::ParseBlock() {
    int32_t an[4] = {};
    if (!ReadSegment(*this, an)) return 0;
    AddBarrier(RoomBarrier::kBarrier, an[0], an[1], an[2], an[3], -1);
    return 1;
}

int CRoom::ParseRegTrig() {
    int32_t an[4] = {};
    if (!ReadSegment(*this, an)) return 0;
    AddBarrier(RoomBarrier::kRegionTrigger, an[0], an[1], an[2], an[3], -1);
    return 1;
}

int CRoom::ParseTrigger() {
    int32_t an[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (i == 0)
            ScanToken();
        else
            ScanSkipComma();
        if (!ReadVertexRef(nullptr, an[i], 0)) return 0;
    }
    // The off function is optional; without it the name stays empty and its atom becomes 0.
    std::string strOn, strOff;
    ScanToken();
    if (!ReadFunctionName(strOn)) return 0;
    if (ScanToken() == ',') {
        ScanToken();
        if (!ReadFunctionName(strOff)) return 0;
        ScanToken();
    }
    int32_t n = NextDescIndex(m_pTriggers.size(), m_pDesc->m_iTrigger);
    if (n < 0) return 0;
    CTriggerArea& area = *m_pTriggers[size_t(n)];
    // ReadFunctionName has already refused overlong names, and snprintf ends the text within the
    // buffer in any case.
    snprintf(area.m_szOnFunc, sizeof(area.m_szOnFunc), "%s", strOn.c_str());
    snprintf(area.m_szOffFunc, sizeof(area.m_szOffFunc), "%s", strOff.c_str());
    area.m_atomOnFunc = strOn.empty() ? 0 : Symbols.Add(strOn.c_str());
    area.m_atomOffFunc = strOff.empty() ? 0 : Symbols.Add(strOff.c_str());
    CVector corners[4];
    // The quad is built from the vertex positions as they are now, so the four vertices must be
    // defined before the trigger.
    for (int i = 0; i < 4; ++i) corners[i] = m_pVertices[size_t(an[i])];
    area.SetQuad(corners);
    return 1;
}

// Checks the syntax and moves past the statement; the values read go into locals and are not kept.
// Two words are required, and a third may follow after a comma.
int CRoom::ParseActor() {
    ScanToken();
    if (!ReadRequiredWord(0)) return 0;
    ScanSkipComma();
    if (!ReadRequiredWord(0)) return 0;
    if (ScanToken() == ',') {
        ScanToken();
        if (!ReadRequiredWord(0)) return 0;
        ScanToken();
    }
    // The options may come in any order and repeat; the first token that is none of them ends the
    // statement.
    for (;;) {
        int32_t nKind = m_pDesc->m_token.nKind;
        if (nKind == kKwSize) {
            float f = 0.0f;
            ScanToken();
            if (!ReadFloat(f)) return 0;
            ScanToken();
        } else if (nKind == kKwAt || nKind == kKwFace) {
            CVector v;
            ScanToken();
            if (!ReadVector(v)) return 0;
            ScanToken();
        } else if (nKind == kKwPhase) {
            int16_t anPhases[kRoomDescMaxPhases];
            float fInterval = 0.0f;
            // No scan stands around this call, unlike in the other branches, so ReadPhaseList has
            // to step past the keyword and its values itself for the loop to move on.
            if (!ReadPhaseList(anPhases, fInterval)) return 0;
        } else {
            return 1;
        }
    }
}
