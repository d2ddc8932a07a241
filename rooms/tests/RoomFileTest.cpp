/*
 * Round-trips rooms through CRoom::Write and CRoom::Read and checks both the stored bytes and the
 * fields that come back. Most tests build a room, turn it into bytes with the fixture's Written,
 * sometimes edit those bytes, and feed them to Read on a second room. Where reading changes a
 * value, the second and third writings are compared, since the form must settle after one trip.
 * The damaged inputs are fixture files that WriteFixtures makes on request by patching the bytes
 * of a small room. Function names live in the global symbol table, which the fixture sets up
 * before a test body and takes down after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "geometry/Matrix.h"
#include "geometry/testing/ArchiveFile.h"
#include "geometry/testing/SceneFake.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using geometrytest::LE;
using Calls = std::vector<std::string>;

// The root folder is a macro that the build must supply. WriteFixtures writes to this same folder,
// so a run with its switch set changes the inputs of the other tests.
const std::filesystem::path kFixtures = std::filesystem::path(TESS_ROOMS_TEST_DATA) / "room-file";

// The float goes through its bit pattern, so expected bytes match exactly and no rounding or text
// form comes between.
std::string F(float f) { return LE(std::bit_cast<uint32_t>(f)); }
std::string RoomFileI(int32_t n) { return LE(n); }

// A file that cannot be opened gives an empty string and no error, so a caller that needs the
// content has to check for that itself.
std::string Slurp(const std::filesystem::path& path) {
    // Binary mode and the streambuf iterator keep each byte, including line ends and blanks, which
    // a formatted read would skip.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 80 bytes a shelf generator would store; the descriptor keeps them as they are.
std::vector<uint8_t> ShelvesBytes() {
    // The size must agree with the m_nGenSize of 80 that BuildReference sets beside it.
    std::vector<uint8_t> bytes(80);
    // The cast wraps at 256, so the values run over the whole byte range: index 36 gives 255 and
    // index 37 gives 262 - 256 = 6.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// The region is an index into the room's region list; BuildReference passes 0, the one region it
// adds.
CRoomLink PlaceLink(int32_t nRegion) {
    CRoomLink link;
    link.m_nKind = kLinkPlace;
    link.m_strText1 = "hall";
    link.m_nRegion = nRegion;
    link.m_vPos = {10.0f, 0.0f, 20.0f};
    link.m_fDir = 1.5f;
    return link;
}

// The matrix is worked out here with LookAtMatrix, so a camera from this function already holds
// what the reader is expected to derive from the three points.
SceneView Camera() {
    SceneView view;
    view.Init();
    view.m_vEye = {50.0f, 150.0f, 50.0f};
    view.m_vTarget = {54.0f, 150.0f, 54.0f};
    // The up value is a point, one unit above the target, and not a direction.
    view.m_vUp = {54.0f, 151.0f, 54.0f};
    view.m_abRegions[0] = 1;
    CMatrix m;
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, m);
    std::copy(std::begin(m.m), std::end(m.m), view.m_afMatrix);
    return view;
}

// Four vertices, a material, a wall with a door, a floor, a trigger area with link, a barrier,
// a camera, a region, a sound source and one shelf descriptor with a polygon, a line, a
// sprite, generator bytes and a link.
void BuildReference(CRoom& room, uint32_t nMaterialFlags = 0x80000A05) {
    // The lists and their separate counters are set by hand side by side, so anyone who adds an
    // element here must raise the counter too. Indexes such as m_nMaterial = 0 or vertex 3 refer
    // to the lists filled above. Any change to a stored value also changes the bytes, and
    // reference.rom then no longer matches.
    room.m_strName = "Reference";
    room.m_nReserved0 = 7;
    room.m_bFromDescription = 1;
    room.m_pszDescPath = "rooms\\reference.txt";
    // The length counts the closing zero: 19 characters make 20, the number the reference test
    // expects in the header.
    room.m_nDescPathLen = int32_t(room.m_pszDescPath.size() + 1);
    room.m_nFlagWord = 1;
    room.m_atomInitFunc = Symbols.Add("RefInit");
    room.m_atomExitFunc = Symbols.Add("RefExit");
    room.m_fResolution = 2.0f;
    room.m_bParsed = 1;
    room.m_pVertices = {CVector{0, 0, 0}, CVector{400, 0, 0}, CVector{400, 0, 400},
                        CVector{0, 0, 400}};
    room.m_fAmbient = 0.625f;
    room.m_nLights = 3;
    // Three of the light slots are filled, with x at 0, 100 and 200 and lux 0.5, 1.5 and 2.5, so
    // that swapped slots would show.
    for (int i = 0; i < 3; ++i) {
        room.m_avLight[i] = {float(100 * i), 250.0f, 50.0f};
        room.m_afLux[i] = 0.5f + float(i);
    }
    auto pMaterial = std::make_unique<CMaterial>();
    pMaterial->m_strName = "stone";
    pMaterial->m_nFlags = nMaterialFlags;
    pMaterial->m_crColor = 0x336699;
    room.m_Materials.push_back(std::move(pMaterial));

    auto pWall = std::make_unique<CWall>();
    pWall->m_pnVertex = {0, 1};
    pWall->m_nMaterial = 0;
    pWall->m_anRegion[0] = 0;
    auto pDoor = std::make_shared<CDoor>();
    pDoor->m_nDoor = 1;
    pDoor->m_Link = PlaceLink(0);
    pWall->AddProp(pDoor);
    room.m_pWalls.push_back(std::move(pWall));
    room.m_nWalls = 1;
    auto pFloor = std::make_unique<CFloor>();
    pFloor->m_pnVertex = {0, 1, 2, 3};
    pFloor->m_nMaterial = 0;
    room.m_pFloors.push_back(std::move(pFloor));
    room.m_nFloors = 1;

    room.m_pWalk = {{10, 10}, {390, 10}, {390, 390}, {10, 390}};
    room.m_nWalk = 4;
    room.m_aTvScreen[0] = {1, 2, 3};
    room.m_aTvScreen[3] = {4, 5, 6};
    room.m_vStart = {200, 0, 200};
    room.m_fStartDir = 0.75f;
    room.m_bPanorama = 1;
    room.m_nPanColor = -1;
    room.m_strPanTexture = "sky.jpg";
    room.m_nPanHeight = 300;
    room.m_anPanRegions[0] = 0;
    room.m_bFrustum = 1;
    for (int i = 0; i < 6; ++i) room.m_adFrustum[i] = 0.5 * (i + 1);
    room.m_strControls = "walker";

    auto pDesc = std::make_shared<CPRGroupDesc>();
    pDesc->m_atomName = Symbols.Add("Shelf");
    pDesc->m_nKind = GT_SHELVES;
    // The first count is for polygons and the fourth for materials. The fourth is 0, so the
    // polygon and the line below must take their material from the room.
    pDesc->Allocate(&room, 1, 1, 1, 0, 1);
    pDesc->m_pVertices[0] = {5, 6, 7};
    pDesc->m_pPolygons[0].m_nMaterial = kPRRoomMaterialBase;
    // Plain numbers index the group's own vertices and numbers from kPRRoomVertexBase up index the
    // room's. This triangle joins own vertex 0 to room vertices 1 and 2, and -1 leaves the fourth
    // corner unused.
    pDesc->m_pPolygons[0].m_nVertex = {0, kPRRoomVertexBase + 1, kPRRoomVertexBase + 2, -1};
    pDesc->m_pLines[0] = CPRLine{kPRRoomMaterialBase, 0, kPRRoomVertexBase + 3, 2.0f, 0, 0xFF};
    pDesc->m_pSprites[0].m_strName = "candle";
    pDesc->m_pSprites[0].m_anPhase[0] = 0;
    pDesc->SetPosition({100, 0, 100});
    pDesc->m_pGenDesc = ShelvesBytes();
    pDesc->m_nGenSize = 80;
    pDesc->m_pLink = std::make_unique<CRoomLink>(PlaceLink(0));
    // The key is the low 16 bits of the name's atom; a lookup with the full atom could miss the
    // entry.
    room.m_GroupDescs[int32_t(pDesc->m_atomName & 0xFFFF)] = pDesc;
    room.m_nGroupDescs = 1;

    auto pArea = std::make_unique<CTriggerArea>();
    pArea->m_pPoints = {{0, 0}, {100, 0}, {100, 100}};
    pArea->m_nPoints = 3;
    // Only the text of the function names is set here, not the atoms, so a reader that fills the
    // atoms must have looked the texts up.
    std::strcpy(pArea->m_szOnFunc, "OnIn");
    std::strcpy(pArea->m_szOffFunc, "OnOut");
    pArea->m_pLink = std::make_unique<CRoomLink>(PlaceLink(0));
    room.m_pTriggers.push_back(std::move(pArea));
    room.m_nTriggers = 1;

    RoomBarrier barrier;
    barrier.m_anRegion[0] = 0;
    barrier.m_nX2 = 400;
    room.m_pBarriers = {barrier};
    room.m_nBarriers = 1;
    room.m_pCameras = {Camera()};
    room.m_nCameras = 1;
    CRegion region;
    region.m_pnVertex = {0, 1, 2, 3};
    region.SetSees(0);
    room.m_pRegions = {region};
    room.m_nRegions = 1;
    auto pSound = std::make_unique<CSoundSource>();
    pSound->m_pszFile = "chime.wav";
    pSound->m_vPos = {200, 100, 200};
    pSound->m_fVolume = 0.5f;
    room.m_pSounds.push_back(std::move(pSound));
    room.m_nSounds = 1;
}

// The symbol table is made in the constructor and not in a test, because BuildReference adds names
// to it. Rooms are locals of the test bodies, so they are gone before SymbolsExit runs.
class RoomFileTest : public ::testing::Test {
protected:
    RoomFileTest() { EXPECT_TRUE(SymbolsInit()); }
    ~RoomFileTest() override { SymbolsExit(); }

    // The result of Write is checked inside the callback, so a test gets just the bytes; a test
    // that expects a refusal passes its result as nExpect.
    std::string Written(const CRoom& room, int nExpect = 1) {
        return m_file.Written([&](platform::File& f) { EXPECT_EQ(room.Write(f), nExpect); });
    }
    // Gives back the result of CRoom::Read itself, 1 for a room taken and 0 for one refused, and
    // leaves the judgement to the caller.
    int Read(const std::string& bytes, CRoom& room) {
        return m_file.Read(bytes, [&](platform::File& f) { return room.Read(f); });
    }

    roomstest::CTraceLogCapture m_trace;
    geometrytest::CSceneFake m_scene;
    toolkittest::CShellHooksFake m_shell;
    toolkittest::CMediaHooksFake m_media;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CProblemDlgFake m_problems;
    sysfunctest::CTexManHooksFake m_textures;
    geometrytest::CArchiveFile m_file;
};

TEST_F(RoomFileTest, ReferenceRoomWritesTheFixtureAndReadsBackToItsBytes) {
    CRoom room;
    BuildReference(room);
    std::string bytes = Written(room);
    // The stored file pins the layout: a change that writer and reader make together would still
    // pass the round trip below, but not this comparison.
    EXPECT_EQ(bytes, Slurp(kFixtures / "reference.rom"));
    EXPECT_EQ(bytes.substr(0, 4), std::string("TS\0\n", 4));
    // After the four signature bytes come m_nReserved0, m_bFromDescription and the path length,
    // four bytes each, so the path starts at 16.
    EXPECT_EQ(bytes.substr(4, 12), RoomFileI(7) + RoomFileI(1) + RoomFileI(20));
    EXPECT_EQ(bytes.substr(16, 20), std::string("rooms\\reference.txt\0", 20));

    CRoom back;
    back.m_strName = "Loaded";
    ASSERT_EQ(Read(bytes, back), 1);
    EXPECT_TRUE(m_problems.Calls().empty());
    EXPECT_EQ(back.m_strName, "Loaded") << "the name comes from the store, not the file";
    ASSERT_EQ(back.m_Materials.size(), 1u);
    // The reader does not merely mask the flags: 0x80000A05 cut to the low nine bits would be 5,
    // not 0x1FF.
    EXPECT_EQ(back.m_Materials[0]->m_nFlags, 0x1FFu) << "rotation and reflection are lost";
    ASSERT_EQ(back.m_GroupDescs.count(int32_t(Symbols.Find("Shelf") & 0xFFFF)), 1u);
    EXPECT_EQ(back.m_GroupDescs.begin()->second->m_pRoom, &back);
    // BuildReference leaves this atom alone, so its value shows that reading resolved the stored
    // name.
    EXPECT_EQ(back.m_pTriggers[0]->m_atomOnFunc, Symbols.Find("OnIn"));
    EXPECT_EQ(back.m_pSounds[0]->m_pszFile, "chime.wav");
    // The region spans 0 to 400 in x, which puts the centre at 200. BuildReference never sets the
    // centre, so the reader must have computed it.
    EXPECT_EQ(back.m_pRegions[0].m_fCenterX, 200.0f) << "the region's outline was prepared";

    // Written again, only the two fields that do not survive differ.
    CRoom expect;
    // The expected room is built with the flags and the name that a loaded room ends up with,
    // which turns the known losses into an exact comparison of everything else.
    BuildReference(expect, 0x1FF);
    expect.m_strName = "Loaded";
    EXPECT_EQ(Written(back), Written(expect));
}

TEST_F(RoomFileTest, CamerasTakeTheirMatrixFromTheirPoints) {
    CRoom room;
    room.m_pCameras = {Camera()};
    // The matrix is filled with nines that contradict the camera's points, so a reader that kept a
    // stored matrix would be caught.
    std::fill(std::begin(room.m_pCameras[0].m_afMatrix), std::end(room.m_pCameras[0].m_afMatrix),
              9.0f);
    room.m_nCameras = 1;
    CRoom back;
    ASSERT_EQ(Read(Written(room), back), 1);
    SceneView expect = Camera();
    ASSERT_EQ(back.m_nCameras, 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(back.m_pCameras[0].m_afMatrix[i], expect.m_afMatrix[i]);
    EXPECT_EQ(back.m_pCameras[0].m_dFar, 25000.0);
}

TEST_F(RoomFileTest, HeaderFieldsAndEmptyLists) {
    CRoom room;
    room.m_strName = "Plain";
    // An atom that the table cannot name is written as the text "#". After reading, the field
    // therefore holds the atom of "#" and not the old number.
    room.m_atomInitFunc = Symbols.Count() + 40;  // beyond the table
    room.m_nLights = 3;
    // Slot index 7 lies outside the three lights in use; it is filled to show that unused slots
    // are stored as well.
    room.m_avLight[7] = {1, 2, 3};
    room.m_afLux[7] = 4.0f;
    std::string bytes = Written(room);
    // No path: length 0 and no bytes; the name; the flag word; "#"; no exit atom.
    EXPECT_EQ(bytes.substr(12, 4 + 2 + 5 + 4 + 3 + 2), RoomFileI(0) + LE(uint16_t(5)) + "Plain" + RoomFileI(0) +
                                                           LE(uint16_t(1)) + "#" +
                                                           LE(uint16_t(0)));
    // Resolution, parsed, no vertices, ambient, then every light slot.
    size_t nLights = 12 + 4 + 7 + 4 + 3 + 2 + 4 + 4 + 4 + 4;
    // The sum above is 48, which holds just for this room: an empty path and the five letters of
    // "Plain" are counted in it.
    EXPECT_EQ(bytes.substr(nLights, 4), RoomFileI(3));
    // A position takes 12 bytes, so index 7 starts 7 * 12 = 84 bytes after the count. The lux
    // values follow all eight positions, at 96, and index 7 is 28 bytes further.
    EXPECT_EQ(bytes.substr(nLights + 4 + 84, 12), F(1) + F(2) + F(3)) << "slot 8 is written";
    EXPECT_EQ(bytes.substr(nLights + 4 + 96 + 28, 4), F(4.0f));
    // The sound count is the last thing in the file when the list is empty.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), RoomFileI(0)) << "no sound sources";

    CRoom back;
    // The target room starts with an old path and an old sound, so empty values in the file must
    // clear them and not leave them standing.
    back.m_pszDescPath = "old";
    back.m_pSounds.push_back(std::make_unique<CSoundSource>());
    back.m_nSounds = 1;
    ASSERT_EQ(Read(bytes, back), 1);
    EXPECT_EQ(back.m_nDescPathLen, 0);
    EXPECT_TRUE(back.m_pszDescPath.empty());
    EXPECT_EQ(back.m_atomInitFunc, Symbols.Find("#"));
    EXPECT_EQ(back.m_atomExitFunc, 0u);
    EXPECT_EQ(back.m_afLux[7], 4.0f);
    EXPECT_EQ(back.m_nSounds, 0);
    EXPECT_TRUE(back.m_pSounds.empty());

    // The exit atom starts at 5 so that the 0 checked below can only come from ReadHeader.
    uint32_t nInit = 0, nExit = 5;
    EXPECT_EQ(m_file.Read(bytes, [&](platform::File& f) {
        return CRoom::ReadHeader(f, nInit, nExit);
    }), 1);
    EXPECT_EQ(nInit, Symbols.Find("#"));
    EXPECT_EQ(nExit, 0u);
}

TEST_F(RoomFileTest, HeaderAnswersTheInitAndExitFunctions) {
    CRoom room;
    BuildReference(room);
    uint32_t nInit = 0, nExit = 0;
    EXPECT_EQ(m_file.Read(Written(room), [&](platform::File& f) {
        return CRoom::ReadHeader(f, nInit, nExit);
    }), 1);
    EXPECT_EQ(nInit, Symbols.Find("RefInit"));
    EXPECT_EQ(nExit, Symbols.Find("RefExit"));
}

TEST_F(RoomFileTest, WrongSignatureIsRefusedAfterFourFields) {
    CRoom room;
    BuildReference(room);
    std::string bytes = Written(room);
    // Changes the last signature byte from 0x0A to 0x0B and leaves the rest of the file whole.
    bytes[3] = 0x0B;
    CRoom back;
    uint64_t nAt = 0;
    EXPECT_EQ(m_file.Read(bytes, [&](platform::File& f) {
        int n = back.Read(f);
        nAt = f.GetPosition();
        return n;
    }), 0);
    // The signature is judged after the path has been read, which is why m_nReserved0 already
    // holds 7 in a room that was refused.
    EXPECT_EQ(nAt, 16u + 20u) << "the four fields and the path, nothing more";
    EXPECT_EQ(back.m_nReserved0, 7);
    EXPECT_TRUE(m_trace.Has("Invalid room signature\n"));
    EXPECT_TRUE(back.m_GroupDescs.empty());
    EXPECT_TRUE(m_problems.Calls().empty()) << "not a file error";

    uint32_t nInit = 0, nExit = 0;
    EXPECT_EQ(m_file.Read(bytes, [&](platform::File& f) {
        EXPECT_EQ(CRoom::ReadSignature(f), 0);
        // ReadSignature moves the file position on, and ReadHeader expects to start at the
        // signature, so the file is wound back in between.
        f.Seek(0, platform::File::begin);
        return CRoom::ReadHeader(f, nInit, nExit);
    }), 0);
    EXPECT_EQ(nInit, 0u);
}

TEST_F(RoomFileTest, SignatureRoundTrip) {
    std::string bytes = m_file.Written([](platform::File& f) {
        EXPECT_EQ(CRoom::WriteSignature(f), 1);
    });
    EXPECT_EQ(bytes, std::string("TS\0\n", 4));
    EXPECT_EQ(m_file.Read(bytes, [](platform::File& f) { return CRoom::ReadSignature(f); }), 1);
    // Two bytes end in the middle of the signature. Unlike a complete but wrong signature, running
    // out of data counts as a file error and is reported.
    EXPECT_EQ(m_file.Read(std::string("TS"), [](platform::File& f) {
        return CRoom::ReadSignature(f);
    }), 0);
    EXPECT_EQ(m_problems.Calls(), Calls{"FileProblemDlg 14 " + m_file.Path()});
}

TEST_F(RoomFileTest, OutsideNamesThatBreakTheRuleAreDroppedAndTheRoomReads) {
    CRoom room;
    BuildReference(room);
    // One name climbs out of its folder and the other holds a control character. Each is emptied
    // on its own; the sound source stays in the list with its volume, so the count is still 1.
    room.m_strPanTexture = "..\\..\\secret.jpg";
    room.m_pSounds[0]->m_pszFile = "chime\x07.wav";
    CRoom back;
    ASSERT_EQ(Read(Written(room), back), 1);
    EXPECT_TRUE(back.m_strPanTexture.empty());
    ASSERT_EQ(back.m_nSounds, 1);
    EXPECT_TRUE(back.m_pSounds[0]->m_pszFile.empty());
    EXPECT_EQ(back.m_pSounds[0]->m_fVolume, 0.5f);
    EXPECT_TRUE(m_trace.Has("Room panorama name refused\n"));
    EXPECT_TRUE(m_trace.Has("Room sound file name refused\n"));
    EXPECT_TRUE(m_problems.Calls().empty());

    room.m_strPanTexture = "D:\\sky\\night.jpg";
    // The same target room is read into a second time, so the new name also replaces the one
    // emptied before.
    ASSERT_EQ(Read(Written(room), back), 1);
    EXPECT_EQ(back.m_strPanTexture, "\\sky\\night.jpg") << "the drive maps to the base folder";
}

TEST_F(RoomFileTest, GivenListsAreWrittenInPlaceOfTheRooms) {
    CRoom room;
    BuildReference(room);
    CWall wall;
    wall.m_pnVertex = {2, 3};
    // The lists hold plain pointers and own nothing, so the walls must outlive the Write call. A
    // wall from outside and one of the room's own can be mixed, and their order is the order in
    // the file.
    std::vector<const CWall*> walls{&wall, room.m_pWalls[0].get()};
    std::vector<const CFloor*> floors;
    // An empty list and a null one differ: a pointer to an empty vector writes no elements, while
    // a null pointer falls back to the room's list.
    std::vector<const CSoundSource*> sounds;
    std::vector<const CPRGroupDesc*> descs;
    CRoomFileLists lists;
    lists.pWalls = &walls;
    lists.pFloors = &floors;
    lists.pSounds = &sounds;
    lists.pGroupDescs = &descs;
    CRoom back;
    // The full room is read first, so that the second reading has floors, sounds and descriptors
    // to remove.
    ASSERT_EQ(Read(Written(room, 1), back), 1);
    ASSERT_EQ(Read(m_file.Written([&](platform::File& f) { EXPECT_EQ(room.Write(f, lists), 1); }),
                   back),
              1);
    ASSERT_EQ(back.m_nWalls, 2);
    EXPECT_EQ(back.m_pWalls[0]->m_pnVertex, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(back.m_pWalls[1]->m_nProps, 1);
    EXPECT_EQ(back.m_nFloors, 0);
    EXPECT_EQ(back.m_nSounds, 0);
    EXPECT_TRUE(back.m_GroupDescs.empty());
    EXPECT_EQ(back.m_nTriggers, 1) << "a null list is the room's own";
}

TEST_F(RoomFileTest, DescriptorTheReaderCouldNotTakeBackIsLeftOut) {
    CRoom room;
    BuildReference(room);
    auto pBig = std::make_shared<CPRGroupDesc>();
    pBig->m_atomName = Symbols.Add("Huge");
    // One polygon above the limit. The writer skips this descriptor and still succeeds, since
    // storing it would make the whole room unreadable.
    pBig->Allocate(&room, kPRMaxPolygons + 1, 0, 0, 0, 0);
    room.m_GroupDescs[int32_t(pBig->m_atomName & 0xFFFF)] = pBig;
    CRoom back;
    ASSERT_EQ(Read(Written(room), back), 1);
    EXPECT_EQ(back.m_nGroupDescs, 1);
    EXPECT_EQ(back.m_GroupDescs.count(int32_t(Symbols.Find("Huge") & 0xFFFF)), 0u);
}

// Stored colours 0..255 read as palette indexes; an RGB colour in that range (green = blue = 0)
// must not turn into a palette entry on every save and load.
TEST_F(RoomFileTest, MaterialColoursReadBackAsWrittenAndWriteTheSameAgain) {
    // Gives the colour that palette entry 128 stands for. It must differ from the number 128, or
    // the test could not tell an index that was looked up from one that was passed through.
    CMaterial entry128;
    ASSERT_EQ(entry128.SetPaletteIndex(128), 1);
    ASSERT_NE(entry128.m_crColor, 128);
    struct Case {
        const char* name;
        int32_t crColor;
        bool bPaletteIndex;
        int32_t crStored, crBack;
    };
    // 0x80 and 128 are the same number, and just the palette flag separates the two cases. A
    // colour in 0..255 that is no index is stored with 0x02000000 added, so 0x80 becomes
    // 0x02000080 and is not taken for entry 128. 0x336699 lies above that range and -1 means none,
    // so both are stored unchanged.
    for (const Case& c : std::initializer_list<Case>{
             {"dark red", 0x80, false, 0x02000080, 0x80},
             {"black", 0, false, 0x02000000, 0},
             {"a 24-bit colour", 0x336699, false, 0x336699, 0x336699},
             {"an index from a description", 128, true, 128, entry128.m_crColor},
             {"no colour", -1, false, -1, -1}}) {
        SCOPED_TRACE(c.name);
        CRoom room;
        auto pMaterial = std::make_unique<CMaterial>();
        pMaterial->m_crColor = c.crColor;
        pMaterial->m_bPaletteIndex = c.bPaletteIndex;
        std::string strRecord = m_file.Written(
            [&](platform::File& f) { EXPECT_EQ(pMaterial->WriteRoomRecord(f), 1); });
        // The colour is the last field of the record, so its four bytes can be taken from the end.
        EXPECT_EQ(strRecord.substr(strRecord.size() - 4), RoomFileI(c.crStored));
        // A group's own material follows the same rule as the room's.
        auto pDesc = std::make_shared<CPRGroupDesc>();
        pDesc->m_atomName = Symbols.Add("Table");
        pDesc->Allocate(&room, 0, 0, 0, 1, 0);
        pDesc->m_pMaterials[0]->m_crColor = c.crColor;
        pDesc->m_pMaterials[0]->m_bPaletteIndex = c.bPaletteIndex;
        room.m_GroupDescs[int32_t(pDesc->m_atomName & 0xFFFF)] = pDesc;
        room.m_nGroupDescs = 1;
        // The material is moved into the room here, after its last direct use.
        room.m_Materials.push_back(std::move(pMaterial));
        // INT32_MIN matches no expected colour, so a lost descriptor or material fails the
        // comparison instead of reading past an empty list.
        auto groupColour = [](const CRoom& r) {
            return r.m_GroupDescs.empty() || r.m_GroupDescs.begin()->second->m_pMaterials.empty()
                       ? INT32_MIN
                       : r.m_GroupDescs.begin()->second->m_pMaterials[0]->m_crColor;
        };

        std::string strFirst = Written(room);
        CRoom back;
        ASSERT_EQ(Read(strFirst, back), 1);
        ASSERT_EQ(back.m_Materials.size(), 1u);
        EXPECT_EQ(back.m_Materials[0]->m_crColor, c.crBack);
        EXPECT_EQ(groupColour(back), c.crBack);
        // The first writing is no fair measure, because reading changes such fields as the
        // material flags. From the second writing on, the bytes must stay the same.
        std::string strSecond = Written(back);
        CRoom again;
        ASSERT_EQ(Read(strSecond, again), 1);
        EXPECT_EQ(Written(again), strSecond);
        EXPECT_EQ(again.m_Materials[0]->m_crColor, c.crBack);
        EXPECT_EQ(groupColour(again), c.crBack);
    }
    EXPECT_TRUE(m_problems.Calls().empty());
}

// A room may carry a NaN or an infinity (a script's arithmetic, a hostile host); read back,
// each is 0, and the room then writes the same bytes again.
TEST_F(RoomFileTest, NonFiniteNumbersReadAsZero) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    CRoom room;
    BuildReference(room);
    // The values cover a NaN, both infinities, floats and a double, placed in the header, the
    // vertices, the lights and a material, because each of these is read at a different point.
    room.m_fAmbient = fNaN;
    room.m_pVertices[1].x = fInf;
    room.m_afLux[0] = -fInf;
    room.m_Materials[0]->m_dTileU = std::numeric_limits<double>::quiet_NaN();
    CRoom back;
    ASSERT_EQ(Read(Written(room), back), 1);
    EXPECT_EQ(back.m_fAmbient, 0.0f);
    EXPECT_EQ(back.m_pVertices[1].x, 0.0f);
    EXPECT_EQ(back.m_afLux[0], 0.0f);
    EXPECT_EQ(back.m_Materials[0]->m_dTileU, 0.0);
    std::string strSecond = Written(back);
    CRoom again;
    ASSERT_EQ(Read(strSecond, again), 1);
    EXPECT_EQ(Written(again), strSecond);
}

// A descriptor without a name stays without one, under its key, however often the room is
// written and read.
TEST_F(RoomFileTest, DescriptorWithoutANameReadsBackWithoutOne) {
    CRoom room;
    // Atom 0 means no name and gives key 0. A named descriptor sits beside it to show that the two
    // do not disturb each other.
    for (uint32_t nAtom : {0u, Symbols.Add("Zed")}) {
        auto pDesc = std::make_shared<CPRGroupDesc>();
        pDesc->m_atomName = nAtom;
        room.m_GroupDescs[int32_t(nAtom & 0xFFFF)] = pDesc;
    }
    room.m_nGroupDescs = 2;
    std::string strFirst = Written(room);
    CRoom back;
    ASSERT_EQ(Read(strFirst, back), 1);
    ASSERT_EQ(back.m_GroupDescs.count(0), 1u);
    EXPECT_EQ(back.m_GroupDescs.at(0)->m_atomName, 0u);
    EXPECT_EQ(back.m_nGroupDescs, 2);
    EXPECT_EQ(Written(back), strFirst);
}

// A function name stored with zeros after it is the name up to the first zero, the atom the
// writer's text gives back.
TEST_F(RoomFileTest, FunctionNamesEndAtAZero) {
    CRoom room;
    room.m_atomInitFunc = Symbols.Add("OnEnter");
    std::string strClean = Written(room);
    std::string strPadded = strClean;
    // The name is stored as a two-byte length, low byte first, and then its letters: 7 and
    // "OnEnter".
    size_t nAt = strPadded.find(std::string("\x07\0OnEnter", 9));
    ASSERT_NE(nAt, std::string::npos);
    // The new length is 10, seven letters and three zeros, so the record grows by three bytes but
    // stays well formed, and all that follows is still read at the right place.
    strPadded.replace(nAt, 9, std::string("\x0A\0OnEnter\0\0\0", 12));
    CRoom back;
    ASSERT_EQ(Read(strPadded, back), 1);
    EXPECT_EQ(back.m_atomInitFunc, Symbols.Find("OnEnter"));
    EXPECT_EQ(Written(back), strClean);
}

// Damaged files, one fixture each: every one is refused with the file-problem report.
TEST_F(RoomFileTest, DamagedFilesAreRefusedWithAReport) {
    const char* const names[] = {
        "path-length-32000.rom",         "name-length-65535.rom",
        "init-atom-length-65535.rom",    "vertex-count-beyond-file.rom",
        "light-count-9.rom",             "panorama-name-length-65535.rom",
        "controls-name-length-65535.rom", "descriptor-name-171.rom",
        "descriptor-polygons-100000.rom", "descriptor-generator-100000.rom",
        "descriptor-polygon-vertex-5.rom", "descriptor-polygon-room-vertex-5.rom",
        "descriptor-polygon-material-3.rom", "descriptor-line-room-material-9.rom",
        "descriptor-sprite-name-no-nul.rom", "trigger-name-no-nul.rom",
        "sound-name-length-32000.rom",   "descriptor-count-beyond-file.rom",
    };
    for (const char* pszName : names) {
        SCOPED_TRACE(pszName);
        std::string bytes = Slurp(kFixtures / pszName);
        // Slurp answers a missing file with an empty string, which Read might refuse as well; this
        // check keeps an absent fixture from passing as a damaged one.
        ASSERT_FALSE(bytes.empty());
        // With at most 1024 bytes in the file, claims such as a length of 32000 or a count of
        // 1000000 cannot be met by its content.
        EXPECT_LE(bytes.size(), 1024u);
        CRoom room;
        auto pKeep = std::make_shared<CPRGroupDesc>();
        room.m_GroupDescs[1] = pKeep;
        EXPECT_EQ(Read(bytes, room), 0);
        // Taking the calls also empties the log, so each fixture must produce exactly one report
        // of its own.
        EXPECT_EQ(m_problems.TakeCalls(), Calls{"FileProblemDlg 6 " + m_file.Path()});
        EXPECT_EQ(room.m_GroupDescs.size(), 1u) << "a failed descriptor list is not taken";
    }
}

// Makes the damaged fixtures from a small room; run with TESS_WRITE_ROOM_FIXTURES=1.
TEST_F(RoomFileTest, WriteFixtures) {
    // Writing is off by default because it makes the current writer's output the new reference:
    // after a run, the byte comparison in the reference test can no longer show what changed.
    if (!std::getenv("TESS_WRITE_ROOM_FIXTURES")) GTEST_SKIP() << "fixtures are checked in";
    {
        CRoom room;
        BuildReference(room);
        std::ofstream(kFixtures / "reference.rom", std::ios::binary) << Written(room);
    }
    CRoom room;
    room.m_strName = "R";
    // The values here double as search marks. Names such as this one and numbers such as 1234.5
    // and 777 have to occur first at the place they mark, so a new field must not repeat them
    // earlier in the file.
    room.m_atomInitFunc = Symbols.Add("HostileInit");
    room.m_fResolution = 1234.5f;
    room.m_pVertices = {CVector{1, 2, 3}};
    room.m_fAmbient = 0.625f;
    room.m_strPanTexture = "sky.jpg";
    room.m_strControls = "keys";
    auto pDesc = std::make_shared<CPRGroupDesc>();
    pDesc->m_atomName = Symbols.Add("Shelf");
    pDesc->Allocate(&room, 1, 1, 1, 0, 1);
    pDesc->m_pVertices[0] = {777, 0, 0};
    pDesc->m_pPolygons[0].m_nVertex = {0, kPRRoomVertexBase, 0, -1};
    pDesc->m_pSprites[0].m_strName = "candle";
    pDesc->m_pGenDesc = {1, 2, 3, 4, 5, 6, 7, 8};
    pDesc->m_nGenSize = 8;
    room.m_GroupDescs[1] = pDesc;
    auto pArea = std::make_unique<CTriggerArea>();
    std::strcpy(pArea->m_szOnFunc, "OnIn");
    room.m_pTriggers.push_back(std::move(pArea));
    auto pSound = std::make_unique<CSoundSource>();
    pSound->m_pszFile = "chime.wav";
    room.m_pSounds.push_back(std::move(pSound));
    const std::string base = Written(room);
    // Finds the first occurrence of a mark in the undamaged bytes, from which the patches count
    // forwards or backwards to a field.
    auto at = [&](const std::string& marker) {
        size_t n = base.find(marker);
        EXPECT_NE(n, std::string::npos) << marker;
        return n;
    };
    // The descriptor's offsets are worked out by hand from its layout. The polygon count lies 16
    // bytes after the start of the vertex, and one polygon of 64 bytes follows it, then the line
    // count and the first line. A change to the stored layout must be repeated in these sums.
    size_t nDescVertex = at(F(777));
    size_t nPolygons = nDescVertex + 12 + 4;
    size_t nSprite = at("candle");
    size_t nLine = nPolygons + 4 + 64 + 4;
    struct Patch {
        const char* name;
        size_t nAt;
        std::string bytes;
    };
    // Each patch damages one field and leaves the others whole, so a refusal can be traced to that
    // field. Offset 16 is the name's length because this room has no path. Text lengths sit two
    // bytes before the header names but four before the descriptor and sound names. Nine lights is
    // one more than the eight slots.
    const Patch patches[] = {
        {"path-length-32000.rom", 12, RoomFileI(32000)},
        {"name-length-65535.rom", 16, LE(uint16_t(65535))},
        {"init-atom-length-65535.rom", at("HostileInit") - 2, LE(uint16_t(65535))},
        {"vertex-count-beyond-file.rom", at(F(1234.5f)) + 8, RoomFileI(1000000)},
        {"light-count-9.rom", at(F(0.625f)) + 4, RoomFileI(9)},
        {"panorama-name-length-65535.rom", at("sky.jpg") - 2, LE(uint16_t(65535))},
        {"controls-name-length-65535.rom", at("keys") - 2, LE(uint16_t(65535))},
        {"descriptor-name-171.rom", at("Shelf") - 4, RoomFileI(171)},
        {"descriptor-polygons-100000.rom", nPolygons, RoomFileI(100000)},
        {"descriptor-generator-100000.rom", nSprite + 124 + 4 + 4 + 48 + 12 + 4 + 4, RoomFileI(100000)},
        {"descriptor-polygon-vertex-5.rom", nPolygons + 4 + 8, RoomFileI(5)},
        {"descriptor-polygon-room-vertex-5.rom", nPolygons + 4 + 12, RoomFileI(kPRRoomVertexBase + 5)},
        {"descriptor-polygon-material-3.rom", nPolygons + 4 + 4, RoomFileI(3)},
        {"descriptor-line-room-material-9.rom", nLine, RoomFileI(kPRRoomMaterialBase + 9)},
        {"descriptor-sprite-name-no-nul.rom", nSprite, std::string(68, 'x')},
        {"trigger-name-no-nul.rom", at("OnIn"), std::string(33, 'x')},
        {"sound-name-length-32000.rom", at("chime.wav") - 4, RoomFileI(32000)},
        {"descriptor-count-beyond-file.rom", at("Shelf") - 12, RoomFileI(100)},
    };
    // These checks prove the longest hand-made offsets against known values: 8 generator bytes, a
    // line without a material and one descriptor. If the layout has moved, the test stops here
    // before any damaged fixture is overwritten.
    ASSERT_EQ(base.substr(nSprite + 124 + 4 + 4 + 48 + 12 + 4 + 4, 4), RoomFileI(8));
    ASSERT_EQ(base.substr(nLine, 4), RoomFileI(-1));
    ASSERT_EQ(base.substr(at("Shelf") - 12, 4), RoomFileI(1));
    for (const Patch& p : patches) {
        std::string bytes = base;
        // As many bytes are taken out as are put in, so nothing after the patch shifts and the
        // file keeps its size.
        bytes.replace(p.nAt, p.bytes.size(), p.bytes);
        std::ofstream(kFixtures / p.name, std::ios::binary) << bytes;
    }
}

}  // namespace
