#pragma once

// The in-memory model of one room of a space: vertices, materials, wall, floor and ceiling
// sections, regions, walk area, lights, start, trigger areas, barriers, cameras, sound sources,
// background and furniture group descriptors. One room at a time is the current room
// (g_pCurrentRoom), set by the scene when it builds a room and cleared when it leaves a space.
// Used on the main thread only.
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/Material.h"
#include "platform/files/File.h"
#include "rooms/Region.h"
#include "rooms/RoomBarrier.h"
#include "rooms/RoomNavigation.h"
#include "rooms/RoomSurface.h"
#include "rooms/SceneView.h"
#include "rooms/SoundSource.h"
#include "rooms/TriggerArea.h"

class CPRGroup;
class CPRGroupDesc;
class CTriMesh;
struct CDescShape;
struct CPRTexCoord;
struct CRoomDescGroupScope;
struct CRoomDescState;

// Lists that CRoom::Write stores in place of the room's own; a null list means the room's.
struct CRoomFileLists {
    const std::vector<const CWall*>* pWalls = nullptr;
    const std::vector<const CFloor*>* pFloors = nullptr;
    const std::vector<const CCeiling*>* pCeilings = nullptr;
    const std::vector<const RoomBarrier*>* pBarriers = nullptr;
    const std::vector<const CPRGroupDesc*>* pGroupDescs = nullptr;
    const std::vector<const SceneView*>* pCameras = nullptr;
    const std::vector<const CTriggerArea*>* pTriggers = nullptr;
    const std::vector<const CSoundSource*>* pSounds = nullptr;
};

inline constexpr int kRoomMaxName = 64;
inline constexpr int kRoomMaxPath = 260;
inline constexpr int kRoomMaxLights = 8;
// The size of a visibility set.
inline constexpr int kRoomMaxRegions = 256;
inline constexpr int kRoomMaxWalk = 99;
// The walk-area centre is only computed below this many corners.
inline constexpr int kRoomWalkCentroidLimit = 50;
// The trigger list grows by this many entries.
inline constexpr int kTriggerListStep = 10;
// x of m_vStart when the room has no start position.
inline constexpr float kNoStart = FLT_MAX;
// Vertices beyond this x or z do not count for the bounds.
inline constexpr float kRoomBoundsLimit = 95000.0f;

// Strings of the resource pack.
inline constexpr int32_t kStrRoomDamaged = 697;
inline constexpr int32_t kStrRoomName = 717;
inline constexpr int32_t kStrRoomNotOpenable = 745;

class CRoom : public CBrightnessSource {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Empties the room's values (counts 0, defaults); 1.
    int Init();
    // Clears the scene's owner-region cache, then drops every list; name, path and strings stay.
    void Reset();

    // Loads the stored room of that name into this room and creates it; 0 after a failure,
    // which the user is told about.
    int LoadRoom(const std::string& strName);
    // The binary room file (RoomFile.cpp). Each answers 0 after a file error, which is
    // reported with the file's name.
    static int WriteSignature(platform::File& file);
    // 1 when the next four bytes are the signature.
    static int ReadSignature(platform::File& file);
    // Every field in order; 0 at the first failure. A descriptor the reader could not take back
    // is left out.
    int Write(platform::File& file, const CRoomFileLists& lists = {}) const;
    // The whole room; 0 for a wrong signature or a damaged file (counts, lengths and indices out
    // of range), and then the lists read so far stay. Every material's flags become 0x1FF. The
    // name is not taken from the file. A panorama or sound file name that breaks the rule of
    // names from outside is dropped with a trace line.
    int Read(platform::File& file);
    // The init and exit functions from the file's head; 0 for a wrong signature.
    static int ReadHeader(platform::File& file, uint32_t& atomInit, uint32_t& atomExit);

    // Makes the filled room ready for the scene; 1 when every floor, ceiling and trigger area
    // was prepared.
    int Create();
    // Runs the exit FUNCTION once per room; 1.
    int RunExitFunc();
    // Gives the room's start routine its pending run before the client lets the room go (the
    // document's close, the session's end): the init FUNCTION is called once, with the INT 0,
    // when the source store holds it, and the modified flag is cleared.
    void RunInitFunc();

