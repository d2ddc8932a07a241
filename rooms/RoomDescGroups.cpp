// The group statements of a room description: GROUP with its clauses, POLYGON, LINE, MESH,
// SOLID, SPRITE, SHELVES and STAIRCASE, filling furniture descriptors.
#include <algorithm>
#include <cstring>
#include <functional>
#include <numbers>

#include "base/ports/SpacesPort.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/TriMesh.h"
#include "rooms/GeneratedFurniture.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "rooms/RoomDescShapes.h"
#include "script/runtime/AtomTable.h"

namespace {

// Turns the token stream of a room description into entries of descriptor tables that an earlier
// counting pass has sized. The handlers share the state behind DescState: they start on their
// keyword as the current token and, on success, leave the first token they do not use as the
// current one. Shapes are computed as points and faces first, then turned into vertex references
// and added as polygons or lines at the running counters. A group statement swaps those counters
// for fresh ones and puts the old ones back at its end. SHELVES and STAIRCASE store a generator
// description instead and have the tables built from it. Handlers return 0 on failure.
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr size_t kSpriteNameMax = 64;

// A sign counts as a start because the scanner gives it as a token of its own. ReadTransp uses
// this to tell an optional colour from the clause that follows.
bool IsNumberStart(int32_t nKind) {
    return nKind == kTokInt || nKind == kTokReal || nKind == '-' || nKind == '+';
}

}  // namespace

// The counters of the statements outside, kept while a group statement fills its descriptor.
struct CRoomDescGroupScope {
    // BeginGroupScope fills these by position. They share one type, so a change of order here
    // compiles and puts the wrong counter back at the end of the group.
    int32_t nVertices;
    int32_t nMaterials;
    int32_t nPolygons;
    int32_t nLines;
    int32_t nSprites;
};

// Without TRANSP the colour is left as the caller set it, so kPRDefaultColor survives. TRANSP
// alone gives colour 0, and TRANSP with a number gives that colour. In each successful case the
// current token is the one after the clause.
int CRoom::ReadTransp(int32_t& bTransp, uint32_t& crColour) {
    bTransp = 0;
    if (DescState()->m_token.nKind != kKwTransp) return 1;
    bTransp = 1;
    crColour = 0;
    if (!IsNumberStart(ScanToken())) return 1;
    int32_t nColour = 0;
    if (!ReadColour(nColour)) return 0;
    crColour = uint32_t(nColour);
    ScanToken();
    return 1;
}

// References from kRoomVertexRef up point into the room's own vertices, lower ones into the
// group's: 500003 is room vertex 3, and 3 is group vertex 3. An index outside its table, or a
// negative one, gives a default CVector instead of an error.
CVector CRoom::VertexRefPosition(const CPRGroupDesc* pGroup, int32_t nRef) const {
    if (nRef >= kRoomVertexRef) {
        size_t n = size_t(nRef - kRoomVertexRef);
        return n < m_pVertices.size() ? m_pVertices[n] : CVector{};
    }
    if (pGroup && nRef >= 0 && size_t(nRef) < pGroup->m_pVertices.size())
        return pGroup->m_pVertices[size_t(nRef)];
    return CVector{};
}

// Takes the next polygon slot from the running counter and returns its index, or -1 when the table
// has no place. Unused corners are passed as -1, and a null pUV leaves the record's default
// texture coordinates.
int32_t CRoom::AddGroupPolygon(CPRGroupDesc* pGroup, int32_t nFlags, const int32_t (&anVertex)[4],
                               int32_t nMaterial, int32_t bTransp, uint32_t crColour,
                               const CPRTexCoord* pUV) {
    CRoomDescState& st = *DescState();
    // A null group counts as an empty table. The index must be tested before pGroup is used below.
    int32_t n = NextDescIndex(pGroup ? pGroup->m_pPolygons.size() : 0, st.m_iPolygon);
    if (n < 0) return -1;
    CPRPolygon& poly = pGroup->m_pPolygons[size_t(n)];
    // The slot is reset first, so fields not set here hold their defaults whatever was there
    // before.
    poly = CPRPolygon{};
    poly.m_nCull = nFlags;
    poly.m_nMaterial = nMaterial;
    std::copy(std::begin(anVertex), std::end(anVertex), poly.m_nVertex.begin());
    if (pUV) std::copy(pUV, pUV + 4, poly.m_uv.begin());
    poly.m_bTransparent = bTransp;
    poly.m_crColor = crColour;
    return n;
}

// Works as AddGroupPolygon does, with the line table and its own counter.
int32_t CRoom::AddGroupLine(CPRGroupDesc* pGroup, int32_t nFrom, int32_t nTo, float fWidth,
                            int32_t nMaterial, int32_t bTransp, uint32_t crColour) {
    CRoomDescState& st = *DescState();
    int32_t n = NextDescIndex(pGroup ? pGroup->m_pLines.size() : 0, st.m_iLine);
    if (n < 0) return -1;
    CPRLine& line = pGroup->m_pLines[size_t(n)];
    line = CPRLine{};
    line.m_nMaterial = nMaterial;
    line.m_nFrom = nFrom;
    line.m_nTo = nTo;
    line.m_fWidth = fWidth;
    line.m_bTransparent = bTransp;
    line.m_crColor = crColour;
    return n;
}

