/*
 * Checks the things that hang on a wall (pictures, signs, doors, windows) by running them against
 * recording fakes of the scene, textures, scripts, media, menus and actors. The first fixture
 * covers making props, sizing them from their textures, and putting them on a wall as scene
 * polygons or as pixels. The second adds the fakes a door needs and follows an activation from the
 * door hook, through the link routine or a sound, to the scene following the link. TakeCalls
 * empties a fake's log, so its place in a test decides which later checks see which calls.
 */
#include "rooms/Props.h"

#include <gtest/gtest.h>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "geometry/testing/SceneFake.h"
#include "platform/process/HandleTable.h"
#include "platform/files/ResourcePack.h"
#include "rooms/Room.h"
#include "rooms/testing/OwnActorPortFake.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Calls = std::vector<std::string>;

// The fakes are members, so they outlive the props a test body creates on its stack; the
// destructors of those props still give texture references back to m_textures.
class PropsTest : public ::testing::Test {
protected:
    PropsTest() {
        // A wall along x from (100, 0, 50).
        m_wall.m_fX0 = 100.0f;
        m_wall.m_fZ0 = 50.0f;
        // The direction (1, 0) has unit length, so a distance s along the wall lands at x = 100 +
        // s while z stays 50. The corner values expected further down rest on this.
        m_wall.m_fDX = 1.0f;
        m_wall.m_fDZ = 0.0f;
    }

    roomstest::CSectionLog m_log;
    // The wall is built from m_log, so m_log has to stay declared ahead of it.
    roomstest::CRecordingWall m_wall{m_log};
    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
};

TEST_F(PropsTest, CreatePropMakesEachStoredTypeAndNothingElse) {
    // bMade says whether the code yields an object. The other two columns are compared just for
    // codes that do, and are zero fillers elsewhere.
    struct Case { int32_t nType; bool bMade; int32_t nKind; int32_t nFlag; };
    for (auto [nType, bMade, nKind, nFlag] : std::initializer_list<Case>{
             {kPropPicture, true, 3, 1}, {kPropUnused, false, 0, 0}, {kPropSign, true, 3, 1},
             {kPropDoor, true, 1, 0}, {kPropWindow, true, 3, 0}, {5, false, 0, 0},
             {-1, false, 0, 0}}) {
        SCOPED_TRACE(nType);
        std::unique_ptr<CProp> pProp = CreateProp(nType);
        ASSERT_EQ(pProp != nullptr, bMade);
        if (!pProp) continue;
        EXPECT_EQ(pProp->m_nType, nType);
        EXPECT_EQ(pProp->m_nKindWord, nKind);
        EXPECT_EQ(pProp->m_nFlagWord, nFlag);
        EXPECT_EQ(pProp->m_nTexture, -1);
        // A freshly made door has number 0, a valid answer, so props that are not doors answer -1
        // instead.
        EXPECT_EQ(pProp->GetDoorNumber(), nType == kPropDoor ? 0 : -1);
    }
}

TEST_F(PropsTest, TypeNamesComeFromTheResourcePackAndPicturesShareWithCodeOne) {
    ASSERT_EQ(PropsInit(), 1);
    // The "?" fallback keeps a string absent from the pack from comparing equal to an empty type
    // name.
    auto name = [](int32_t nId) { return platform::ResourceString(uint32_t(nId)).value_or("?"); };
    CPicture picture;
    CDoor door;
    CSign sign;
    CWindow window;
    EXPECT_EQ(picture.GetTypeName(), name(kStrPropPicture));
    EXPECT_EQ(door.GetTypeName(), name(kStrPropDoor));
    EXPECT_EQ(sign.GetTypeName(), name(kStrPropSign));
    EXPECT_EQ(window.GetTypeName(), name(kStrPropWindow));
    EXPECT_FALSE(name(kStrDoorMenuItem).empty());
    // The name follows the stored type code and not the C++ class: the same CPicture gives the
    // picture name for kPropUnused and an empty string for the unknown code 7.
    picture.m_nType = kPropUnused;
    EXPECT_EQ(picture.GetTypeName(), name(kStrPropPicture));
    picture.m_nType = 7;
    EXPECT_EQ(picture.GetTypeName(), "");
    EXPECT_EQ(PropsExit(), 1);
}