    // The region holding the point (x and z), the hint tried first; -1 for none. While the owner
    // is in the archive room every point is in region 0.
    int32_t FindRegion(const CVector& p, int32_t nHint);
    int32_t FindRegionXZ(int32_t x, int32_t z, int32_t nHint);
    // FindRegion without the archive-room rule.
    int32_t FindRegionNoHintCheck(const CVector& p, int32_t nHint);
    // The first floor (ceiling) whose outline holds the point; 1, else -1 and null with 0.
    // Sections whose m_nReserved2 is not 0 are passed over, which is every section built.
    int FindFloorAt(const CVector& p, int32_t& nIndex, CFloor*& pFloor);
    int FindCeilingAt(const CVector& p, int32_t& nIndex, CCeiling*& pCeiling);
    // A section by its GetUniqueId; null for none.
    CRoomSurface* FindSurfaceById(int32_t nId);
    // Layer values (bits 11-12 of a material) are taken by wall, floor and ceiling sections; a
    // ceiling of a room that shows a panorama refuses them, the panorama covering it.
    bool RefusesLayerValue(const CRoomSurface& surface) const;

    // Brightness step 0..31 of a polygon under light 0 only.
    int32_t CalcBrightness(int32_t nPoints, const CVector* pPoints) override;
    // "__MAP_<name>", the content-store item of the room's map picture.
    std::string MapName() const;

    // With bReuse an equal material (compared in nMode) is used instead and pMaterial deleted;
    // the material's index.
    int32_t AddMaterial(std::unique_ptr<CMaterial> pMaterial, int32_t bReuse, int32_t nMode);
    // After section (nKind, nSection)'s range in a polygon buffer (non-zero: back) changed by
    // nDelta, moves the ranges of the other sections of that buffer that begin behind nFirst.
    void ShiftPolyRanges(int32_t nBuffer, int32_t nFirst, int32_t nDelta, int32_t nSection,
                         int32_t nKind);
    // Appends to the trigger list; the entry's number.
    int32_t RegisterTrigger(CTrigger* pTrigger);
    // Plays each sound source; 1.
    int StartSoundSources();

    // Room description: the group statements (RoomDescGroups.cpp). Each handler starts on its
    // keyword and answers 1 with the next statement's first token current, or 0 after a report.
    int ParseGroup();
    int ParsePolygon(CPRGroupDesc* pGroup);
    int ParseLine(CPRGroupDesc* pGroup);
    int ParseMesh(CPRGroupDesc* pGroup);
    int ParseSolid(CPRGroupDesc* pGroup);
    int ParseSprite(CPRGroupDesc* pGroup);
    int ParseShelves();
    int ParseStaircase();
    // The second pass's rows: POLYGON ... SPRITE outside groups fill the current (__GLOBAL)
    // group.
    int ParseTopPolygon();
    int ParseTopLine();
    int ParseTopMesh();
    int ParseTopSolid();
    int ParseTopSprite();
    // The next polygon (line) of the group through the checked fill; its index, or -1 after
    // the overflow report. pUV null: no texture coordinates.
    int32_t AddGroupPolygon(CPRGroupDesc* pGroup, int32_t nFlags, const int32_t (&anVertex)[4],
                            int32_t nMaterial, int32_t bTransp, uint32_t crColour,
                            const CPRTexCoord* pUV);
    int32_t AddGroupLine(CPRGroupDesc* pGroup, int32_t nFrom, int32_t nTo, float fWidth,
                         int32_t nMaterial, int32_t bTransp, uint32_t crColour);
    // The section statements (RoomDescSections.cpp): nKind is kSurfaceWall, kSurfaceFloor or
    // kSurfaceCeiling.
    int ParseWallFloorCeiling(int32_t nKind);
    int ParseWall() { return ParseWallFloorCeiling(kSurfaceWall); }
    int ParseFloor() { return ParseWallFloorCeiling(kSurfaceFloor); }
    int ParseCeiling() { return ParseWallFloorCeiling(kSurfaceCeiling); }
    int ParseIWall();
    // The next wall over the vertex list, always depth-tested; tile -1 means 64 and 128. 0 after
    // "IWALL: Vertex %d is not on the wall!".
    int AddWallSection(std::span<const int32_t> vertices, int32_t nMaterial, int32_t bOneSided,
                       int32_t bTransp, int32_t bDistLight, int32_t bNoSmap, int32_t bNoBlock,
                       int32_t nTileW, int32_t nTileH);
    // DOOR, WINDOW, PICFILE or SIGN at the current token; null after a failure (PICTURE has no
    // form and always fails).
    std::shared_ptr<CProp> ParseFeature(int32_t nBits);
    // Scans, then AT x, y and SIZE w, h in any order; -1 for what is not given, bGiven when
    // either came.
    void ReadFeatureRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, bool& bGiven);
    // The regionalisation that closes a full parse; its reports never fail it.
    void AssignSpans();

