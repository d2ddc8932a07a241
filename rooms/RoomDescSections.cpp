// The section statements of a room description: WALL, FLOOR, CEILING and IWALL with their
// features, and the regionalisation that closes a full parse.
#include <cstring>
#include <numbers>

#include "base/errors/AppException.h"
#include "base/shell/ShellWeb.h"
#include "base/math/Numeric.h"
#include "geometry/FurnitureRecords.h"
#include "geometry/VectorOps.h"
#include "rooms/Props.h"
#include "rooms/Regionalize.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "rooms/RoomDescShapes.h"
#include "base/ports/SpacesPort.h"

namespace {

// The count is tested before a reference is read, so 99 vertices pass and the hundredth is
// reported. The same constant fills the %d of the message.
constexpr int32_t kMaxSectionVertices = 99;
constexpr size_t kFeatureNameMax = 260;
constexpr int32_t kTextureDepth = 24;
// Replaces kTextureDepth for the doors and pictures of a section that was declared NOSMAP.
constexpr int32_t kNoSmapTextureDepth = 8;
constexpr double kDegToRad = std::numbers::pi / 180.0;

// PICTURE counts as a feature here although ParseFeature returns null for it. A PICTURE statement
// therefore ends the section with a report instead of being left over as an unread token.
bool IsFeature(int32_t nKind) {
    return nKind == kKwDoor || nKind == kKwPicture || nKind == kKwWindow || nKind == kKwPicfile ||
           nKind == kKwSign;
}

// Does nothing when the current token is not a newline, so it can be called at any point between
// the parts of a section.
void SkipNewlines(CRoom& room) {
    while (room.DescState()->m_token.nKind == kTokNewline) room.ScanToken();
}

}  // namespace

// Room vertices separated by commas, each optionally after / or \ when pModes is given; the
// token after the last is current. 0 after a report.
int CRoom::ReadSectionVertices(std::vector<int32_t>& vertices, std::vector<int32_t>* pModes,
                               const char* pszTooMany) {
    // The first vertex, or the mark before it, must be the current token on entry. The loop ends
    // only through its returns.
    for (;;) {
        int32_t nMode = 0;
        if (pModes && (DescState()->m_token.nKind == '/' || DescState()->m_token.nKind == '\\')) {
            nMode = DescState()->m_token.nKind == '/' ? 1 : 2;
            ScanToken();
        }
        if (int32_t(vertices.size()) == kMaxSectionVertices) {
            ReportError(pszTooMany, kMaxSectionVertices);
            return 0;
        }
        int32_t nRef = -1;
        if (!ReadVertexRef(nullptr, nRef, 0)) return 0;
        vertices.push_back(nRef);
        // The modes stay parallel to the vertices, one for each: 0 without a mark, 1 after / and 2
        // after \. For "v0, /v1" the list is 0, 1.
        if (pModes) pModes->push_back(nMode);
        if (ScanToken() != ',') return 1;
        ScanToken();
    }
}

std::vector<CVector> CRoom::SectionPoints(std::span<const int32_t> vertices) const {
    std::vector<CVector> points;
    // A reference outside the room's vertices gives a default vector instead of being dropped. The
    // result is thus as long as the input, and an index into the points is also an index into the
    // references, which the "Vertex %d" reports rely on.
    for (int32_t n : vertices)
        points.push_back(n >= 0 && size_t(n) < m_pVertices.size() ? m_pVertices[size_t(n)]
                                                                   : CVector{});
    return points;
}