TEST_F(PropsTest, PictureTakesItsTextureAndSizeFromTheFile) {
    int32_t nSlot = m_textures.AddSlot("sunset.bmp", 64, 32, 16);
    {
        // The order is left, bottom, width, height, and -1 asks for a default. Here right = 10 +
        // 64 from the texture, while the given height 20 wins over the texture's 32, so top = -1 +
        // 20 = 19.
        CPropRect rect{10.0f, -1.0f, -1.0f, 20.0f};
        CPicture picture("sunset.bmp", 24, &rect);
        EXPECT_EQ(picture.m_nTexture, nSlot);
        EXPECT_EQ(m_textures.RefCount(nSlot), 1);
        EXPECT_EQ(picture.m_nBits, 24);
        EXPECT_EQ(picture.m_nFlagWord, 1);
        EXPECT_EQ(picture.m_fLeft, 10.0f);
        EXPECT_EQ(picture.m_fRight, 74.0f) << "width -1 is the texture's";
        EXPECT_EQ(picture.m_fBottom, -1.0f);
        EXPECT_EQ(picture.m_fTop, 19.0f);
        EXPECT_EQ(picture.m_bAutoPlace, 1) << "a lower edge of -1 is still to be chosen";

        // No rectangle at all also leaves the place to be chosen. This second picture names the
        // same file and so shares the slot, raising its count to 2.
        CPicture unplaced("sunset.bmp", 16, nullptr);
        EXPECT_EQ(unplaced.m_bAutoPlace, 1);
        EXPECT_EQ(m_textures.RefCount(nSlot), 2);
    }
    EXPECT_EQ(m_textures.RefCount(nSlot), 0) << "destructors give the references back";
}

TEST_F(PropsTest, DoorAndPictureWithoutTextureRaiseTheProgramException) {
    roomstest::CTraceLogCapture trace;
    CPropRect rect{0, 0, 80, 200};
    // A door given no texture name throws from its constructor, after tracing its own name so that
    // the faulty door can be found.
    EXPECT_THROW(CDoor(1, nullptr, 16, &rect, "nodoor", 0), CAppCppException);
    EXPECT_TRUE(trace.Has("NF DoorTX nodoor\n"));

    // The manager answers -1 for a name it cannot make a slot for.
    auto fnAccessTex16 = m_textures.Port().m_fnAccessTex16;
    m_textures.Port().m_fnAccessTex16 = [](const std::string&) { return -1; };
    // A plain try block is used here, unlike the door check above, because the caught exception's
    // File() is examined as well.
    try {
        CPicture picture("gone.bmp", 16, &rect);
        ADD_FAILURE() << "no exception";
    } catch (const CAppCppException& e) {
        EXPECT_STREQ(e.File(), "props");
    }
    // The saved function goes back into the port table, so the replacement lasts no longer than
    // this check.
    m_textures.Port().m_fnAccessTex16 = fnAccessTex16;
}

TEST_F(PropsTest, DoorCopiesItsLinkAndTakesTheRoutine) {
    int32_t nSlot = m_textures.AddSlot("oak", 40, 100, 16);
    CRoomLink link;
    link.m_nKind = kLinkPlace;
    link.m_strText1 = "hall";
    link.m_nRegion = 3;
    // Both width and height are -1 and come from the 40 x 100 texture: right = 5 + 40 = 45 and top
    // = 0 + 100. The bottom is a real 0, not -1, so no automatic placing is asked for.
    CPropRect rect{5.0f, 0.0f, -1.0f, -1.0f};
    CDoor door(7, &link, 16, &rect, "oak", 99);
    EXPECT_EQ(door.GetDoorNumber(), 7);
    EXPECT_EQ(door.m_Link.m_strText1, "hall");
    EXPECT_EQ(door.m_Link.m_nRegion, 3);
    // The routine is a separate constructor argument that lands in the door's own copy of the
    // link; the caller's link never set it.
    EXPECT_EQ(door.m_Link.m_nLinkRoutine, 99);
    EXPECT_EQ(door.m_nKindWord, 1);
    EXPECT_EQ(door.m_nFlagWord, 0);
    EXPECT_EQ(door.m_pszTexture, "oak");
    EXPECT_EQ(door.m_nTexture, nSlot);
    EXPECT_EQ(door.m_fRight, 45.0f);
    EXPECT_EQ(door.m_fTop, 100.0f);
    EXPECT_EQ(door.m_bAutoPlace, 0);
    EXPECT_EQ(m_textures.TakeCalls(), (Calls{"AccessAgencyTex oak 16 0"}));

    // A window has no texture to take a size from. Its rectangle gives right = 1 + 3 and top = 2 +
    // 4.
    CWindow window(CPropRect{1, 2, 3, 4});
    EXPECT_EQ(window.m_bAutoPlace, 0);
    EXPECT_EQ(window.m_fRight, 4.0f);
    EXPECT_EQ(window.m_fTop, 6.0f);
}