private:
    // Helpers of the group and section statements.
    int ReadTransp(int32_t& bTransp, uint32_t& crColour);
    int ReadPaintClause(CPRGroupDesc* pGroup, const char* pszMissing, int32_t& bTransp,
                        uint32_t& crColour, int32_t& nMaterial);
    int ReadVertexAndFloats(CPRGroupDesc* pGroup, int32_t& nRef, std::span<float> values);
    CVector VertexRefPosition(const CPRGroupDesc* pGroup, int32_t nRef) const;
    bool AddShapeVertices(CPRGroupDesc* pGroup, const CDescShape& shape,
                          std::span<const int32_t> given, std::vector<int32_t>& refs);
    std::shared_ptr<CTriMesh> ReadSurfaceShape(CPRGroupDesc* pGroup);
    CRoomDescGroupScope BeginGroupScope();
    void EndGroupScope(const CRoomDescGroupScope& scope);
    CPRGroupDesc* ReadGroupName(const char* pszUnnamed, const char* pszUnknown);
    int ParseGroupBody(CPRGroupDesc* pGroup);
    int ParseShelvesBody(CPRGroupDesc* pGroup);
    int ParseStaircaseBody(CPRGroupDesc* pGroup);
    int ReadThreeMaterials(CPRGroupDesc* pGroup, int32_t (&anMaterial)[3]);
    bool FitGenerated(CPRGroupDesc* pGroup, int32_t nPolygons, int32_t nVertices);
    bool TakeGenerated(CPRGroupDesc* pGroup, int32_t nKind, int32_t bNoClimb,
                       std::span<const uint8_t> description, int32_t nPolygons,
                       int32_t nVertices, const std::function<bool()>& fnBuild,
                       const char* pszBad);
    int ReadSectionVertices(std::vector<int32_t>& vertices, std::vector<int32_t>* pModes,
                            const char* pszTooMany);
    std::vector<CVector> SectionPoints(std::span<const int32_t> vertices) const;
    void AddWallBarriers(CWall& wall, int32_t nSection);
    void PrepareSectionSmap(CRoomSurface& section, int32_t nIndex);
    std::shared_ptr<CProp> ParseDoor(int32_t nBits);
    std::shared_ptr<CProp> ParseWindow();
    std::shared_ptr<CProp> ParsePicFile(int32_t nBits, const char* pszCannotCreate);