// The shape's new points as vertices, its slots mapped to references.
bool CRoom::AddShapeVertices(CPRGroupDesc* pGroup, const CDescShape& shape,
                             std::span<const int32_t> given, std::vector<int32_t>& refs) {
    // Given references take the first slots and new points follow. For MESH PLANE the four corners
    // are slots 0 to 3 and the first computed point is slot 4.
    refs.assign(given.begin(), given.end());
    for (const CVector& p : shape.m_points) {
        // The shape was computed from positions that hold the origin already.
        int32_t nRef = AddDerivedVertex(pGroup, p);
        if (nRef < 0) return false;
        refs.push_back(nRef);
    }
    return true;
}

// Reads 3 or 4 vertices, each with an optional (u, v), then TRANSP, PAINT and NOCULL in that
// order. PAINT may be missing here, which leaves material -1; the other shape statements require
// it.
int CRoom::ParsePolygon(CPRGroupDesc* pGroup) {
    // A triangle keeps -1 in its fourth corner.
    int32_t anVertex[4] = {-1, -1, -1, -1};
    CPRTexCoord uv[4];
    bool bUV = false;
    int32_t n = 0;
    ScanToken();
    for (;;) {
        // Tested before the next reference is read, so a comma after the fourth vertex is enough
        // to fail and anVertex[4] is never written.
        if (n == 4) {
            ReportError("Too many vertices for POLYGON (max = 4)");
            return 0;
        }
        if (!ReadVertexRef(pGroup, anVertex[n], 0)) return 0;
        // A vertex without its own pair is marked kPRNoUV. The array is passed on only if at least
        // one vertex had a pair.
        uv[n] = {kPRNoUV, kPRNoUV};
        if (ScanToken() == '(') {
            ScanToken();
            if (!ReadFloat(uv[n].u)) return 0;
            ScanSkipComma();
            if (!ReadFloat(uv[n].v)) return 0;
            if (ScanToken() != ')') {
                ReportError("Missing ')'");
                return 0;
            }
            bUV = true;
            ScanToken();
        }
        ++n;
        if (DescState()->m_token.nKind != ',') break;
        ScanToken();
    }
    if (n < 3) {
        ReportError("A POLYGON needs at least 3 vertices");
        return 0;
    }
    int32_t bTransp = 0;
    uint32_t crColour = kPRDefaultColor;
    if (!ReadTransp(bTransp, crColour)) return 0;
    int32_t nMaterial = -1;
    if (DescState()->m_token.nKind == kKwPaint) {
        ScanToken();
        if (!ReadMaterialRef(pGroup, nMaterial)) return 0;
        ScanToken();
    }
    // The flag is stored as the polygon's m_nCull: 1 unless NOCULL follows.
    int32_t nFlags = 1;
    if (DescState()->m_token.nKind == kKwNocull) {
        nFlags = 0;
        ScanToken();
    }
    return AddGroupPolygon(pGroup, nFlags, anVertex, nMaterial, bTransp, crColour,
                           bUV ? uv : nullptr) >= 0;
}

// [TRANSP [colour]] PAINT material, PAINT required with the statement's message.
int CRoom::ReadPaintClause(CPRGroupDesc* pGroup, const char* pszMissing, int32_t& bTransp,
                           uint32_t& crColour, int32_t& nMaterial) {
    crColour = kPRDefaultColor;
    if (!ReadTransp(bTransp, crColour)) return 0;
    if (DescState()->m_token.nKind != kKwPaint) {
        ReportError("%s", pszMissing);
        return 0;
    }
    ScanToken();
    if (!ReadMaterialRef(pGroup, nMaterial)) return 0;
    ScanToken();
    return 1;
}

// The form is from, to, width and the paint clause, with optional commas between the first three.
// The line is stored only after the whole statement has been read.
int CRoom::ParseLine(CPRGroupDesc* pGroup) {
    int32_t nFrom = -1, nTo = -1, nMaterial = -1, bTransp = 0;
    uint32_t crColour = kPRDefaultColor;
    float fWidth = 0.0f;
    ScanToken();
    if (!ReadVertexRef(pGroup, nFrom, 0)) return 0;
    ScanSkipComma();
    if (!ReadVertexRef(pGroup, nTo, 0)) return 0;
    ScanSkipComma();
    if (!ReadFloat(fWidth)) return 0;
    ScanToken();
    if (!ReadPaintClause(pGroup, "Missing PAINT in LINE", bTransp, crColour, nMaterial)) return 0;
    if (AddGroupLine(pGroup, nFrom, nTo, fWidth, nMaterial, bTransp, crColour) < 0) return 0;
    // A line clears the cull flag of the whole group it is in. Outside a group the target is the
    // shared __GLOBAL descriptor, whose flag is left alone.
    if (DescState()->m_bInGroup) pGroup->m_bCull = 0;
    return 1;
}