TEST_F(PropsTest, InsertPutsTheQuadBetweenMarkersInEitherCoordinateOrder) {
    int32_t nSlot = m_textures.AddSlot("a", 8, 8, 16);
    m_textures.AddSlot("b", 8, 8, 16);
    CPicture picture;
    picture.m_fLeft = 10.0f;
    picture.m_fRight = 30.0f;
    picture.m_fBottom = 40.0f;
    picture.m_fTop = 100.0f;
    // bInward mirrors the texture's u coordinate and leaves v alone: the right top corner has u =
    // 0 when it is 1 and u = 1 when it is 0. The Fore and Temp rows show that the buffer does not
    // affect this.
    struct Case { int32_t bInward; ESceneBuffer nBuffer; std::array<std::array<float, 2>, 4> uv; };
    for (const Case& c : {Case{1, ESceneBuffer::Back, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}},
                          Case{0, ESceneBuffer::Fore, {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}},
                          Case{0, ESceneBuffer::Temp, {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}}}) {
        SCOPED_TRACE(int(c.nBuffer));
        // Adding 1 keeps the number above 0 even if the first slot is 0, since texture 0 would
        // draw no polygon.
        picture.m_nTexture = nSlot + 1;
        picture.Insert(m_wall, c.nBuffer, c.bInward);
        // The number was assigned by hand, with no reference taken, so it is cleared before the
        // picture's destructor could give one back.
        picture.m_nTexture = -1;
        std::vector<CSceneEntry>& entries = m_scene.Buffer(c.nBuffer);
        // The indexing below relies on exactly three entries: begin marker, polygon, end marker.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].m_nKind, ESceneEntry::PropMarker);
        EXPECT_TRUE(entries[0].m_bBegin);
        EXPECT_EQ(entries[0].m_pProp, &picture);
        EXPECT_EQ(entries[2].m_nKind, ESceneEntry::PropMarker);
        EXPECT_FALSE(entries[2].m_bBegin);
        const CScenePolygon& poly = entries[1].m_poly;
        EXPECT_EQ(poly.m_nVertices, 4);
        EXPECT_EQ(poly.m_nFlags, kPolyFShorten | kPolyTextured);
        EXPECT_EQ(poly.m_nTexOrColor, nSlot + 1);
        EXPECT_EQ(poly.m_nBrightness, 31);
        EXPECT_EQ(poly.m_nOpacity, 100);
        EXPECT_EQ(poly.m_uv, c.uv);
        // Right top, left top, left bottom, right bottom.
        const float kExpected[4][3] = {{130, 100, 50}, {110, 100, 50}, {110, 40, 50},
                                       {130, 40, 50}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(poly.m_points[i].x, kExpected[i][0]);
            EXPECT_EQ(poly.m_points[i].y, kExpected[i][1]);
            EXPECT_EQ(poly.m_points[i].z, kExpected[i][2]);
        }
        EXPECT_EQ(picture.m_pWall, &m_wall);
        // The centre lies halfway along and up the quad: 100 + (10 + 30) / 2 = 120 and (40 + 100)
        // / 2 = 70.
        EXPECT_EQ(picture.m_vCentre.x, 120.0f);
        EXPECT_EQ(picture.m_vCentre.y, 70.0f);
        EXPECT_EQ(picture.m_vCentre.z, 50.0f);
        entries.clear();
    }
}