public:

    // Movement and placement (RoomNavigation.cpp).
    // True everywhere while the walk area has fewer than 3 corners.
    bool InWalkArea(double x, double z) const;
    // 1 with the walk area's centroid; 0 with (0, 0) without a walk area, from
    // kRoomWalkCentroidLimit corners on, or for an outline without area.
    int GetWalkAreaCenter(double& x, double& z) const;
    // Up to 7 draws of the runtime's rand over the bounds; 0 with (0, 0) after 7 misses. A room
    // whose bounds have no width or depth answers (0, 0) and 1 without drawing.
    int RandomWalkPoint(double& x, double& z);
    // The walk area over room vertex numbers, each corner moved inward by fInset along both of
    // its edges; 0, keeping the old area, for fewer than 3 numbers or a number outside the table.
    int SetWalkArea(int32_t n, const int32_t* pIndices, float fInset);
    // The barrier (nKind 0: any kind) crossed by the move nearest to from, the first of equals;
    // -1 for none. Barrier nSkip is passed over.
    int32_t FindBlockingSegment(const CVector& from, const CVector& to, int32_t nRegion,
                                int32_t nKind, int32_t nSkip) const;
    // The same on the move truncated to integers, with the crossing.
    int32_t FindBlockingPoint(const CVector& from, const CVector& to, CGridPoint& crossing,
                              int32_t nRegion, int32_t nKind, int32_t nSkip) const;
    // Where a new object goes (FP_ flags); 0, or -1 for FP_OWNER_VIS with FP_NO_STACK.
    int GetPlacementPoint(CVector& point, uint32_t nFlags);
    // A standing place and heading (radians) for an actor; 0 when the flags name no way to
    // find one.
    int FindStandPoint(CVector& point, int32_t& nFlag, float& fHeading, int32_t nGroup,
                       const CVector& from, float fDistance, uint32_t nFlags);
    // Moves the point (y set to 0) along the wall's normal by max(50, the plan diagonal of dx
    // and dz); 0, or -1 for a wall that does not exist. dy is not used.
    int PointInFrontOfWall(CVector& point, int32_t dx, int32_t dy, int32_t dz,
                           int32_t nWall) const;
    // Furniture of the current space (RoomFurniture.cpp) from a descriptor kept elsewhere (the
    // room's list). Null for a null descriptor, without a space or when no valid group came.
    CPRGroup* AddFurniture(uint32_t nNumber, CPRGroupDesc* pDesc, int32_t nIgnored,
                           const char* pszText);
    // The same for a dynamic descriptor the caller owns: the group made from it takes it, else
    // (no space, a failed incarnation) it stays with the caller.
    CPRGroup* AddFurniture(uint32_t nNumber, std::unique_ptr<CPRGroupDesc>& pDesc,
                           int32_t nIgnored, const char* pszText);
    // Removes every dynamic group; 0 without a current space.
    int RemoveAllFurniture();
    // What the space's number removal answered; 0 without a space or the group.
    int RemoveGroup(uint32_t nNumber);
    // Enters each trigger area holding the point that is not active yet.
    void CheckTriggers(const CVector& p);
    // Leaves the current room's active trigger area when the point lies outside it.
    void CheckTriggerLeave(int32_t nIgnored, const CVector& p);

    // Room-description parser (RoomDesc*.cpp). Its state exists for one parse only.
    // Starts scanning the zero-terminated text at line 1, making the state when there is none.
    void BeginScan(const char* pszText);
    // Drops the parser state.
    void EndScan();
    CRoomDescState* DescState() { return m_pDesc.get(); }
    // Makes the next token current (the pushed-back one first) and answers its kind.
    int32_t ScanToken();
    // One token deep: does nothing while a token is pushed back already.
    void PushBackToken();
    // Scans once, and again while the token is a comma or a semicolon.
    void SkipSeparators();
    // A name's, string's or keyword's text into the text buffer (DescText), upper-cased with
    // bUpper; any other token empties it and answers 0.
    int ReadWord(int bUpper);
    const char* DescText() const;
    // Signed numbers from the current token; 0 with the output 0 after a report. A real read
    // as an integer is rounded to nearest with a warning and still succeeds.
    int ReadDouble(double& dOut);
    int ReadFloat(float& fOut);
    int ReadInt(int32_t& nOut);
    // A name in place of the number gives the default.
    int ReadDoubleOr(double& dOut, double dDefault);
    // x [,] y , z, or x [,] z for (x, 0, z): the second comma tells the two forms apart.
    int ReadVector(CVector& vOut);
    // r [,] g [,] b as the packed colour r | g << 8 | b << 16.
    int ReadColour(int32_t& nOut);
    // The current token as the syntax messages show it.
    std::string TokenText() const;
    // One problem of the description: an error box titled with the line, after telling the
    // listening room editors the line. Never stops the parse itself.
    void ReportError(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // Reads the description file and parses it: nMode 0 the header only, 1 in full, 2 in full
    // and then the shadow maps. The room name (at most nNameSize - 1 characters) goes to
    // strName and the PATH atom (0 for none) to *pAtomPath, also after a failed parse. Every
    // MATERIAL texture name is appended to pTextures when given.
    int LoadDescription(const std::string& strPath, std::vector<std::string>* pTextures, int nMode,
                        std::string& strName, size_t nNameSize, uint32_t* pAtomPath);
    // The ROOM, ACTOR and PATH statements only; 0 when ROOM lacks its number or ACTOR fails.
    int ParseHeader(const char* pszText, std::string& strName, size_t nNameSize);
    // Both passes over the text; 1 when the whole text was processed.
    int ParseDescription(const char* pszText);

    // Statement handlers: each starts on its keyword and answers 1 with the first token after
    // the statement current, or 0 after a report.
    int ParseRoom();
    int ParsePath();
    // INIT and EXIT: the name of the script function the field keeps.
    template <uint32_t CRoom::*Field>
    int ParseFunctionName();
    int ParseControls();
    int ParseResolution();
    int ParseAmbient();
    int ParseBackground();
    int ParseFrustum();
    int ParseStart();
    int ParseLight();
    int ParseCamera();
    int ParseTvScreen();
    int ParseSndSource();
    int ParseSet();
    int ParseVertex();
    int ParseMaterial();
    int ParseChecker(CMaterial& material);
    int ParseWalkArea();
    int ParseRegion();
    int ParseBlock();
    int ParseRegTrig();
    int ParseTrigger();
    int ParseActor();

    // A label: an integer's decimal text, or a name's, string's or keyword's text upper-cased.
    int ReadLabel(std::string& strLabel);
    // For pGroup null the room's labels give plain indices; else the group's labels first, then
    // the room's (+ kRoomVertexRef, + kRoomMaterialRef). bAllowUnknown (the first pass) takes
    // an undefined label without a value.
    int ReadVertexRef(CPRGroupDesc* pGroup, int32_t& nOut, int bAllowUnknown);
    int ReadMaterialRef(CPRGroupDesc* pGroup, int32_t& nOut);
    int ReadRegionRef(int32_t& nOut);
    // A vertex a statement computes: a room vertex (+ kRoomVertexRef) for no group or the
    // __GLOBAL group, else a group vertex; -1 after a table overflow. The positions it is
    // computed from hold their origin already, so no origin is added a second time.
    int32_t AddDerivedVertex(CPRGroupDesc* pGroup, const CVector& p);
    void AddBarrier(int32_t nKind, int32_t x1, int32_t z1, int32_t x2, int32_t z2,
                    int32_t nSection);
    void ClearBarrierList();
    // First-pass sizes of MESH (lines) and SOLID (polygons), starting on the keyword.
    int32_t CountMesh(int32_t& nVertices);
    // SHELVES and STAIRCASE also give their name's atom (0 without a name).
    int32_t CountSolid(int32_t& nVertices, uint32_t& atomName);
    // PHASE n {, n | - n} IN interval, starting on PHASE; all entries -1 first.
    int ReadPhaseList(int16_t* pPhases, float& fInterval);
    // Scans and skips one comma; the kind of the token then current.
    int32_t ScanSkipComma();
    // SEES region, region, ... starting on SEES; 0 after "Illegal region" (256 and above do not
    // fit the visibility sets) or an unknown region.
    int ReadSeesList(std::vector<int32_t>& regions);
    // Room vertices up to the first not followed by a comma, at most 99; starts on the first.
    int ReadVertexList(std::vector<int32_t>& list, const char* pszTooMany);
    // Scans the label that a statement defines; 0 after a report when there is none or it is
    // in labels already (pszDefined, with the label).
    int ReadNewLabel(const std::map<std::string, int32_t>& labels, const char* pszDefined,
                     std::string& strLabel);
    // A function name, upper-cased, of at most 32 characters.
    int ReadFunctionName(std::string& strName);
    // ReadWord, with "Syntax Error: %s" when there is no word.
    int ReadRequiredWord(int bUpper);
    // The index nCounter of a table of nSize entries, the counter advanced; -1 after the report
    // "Room description table overflow" when the first pass sized the table smaller.
    int32_t NextDescIndex(size_t nSize, int32_t& nCounter);

    // Each count equals the size of its list; whoever fills a list keeps both.
    std::string m_strName;
    int32_t m_nFlagWord = 0;  // stored; 2 or more fails IsValidRoom
    int32_t m_bFromDescription = 0;
    int32_t m_nDescPathLen = 0;  // with the terminating NUL; 0 for none
    std::string m_pszDescPath;
    uint32_t m_atomInitFunc = 0;
    uint32_t m_atomExitFunc = 0;
    float m_fAmbient = 0.5f;
    CVector m_vStart{kNoStart, 0.0f, 0.0f};
    float m_fStartDir = 0.0f;
    int32_t m_bFrustum = 0;
    double m_adFrustum[6] = {};  // left, right, bottom, top, near, far
    int32_t m_bCreated = 0;
    int32_t m_bParsed = 0;
    float m_fResolution = 1.0f;
    int32_t m_nLights = 0;
    float m_afLux[kRoomMaxLights] = {};
    CVector m_avLight[kRoomMaxLights] = {};
    int32_t m_bPanorama = 0;
    int32_t m_nPanColor = 0;  // palette index, -1: the texture
    std::string m_strPanTexture;
    int32_t m_nPanHeight = 0;
    int32_t m_anPanRegions[5] = {-1, -1, -1, -1, -1};
    std::string m_strControls;
    int32_t m_nWalk = 0;
    std::vector<CGroundPoint> m_pWalk;
    CVector m_aTvScreen[4] = {};
    int32_t VertexCount() const { return int32_t(m_pVertices.size()); }
    std::vector<CVector> m_pVertices;
    std::vector<std::unique_ptr<CMaterial>> m_Materials;
    int32_t m_nWalls = 0;
    std::vector<std::unique_ptr<CWall>> m_pWalls;
    int32_t m_nCeilings = 0;
    std::vector<std::unique_ptr<CCeiling>> m_pCeilings;
    int32_t m_nFloors = 0;
    std::vector<std::unique_ptr<CFloor>> m_pFloors;
    int32_t m_nGroupDescs = 0;
    // Keyed by the low 16 bits of the descriptor's name atom.
    std::map<int32_t, std::shared_ptr<CPRGroupDesc>> m_GroupDescs;
    int32_t m_nTriggers = 0;
    std::vector<std::unique_ptr<CTriggerArea>> m_pTriggers;
    CTrigger* m_pActiveTrigger = nullptr;  // the area the own actor is inside
    int32_t m_nCameras = 0;
    std::vector<SceneView> m_pCameras;
    int32_t m_bCamerasChanged = 0;  // a script changed a camera since the room was built
    int32_t m_nBarriers = 0;
    std::vector<RoomBarrier> m_pBarriers;
    int32_t m_nRegions = 0;
    std::vector<CRegion> m_pRegions;
    int32_t m_nSounds = 0;
    std::vector<std::unique_ptr<CSoundSource>> m_pSounds;
    CVector m_vMin;
    CVector m_vMax;
    // Sized in steps of kTriggerListStep; m_nTriggerCap is its size, m_nTriggerList the entries.
    std::vector<CTrigger*> m_ppTriggerList;
    int32_t m_nTriggerList = 0;
    int32_t m_nTriggerCap = 0;
    int32_t m_anTexSlot[2] = {-1, -1};  // texture-manager references held, -1 none
    int32_t m_nReserved0 = 0;           // stored, set by nothing
    int32_t m_bModified = 0;
    int32_t m_bExitRun = 0;
    // The description parser's working word; Init sets it to 50.
    int32_t m_nParseWord = 50;
    // The palette indices of the checker a section being built was set up with; the polygon
    // emitter reads them, so builds of two rooms never share them.
    uint8_t m_anBuildChecker[2] = {0, 0};

private:
    void ReleaseLists();
    int ReadNumber(double& dOut, const char* pszWhat, int bInt, const double* pdDefault);
    int FirstPass();
    void AllocateFromCounts();
    int SecondPass();

    std::unique_ptr<CRoomDescState> m_pDesc;
    bool TestRegion(size_t nRegion, const CVector& p);
};

extern template int CRoom::ParseFunctionName<&CRoom::m_atomInitFunc>();
extern template int CRoom::ParseFunctionName<&CRoom::m_atomExitFunc>();

// The current room; null while no space is shown.
extern CRoom* g_pCurrentRoom;

// False for null, for a room that is not alive, for a flag word of 2 or more, for an init atom
// beyond the atom table and for a name longer than kRoomMaxName.
bool IsValidRoom(const CRoom* pRoom);

// Loads the room's display name and registers the describer of room POINTER values; 1.
int RoomInit();
void RoomExit();
// String 717; empty before RoomInit.
const std::string& RoomDisplayName();

// The renderer plug-in's questions about a section.
extern "C" {
// 0 for null; a wall counts its base and its top edge.
int32_t SurfaceVertexCountCB(const CRoomSurface* pSurface);
// Vertex i as the plug-in draws it (wall base and floors at y 0); 0 without a current room or
// for a vertex the section does not have.
int32_t SurfaceVertexCB(const CRoomSurface* pSurface, int32_t i, CVector* pOut);
// The flags word with the section's kind bit.
int32_t SurfaceFlagsCB(const CRoomSurface* pSurface);
}