// A vertex reference and n floats, each after an optional comma; the token after the last
// is current.
int CRoom::ReadVertexAndFloats(CPRGroupDesc* pGroup, int32_t& nRef, std::span<float> values) {
    ScanToken();
    if (!ReadVertexRef(pGroup, nRef, 0)) return 0;
    // The length of the span sets how many numbers are read: three for a BOX, two for a PYRAMID.
    for (float& f : values) {
        ScanSkipComma();
        if (!ReadFloat(f)) return 0;
    }
    ScanToken();
    return 1;
}

// Draws a shape as lines. The shape is computed from vertex positions while the clause is read,
// but its points and lines are added only after the width and paint clause have been accepted.
int CRoom::ParseMesh(CPRGroupDesc* pGroup) {
    CDescShape shape;
    int32_t anGiven[4] = {-1, -1, -1, -1};
    int32_t nGiven = 0;
    switch (ScanToken()) {
    case kKwPlane: {
        ScanToken();
        CVector corners[4];
        for (int k = 0; k < 4; ++k) {
            // PLANE names its corners as vertices, so their references are kept for reuse and the
            // positions serve only to compute the shape.
            if (!ReadVertexRef(pGroup, anGiven[k], 0)) return 0;
            corners[k] = VertexRefPosition(pGroup, anGiven[k]);
            ScanSkipComma();
        }
        int32_t p = 0, q = 0;
        if (!ReadInt(p)) return 0;
        ScanSkipComma();
        if (!ReadInt(q)) return 0;
        ScanToken();
        shape = MeshPlane(corners, p, q);
        // Tells AddShapeVertices to put the corners in front of the new points. BOX and PYRAMID
        // leave this at 0, as their one reference is a position and not a point of the shape.
        nGiven = 4;
        break;
    }
    case kKwBox: {
        int32_t nCentre = -1;
        float size[3] = {};
        if (!ReadVertexAndFloats(pGroup, nCentre, size)) return 0;
        shape = MeshBox(VertexRefPosition(pGroup, nCentre), size[0], size[1], size[2]);
        break;
    }
    case kKwPyramid: {
        int32_t nBase = -1;
        float size[2] = {};
        if (!ReadVertexAndFloats(pGroup, nBase, size)) return 0;
        shape = MeshPyramid(VertexRefPosition(pGroup, nBase), size[0], size[1]);
        break;
    }
    default: break;
    }
    // The shape clause has already scanned past its last number, so the comma is tested on the
    // current token instead of with ScanSkipComma.
    if (DescState()->m_token.nKind == ',') ScanToken();
    float fWidth = 0.0f;
    if (!ReadFloat(fWidth)) return 0;
    ScanToken();
    int32_t bTransp = 0, nMaterial = -1;
    uint32_t crColour = kPRDefaultColor;
    if (!ReadPaintClause(pGroup, "Missing PAINT in MESH", bTransp, crColour, nMaterial)) return 0;
    std::vector<int32_t> refs;
    if (!AddShapeVertices(pGroup, shape, std::span(anGiven, size_t(nGiven)), refs)) return 0;
    // A mesh face is an edge: its first two slots are the ends of one line.
    for (const auto& face : shape.m_faces) {
        if (AddGroupLine(pGroup, refs[size_t(face[0])], refs[size_t(face[1])], fWidth, nMaterial,
                         bTransp, crColour) < 0)
            return 0;
    }
    return 1;
}

// SURFACE name {SCALE vector | POS vector | AT vertex}: the loaded mesh, moved; null after a
// report.
std::shared_ptr<CTriMesh> CRoom::ReadSurfaceShape(CPRGroupDesc* pGroup) {
    ScanToken();
    ReadWord(1);
    // Copied because the text buffer is used again by later scans, while the name is still needed
    // for the report.
    std::string strName = DescText();
    std::shared_ptr<CTriMesh> pMesh = SpacesPort()->LoadSurface(strName.c_str());
    if (!pMesh) {
        ReportError("Unknown Surface %s", strName.c_str());
        return nullptr;
    }
    // Clauses change the mesh as they are read, in text order, and may repeat. The token that ends
    // the loop stays current, which is where ReadPaintClause expects to start.
    for (;;) {
        int32_t nKind = ScanToken();
        CVector v;
        if (nKind == kKwScale || nKind == kKwPos) {
            ScanToken();
            if (!ReadVector(v)) return nullptr;
            if (nKind == kKwScale) pMesh->Scale(v.x, v.y, v.z);
            else pMesh->Offset(v);
        } else if (nKind == kKwAt) {
            ScanToken();
            int32_t nRef = -1;
            if (!ReadVertexRef(pGroup, nRef, 0)) return nullptr;
            pMesh->Offset(VertexRefPosition(pGroup, nRef));
        } else {
            return pMesh;
        }
    }
}