TEST_F(PropsTest, TextureZeroAndNoneDrawOnlyTheMarkersAndWindowsNothing) {
    for (int32_t nTexture : {0, -1}) {
        SCOPED_TRACE(nTexture);
        CSign sign;
        sign.m_nTexture = nTexture;
        sign.Insert(m_wall, ESceneBuffer::Back, 0);
        sign.m_nTexture = -1;
        std::vector<CSceneEntry>& entries = m_scene.Buffer(ESceneBuffer::Back);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].m_nKind, ESceneEntry::PropMarker);
        EXPECT_EQ(entries[1].m_nKind, ESceneEntry::PropMarker);
        // Both rounds insert into the Back buffer, so without this the second would count four
        // entries.
        entries.clear();
    }
    CWindow window(CPropRect{0, 0, 10, 10});
    // A window leaves out even the two markers that an untextured sign still inserts.
    window.Insert(m_wall, ESceneBuffer::Back, 0);
    EXPECT_TRUE(m_scene.Buffer(ESceneBuffer::Back).empty());
}

TEST_F(PropsTest, PaintIntoCopiesScaledAndSkipsTheTransparentColour) {
    // A 2 x 1 texture: red and the wall's transparent green.
    int32_t nSlot = m_textures.AddSlot("t", 2, 1, 16);
    uint16_t wRed = Pack565(255, 0, 0), wGreen = Pack565(0, 255, 0);
    std::vector<uint8_t>& texels = m_textures.Pixels(nSlot);
    // Texels are 16-bit 565 values stored low byte first.
    texels[0] = uint8_t(wRed), texels[1] = uint8_t(wRed >> 8);
    texels[2] = uint8_t(wGreen), texels[3] = uint8_t(wGreen >> 8);
    // The wall spans 8 x 2 units and the image is 8 x 2 pixels, so one unit is one pixel.
    m_wall.m_fS0 = 0, m_wall.m_fS1 = 8, m_wall.m_fY0 = 0, m_wall.m_fY1 = 2;
    m_wall.m_bTransp = 1;
    m_wall.m_crTransp = 0x00FF00;
    CPicture picture;
    picture.m_nTexture = nSlot;
    // Two texels stretch over the four pixels from 2 to 6, so each covers two. Pixels 2 and 3 turn
    // red; 4 and 5 would be green, match the wall's transparent colour and keep their 7. The
    // picture covers heights 0 to 1 and shows up in the image's first row, so rows run from the
    // bottom up.
    picture.m_fLeft = 2, picture.m_fRight = 6, picture.m_fBottom = 0, picture.m_fTop = 1;
    std::vector<uint16_t> image(16, 7);
    picture.PaintInto(m_wall, image.data(), 8, 2);
    picture.m_nTexture = -1;
    EXPECT_EQ(image, (std::vector<uint16_t>{7, 7, wRed, wRed, 7, 7, 7, 7,  //
                                            7, 7, 7, 7, 7, 7, 7, 7}));
    // Painting also leaves one entry in the Fore buffer that names the picture as its client.
    std::vector<CSceneEntry>& entries = m_scene.Buffer(ESceneBuffer::Fore);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_nKind, ESceneEntry::CustomPolygon);
    EXPECT_EQ(entries[0].m_pClient, &picture);
}

TEST_F(PropsTest, TheArchiveRoomDoorIsTheFirstInWallAndPropOrder) {
    CRoom room;
    auto addWall = [&] {
        room.m_pWalls.push_back(std::make_unique<roomstest::CRecordingWall>(m_log));
        // m_nWalls is a separate count and must be kept in step with the vector by hand.
        room.m_nWalls = int32_t(room.m_pWalls.size());
        // The raw pointer stays valid as more walls are added, because the vector moves the owning
        // pointers and not the walls.
        return room.m_pWalls.back().get();
    };
    auto door = [](int32_t nKind) {
        auto pDoor = std::make_shared<CDoor>();
        pDoor->m_Link.m_nKind = nKind;
        return pDoor;
    };
    CWall* pFirst = addWall();
    pFirst->AddProp(std::make_shared<CPicture>());
    pFirst->AddProp(door(kLinkPlace));
    // A door is not enough; its link kind must be kLinkArcRoom. The wall argument may be left out.
    EXPECT_EQ(FindArcRoomDoor(room), nullptr);
    CWall* pSecond = addWall();
    pSecond->AddProp(std::make_shared<CWindow>());
    auto pArc = door(kLinkArcRoom);
    pSecond->AddProp(pArc);
    // Two later candidates, one on the same wall and one on the next, would be returned if the
    // search ran in another order.
    pSecond->AddProp(door(kLinkArcRoom));
    addWall()->AddProp(door(kLinkArcRoom));
    const CWall* pWall = nullptr;
    EXPECT_EQ(FindArcRoomDoor(room, &pWall), pArc.get());
    EXPECT_EQ(pWall, pSecond);
}