// The pending blocking segments of a wall, each base segment moved by the wall's normal.
void CRoom::AddWallBarriers(CWall& wall, int32_t nSection) {
    wall.m_pRoom = this;
    CVector normal;
    // The wall's vertex list must be filled before this call, since the segments below are built
    // from it. Both callers assign it first.
    wall.CalcNormal(normal, m_pVertices);
    std::vector<CVector> points = SectionPoints(wall.m_pnVertex);
    // Writing k + 1 < size() instead of k < size() - 1 keeps an empty list from wrapping round. A
    // wall of n vertices gives n - 1 segments, so 4 vertices give 3. Only x and z are used; height
    // plays no part in a barrier.
    for (size_t k = 0; k + 1 < points.size(); ++k)
        AddBarrier(RoomBarrier::kBarrier, TruncFloat(points[k].x + normal.x),
                   TruncFloat(points[k].z + normal.z), TruncFloat(points[k + 1].x + normal.x),
                   TruncFloat(points[k + 1].z + normal.z), nSection);
}

// The section takes its shadow-map name and gives up its stored piece texture, which is made
// again from the new description.
void CRoom::PrepareSectionSmap(CRoomSurface& section, int32_t nIndex) {
    // Needed only for sections with a shadow map, so both callers skip it under NOSMAP. The name
    // set here is the generated one; a name from the description has to be written afterwards.
    section.m_bPieceTex = 1;
    section.m_strSmap = section.ShadowMapName(this, nIndex);
    SpacesPort()->RemoveItem(section.PieceName(this, nIndex), true);
}

