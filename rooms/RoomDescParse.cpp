// Loading a room description, the header parse, the two passes of the full parse and the
// references that every statement shares.
#include <algorithm>
#include <cassert>
#include <map>
#include <new>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/File.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/AtomTable.h"
#include "base/ports/SpacesPort.h"

namespace {

// Error strings of the resource pack.
constexpr int kErrNotOpenable = 527;
constexpr int kErrNoMemory = 528;

// Ties a statement keyword to its parser. The parser starts with the keyword as the current token
// and has to leave the first token after its statement as the current one, since SecondPass goes
// on with m_token without scanning.
struct CRoomStatement {
    int32_t nKeyword;
    int (CRoom::*pfnParse)();
};

constexpr CRoomStatement kStatements[] = {
#include "rooms/RoomDescStatements.inc"
};

// Sizes beyond what a descriptor can store never come from a sound text; refusing them keeps
// the tables in bounds whatever the numbers say.
int32_t CheckedSize(CRoom& room, int64_t nSize) {
    if (nSize < 0) return 0;
    if (nSize > kPRMaxPolygons) {
        room.ReportError("Too many polygons (max %d)!", int(kPRMaxPolygons));
        return 0;
    }
    return int32_t(nSize);
}

// The room's own tables grow with the text, and with the sizes of MESH and SOLID; beyond this
// many entries the text cannot be a room anyone can load.
constexpr int64_t kRoomDescMaxTable = int64_t(1) << 22;

}  // namespace

// Hands out the next free entry of a table that FirstPass sized and moves the counter on. If the
// text defines more than was counted, -1 comes back and the counter stays.
int32_t CRoom::NextDescIndex(size_t nSize, int32_t& nCounter) {
    if (nCounter < 0 || size_t(nCounter) >= nSize) {
        ReportError("Room description table overflow");
        return -1;
    }
    return nCounter++;
}

// Drops the current token and one optional comma after it, so that 1, 2 and 1 2 read alike.
int32_t CRoom::ScanSkipComma() {
    if (ScanToken() == ',') ScanToken();
    return m_pDesc->m_token.nKind;
}

// Labels are compared as text: a number becomes its decimal form, so 0x10 and 16 name the same
// label, and words are upper-cased, so their case does not matter. The token is not advanced.
int CRoom::ReadLabel(std::string& strLabel) {
    const CRoomToken& tok = m_pDesc->m_token;
    if (tok.nKind == kTokInt) {
        strLabel = std::to_string(tok.nInt);
        return 1;
    }
    if (!ReadWord(1)) return 0;
    strLabel = DescText();
    return 1;
}

int CRoom::ReadRequiredWord(int bUpper) {
    if (ReadWord(bUpper)) return 1;
    ReportError("Syntax Error: %s", TokenText().c_str());
    return 0;
}

namespace {

using CLabels = std::map<std::string, int32_t>;

// A label of the group being built (its index), else of the room (index + nRoomOffset, or the
// plain index when no group is being built); false when neither defines it.
bool FindRef(const CLabels& group, const CLabels& room, bool bGroup, int32_t nRoomOffset,
             const std::string& strLabel, int32_t& nOut) {
    if (bGroup) {
        auto it = group.find(strLabel);
        if (it != group.end()) {
            nOut = it->second;
            return true;
        }
    }
    auto it = room.find(strLabel);
    if (it == room.end()) return false;
    // The offset tells a room entry from a group entry in one number: inside a group, room index 3
    // becomes nRoomOffset + 3, while group index 3 stays 3.
    nOut = it->second + (bGroup ? nRoomOffset : 0);
    return true;
}

}  // namespace

// With bAllowUnknown an unresolved label still succeeds and nOut keeps its value. The counting
// pass uses this to step over references, as vertex labels are not recorded there.
int CRoom::ReadVertexRef(CPRGroupDesc* pGroup, int32_t& nOut, int bAllowUnknown) {
    std::string strLabel;
    bool bLabel = ReadLabel(strLabel);
    if (bLabel && FindRef(m_pDesc->m_groupVertexLabels, m_pDesc->m_roomVertexLabels, pGroup,
                          kRoomVertexRef, strLabel, nOut))
        return 1;
    if (bAllowUnknown) return 1;
    ReportError("Unknown vertex %s", bLabel ? strLabel.c_str() : TokenText().c_str());
    return 0;
}