// ---- doors at work ----

class DoorTest : public PropsTest {
protected:
    DoorTest() {
        m_door.m_nDoor = 4;
        m_door.m_Link.m_nKind = kLinkPlace;
        m_door.m_Link.m_nRegion = 6;
        m_actors.m_actorValue = CPoly::Pointer(1234, kAtomActor);
    }

    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CMediaHooksFake m_media;
    roomstest::COwnActorPortFake m_actors;
    // Declared last, so it is destroyed first, while the fakes it may call still exist.
    CDoor m_door;
};

// The hook's nil or true lets the door work and false stops it with answer 0. The integer 1 is not
// taken as true: it is reported in a box and also stops the door.
TEST_F(DoorTest, TheDoorHookDecidesWhetherTheDoorWorks) {
    constexpr uint32_t kHook = 500;
    m_spaces.m_nDoorRoutine = kHook;
    // An INT is a type error; its box is answered Ignore so that the door goes on to answer 0
    // (unanswered, the report raises the program's exception).
    std::vector<std::string> boxes;
    ShowInternal = 1;
    MainViewWindow = 1;
    // Declared after boxes, which the message box lambda captures by reference, so the lambda goes
    // first.
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                [&](const std::string& strText, const std::string&, uint32_t) {
                    boxes.push_back(strText);
                    return IDIGNORE;
                });
    struct Case { CPoly result; int nExpect; bool bFollowed; size_t nBoxes; };
    for (const Case& c : {Case{CPoly::Nil(), 1, true, 0}, Case{CPoly::Bool(0), 0, false, 0},
                          Case{CPoly::Bool(1), 1, true, 0}, Case{CPoly::Int(1), 0, false, 1}}) {
        SCOPED_TRACE(c.result.m_nTag);
        boxes.clear();
        m_script.m_result = c.result;
        // Cleared so that m_args[0] is this round's hook call and not an earlier one.
        m_script.m_args.clear();
        EXPECT_EQ(m_door.Activate(nullptr), c.nExpect);
        ASSERT_FALSE(m_script.m_args.empty());
        EXPECT_EQ(m_script.m_args[0][0], CPoly::Int(4));
        EXPECT_EQ(m_script.m_args[0][1], CPoly::Pointer(1234, kAtomActor))
            << "the acting actor as the actors subsystem gives it";
        Calls scene = m_scene.TakeCalls();
        EXPECT_EQ(!scene.empty() && scene.back() == "FollowLink", c.bFollowed);
        // This door has no link routine and plays a sound when it works; those calls are not the
        // subject here and are dropped.
        m_media.TakeCalls();
        ASSERT_EQ(boxes.size(), c.nBoxes);
        if (c.nBoxes) {
            EXPECT_NE(boxes[0].find("instead of"), std::string::npos) << boxes[0];
        }
    }
    // These two variables live outside the fixture, so they are put back by hand.
    MainViewWindow = 0;
    ShowInternal = 0;
}