// Fills the next existing section of the given kind from its statement. The parts are read in a
// fixed order: vertices, wall flags, PAINT, NOSMAP, TILE, SMAP, DIFF, then features. Returns 1
// with the first token after the section current, and 0 when any part fails.
int CRoom::ParseWallFloorCeiling(int32_t nKind) {
    CRoomDescState& st = *DescState();
    CRoomSurface* pSection = nullptr;
    int32_t nIndex = 0;
    if (nKind == kSurfaceWall) {
        // Each kind has its own list and its own counter in the parse state. WALL shares the wall
        // counter with AddWallSection, so the sections of an IWALL take their places in the same
        // sequence.
        nIndex = NextDescIndex(m_pWalls.size(), st.m_iWall);
        if (nIndex < 0) return 0;
        pSection = m_pWalls[size_t(nIndex)].get();
    } else if (nKind == kSurfaceFloor) {
        nIndex = NextDescIndex(m_pFloors.size(), st.m_iFloor);
        if (nIndex < 0) return 0;
        pSection = m_pFloors[size_t(nIndex)].get();
    } else {
        nIndex = NextDescIndex(m_pCeilings.size(), st.m_iCeiling);
        if (nIndex < 0) return 0;
        pSection = m_pCeilings[size_t(nIndex)].get();
    }
    CRoomSurface& section = *pSection;
    if (ScanToken() == kKwUsing) ScanToken();
    std::vector<int32_t> vertices;
    if (!ReadSectionVertices(vertices, nullptr,
                             "A wall/floor/ceiling may not use more than %d vertices!"))
        return 0;
    std::vector<CVector> points = SectionPoints(vertices);
    bool bBlock = true;
    if (nKind == kSurfaceWall) {
        if (vertices.size() < 2) {
            ReportError("A wall must have at least 2 vertices!");
            return 0;
        }
        // A negative result means that all points lie on one line. Otherwise it is a position in
        // the list, turned back into the room's vertex number for the message.
        int32_t nOff = FirstPointOffLine(points);
        if (nOff >= 0) {
            ReportError("Vertex %d is not on the wall!", vertices[size_t(nOff)]);
            return 0;
        }
    } else if (vertices.size() < 3) {
        ReportError(nKind == kSurfaceFloor ? "A floor must have at least 3 vertices!"
                                           : "A ceiling part must have at least 3 vertices!");
        return 0;
    } else if (nKind == kSurfaceCeiling) {
        // Three points are always planar, so the test starts at the fourth and checks each further
        // point against the first three. Five vertices need two tests: 0, 1, 2, 3 and 0, 1, 2, 4.
        for (size_t i = 3; i < points.size(); ++i) {
            const CVector quad[4] = {points[0], points[1], points[2], points[i]};
            if (!PointsArePlanar(quad)) {
                ReportError("The ceiling part is not planar!");
                return 0;
            }
        }
    }
    // Stored only after the geometry checks, so a statement refused up to here leaves the
    // section's former vertex list in place.
    section.m_pnVertex = vertices;
    if (nKind == kSurfaceWall) {
        // The section object exists before the statement is read, so the flags are put back to
        // their defaults first. A flag left out of the description then means the default and not
        // an earlier value.
        section.m_bZBuf = 0;
        section.m_nCull = 1;
        section.m_bTransp = 0;
        section.m_bDistLight = 0;
        for (;;) {
            int32_t nTok = st.m_token.nKind;
            if (nTok == kKwZbuf) section.m_bZBuf = 1;
            else if (nTok == kKwNoblock) bBlock = false;
            else if (nTok == kKwNocull) section.m_nCull = 0;
            else if (nTok == kKwDistlight) section.m_bDistLight = 1;
            else if (nTok == kKwTransp) {
                section.m_bTransp = 1;
                section.m_crTransp = 0;
                // The colour after TRANSP is optional and is recognised by a number or a sign;
                // without one it stays 0.
                if (ScanToken() == kTokInt || st.m_token.nKind == kTokReal ||
                    st.m_token.nKind == '-' || st.m_token.nKind == '+') {
                    if (!ReadColour(section.m_crTransp)) return 0;
                } else {
                    // The token after TRANSP has been scanned already and may be the next flag.
                    // Going round without the scan at the loop's end keeps it: in "TRANSP NOCULL"
                    // the NOCULL would otherwise be skipped.
                    continue;
                }
            } else break;
            ScanToken();
        }
        // Waits until the flags are read, because NOBLOCK comes after the vertices. The cast holds
        // because in this branch the section was taken from m_pWalls.
        if (bBlock) AddWallBarriers(static_cast<CWall&>(section), nIndex);
    }
    // With NOSMAP this stays 0 unless TILE gives a full size. Without NOSMAP, PrepareSectionSmap
    // sets it to 1 further down.
    section.m_bPieceTex = 0;
    section.m_nTileW = 64;
    section.m_nTileH = 128;
    SkipNewlines(*this);
    if (st.m_token.nKind == kKwPaint) {
        ScanToken();
        if (!ReadMaterialRef(nullptr, st.m_nPaint)) return 0;
        ScanToken();
    }
    // The paint lives in the parse state and carries over: a section without PAINT gets the
    // material of the last section that had one.
    section.m_nMaterial = st.m_nPaint;
    bool bNoSmap = false;
    if (st.m_token.nKind == kKwNosmap) {
        bNoSmap = true;
        ScanToken();
    }
    if (st.m_token.nKind == kKwTile) {
        int32_t w = 0, h = 0;
        ScanToken();
        if (!ReadInt(w)) return 0;
        if (ScanToken() == ',') ScanToken();
        if (!ReadInt(h)) return 0;
        ScanToken();
        // A -1 in either place keeps both defaults, so "TILE -1, 32" still leaves 64 by 128.
        if (w != -1 && h != -1) {
            section.m_nTileW = w;
            section.m_nTileH = h;
            section.m_bPieceTex = 1;
        }
    }
    std::string strSmap;
    // Width and height each remember whether SIZE or SCALE set them, because SmapFlags needs that
    // kind as well as the values.
    ESmapGiven wGiven = ESmapGiven::None, hGiven = ESmapGiven::None;
    float fW = 0.0f, fH = 0.0f;
    if (st.m_token.nKind == kKwSmap) {
        if (bNoSmap) {
            ReportError("A NOSMAP wall with SMAP declaration!");
            return 0;
        }
        ScanToken();
        if (ReadWord(1)) strSmap = DescText();
        ScanToken();
        while (st.m_token.nKind == kKwSize || st.m_token.nKind == kKwScale) {
            ESmapGiven given = st.m_token.nKind == kKwSize ? ESmapGiven::Size : ESmapGiven::Scale;
            // Refuses a dimension given both ways: "SIZE W 10 SCALE W 2" is reported, while "SIZE
            // W 10 SCALE H 2" is accepted. Repeating the same kind overwrites the value. On
            // success the token after the number is current.
            auto take = [&](ESmapGiven& slot, float& fValue) {
                if (slot != ESmapGiven::None && slot != given) {
                    ReportError("Bad W / H given for shadow map");
                    return false;
                }
                slot = given;
                ScanToken();
                if (!ReadFloat(fValue)) return false;
                ScanToken();
                return true;
            };
            ScanToken();
            if (st.m_token.nKind == kKwW) {
                if (!take(wGiven, fW)) return 0;
                if (st.m_token.nKind == ',') ScanToken();
            }
            if (st.m_token.nKind == kKwH && !take(hGiven, fH)) return 0;
        }
    }
    section.m_wSmapFlags = SmapFlags(nKind == kSurfaceWall, wGiven, hGiven);
    if (!bNoSmap) {
        // Must run before the given name is stored, since it writes the generated name into
        // m_strSmap and would overwrite the one from SMAP.
        PrepareSectionSmap(section, nIndex);
        section.m_bSmapNamed = strSmap.empty() ? 0 : 1;
        if (!strSmap.empty()) section.m_strSmap = strSmap;
        section.m_fSmapW = fW;
        section.m_fSmapH = fH;
    }
    section.m_dDiff = 1.0;
    if (st.m_token.nKind == kKwDiff) {
        ScanToken();
        if (!ReadDouble(section.m_dDiff)) return 0;
        ScanToken();
    }
    SkipNewlines(*this);
    // Features may stand on lines of their own, as newlines are skipped before each test. Every
    // feature parser has to leave the token after its statement current for this loop to go on.
    while (IsFeature(st.m_token.nKind)) {
        std::shared_ptr<CProp> pProp = ParseFeature(bNoSmap ? kNoSmapTextureDepth : kTextureDepth);
        if (!pProp) {
            ReportError("Couldn't parse wall feature");
            return 0;
        }
        section.AddProp(std::move(pProp));
        SkipNewlines(*this);
    }
    return 1;
}

