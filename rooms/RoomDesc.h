#pragma once

// The room-description language: token codes, the token record and the state of one parse.
// The scanner, the value readers and the statement handlers are members of CRoom
// (RoomDesc*.cpp); the state lives from the start of a parse to its end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "rooms/RoomBarrier.h"

class CPRGroupDesc;

// Token kinds; a single character is its own code.
enum ERoomToken : int32_t {
    kTokNone = -1,
    kTokNewline = 10,
    kTokInt = 256,
    kTokName = 258,
    kTokReal = 259,
    kTokString = 260,
    kTokEq = 263,
    kTokNe = 264,
    kTokLt = 265,
    kTokGt = 266,
    kTokLe = 267,
    kTokGe = 268,
    kTokAssign = 269,
    kTokPower = 273,
    kTokEnd = 278,
    kTokFirstKeyword = 279,
    kTokLastKeyword = 377,
};

// The keyword tokens, in the order of RoomDescKeywords.inc.
enum ERoomKeyword : int32_t {
    kKwRoom = 279,
    kKwMaterial = 280,
    kKwUsing = 281,
    kKwTo = 282,
    kKwVertex = 283,
    kKwTexture = 284,
    kKwLight = 285,
    kKwStart = 286,
    kKwPicture = 287,
    kKwDoor = 288,
    kKwActor = 289,
    kKwPolygon = 290,
    kKwWall = 291,
    kKwZbuf = 292,
    kKwFloor = 293,
    kKwCeiling = 294,
    kKwWalkarea = 295,
    kKwSign = 296,
    kKwPaint = 297,
    kKwStretch = 298,
    kKwCycle = 299,
    kKwFshorten = 300,
    kKwShaded = 301,
    kKwLux = 302,
    kKwPicfile = 303,
    kKwSize = 304,
    kKwAt = 305,
    kKwArea = 306,
    kKwTvscreen = 307,
    kKwPos = 308,
    kKwTile = 309,
    kKwSmap = 310,
    kKwScale = 311,
    kKwW = 312,
    kKwH = 313,
    kKwAmbient = 314,
    kKwNosmap = 315,
    kKwDiff = 316,
    kKwResolution = 317,
    kKwFace = 318,
    kKwPhase = 319,
    kKwBackground = 320,
    kKwFrustum = 321,
    kKwWindow = 322,
    kKwSprite = 323,
    kKwIn = 324,
    kKwTransp = 325,
    kKwSet = 326,
    kKwOrigin = 327,
    kKwPalidx = 328,
    kKwRgb = 329,
    kKwControls = 330,
    kKwLine = 331,
    kKwMesh = 332,
    kKwPlane = 333,
    kKwBox = 334,
    kKwPyramid = 335,
    kKwCylinder = 336,
    kKwSphere = 337,
    kKwGroup = 338,
    kKwEnd = 339,
    kKwEndgroup = 340,
    kKwMap = 341,
    kKwPlanar = 342,
    kKwCylindric = 343,
    kKwOrganic = 344,
    kKwSolid = 345,
    kKwSurface = 346,
    kKwRotate = 347,
    kKwCast = 348,
    kKwNocull = 349,
    kKwTrigger = 350,
    kKwCommon = 351,
    kKwInit = 352,
    kKwNoclimb = 353,
    kKwCamera = 354,
    kKwUp = 355,
    kKwIwall = 356,
    kKwRegion = 357,
    kKwSees = 358,
    kKwWidth = 359,
    kKwNoblock = 360,
    kKwBlock = 361,
    kKwDir = 362,
    kKwDrag = 363,
    kKwPath = 364,
    kKwDistlight = 365,
    kKwChecker = 366,
    kKwShelves = 367,
    kKwNear = 368,
    kKwRegtrig = 369,
    kKwExit = 370,
    kKwArcroom = 371,
    kKwStaircase = 372,
    kKwReg = 373,
    kKwSndsource = 374,
    kKwToreg = 375,
    kKwSpace = 376,
    kKwSolo = 377,
};

inline constexpr int kRoomKeywordCount = kTokLastKeyword - kTokFirstKeyword + 1;
// The text buffer of strings and words, its terminating NUL included.
inline constexpr size_t kRoomDescTextRoom = 32000;
// A word is cut into tokens of at most this many characters.
inline constexpr size_t kRoomDescMaxWord = 255;
// A decimal literal ends after this many characters.
inline constexpr size_t kRoomDescMaxNumber = 100;
// A report is cut to this many bytes, its NUL included.
inline constexpr size_t kRoomDescReportRoom = 1024;
// Room references: a room vertex or material as the group's statements name it.
inline constexpr int32_t kRoomVertexRef = 500000;
inline constexpr int32_t kRoomMaterialRef = 100000;
// Vertex lists of WALKAREA and REGION.
inline constexpr int kRoomDescMaxListVertices = 99;
inline constexpr int kRoomDescMaxPhases = 16;
inline constexpr size_t kRoomDescMaxFunction = 32;