// Builds filled faces from a computed shape or a loaded surface. Both end up as a CDescShape, so
// one loop at the end adds the polygons. No vertex or polygon of the shape is added before the
// paint clause and NOCULL have been read.
int CRoom::ParseSolid(CPRGroupDesc* pGroup) {
    CDescShape shape;
    std::shared_ptr<CTriMesh> pMesh;
    switch (ScanToken()) {
    case kKwBox: {
        int32_t nCentre = -1;
        float size[3] = {};
        if (!ReadVertexAndFloats(pGroup, nCentre, size)) return 0;
        shape = SolidBox(VertexRefPosition(pGroup, nCentre), size[0], size[1], size[2]);
        break;
    }
    case kKwPyramid: {
        int32_t nBase = -1;
        float size[2] = {};
        if (!ReadVertexAndFloats(pGroup, nBase, size)) return 0;
        shape = SolidPyramid(VertexRefPosition(pGroup, nBase), size[0], size[1]);
        break;
    }
    case kKwSphere: {
        int32_t nCentre = -1, n = 0;
        float fRadius = 0.0f;
        ScanToken();
        if (!ReadVertexRef(pGroup, nCentre, 0)) return 0;
        ScanSkipComma();
        if (!ReadFloat(fRadius)) return 0;
        ScanSkipComma();
        if (!ReadInt(n)) return 0;
        // Fewer than two columns have no ring for the pole triangles.
        if (n < 2) {
            ReportError("Bad SPHERE values");
            return 0;
        }
        ScanToken();
        shape = SolidSphere(VertexRefPosition(pGroup, nCentre), fRadius, n);
        break;
    }
    case kKwSurface:
        pMesh = ReadSurfaceShape(pGroup);
        if (!pMesh) return 0;
        break;
    default: break;
    }
    int32_t bTransp = 0, nMaterial = -1;
    uint32_t crColour = kPRDefaultColor;
    if (!ReadPaintClause(pGroup, "Missing PAINT in SOLID", bTransp, crColour, nMaterial)) return 0;
    int32_t nFlags = 1;
    if (DescState()->m_token.nKind == kKwNocull) {
        nFlags = 0;
        ScanToken();
    }
    if (pMesh) {
        shape = CDescShape{};
        // Points keep the mesh's order, so its corner numbers can serve as slots unchanged.
        for (int32_t i = 0; i < pMesh->Count(); ++i) shape.m_points.push_back((*pMesh)[i]);
        for (int32_t f = 0; f < pMesh->FaceCount(); ++f) {
            // The mesh repeats a triangle's third corner in the fourth; the record ends it.
            int32_t n3 = pMesh->Corner(f, 3) == pMesh->Corner(f, 2) ? -1 : pMesh->Corner(f, 3);
            shape.m_faces.push_back({pMesh->Corner(f, 0), pMesh->Corner(f, 1), pMesh->Corner(f, 2), n3});
            CTexCoord t[4];
            pMesh->GetTexCoords(f, t);
            // One entry for each face, in step with m_faces, as the polygon loop indexes both with
            // f.
            shape.m_uv.push_back({t[0], t[1], t[2], t[3]});
        }
    }
    std::vector<int32_t> refs;
    if (!AddShapeVertices(pGroup, shape, {}, refs)) return 0;
    for (size_t f = 0; f < shape.m_faces.size(); ++f) {
        int32_t anVertex[4];
        for (int k = 0; k < 4; ++k) {
            int32_t nSlot = shape.m_faces[f][size_t(k)];
            // Slots become references here. The -1 that ends a triangle stays -1, so slots 5, 6,
            // 7, -1 give three references and -1, the same form ParsePolygon stores.
            anVertex[k] = nSlot >= 0 && size_t(nSlot) < refs.size() ? refs[size_t(nSlot)] : -1;
        }
        CPRTexCoord uv[4];
        // Shapes without texture coordinates pass null below, and uv is then not read.
        if (!shape.m_uv.empty())
            for (int k = 0; k < 4; ++k) uv[k] = {shape.m_uv[f][size_t(k)].u, shape.m_uv[f][size_t(k)].v};
        if (AddGroupPolygon(pGroup, nFlags, anVertex, nMaterial, bTransp, crColour,
                            shape.m_uv.empty() ? nullptr : uv) < 0)
            return 0;
    }
    return 1;
}

// Reads a name, then SIZE, FACE, AT and PHASE clauses in any order. A repeated SIZE, FACE or AT
// replaces the earlier value.
int CRoom::ParseSprite(CPRGroupDesc* pGroup) {
    ScanToken();
    if (!ReadWord(1)) {
        ReportError("Syntax Error: %s", TokenText().c_str());
        return 0;
    }
    CPRSprite sprite;
    // Names longer than 64 characters are cut. strnlen also stops at the NUL, so a shorter name is
    // copied without what follows it in the buffer.
    sprite.m_strName.assign(DescText(), strnlen(DescText(), kSpriteNameMax));
    ScanToken();
    for (;;) {
        int32_t nKind = DescState()->m_token.nKind;
        if (nKind == kKwSize || nKind == kKwFace) {
            ScanToken();
            if (!ReadFloat(nKind == kKwSize ? sprite.m_fSize : sprite.m_fFace)) return 0;
            ScanToken();
        } else if (nKind == kKwAt) {
            ScanToken();
            if (!ReadVector(sprite.m_vPos)) return 0;
            ScanToken();
        } else if (nKind == kKwPhase) {
            // Unlike the other clauses, nothing is scanned around this call: the list reader
            // starts on PHASE itself and has to leave the token after the list current, or the
            // loop would not move on.
            if (!ReadPhaseList(sprite.m_anPhase.data(), sprite.m_fPhaseTime)) return 0;
        } else {
            break;
        }
    }
    CRoomDescState& st = *DescState();
    // The slot is taken after the clauses have been read, so a failed clause does not use one up.
    int32_t n = NextDescIndex(pGroup ? pGroup->m_pSprites.size() : 0, st.m_iSprite);
    if (n < 0) return 0;
    pGroup->m_pSprites[size_t(n)] = std::move(sprite);
    return 1;
}