// Fills the next wall from finished values without reading any tokens. A tile size of -1 stands
// for the default.
int CRoom::AddWallSection(std::span<const int32_t> vertices, int32_t nMaterial, int32_t bOneSided,
                          int32_t bTransp, int32_t bDistLight, int32_t bNoSmap, int32_t bNoBlock,
                          int32_t nTileW, int32_t nTileH) {
    CRoomDescState& st = *DescState();
    int32_t nIndex = NextDescIndex(m_pWalls.size(), st.m_iWall);
    if (nIndex < 0) return 0;
    CWall& wall = *m_pWalls[size_t(nIndex)];
    // Checked before the wall is changed, so a refused list leaves it as it was.
    int32_t nOff = FirstPointOffLine(SectionPoints(vertices));
    if (nOff >= 0) {
        ReportError("IWALL: Vertex %d is not on the wall!", vertices[size_t(nOff)]);
        return 0;
    }
    wall.m_pnVertex.assign(vertices.begin(), vertices.end());
    wall.m_bSmapNamed = 0;
    if (bNoSmap) {
        wall.m_bPieceTex = 0;
    } else {
        PrepareSectionSmap(wall, nIndex);
        wall.m_nTileW = nTileW == -1 ? 64 : nTileW;
        wall.m_nTileH = nTileH == -1 ? 128 : nTileH;
    }
    // Inner walls are always depth-tested.
    wall.m_bZBuf = 1;
    wall.m_nCull = bOneSided ? 1 : 0;
    wall.m_bTransp = bTransp;
    wall.m_bDistLight = bDistLight;
    wall.m_crTransp = 0;
    wall.m_nMaterial = nMaterial;
    wall.m_dDiff = 1.0;
    wall.m_wSmapFlags = 0;
    // Comes after the vertex list is assigned, which AddWallBarriers reads.
    if (!bNoBlock) AddWallBarriers(wall, nIndex);
    return 1;
}