int CRoom::ReadMaterialRef(CPRGroupDesc* pGroup, int32_t& nOut) {
    std::string strLabel;
    bool bLabel = ReadLabel(strLabel);
    if (bLabel && FindRef(m_pDesc->m_groupMaterialLabels, m_pDesc->m_roomMaterialLabels, pGroup,
                          kRoomMaterialRef, strLabel, nOut))
        return 1;
    ReportError("Unknown material %s", bLabel ? strLabel.c_str() : TokenText().c_str());
    return 0;
}

int CRoom::ReadRegionRef(int32_t& nOut) {
    std::string strLabel;
    if (!ReadLabel(strLabel)) {
        ReportError("Unknown region %s", TokenText().c_str());
        return 0;
    }
    // FirstPass numbers the labels in the order of the REGION statements, so nOut is an index into
    // m_pRegions.
    auto it = m_pDesc->m_regionLabels.find(strLabel);
    if (it == m_pDesc->m_regionLabels.end()) {
        ReportError("Unknown region %s", strLabel.c_str());
        return 0;
    }
    nOut = it->second;
    return 1;
}

// Stores a computed vertex and returns the number to refer to it by. Without a group, or for the
// __GLOBAL one, it goes to the room's table and gets kRoomVertexRef added; otherwise it goes to
// the group's table and the plain index is returned. m_iVertex counts for both, so it must match
// the table in use. A full table gives -1.
int32_t CRoom::AddDerivedVertex(CPRGroupDesc* pGroup, const CVector& p) {
    CRoomDescState& st = *m_pDesc;
    if (!pGroup || pGroup == st.m_pGlobal) {
        int32_t n = NextDescIndex(m_pVertices.size(), st.m_iVertex);
        if (n < 0) return -1;
        m_pVertices[size_t(n)] = p;
        return n + kRoomVertexRef;
    }
    int32_t n = NextDescIndex(pGroup->m_pVertices.size(), st.m_iVertex);
    if (n < 0) return -1;
    pGroup->m_pVertices[size_t(n)] = p;
    return n;
}

// The barrier waits in m_pendingBarriers until SecondPass appends it to m_pBarriers at the end of
// a successful parse.
void CRoom::AddBarrier(int32_t nKind, int32_t x1, int32_t z1, int32_t x2, int32_t z2,
                       int32_t nSection) {
    RoomBarrier b;
    b.m_anRegion[0] = RoomBarrier::kAllRegions;
    b.m_nKind = nKind;
    b.m_nReserved = nSection;
    b.m_nX1 = x1;
    b.m_nZ1 = z1;
    b.m_nX2 = x2;
    b.m_nZ2 = z2;
    m_pDesc->m_pendingBarriers.push_back(b);
}

void CRoom::ClearBarrierList() { m_pDesc->m_pendingBarriers.clear(); }

// Reads a list such as 1-4, 2 IN 0.5 into phases 1, 2, 3, 4, 2 and the interval 0.5. pPhases needs
// kRoomDescMaxPhases entries; unused ones stay -1. The IN part is required, and on success the
// token after the interval is current.
int CRoom::ReadPhaseList(int16_t* pPhases, float& fInterval) {
    std::fill(pPhases, pPhases + kRoomDescMaxPhases, int16_t(-1));
    int n = 0;
    auto add = [&](int32_t v) {
        if (n == kRoomDescMaxPhases) {
            ReportError("Too many phases (max = %d)", kRoomDescMaxPhases);
            return false;
        }
        pPhases[n++] = int16_t(v);
        return true;
    };
    int32_t nLast = 0;
    ScanToken();
    if (!ReadInt(nLast) || !add(nLast)) return 0;
    for (;;) {
        int32_t nKind = ScanToken();
        if (nKind == kKwIn) {
            ScanToken();
            if (!ReadFloat(fInterval)) return 0;
            ScanToken();
            return 1;
        }
        if (nKind != ',' && nKind != '-') {
            ReportError("Bad PHASE syntax");
            return 0;
        }
        int32_t nNext = 0;
        ScanToken();
        if (!ReadInt(nNext)) return 0;
        if (nKind == ',') {
            if (!add(nNext)) return 0;
        } else {
            // A range runs either way and its start is already in the list: 5-3 adds 4 and 3, 5-5
            // adds nothing.
            for (int32_t v = nLast; v != nNext;) {
                v += nNext > v ? 1 : -1;
                if (!add(v)) return 0;
            }
        }
        nLast = nNext;
    }
}