// Saves the outer counters and starts the group's at 0. If the room stands at vertex 12, the
// group's first vertex is still index 0 and the room goes on at 12 afterwards. Only one level is
// kept, which is enough because ParseGroupBody refuses nested groups. Each call needs its
// EndGroupScope, on failure too.
CRoomDescGroupScope CRoom::BeginGroupScope() {
    CRoomDescState& st = *DescState();
    CRoomDescGroupScope scope{st.m_iVertex, st.m_iMaterial, st.m_iPolygon, st.m_iLine,
                              st.m_iSprite};
    st.m_bInGroup = 1;
    // Group labels are local to one group, while the room's labels stay in place. EndGroupScope
    // does not bring the old ones back.
    st.m_groupVertexLabels.clear();
    st.m_groupMaterialLabels.clear();
    st.m_iVertex = st.m_iMaterial = st.m_iPolygon = st.m_iLine = st.m_iSprite = 0;
    st.m_vGroupOrigin = CVector{};
    return scope;
}

void CRoom::EndGroupScope(const CRoomDescGroupScope& scope) {
    CRoomDescState& st = *DescState();
    st.m_iVertex = scope.nVertices;
    st.m_iMaterial = scope.nMaterials;
    st.m_iPolygon = scope.nPolygons;
    st.m_iLine = scope.nLines;
    st.m_iSprite = scope.nSprites;
    st.m_bInGroup = 0;
    // Statements after the group go to the __GLOBAL descriptor again.
    st.m_pGroup = st.m_pGlobal;
}

// The descriptor the allocation made for the name after the keyword; null after a report.
CPRGroupDesc* CRoom::ReadGroupName(const char* pszUnnamed, const char* pszUnknown) {
    ScanToken();
    if (!ReadWord(0)) {
        ReportError("%s", pszUnnamed);
        return nullptr;
    }
    // Looks the name up as an existing atom. Zero means there is none and is sent straight to the
    // end iterator, so it cannot match an entry with key 0.
    uint32_t nAtom = Symbols.Find(DescText());
    auto it = nAtom ? m_GroupDescs.find(int32_t(nAtom & 0xFFFF)) : m_GroupDescs.end();
    if (it == m_GroupDescs.end() || !it->second) {
        // Here the caller's text is the format itself, so it must hold exactly one %s. The unnamed
        // message is printed as plain text.
        ReportError(pszUnknown, DescText());
        return nullptr;
    }
    return it->second.get();
}

// Opens the scope before the name is read, so each way out has to close it. After a failure the
// tables keep their first-pass sizes.
int CRoom::ParseGroup() {
    CRoomDescGroupScope scope = BeginGroupScope();
    CPRGroupDesc* pGroup = ReadGroupName("Unnamed GROUPs not allowed", "Unknown GROUP %s");
    if (!pGroup || !ParseGroupBody(pGroup)) {
        EndGroupScope(scope);
        return 0;
    }
    CRoomDescState& st = *DescState();
    // The tables were sized by the first pass; they keep what was built.
    pGroup->m_pMaterials.resize(size_t(std::min<int32_t>(st.m_iMaterial, int32_t(pGroup->m_pMaterials.size()))));
    // The smaller of the two sizes is taken, so a table is cut but never grown: 10 slots with 8
    // built become 8.
    pGroup->m_pVertices.resize(size_t(std::min<int32_t>(st.m_iVertex, int32_t(pGroup->m_pVertices.size()))));
    pGroup->m_pPolygons.resize(size_t(std::min<int32_t>(st.m_iPolygon, int32_t(pGroup->m_pPolygons.size()))));
    pGroup->m_pLines.resize(size_t(std::min<int32_t>(st.m_iLine, int32_t(pGroup->m_pLines.size()))));
    pGroup->m_pSprites.resize(size_t(std::min<int32_t>(st.m_iSprite, int32_t(pGroup->m_pSprites.size()))));
    // Has to follow the cuts above, since it replaces the group's counters with the room's.
    EndGroupScope(scope);
    return 1;
}