TEST_F(DoorTest, TheLinkRoutineGetsTheDoorAsAnActorPointerItsActorFunctionsRefuse) {
    constexpr uint32_t kRoutine = 600;
    // No door hook is set, so the fake's single m_result answers the link routine alone.
    m_door.m_Link.m_nLinkRoutine = kRoutine;
    for (uint32_t nTruth : {1u, 0u}) {
        SCOPED_TRACE(nTruth);
        m_script.m_result = CPoly::Bool(nTruth);
        m_script.m_args.clear();
        // A false routine answer stops the link from being followed, yet Activate still answers 1,
        // unlike a false from the door hook.
        EXPECT_EQ(m_door.Activate(nullptr), 1);
        EXPECT_EQ(m_script.Calls().back(), "CallFunction 600 2");
        ASSERT_EQ(m_script.m_args.size(), 1u) << "no door hook registered";
        CPoly self = m_script.m_args[0][0];
        EXPECT_EQ(self.m_nTag, kPolyPointer);
        EXPECT_EQ(self.PtrClass(), uint32_t(kAtomActor));
        // The pointer is labelled as an actor, but the handle table holds it under the door class.
        // Looking it up as an actor therefore fails, and looking it up as a door finds m_door.
        EXPECT_EQ(platform::HandleTable().ClassOf(self.PtrValue()), kDoorHandleClass);
        EXPECT_EQ(platform::HandleTable().GetObject(self.PtrValue(), kAtomActor), nullptr)
            << "an actor function cannot take the door for an actor";
        EXPECT_EQ(platform::HandleTable().Get<CProp>(self.PtrValue(), kDoorHandleClass).get(),
                  &m_door);
        EXPECT_EQ(m_script.m_args[0][1], CPoly::Int(6));
        EXPECT_EQ(m_scene.TakeCalls(), nTruth ? Calls{"FollowLink"} : Calls{});
        EXPECT_TRUE(m_media.Calls().empty());
    }
}

TEST_F(DoorTest, WithoutRoutineTheDoorSoundsAndWithoutLinkOnlyTheHookRuns) {
    EXPECT_EQ(m_door.Activate(nullptr), 1);
    EXPECT_EQ(m_media.TakeCalls(), (Calls{"PlaySlotSound 8 0"}));
    EXPECT_EQ(m_scene.TakeCalls(), (Calls{"FollowLink"}));
    // The scene receives the address of the door's own link, not of a copy.
    EXPECT_EQ(m_scene.m_pLastLink, &m_door.m_Link);

    m_door.m_Link.m_nKind = kLinkNone;
    m_spaces.m_nDoorRoutine = 500;
    EXPECT_EQ(m_door.Activate(nullptr), 1);
    // The script log was not emptied after the first activation, so this single entry also shows
    // that activation ran no script.
    EXPECT_EQ(m_script.TakeCalls(), (Calls{"CallFunction 500 2"}));
    EXPECT_TRUE(m_media.Calls().empty());
    EXPECT_TRUE(m_scene.Calls().empty());
}

TEST_F(DoorTest, ContextMenuOffersOneItemAndItsCommandActivates) {
    toolkittest::CPopupMenuHooksFake menus;
    toolkittest::CShellHooksFake shell;
    shell.m_nScreenX = 100;
    shell.m_nScreenY = 10;
    menus.m_nChoice = kStrDoorMenuItem;
    EXPECT_EQ(m_door.ShowContextMenu(5, 6), 1);
    // The menu opens at the shell's screen offset plus the given point: 100 + 5 and 10 + 6.
    EXPECT_EQ(menus.TakeCalls(), (Calls{"Begin 3", "AddItemRes 838 838 0 0", "Track 105 16"}));
    EXPECT_EQ(m_scene.TakeCalls(), (Calls{"FollowLink"})) << "command 838 activated the door";
    EXPECT_EQ(m_door.OnMenuCommand(839), 0);

    // When the menu cannot begin, no item is added, nothing is tracked and the answer is 0.
    menus.m_bCanBegin = false;
    EXPECT_EQ(m_door.ShowContextMenu(5, 6), 0);
    EXPECT_EQ(menus.TakeCalls(), (Calls{"Begin 3"}));

    CPicture picture;
    CWindow window;
    // A picture accepts the door command although its Activate answers 0, whereas a window refuses
    // it.
    EXPECT_EQ(picture.OnMenuCommand(838), 1);
    EXPECT_EQ(window.OnMenuCommand(838), 0);
    EXPECT_EQ(picture.Activate(nullptr), 0);
    EXPECT_EQ(picture.ShowContextMenu(1, 1), 0);
}

TEST_F(DoorTest, AfterPassFindsTheOwnRegionAndRenders) {
    EXPECT_EQ(m_door.AfterPass(), 1);
    // The two fakes keep separate logs, so these checks do not fix whether the region is found
    // before the render.
    EXPECT_EQ(m_actors.TakeCalls(), (Calls{"OwnerFindRegion 1"}));
    EXPECT_EQ(m_scene.TakeCalls(), (Calls{"Render 0"}));
    CSign sign;
    EXPECT_EQ(sign.AfterPass(), 0);
}

}  // namespace