// Returns the lines a MESH needs, with its new vertices in nVertices: a box has 12 edges and 8
// corners, a pyramid 8 and 5. Zero means an unknown shape, a bad number or a refused size.
int32_t CRoom::CountMesh(int32_t& nVertices) {
    nVertices = 0;
    int32_t nShape = ScanToken();
    if (nShape == kKwBox) {
        nVertices = 8;
        return 12;
    }
    if (nShape == kKwPyramid) {
        nVertices = 5;
        return 8;
    }
    if (nShape != kKwPlane) return 0;
    int32_t nIgnored = 0;
    for (int i = 0; i < 4; ++i) {
        ScanSkipComma();
        ReadVertexRef(nullptr, nIgnored, 1);
    }
    int32_t p = 0, q = 0;
    ScanSkipComma();
    if (!ReadInt(p)) return 0;
    ScanSkipComma();
    if (!ReadInt(q)) return 0;
    if (p < 0 || q < 0) return 0;
    // The sum is formed in 64 bits, as p + q + 4 could overflow before the check. With p = 3 and q
    // = 2 a plane takes 9 lines and 10 vertices.
    int32_t nLines = CheckedSize(*this, int64_t(p) + q + 4);
    if (nLines) nVertices = 2 * (p + q);
    return nLines;
}

// Serves SOLID as well as the generators SHELVES and STAIRCASE, told apart by the current token,
// which must still be the keyword. Returns the polygon count; nVertices and atomName are cleared
// first, and only a generator sets the name.
int32_t CRoom::CountSolid(int32_t& nVertices, uint32_t& atomName) {
    nVertices = 0;
    atomName = 0;
    int32_t nKeyword = m_pDesc->m_token.nKind;
    if (nKeyword == kKwShelves || nKeyword == kKwStaircase) {
        ScanSkipComma();
        if (!ReadWord(0)) {
            ReportError(nKeyword == kKwShelves ? "Unnamed SHELVES not allowed"
                                               : "Unnamed STAIRCASEs not allowed");
            return 0;
        }
        atomName = Symbols.Add(DescText());
        // SHELVES: flags, width, height, depth, cabinet, board, boards; STAIRCASE: flags and
        // twelve numbers.
        std::vector<double> values(nKeyword == kKwShelves ? 7 : 13);
        for (double& v : values) {
            ScanSkipComma();
            if (!ReadDouble(v)) return 0;
        }
        int32_t nGenVertices = 0;
        int32_t nPolygons = CountGeneratorPolys(nKeyword, values, nGenVertices);
        nPolygons = CheckedSize(*this, nPolygons);
        if (nPolygons) nVertices = CheckedSize(*this, nGenVertices);
        // A refused vertex count voids the polygons too, so both come out 0; a generator that
        // reports no vertices keeps its polygons.
        return nVertices || !nGenVertices ? nPolygons : 0;
    }
    int32_t nShape = ScanToken();
    if (nShape == kKwBox) {
        nVertices = 8;
        return 6;
    }
    if (nShape == kKwPyramid) {
        nVertices = 5;
        return 5;
    }
    if (nShape == kKwSphere) {
        int32_t nIgnored = 0;
        double dRadius = 0.0;
        int32_t n = 0;
        ScanSkipComma();
        ReadVertexRef(nullptr, nIgnored, 1);
        ScanSkipComma();
        if (!ReadDouble(dRadius)) return 0;
        ScanSkipComma();
        if (!ReadInt(n) || n <= 0) return 0;
        int32_t nPolygons = CheckedSize(*this, int64_t(n) * n);
        // n = 4 gives 16 polygons and 3 * 4 + 2 = 14 vertices. The product cannot overflow, as n *
        // n has passed the check.
        if (nPolygons) nVertices = (n - 1) * n + 2;
        return nPolygons;
    }
    if (nShape == kKwSurface) {
        ScanSkipComma();
        if (!ReadWord(1)) return 0;
        std::string strName = DescText();
        int32_t nFaces = 0, nSurfaceVertices = 0;
        if (!SpacesPort()->SurfaceSize(strName, nFaces, nSurfaceVertices)) {
            ReportError("Surface %s not found or corrupt", strName.c_str());
            return 0;
        }
        int32_t nPolygons = CheckedSize(*this, nFaces);
        int32_t nChecked = CheckedSize(*this, nSurfaceVertices);
        if (!nPolygons || (nSurfaceVertices && !nChecked)) return 0;
        nVertices = nChecked;
        return nPolygons;
    }
    return 0;
}