// Runs one statement per turn until ENDGROUP or the end of the text, which closes the group just
// as well. Each case must leave the token after its statement current, because the loop switches
// on it without scanning.
int CRoom::ParseGroupBody(CPRGroupDesc* pGroup) {
    CRoomDescState& st = *DescState();
    // Stays in force until EndGroupScope turns it back, whether the body succeeds or not.
    st.m_pGroup = pGroup;
    ScanToken();
    for (;;) {
        int32_t nKind = st.m_token.nKind;
        CVector v;
        switch (nKind) {
        case kTokNewline: ScanToken(); continue;
        case kTokEnd: return 1;
        case kKwEndgroup: ScanToken(); return 1;
        case kKwMaterial:
            if (!ParseMaterial()) return 0;
            continue;
        case kKwVertex:
            if (!ParseVertex()) return 0;
            continue;
        case kKwPolygon:
            if (!ParsePolygon(pGroup)) return 0;
            continue;
        case kKwLine:
            if (!ParseLine(pGroup)) return 0;
            continue;
        case kKwMesh:
            if (!ParseMesh(pGroup)) return 0;
            continue;
        case kKwSolid:
            if (!ParseSolid(pGroup)) return 0;
            continue;
        case kKwSprite:
            if (!ParseSprite(pGroup)) return 0;
            continue;
        case kKwSet:
            if (ScanToken() != kKwOrigin) {
                ReportError("Syntax Error: SET %s", TokenText().c_str());
                return 0;
            }
            // TO is optional. The origin starts at zero for each group and holds until the next
            // SET ORIGIN.
            if (ScanToken() == kKwTo) ScanToken();
            if (!ReadVector(st.m_vGroupOrigin)) return 0;
            ScanToken();
            continue;
        case kKwOrigin:
            // Read and ignored; a bad vector is reported but does not end the group.
            ScanToken();
            ReadVector(v);
            ScanToken();
            continue;
        case kKwPos:
        case kKwScale:
        case kKwRotate:
            ScanToken();
            if (!ReadVector(v)) return 0;
            if (nKind == kKwPos) {
                pGroup->m_Matrix.Translate(v);
            } else if (nKind == kKwScale) {
                pGroup->m_vScale = v;
            } else {
                // Elements 9 to 11 hold the translation. They are handed back to SetEulerRad so
                // that a ROTATE after a POS keeps the position. The angles go in as read, without
                // the degree conversion that TOREG and SHELVES make.
                CVector t{pGroup->m_Matrix.m[9], pGroup->m_Matrix.m[10], pGroup->m_Matrix.m[11]};
                pGroup->m_Matrix.SetEulerRad(&t, v.x, v.y, v.z);
            }
            ScanToken();
            continue;
        case kKwShaded: {
            if (ScanToken() == kKwUsing) ScanToken();
            // Reset first, so a number that cannot be read leaves no light from an earlier SHADED.
            pGroup->m_nLight = -1;
            int32_t nLight = -1;
            if (!ReadInt(nLight)) return 0;
            pGroup->m_nLight = nLight;
            // Cleared before CAST is looked for, so the last SHADED decides: without CAST the
            // group loses the flag.
            pGroup->m_nFlags &= ~kFurnCast;
            if (ScanToken() == kKwCast) {
                pGroup->m_nFlags |= kFurnCast;
                ScanToken();
            }
            continue;
        }
        case kKwNoclimb: pGroup->m_bNoClimb = 1; ScanToken(); continue;
        case kKwDrag: pGroup->m_bFixed = 0; ScanToken(); continue;
        // Reads region, x, z and an angle in degrees; the height is set to 0. An angle of 90 is
        // stored as about 1.571 radians.
        case kKwToreg: {
            ScanToken();
            int32_t nRegion = -1;
            float x = 0, z = 0, fAngle = 0;
            if (!ReadRegionRef(nRegion)) return 0;
            ScanSkipComma();
            if (!ReadFloat(x)) return 0;
            ScanSkipComma();
            if (!ReadFloat(z)) return 0;
            ScanSkipComma();
            if (!ReadFloat(fAngle)) return 0;
            auto pLink = std::make_unique<CRoomLink>();
            pLink->m_nKind = kLinkPlace;
            pLink->m_nRegion = nRegion;
            pLink->m_vPos = CVector{x, 0.0f, z};
            pLink->m_fDir = float(fAngle * kDegToRad);
            // The link is attached only once its numbers have been read, and it replaces the one
            // from an earlier TOREG.
            pGroup->m_pLink = std::move(pLink);
            ScanToken();
            continue;
        }
        case kKwGroup: ReportError("Nested GROUPs not supported"); return 0;
        default:
            // A keyword of the language that has no place in a group gets its own message; other
            // tokens are reported as syntax errors.
            if (IsRoomKeyword(nKind))
                ReportError("%s in GROUP not allowed", RoomKeywordText(nKind));
            else
                ReportError("Syntax Error: %s", TokenText().c_str());
            return 0;
        }
    }
}

// Name, then the generator's numbers; the descriptor takes the generated tables.
int CRoom::ParseShelves() {
    CRoomDescGroupScope scope = BeginGroupScope();
    int nResult = 0;
    if (CPRGroupDesc* pGroup = ReadGroupName("Unnamed SHELVESs not allowed", "Unknown SHELVES %s"))
        nResult = ParseShelvesBody(pGroup);
    EndGroupScope(scope);
    return nResult;
}