// Turns a line of vertices with a width into six ordinary wall sections: two long sides and two
// halves for each end. The flags are gathered in locals because they apply to all six.
int CRoom::ParseIWall() {
    CRoomDescState& st = *DescState();
    if (ScanToken() == kKwUsing) ScanToken();
    std::vector<int32_t> vertices, modes;
    if (!ReadSectionVertices(vertices, &modes, "A IWALL may not use more than %d vertices!"))
        return 0;
    if (st.m_token.nKind != kKwWidth) {
        ReportError("WIDTH missing in IWALL\n(Example: IWALL v0, v1 WIDTH 10.0)");
        return 0;
    }
    double w = 0.0;
    ScanToken();
    if (!ReadDouble(w)) return 0;
    ScanToken();
    int32_t bOneSided = 1, bTransp = 0, bDistLight = 0, bNoBlock = 0, bNoSmap = 0;
    for (;;) {
        int32_t nTok = st.m_token.nKind;
        if (nTok == kKwNocull) bOneSided = 0;
        else if (nTok == kKwTransp) bTransp = 1;
        else if (nTok == kKwDistlight) bDistLight = 1;
        else if (nTok == kKwNoblock) bNoBlock = 1;
        else break;
        ScanToken();
    }
    if (st.m_token.nKind != kKwPaint) {
        ReportError("Missing PAINT in IWALL");
        return 0;
    }
    int32_t m[4] = {-1, -1, -1, -1};
    ScanToken();
    if (!ReadMaterialRef(nullptr, m[0])) return 0;
    // The order is A side, B side, start, end. Filling all four from the first before reading more
    // lets later ones be left out: "PAINT a, b" puts b on the B side and a everywhere else.
    m[1] = m[2] = m[3] = m[0];
    ScanToken();
    for (int k = 1; k < 4 && st.m_token.nKind == ','; ++k) {
        ScanToken();
        if (!ReadMaterialRef(nullptr, m[k])) return 0;
        ScanToken();
    }
    if (st.m_token.nKind == kKwNosmap) {
        bNoSmap = 1;
        ScanToken();
    }
    // A single vertex has no direction to build sides along.
    if (vertices.size() < 2) {
        ReportError("An IWALL must have at least 2 vertices!");
        return 0;
    }
    std::vector<CVector> a, b;
    InnerWallSides(SectionPoints(vertices), modes, w, a, b);
    const size_t n = vertices.size();
    std::vector<int32_t> sideA(n), sideB(n);
    for (size_t i = 0; i < n; ++i) {
        // The sides come from positions that hold the room origin already.
        int32_t nA = AddDerivedVertex(nullptr, a[i]);
        int32_t nB = AddDerivedVertex(nullptr, b[i]);
        if (nA < 0 || nB < 0) return 0;
        // AddDerivedVertex returns a reference offset by kRoomVertexRef, while the vertex lists
        // hold plain indices into m_pVertices.
        sideA[i] = nA - kRoomVertexRef;
        sideB[i] = nB - kRoomVertexRef;
    }
    const int32_t v0 = vertices.front(), vn = vertices.back();
    // The B side of a two-vertex run is turned round, so that it faces away from the A side.
    std::vector<int32_t> sideBWall = sideB;
    // Only the copy is turned. The end pieces below still need sideB[0] at the start of the run
    // and sideB[n - 1] at its end.
    if (n == 2) std::swap(sideBWall[0], sideBWall[1]);
    struct Piece {
        std::vector<int32_t> list;
        int32_t nMaterial;
    };
    // The directions chain into one outline. For two vertices it runs B0, v0, A0, then A1, v1, B1,
    // and the turned B side leads from B1 back to B0. Reversing a single pair would make that
    // piece face the other way from its neighbours.
    const Piece pieces[6] = {{{v0, sideA[0]}, m[2]},     {{sideB[0], v0}, m[2]},
                             {{sideA[n - 1], vn}, m[3]}, {{vn, sideB[n - 1]}, m[3]},
                             {sideA, m[0]},              {sideBWall, m[1]}};
    for (const Piece& piece : pieces) {
        // Each piece takes the next wall, so one IWALL needs six of them left in m_pWalls. Pieces
        // added before a failure stay filled.
        if (!AddWallSection(piece.list, piece.nMaterial, bOneSided, bTransp, bDistLight, bNoSmap,
                            bNoBlock, -1, -1))
            return 0;
    }
    return 1;
}