// Counts every statement keyword wherever it stands and checks what must be unique.
int CRoom::FirstPass() {
    // Leaves the totals in the room's counters and in m_groupCounts for AllocateFromCounts.
    // Statements are not checked in detail, and a keyword used as a name can be counted like a
    // statement, so tables can end up with spare entries.
    CRoomDescState& st = *m_pDesc;
    using CGroupCount = CRoomDescState::CGroupCount;
    st.m_regionLabels.clear();
    st.m_groupCounts.clear();
    int64_t nVertices = 0, nMaterials = 0, nLights = 0, nWalls = 0, nFloors = 0, nCeilings = 0;
    int64_t nTriggers = 0, nCameras = 0, nSounds = 0, nRegions = 0;
    int64_t nPolygons = 0, nLines = 0, nSprites = 0;  // the __GLOBAL group's
    bool bRoom = false, bWalkArea = false, bOpen = false;
    CGroupCount open;
    // Sizes add up in 64 bits and are refused beyond the descriptors' limit.
    auto add = [this](int32_t& nCount, int64_t nMore) {
        nCount = CheckedSize(*this, int64_t(nCount) + nMore);
    };

    for (;;) {
        int32_t nKind = ScanToken();
        switch (nKind) {
            case kTokEnd:
                // A group still open at the end is counted as if ENDGROUP stood there.
                if (bOpen) st.m_groupCounts.push_back(open);
                // The totals are checked while still 64 bits wide, before the casts and the
                // resizing below; nLights needs no check, as LIGHT has its own limit.
                for (int64_t n : {nVertices, nMaterials, nWalls, nFloors, nCeilings, nTriggers,
                                  nCameras, nSounds, nRegions}) {
                    if (n > kRoomDescMaxTable) {
                        ReportError("Room description table overflow");
                        return 0;
                    }
                }
                m_pVertices.resize(size_t(nVertices));
                m_Materials.resize(size_t(nMaterials));
                m_nLights = int32_t(nLights);
                m_nWalls = int32_t(nWalls);
                m_nFloors = int32_t(nFloors);
                m_nCeilings = int32_t(nCeilings);
                m_nTriggers = int32_t(nTriggers);
                m_nCameras = int32_t(nCameras);
                m_nSounds = int32_t(nSounds);
                m_nRegions = int32_t(nRegions);
                // Entry 0 is the __GLOBAL group even when it is empty; AllocateFromCounts depends
                // on that position and starts the named groups at 1.
                open = CGroupCount{};
                open.nPolygons = CheckedSize(*this, nPolygons);
                open.nLines = CheckedSize(*this, nLines);
                open.nSprites = CheckedSize(*this, nSprites);
                st.m_groupCounts.insert(st.m_groupCounts.begin(), open);  // the __GLOBAL entry
                return 1;
            case kKwRoom:
                if (bRoom) {
                    ReportError("Only one room per file allowed!");
                    return 0;
                }
                bRoom = true;
                break;
            case kKwMaterial:
                if (bOpen)
                    add(open.nMaterials, 1);
                else
                    ++nMaterials;
                break;
            case kKwVertex:
                if (bOpen)
                    add(open.nVertices, 1);
                else
                    ++nVertices;
                break;
            case kKwLight:
                if (nLights == kRoomMaxLights) {
                    ReportError("Max %d light sources are allowed!", kRoomMaxLights);
                    return 0;
                }
                ++nLights;
                break;
            case kKwPolygon:
                if (bOpen)
                    add(open.nPolygons, 1);
                else
                    ++nPolygons;
                break;
            case kKwSprite:
                if (bOpen)
                    add(open.nSprites, 1);
                else
                    ++nSprites;
                break;
            case kKwLine:
                if (bOpen)
                    add(open.nLines, 1);
                else
                    ++nLines;
                break;
            case kKwWall:
                ++nWalls;
                break;
            case kKwFloor:
                ++nFloors;
                break;
            case kKwCeiling:
                ++nCeilings;
                break;
            case kKwWalkarea:
                if (bWalkArea) {
                    ReportError("Only one WALKAREA per ROOM allowed!");
                    return 0;
                }
                bWalkArea = true;
                break;
            case kKwMesh:
            case kKwSolid: {
                int32_t nMeshVertices = 0;
                uint32_t atomUnused = 0;
                int32_t nSize = nKind == kKwMesh ? CountMesh(nMeshVertices)
                                                 : CountSolid(nMeshVertices, atomUnused);
                // Outside a group the lines or polygons go to __GLOBAL but the new vertices to the
                // room's table, the same split that AddDerivedVertex makes.
                if (bOpen) {
                    add(nKind == kKwMesh ? open.nLines : open.nPolygons, nSize);
                    add(open.nVertices, nMeshVertices);
                } else {
                    (nKind == kKwMesh ? nLines : nPolygons) += nSize;
                    nVertices += nMeshVertices;
                }
                break;
            }
            case kKwGroup:
                if (bOpen) {
                    ReportError("Nested GROUPs not supported");
                    return 0;
                }
                ScanToken();
                if (!ReadWord(0)) {
                    ReportError("Unnamed GROUPs not allowed");
                    return 0;
                }
                open = CGroupCount{};
                open.atomName = Symbols.Add(DescText());
                bOpen = true;
                break;
            case kKwEndgroup:
                if (!bOpen) {
                    ReportError("ENDGROUP without GROUP");
                    return 0;
                }
                st.m_groupCounts.push_back(open);
                bOpen = false;
                break;
            case kKwShelves:
            case kKwStaircase: {
                // A generator gets a group of its own under its own name, even inside an open
                // GROUP, whose counts it leaves alone.
                CGroupCount entry;
                entry.nPolygons = CountSolid(entry.nVertices, entry.atomName);
                st.m_groupCounts.push_back(entry);
                break;
            }
            case kKwTrigger:
                ++nTriggers;
                break;
            case kKwCamera:
                ++nCameras;
                break;
            case kKwSndsource:
                ++nSounds;
                break;
            case kKwIwall: {
                if (ScanToken() == kKwUsing) ScanToken();
                int64_t nListed = 0;
                int32_t nIgnored = 0;
                for (;;) {
                    int32_t nEntry = st.m_token.nKind;
                    if (nEntry == '/' || nEntry == '\\') ScanToken();
                    ReadVertexRef(nullptr, nIgnored, 1);
                    ++nListed;
                    if (ScanToken() != ',') break;
                    ScanToken();
                }
                // The token that ended the list may itself be a statement keyword, so it goes back
                // for the main loop to count.
                PushBackToken();
                // A list entry takes 6 walls and 2 vertices, so three entries make 18 walls and 6
                // vertices.
                nWalls += 6 * nListed;
                nVertices += 2 * nListed;
                break;
            }
            case kKwRegion: {
                ScanToken();
                std::string strLabel;
                if (!ReadLabel(strLabel)) break;
                // The label gets the region's position among the counted REGION statements as its
                // index; emplace refuses a duplicate.
                if (!st.m_regionLabels.emplace(strLabel, int32_t(nRegions)).second) {
                    ReportError("Region %s already defined", strLabel.c_str());
                    return 0;
                }
                ++nRegions;
                break;
            }
            default:
                break;
        }
    }
}