// The message that asks a listening room editor to show a line.
inline constexpr uint32_t kRoomEditorGotoLine = 1114;

// The keyword of a token code; null for any other code.
const char* RoomKeywordText(int32_t nKind);
bool IsRoomKeyword(int32_t nKind);

// The first pass's size of a SHELVES (the flags, width, height, depth, cabinet, board and board
// count) or STAIRCASE (the flags and the twelve numbers) statement, from the generators: the
// polygon count with the vertex count in nVertices; negative when the generator refuses.
int32_t CountGeneratorPolys(int32_t nKeyword, std::span<const double> values, int32_t& nVertices);

// One token. The value field that counts depends on the kind: nInt for integers, nAtom for
// names, dReal for reals, pszText (the state's text buffer) and nLength for strings.
struct CRoomToken {
    int32_t nKind = kTokNone;
    int32_t nLength = 0;
    int32_t nInt = 0;
    uint32_t nAtom = 0;
    double dReal = 0.0;
    const char* pszText = nullptr;
};

// The scanner's state for one parse.
struct CRoomDescState {
    const char* m_pszStart = nullptr;
    const char* m_pszPos = nullptr;
    int32_t m_bPushedBack = 0;
    CRoomToken m_saved;
    CRoomToken m_token;
    int32_t m_nLine = 1;
    // Strings and ReadWord results; readers copy what they keep before the next scan.
    std::array<char, kRoomDescTextRoom> m_szText{};

    // The working state of the parse; each pass starts it again (ResetPass).
    std::map<std::string, int32_t> m_roomVertexLabels;
    std::map<std::string, int32_t> m_roomMaterialLabels;
    std::map<std::string, int32_t> m_regionLabels;  // filled by the first pass
    std::map<std::string, int32_t> m_groupVertexLabels;
    std::map<std::string, int32_t> m_groupMaterialLabels;
    // The next free index in the room, or in the group being built.
    int32_t m_iVertex = 0;
    int32_t m_iMaterial = 0;
    int32_t m_iPolygon = 0;
    int32_t m_iLine = 0;
    int32_t m_iSprite = 0;
    // The next free entry of the room's tables.
    int32_t m_iLight = 0;
    int32_t m_iCamera = 0;
    int32_t m_iSound = 0;
    int32_t m_iTrigger = 0;
    int32_t m_iWall = 0;
    int32_t m_iFloor = 0;
    int32_t m_iCeiling = 0;
    // The group POLYGON, LINE, MESH, SOLID and SPRITE fill: the __GLOBAL group outside groups.
    CPRGroupDesc* m_pGroup = nullptr;
    CPRGroupDesc* m_pGlobal = nullptr;
    int32_t m_bInGroup = 0;
    CVector m_vRoomOrigin;
    CVector m_vGroupOrigin;
    int32_t m_nPaint = -1;
    std::vector<RoomBarrier> m_pendingBarriers;
    int32_t m_bTvScreen = 0;
    uint32_t m_atomPath = 0;
    // Where MATERIAL appends its texture names; null for nowhere.
    std::vector<std::string>* m_pTextureNames = nullptr;

    // First-pass counts of the groups (GROUP, SHELVES, STAIRCASE in text order). Counts are
    // kept whole: a group larger than 16 bits must not wrap to a small table.
    struct CGroupCount {
        uint32_t atomName = 0;
        int32_t nPolygons = 0;
        int32_t nSprites = 0;
        int32_t nLines = 0;
        int32_t nMaterials = 0;
        int32_t nVertices = 0;
    };
    std::vector<CGroupCount> m_groupCounts;

    // Sets the counters, current group, origins, paint and flags for a pass.
    void ResetPass() {
        m_roomVertexLabels.clear();
        m_roomMaterialLabels.clear();
        m_groupVertexLabels.clear();
        m_groupMaterialLabels.clear();
        m_iVertex = m_iMaterial = m_iPolygon = m_iLine = m_iSprite = 0;
        m_iLight = m_iCamera = m_iSound = m_iTrigger = m_iWall = m_iFloor = m_iCeiling = 0;
        m_pGroup = m_pGlobal;
        m_bInGroup = 0;
        m_vRoomOrigin = m_vGroupOrigin = CVector{};
        m_nPaint = -1;
        m_pendingBarriers.clear();
        m_bTvScreen = 0;
    }
};