// AT x, y and SIZE w, h in any order and number, after a scan; -1 where not given.
void CRoom::ReadFeatureRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, bool& bGiven) {
    x = y = w = h = -1;
    bGiven = false;
    ScanToken();
    for (;;) {
        int32_t nKind = DescState()->m_token.nKind;
        if (nKind != kKwAt && nKind != kKwSize) return;
        // The references choose which pair the shared reading code fills: x and y for AT, w and h
        // for SIZE.
        int32_t& a = nKind == kKwAt ? x : w;
        int32_t& b = nKind == kKwAt ? y : h;
        ScanToken();
        if (!ReadInt(a)) return;
        if (ScanToken() == ',') ScanToken();
        if (!ReadInt(b)) return;
        // Either pair is enough. "AT 10, 20" alone sets this and leaves w and h at -1.
        bGiven = true;
        ScanToken();
    }
}

// The feature's keyword must be current. A null result makes ParseWallFloorCeiling give up the
// section.
std::shared_ptr<CProp> CRoom::ParseFeature(int32_t nBits) {
    switch (DescState()->m_token.nKind) {
    case kKwDoor: return ParseDoor(nBits);
    case kKwWindow: return ParseWindow();
    case kKwPicfile: return ParsePicFile(nBits, "Couldn't create PICFILE feature");
    case kKwSign: return ParsePicFile(nBits, "Couldn't create SIGN feature");
    // PICTURE has no form of its own; refusing it keeps the feature loop moving.
    default: return nullptr;
    }
}

namespace {

CPropRect MakeRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return CPropRect{float(x), float(y), float(w), float(h)};
}

}  // namespace