// Makes every table at its counted size; the entries are in their initial state.
void CRoom::AllocateFromCounts() {
    CRoomDescState& st = *m_pDesc;
    m_pVertices.assign(m_pVertices.size(), CVector{});
    for (auto& pMaterial : m_Materials) {
        pMaterial = std::make_unique<CMaterial>();
        pMaterial->m_nFlags = 0;
    }
    m_pCameras.assign(size_t(m_nCameras), SceneView{});
    for (SceneView& view : m_pCameras) view.Init();
    m_pWalls.clear();
    for (int32_t i = 0; i < m_nWalls; ++i) m_pWalls.push_back(std::make_unique<CWall>());
    m_pFloors.clear();
    for (int32_t i = 0; i < m_nFloors; ++i) m_pFloors.push_back(std::make_unique<CFloor>());
    m_pCeilings.clear();
    for (int32_t i = 0; i < m_nCeilings; ++i) m_pCeilings.push_back(std::make_unique<CCeiling>());
    m_pTriggers.clear();
    for (int32_t i = 0; i < m_nTriggers; ++i)
        m_pTriggers.push_back(std::make_unique<CTriggerArea>());
    m_pRegions.assign(size_t(m_nRegions), CRegion{});
    m_pSounds.clear();
    for (int32_t i = 0; i < m_nSounds; ++i) m_pSounds.push_back(std::make_unique<CSoundSource>());

    st.m_pGlobal = nullptr;
    m_nGroupDescs = 0;
    const auto& global = st.m_groupCounts.front();
    // Creates a descriptor and files it under the low 16 bits of its atom; a later entry with the
    // same key replaces the earlier one. m_GroupDescs shares ownership, so the returned raw
    // pointer stays good while the entry remains.
    auto make = [this](uint32_t atomName, const CRoomDescState::CGroupCount& c) {
        auto pDesc = std::make_shared<CPRGroupDesc>();
        pDesc->m_atomName = atomName;
        pDesc->Allocate(this, c.nPolygons, c.nLines, c.nSprites, c.nMaterials, c.nVertices);
        pDesc->m_nFlags = 0;
        m_GroupDescs[int32_t(atomName & 0xFFFF)] = pDesc;
        return pDesc.get();
    };
    // Made only when loose polygons, lines or sprites exist. Its material and vertex counts are 0,
    // because those entries live in the room's own tables.
    if (global.nPolygons || global.nLines || global.nSprites) {
        st.m_pGlobal = make(Symbols.Add("__GLOBAL"), global);
        ++m_nGroupDescs;
    }
    for (size_t i = 1; i < st.m_groupCounts.size(); ++i) {
        make(st.m_groupCounts[i].atomName, st.m_groupCounts[i]);
        ++m_nGroupDescs;
    }
}