// Reads flags, five sizes and the board count, then optional materials and an optional POS. The
// order of the numbers must match CountGeneratorPolys, which sized the tables from the same
// statement.
int CRoom::ParseShelvesBody(CPRGroupDesc* pGroup) {
    CShelvesDesc desc;
    InitShelvesDesc(desc);
    int32_t nFlags = 0, nBoards = 0;
    ScanSkipComma();
    if (!ReadInt(nFlags)) return 0;
    float* values[] = {&desc.m_fWidth, &desc.m_fHeight, &desc.m_fDepth, &desc.m_fCabinetThickness,
                       &desc.m_fBoardThickness};
    for (float* p : values) {
        ScanSkipComma();
        if (!ReadFloat(*p)) return 0;
    }
    ScanSkipComma();
    if (!ReadInt(nBoards)) return 0;
    desc.m_nFlags = uint32_t(nFlags);
    // The board count goes through the same check as in the first pass; a refused count ends the
    // statement before any table is touched.
    if (!SetShelvesBoards(nBoards, desc)) {
        ReportError("Bad SHELVES values");
        return 0;
    }
    int32_t anMaterial[3] = {-1, -1, -1};
    if (!ReadThreeMaterials(pGroup, anMaterial)) return 0;
    desc.m_nCabinetMaterial = anMaterial[0];
    desc.m_nBoardMaterial = anMaterial[1];
    desc.m_nBackMaterial = anMaterial[2];
    int32_t nVertices = 0;
    int32_t nPolygons = CountShelvesPolys(desc, nVertices);
    if (!TakeGenerated(pGroup, GT_SHELVES, 1, ShelvesDescBytes(desc), nPolygons, nVertices,
                       [&] { return BuildShelves(*pGroup) != 0; },
                       "Bad SHELVES values"))
        return 0;
    pGroup->m_Matrix.SetIdentity();
    // ReadThreeMaterials leaves the next token current with or without materials, so POS can be
    // tested directly.
    if (DescState()->m_token.nKind == kKwPos) {
        float pos[4] = {};
        ScanToken();
        for (int k = 0; k < 4; ++k) {
            if (k) ScanSkipComma();
            if (!ReadFloat(pos[k])) return 0;
        }
        CVector t{pos[0], pos[1], pos[2]};
        // The four numbers are x, y, z and a turn in degrees, which is passed as the second Euler
        // angle.
        pGroup->m_Matrix.SetEulerRad(&t, 0.0, pos[3] * kDegToRad, 0.0);
        ScanToken();
    }
    return 1;
}

int CRoom::ParseStaircase() {
    CRoomDescGroupScope scope = BeginGroupScope();
    int nResult = 0;
    if (CPRGroupDesc* pGroup =
            ReadGroupName("Unnamed STAIRCASEs not allowed", "Unknown STAIRCASE %s"))
        nResult = ParseStaircaseBody(pGroup);
    EndGroupScope(scope);
    return nResult;
}

namespace {

// The STAIRCASE statement's twelve numbers after its flags: step height and depth, then x and z
// of the left and right bottom corners and their y, then the top corners likewise.
void SetStaircaseNumbers(CStaircaseDesc& desc, const float (&f)[12]) {
    desc.m_fStepHeight = f[0];
    desc.m_fStepDepth = f[1];
    // The y of an edge comes after both corners. With 0, 0, 2, 0, 1 in f[2] to f[6], the left
    // corner is (0, 1, 0) and the right one (2, 1, 0).
    desc.m_vLeftBottom = CVector{f[2], f[6], f[3]};
    desc.m_vRightBottom = CVector{f[4], f[6], f[5]};
    desc.m_vLeftTop = CVector{f[7], f[11], f[8]};
    desc.m_vRightTop = CVector{f[9], f[11], f[10]};
}

}  // namespace

// Fills the same descriptions through the same helpers as the parse, so both passes reach the same
// counts; FitGenerated refuses a result larger than its table. Seven values are flags, five sizes
// and the board count, thirteen are flags and the twelve numbers. Any other keyword or count gives
// 0 polygons and 0 vertices.
int32_t CountGeneratorPolys(int32_t nKeyword, std::span<const double> values,
                            int32_t& nVertices) {
    nVertices = 0;
    if (nKeyword == kKwShelves && values.size() == 7) {
        CShelvesDesc desc;
        InitShelvesDesc(desc);
        // Converted by way of int32_t because a negative double has no defined conversion to an
        // unsigned type; -1 becomes 0xFFFFFFFF, as it does in the parse.
        desc.m_nFlags = uint32_t(int32_t(values[0]));
        float* fields[] = {&desc.m_fWidth, &desc.m_fHeight, &desc.m_fDepth,
                           &desc.m_fCabinetThickness, &desc.m_fBoardThickness};
        for (size_t k = 0; k < 5; ++k) *fields[k] = float(values[k + 1]);
        if (!SetShelvesBoards(int32_t(values[6]), desc)) return kGeneratorRefused;
        return CountShelvesPolys(desc, nVertices);
    }
    if (nKeyword == kKwStaircase && values.size() == 13) {
        CStaircaseDesc desc;
        InitStaircaseDesc(desc);
        desc.m_nFlags = uint32_t(int32_t(values[0]));
        float f[12];
        for (size_t k = 0; k < 12; ++k) f[k] = float(values[k + 1]);
        SetStaircaseNumbers(desc, f);
        return CountStaircasePolys(desc, nVertices);
    }
    return 0;
}