std::shared_ptr<CProp> CRoom::ParseDoor(int32_t nBits) {
    CRoomDescState& st = *DescState();
    int32_t nDoor = 0;
    ScanToken();
    if (!ReadInt(nDoor)) return nullptr;
    int32_t x, y, w, h;
    bool bRect = false;
    ReadFeatureRect(x, y, w, h, bRect);
    // A missing TO is reported without ending the statement; the current token is then tried as
    // the target.
    if (st.m_token.nKind == kKwTo) ScanToken();
    else ReportError("Missing TO in DOOR statement");
    CRoomLink link;
    switch (st.m_token.nKind) {
    case kKwArcroom:
        link.m_nKind = kLinkArcRoom;
        link.m_nRegion = -1;
        ScanToken();
        break;
    case kKwReg: {
        float fx = 0, fz = 0, fAngle = 0;
        ScanToken();
        if (!ReadRegionRef(link.m_nRegion)) return nullptr;
        // Reads x, z and the angle after the region, with the commas optional. The values 100,
        // 200, 90 give the position (100, 0, 200) and a direction of about 1.571 radians.
        for (float* p : {&fx, &fz, &fAngle}) {
            if (ScanToken() == ',') ScanToken();
            if (!ReadFloat(*p)) return nullptr;
        }
        link.m_nKind = kLinkPlace;
        link.m_vPos = CVector{fx, 0.0f, fz};
        link.m_fDir = float(fAngle * kDegToRad);
        ScanToken();
        break;
    }
    case kKwSpace: {
        link.m_nKind = kLinkSpace;
        if (ScanToken() == kKwSolo) {
            link.m_nKind = kLinkSpaceSolo;
            ScanToken();
        }
        ReadWord(1);
        if (StringToGUID(DescText(), link.m_Guid) != 0) ReportError("Bad space id");
        // The position in the other space is optional, and the comma after the id announces it.
        // That comma is consumed here, so x is read on its own and only z and the angle go through
        // the loop.
        if (ScanToken() == ',') {
            float fx = 0, fz = 0, fAngle = 0;
            ScanToken();
            if (!ReadFloat(fx)) return nullptr;
            for (float* p : {&fz, &fAngle}) {
                if (ScanToken() == ',') ScanToken();
                if (!ReadFloat(*p)) return nullptr;
            }
            link.m_vPos = CVector{fx, 0.0f, fz};
            link.m_fDir = float(fAngle * kDegToRad);
            ScanToken();
        }
        break;
    }
    // No token is consumed here, so the current one is still there for the TEXTURE test or for the
    // caller.
    default: link.m_nKind = kLinkNone; break;
    }
    std::string strTexture;
    if (st.m_token.nKind == kKwTexture) {
        ScanToken();
        ReadWord(1);
        // The door keeps a path-sized copy.
        strTexture.assign(DescText(), strnlen(DescText(), kFeatureNameMax));
        ScanToken();
    }
    CPropRect rect = MakeRect(x, y, w, h);
    try {
        // The rectangle is passed only if AT or SIZE was given; a null pointer tells the door that
        // there was none.
        return std::make_shared<CDoor>(nDoor, &link, nBits, bRect ? &rect : nullptr, strTexture, 0);
    } catch (const CAppException&) {
        // Nothing is reported here, as the section's feature loop reports every null result.
        return nullptr;
    }
}

std::shared_ptr<CProp> CRoom::ParseWindow() {
    int32_t x, y, w, h;
    bool bRect = false;
    ReadFeatureRect(x, y, w, h, bRect);
    // A window takes its rectangle by value, so a default one stands for "not given" where doors
    // and pictures get a null pointer.
    CPropRect rect = bRect ? MakeRect(x, y, w, h) : CPropRect{};
    try {
        return std::make_shared<CWindow>(rect);
    } catch (const CAppException&) {
        ReportError("Couldn't create WINDOW feature");
        return nullptr;
    }
}

// PICFILE and SIGN: a picture from the named file.
std::shared_ptr<CProp> CRoom::ParsePicFile(int32_t nBits, const char* pszCannotCreate) {
    ScanToken();
    if (!ReadWord(1)) {
        ReportError("PICFILE statement needs a file name");
        return nullptr;
    }
    // The name is copied before ReadFeatureRect scans on, and is cut at kFeatureNameMax
    // characters.
    std::string strFile(DescText(), strnlen(DescText(), kFeatureNameMax));
    int32_t x, y, w, h;
    bool bRect = false;
    ReadFeatureRect(x, y, w, h, bRect);
    CPropRect rect = MakeRect(x, y, w, h);
    try {
        return std::make_shared<CPicture>(strFile, nBits, bRect ? &rect : nullptr);
    } catch (const CAppException&) {
        // The text goes through "%s" so that a percent sign in it could not be taken for a format.
        ReportError("%s", pszCannotCreate);
        return nullptr;
    }
}

void CRoom::AssignSpans() {
    // The callback hands over finished messages, which ReportError prints through "%s" for the
    // same reason as above: they may contain percent signs.
    AssignRoomSpans(*this, [this](const std::string& strText) {
        ReportError("%s", strText.c_str());
    });
}