// Fills the tables with the statements' contents. Needs the scanner at the start of the text and
// the tables at their counted sizes; returns 0 at the first statement that fails, before m_bParsed
// is set here.
int CRoom::SecondPass() {
    CRoomDescState& st = *m_pDesc;
    st.ResetPass();
    ScanToken();
    for (;;) {
        int32_t nKind = st.m_token.nKind;
        if (nKind == kTokNewline) {
            ScanToken();
            continue;
        }
        if (nKind == kTokEnd) break;
        const CRoomStatement* pStatement =
            std::find_if(std::begin(kStatements), std::end(kStatements),
                         [nKind](const CRoomStatement& s) { return s.nKeyword == nKind; });
        if (pStatement != std::end(kStatements)) {
            if (!(this->*pStatement->pfnParse)()) return 0;
            continue;
        }
        std::string strText = TokenText();
        // These keywords have no statement of their own at room level, so meeting one hints at a
        // missing GROUP line.
        if (nKind == kKwShaded || nKind == kKwPos || nKind == kKwScale || nKind == kKwRotate)
            ReportError("Syntax Error: %s (Missing GROUP ?)", strText.c_str());
        else
            ReportError("Syntax Error: %s", strText.c_str());
        return 0;
    }

    // Appended, not assigned: barriers already in the room stay in front.
    m_pBarriers.insert(m_pBarriers.end(), st.m_pendingBarriers.begin(), st.m_pendingBarriers.end());
    m_nBarriers = int32_t(m_pBarriers.size());
    ClearBarrierList();
    m_bParsed = 1;
    AssignSpans();
    // A room without LIGHT still gets one light, of strength 1 at (0, 200, 0).
    if (m_nLights == 0) {
        m_nLights = 1;
        m_avLight[0] = CVector{0.0f, 200.0f, 0.0f};
        m_afLux[0] = 1.0f;
    }
    return 1;
}

// Counts, allocates, then fills, scanning the same text twice. The order matters: NextDescIndex
// refuses entries beyond the sizes the first pass found, and a failed first pass stops before the
// tables are rebuilt.
int CRoom::ParseDescription(const char* pszText) {
    BeginScan(pszText);
    m_pDesc->ResetPass();
    m_pDesc->m_pGlobal = nullptr;
    if (!FirstPass()) return 0;
    AllocateFromCounts();
    BeginScan(pszText);
    return SecondPass();
}