// Reads flags and twelve numbers, then optional materials, and hands the description to
// TakeGenerated.
int CRoom::ParseStaircaseBody(CPRGroupDesc* pGroup) {
    CStaircaseDesc desc;
    InitStaircaseDesc(desc);
    int32_t nFlags = 0;
    ScanSkipComma();
    if (!ReadInt(nFlags)) return 0;
    float f[12] = {};
    for (float& value : f) {
        ScanSkipComma();
        if (!ReadFloat(value)) return 0;
    }
    desc.m_nFlags = uint32_t(nFlags);
    SetStaircaseNumbers(desc, f);
    int32_t anMaterial[3] = {-1, -1, -1};
    if (!ReadThreeMaterials(pGroup, anMaterial)) return 0;
    SetStaircaseMaterials(desc, anMaterial[0], anMaterial[1], anMaterial[2]);
    // Counting fits the step height into what it is given; the descriptor keeps the
    // description as written and the build stores the fitted height back.
    CStaircaseDesc counted = desc;
    int32_t nVertices = 0;
    int32_t nPolygons = CountStaircasePolys(counted, nVertices);
    if (!TakeGenerated(pGroup, GT_STAIRS, 0, StaircaseDescBytes(desc), nPolygons, nVertices,
                       [&] { return BuildStaircase(*pGroup) != 0; },
                       "Bad STAIRCASE values"))
        return 0;
    // The corners are room coordinates.
    pGroup->m_Matrix.SetIdentity();
    return 1;
}

// Scans; after a comma three material references, each after an optional comma.
int CRoom::ReadThreeMaterials(CPRGroupDesc* pGroup, int32_t (&anMaterial)[3]) {
    // Without a comma the caller's materials stay at -1, and the token just scanned is left for
    // the caller.
    if (ScanToken() != ',') return 1;
    for (int k = 0; k < 3; ++k) {
        // For the first material the comma is the current token and must be stepped over; after
        // that the current token is the end of the previous reference.
        if (k) ScanSkipComma();
        else ScanToken();
        if (!ReadMaterialRef(pGroup, anMaterial[k])) return 0;
    }
    ScanToken();
    return 1;
}

// The generator's tables take the counted sizes, which must not exceed what the first pass
// allocated for this descriptor.
bool CRoom::FitGenerated(CPRGroupDesc* pGroup, int32_t nPolygons, int32_t nVertices) {
    // The index of the last entry is tested, not the count: 40 polygons need index 39 to fit.
    // Working on local copies leaves the counters of the parse alone, and a count of 0 skips the
    // test so that -1 is never tried.
    int32_t nLastPolygon = nPolygons - 1, nLastVertex = nVertices - 1;
    if (nPolygons > 0 && NextDescIndex(pGroup->m_pPolygons.size(), nLastPolygon) < 0) return false;
    if (nVertices > 0 && NextDescIndex(pGroup->m_pVertices.size(), nLastVertex) < 0) return false;
    // After the tests above this can only keep or shrink a table.
    pGroup->m_pPolygons.resize(size_t(nPolygons));
    pGroup->m_pVertices.resize(size_t(nVertices));
    return true;
}

// The descriptor becomes a generated piece of furniture: kind, fixed, a copy of the generator's
// description and the tables it builds at their counted sizes.
bool CRoom::TakeGenerated(CPRGroupDesc* pGroup, int32_t nKind, int32_t bNoClimb,
                          std::span<const uint8_t> description, int32_t nPolygons,
                          int32_t nVertices, const std::function<bool()>& fnBuild,
                          const char* pszBad) {
    pGroup->m_nKind = nKind;
    pGroup->m_bFixed = 1;
    pGroup->m_bNoClimb = bNoClimb;
    // Stored before the build because the build callbacks are given nothing but the descriptor and
    // must find their numbers there.
    pGroup->m_pGenDesc.assign(description.begin(), description.end());
    pGroup->m_nGenSize = int32_t(description.size());
    // A negative count means that the generator refused the values. It must be caught before
    // FitGenerated, where the cast to size_t would make it a huge size.
    if (nPolygons < 0) {
        ReportError("%s", pszBad);
        return false;
    }
    if (!FitGenerated(pGroup, nPolygons, nVertices)) return false;
    if (!fnBuild()) {
        ReportError("%s", pszBad);
        return false;
    }
    return true;
}

// The statements outside groups use the same parsers. ResetPass and EndGroupScope point m_pGroup
// at the __GLOBAL descriptor, so that is where their entries go, at the room's own counters.
int CRoom::ParseTopPolygon() { return ParsePolygon(DescState()->m_pGroup); }
int CRoom::ParseTopLine() { return ParseLine(DescState()->m_pGroup); }
int CRoom::ParseTopMesh() { return ParseMesh(DescState()->m_pGroup); }
int CRoom::ParseTopSolid() { return ParseSolid(DescState()->m_pGroup); }
int CRoom::ParseTopSprite() { return ParseSprite(DescState()->m_pGroup); }
