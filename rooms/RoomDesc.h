#pragma once

// The room-description language: token codes, the token record and the state of one parse.
// The scanner, the value readers and the statement handlers are members of CRoom
// (RoomDesc*.cpp); the state lives from the start of a parse to its end.
#include <array>
#include <cstddef>
#include <cstdint>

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
// The message that asks a listening room editor to show a line.
inline constexpr uint32_t kRoomEditorGotoLine = 1114;

// The keyword of a token code; null for any other code.
const char* RoomKeywordText(int32_t nKind);
bool IsRoomKeyword(int32_t nKind);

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
};