// Reads the room name and the ACTOR and PATH statements and passes over the rest, so no geometry
// tables are built. Returns 0 when the room number or one of these statements is bad; a text
// without ROOM leaves strName untouched.
int CRoom::ParseHeader(const char* pszText, std::string& strName, size_t nNameSize) {
    BeginScan(pszText);
    // The whole text once: every name becomes an atom and bad strings are told about.
    while (ScanToken() != kTokEnd) {}
    BeginScan(pszText);
    m_pDesc->ResetPass();
    for (;;) {
        int32_t nKind = ScanToken();
        if (nKind == kTokEnd) return 1;
        if (nKind == kKwRoom) {
            if (ScanToken() == kKwCommon) ScanToken();
            int32_t nNumber = 0;
            if (!ReadInt(nNumber)) return 0;
            SkipSeparators();
            if (!ReadWord(0)) {
                PushBackToken();
                continue;
            }
            std::string strRoom = DescText();
            if (strRoom.size() > size_t(kRoomMaxName)) {
                ReportError("Room name too long (max %d)!", kRoomMaxName);
                strRoom.resize(size_t(kRoomMaxName));
            }
            // nNameSize counts a terminator: 8 allows seven characters, and 0 gives an empty name.
            strName = strRoom.substr(0, nNameSize ? nNameSize - 1 : 0);
        } else if (nKind == kKwActor) {
            if (!ParseActor()) return 0;
            // ParseActor ends on the token after its statement; pushing it back lets the scan at
            // the top of the loop return it.
            PushBackToken();
        } else if (nKind == kKwPath) {
            if (!ParsePath()) return 0;
            PushBackToken();
        }
    }
}

// Mode 0 reads the header, other modes parse the full text, and mode 2 adds shadow maps. A file
// that cannot be opened or read returns early and leaves the room unchanged; once parsing has run,
// the path and m_bFromDescription are set whatever the result.
int CRoom::LoadDescription(const std::string& strPath, std::vector<std::string>* pTextures,
                           int nMode, std::string& strName, size_t nNameSize, uint32_t* pAtomPath) {
    platform::File file;
    if (!file.Open(strPath, platform::File::modeRead | platform::File::shareDenyNone)) {
        ErrorStr(strPath.c_str(), kErrNotOpenable);
        return 0;
    }
    std::vector<char> text;
    try {
        uint64_t nLength = file.GetLength();
        // One byte more than the file, for the terminator the scanner stops at.
        text.resize(size_t(nLength) + 1);
    } catch (const std::bad_alloc&) {
        ErrorStr(strPath.c_str(), kErrNoMemory);
        return 0;
    } catch (const std::length_error&) {
        ErrorStr(strPath.c_str(), kErrNoMemory);
        return 0;
    }
    try {
        if (file.Read(text.data(), text.size() - 1) != text.size() - 1) return 0;
    } catch (const platform::FileException&) {
        return 0;
    }
    text.back() = 0;

    // Creates the scan state so that the texture list can be attached before parsing; the
    // BeginScan calls of the parsers reuse it.
    BeginScan("");
    m_pDesc->m_pTextureNames = pTextures;
    m_pDesc->m_atomPath = 0;
    int nResult = 0;
    if (nMode == 0) {
        nResult = ParseHeader(text.data(), strName, nNameSize);
    } else {
        nResult = ParseDescription(text.data());
        strName = m_strName.substr(0, nNameSize ? nNameSize - 1 : 0);
    }
    // Must be read before EndScan, which destroys the state.
    if (pAtomPath) *pAtomPath = m_pDesc->m_atomPath;
    EndScan();
    // Freed after EndScan, as the state points into this text.
    text = {};
    file.Close();

    if (nMode == 2) CalcRoomShadowMaps(this);
    int32_t nType = 0;
    if (SpacesPort()->GetTextureType(MapName(), nType) && nType == 1) SpacesPort()->RemoveItem(MapName(), false);
    ScenePort()->ClearPartialRedraw();
    m_bFromDescription = 1;
    m_pszDescPath = strPath;
    // The length includes a terminator: a path of 10 characters stores 11.
    m_nDescPathLen = int32_t(strPath.size() + 1);
    return nResult;
}
