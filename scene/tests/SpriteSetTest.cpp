// Sprite image sets: placing frames as the set changes shape, wrapped frame queries, the view
// sectors, imports from bitmaps and folders, and the archive with its golden bytes and damaged
// archives from outside.
#include "scene/SpriteSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/File.h"
#include "scene/SceneViewAccess.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Map = std::array<uint8_t, 8>;
constexpr double kPi = std::numbers::pi;

// A frame of one byte per pixel whose first byte tells the frames apart.
bool Add(CSpriteSet& set, int32_t d, int32_t p, uint8_t nMark, int32_t w = 1, int32_t h = 1) {
    // Rows are padded as in a bitmap, so a frame 5 wide and 3 high takes 3 × 8 = 24 bytes. The
    // buffer ends with this call, so the set has to hold its own copy of the pixels.
    Bytes pixels(size_t(DIBRowBytes(w, 8)) * size_t(h), 0);
    pixels[0] = nMark;
    return set.AddFrame(d, p, pixels.data(), w, h, uint32_t(pixels.size()), kSpriteDefaultHot,
                        kSpriteDefaultHot);
}

// The first byte of the frame at (d, p), -1 for none; bInRange gets the in-range answer.
int Mark(const CSpriteSet& set, int32_t d, int32_t p, bool* pInRange = nullptr) {
    // Being in range and holding a frame are separate answers: a wrapped query can find a frame
    // and still report false. Pixel bytes run from 0 to 255, so -1 cannot be mistaken for a mark.
    CSpriteFrameView view;
    bool bIn = set.GetFrame(view, d, p);
    if (pInRange) *pInRange = bIn;
    return view.pPixels ? view.pPixels[0] : -1;
}

Bytes FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads a text file of hex digits into bytes. Everything from a # to the end of its line is
// dropped, other characters are skipped, and the remaining digits are taken in pairs, so \"07 08 #
// two\" gives 7 and 8. Pairs may be split across lines; an odd last digit is ignored.
Bytes FromHexFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string strLine, strHex;
    while (std::getline(in, strLine)) {
        strLine = strLine.substr(0, strLine.find('#'));
        for (char c : strLine)
            if (std::isxdigit(static_cast<unsigned char>(c))) strHex += c;
    }
    Bytes bytes;
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(strHex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The fixture folder is compiled in through a macro, so the tests do not depend on the working
// directory.
const std::filesystem::path kFixtures = TESS_SCENE_FIXTURES;

class SpriteSetTest : public ::testing::Test {
protected:
    // Opens the file in create mode, so writing to the same path again starts from an empty file.
    bool WriteSet(const CSpriteSet& set, const std::filesystem::path& path) {
        platform::File file(path.string(), platform::File::modeCreate | platform::File::modeWrite);
        return set.Write(file);
    }
    bool ReadSet(CSpriteSet& set, const std::filesystem::path& path) {
        platform::File file(path.string(), platform::File::modeRead);
        return set.Read(file);
    }
    // An 8-bit bitmap of the pixels (rows bottom-up, padded) with the given colour table.
    std::string Bitmap8(const std::string& strName, int32_t w, int32_t h, const Bytes& pixels,
                        const std::vector<std::array<uint8_t, 3>>& colours) {
        DIBHandle hDIB = DIBCreate(w, h, 8);
        uint8_t* pHeader = hDIB.Lock();
        // The colour table follows the header directly, with four bytes per entry of which three
        // are written here.
        uint8_t* pTable = pHeader + kDIBHeaderSize;
        for (size_t i = 0; i < colours.size(); ++i)
            Put24(pTable + 4 * i, colours[i][0], colours[i][1], colours[i][2]);
        // Copied as they stand, so the caller has to supply rows that are already padded: 8 bytes
        // for a width of 5.
        std::copy(pixels.begin(), pixels.end(), DIBBits(pHeader));
        std::string strPath = (m_folder.Path() / strName).string();
        EXPECT_NE(DIBSave(hDIB, strPath.c_str()), 0);
        return strPath;
    }
    // A 24-bit bitmap of one colour per pixel (bottom row first).
    void Bitmap24(const std::string& strName, int32_t w, int32_t h,
                  const std::vector<std::array<uint8_t, 3>>& pixels) {
        DIBHandle hDIB = DIBCreate(w, h, 24);
        uint8_t* pBits = DIBBits(hDIB.Lock());
        size_t nRow = size_t(DIBRowBytes(w, 24));
        // Places pixel i at row i / w and column i % w, with padded rows. At a width of 4 a row is
        // 12 bytes, so pixel 5 starts at byte 12 + 3 = 15.
        for (size_t i = 0; i < pixels.size(); ++i)
            Put24(pBits + (i / size_t(w)) * nRow + 3 * (i % size_t(w)), pixels[i][0],
                  pixels[i][1], pixels[i][2]);
        std::string strPath = (m_folder.Path() / "walk" / strName).string();
        // The folder has to exist before the bitmap is saved into it; creating it again for later
        // files does no harm. It is separate from the folder root, where the other bitmap helper
        // writes.
        std::filesystem::create_directories(m_folder.Path() / "walk");
        EXPECT_NE(DIBSave(hDIB, strPath.c_str()), 0);
    }

    scenetest::CSceneEnv m_env;
    toolkittest::CProblemDlgFake m_dialogs;
    testsupport::CTempFolder m_folder{"sprites"};
};

// A set has one of four shapes: a single frame, phases, directions, or both. Each case adds frames
// that push the set from one shape to another, then checks that the frames stored earlier are
// still found at their old places.
TEST_F(SpriteSetTest, FramesArePlacedAsTheSetChangesShape) {
    struct Step {
        int32_t d, p;
        uint8_t nMark;
    };
    struct Case {
        const char* pszName;
        std::vector<Step> steps;
        int32_t nDirs, nPhases;       // flags after the steps
        std::vector<Step> expect;     // (d, p) and the mark found there
        Map map;
    };
    // The map has one entry per view sector and names the direction to show there. In these cases
    // a sector without its own direction shows direction 0, except that with five directions
    // sector 5 shows direction 4.
    const std::vector<Case> cases = {
        {"single replaced", {{0, 0, 1}, {0, 0, 2}}, 0, 0, {{0, 0, 2}}, {}},
        {"neither to phases", {{0, 0, 1}, {0, 2, 2}}, 0, 1, {{0, 0, 1}, {0, 2, 2}}, {}},
        {"neither to directions with phases",
         {{0, 0, 1}, {2, 1, 2}}, 1, 1, {{0, 0, 1}, {2, 1, 2}}, {0, 1, 2, 0, 0, 0, 0, 0}},
        {"phases to directions",
         {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}}, 1, 1, {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}},
         {0, 1, 0, 0, 0, 0, 0, 0}},
        {"directions to both with p > 0",
         {{0, 0, 1}, {1, 0, 2}, {1, 2, 3}}, 1, 1, {{0, 0, 1}, {1, 0, 2}, {1, 2, 3}},
         {0, 1, 0, 0, 0, 0, 0, 0}},
        {"directions to both with a new direction beyond the last",
         {{0, 0, 1}, {1, 0, 2}, {3, 1, 3}}, 1, 1, {{0, 0, 1}, {1, 0, 2}, {3, 1, 3}},
         {0, 1, 2, 3, 0, 0, 0, 0}},
        {"five directions", {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}}, 1, 0,
         {{4, 0, 5}}, {0, 1, 2, 3, 4, 4, 0, 0}},
        {"eight directions",
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6}, {6, 0, 7}, {7, 0, 8}},
         1, 0, {{7, 0, 8}}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"direction 0 only keeps an all-zero map", {{0, 0, 1}, {0, 1, 2}, {0, 3, 3}}, 0, 1,
         {{0, 3, 3}}, {}},
        {"both: a frame replaced and a phase array grown",
         {{1, 1, 1}, {1, 1, 2}, {1, 4, 3}}, 1, 1, {{1, 1, 2}, {1, 4, 3}},
         {0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from an empty set, because the path through the shapes is what is being
        // tested.
        CSpriteSet set;
        for (const Step& s : c.steps) EXPECT_TRUE(Add(set, s.d, s.p, s.nMark));
        EXPECT_EQ(set.HasDirections(), c.nDirs);
        EXPECT_EQ(set.HasPhases(), c.nPhases);
        for (const Step& e : c.expect) {
            bool bIn = false;
            EXPECT_EQ(Mark(set, e.d, e.p, &bIn), e.nMark) << e.d << "," << e.p;
            EXPECT_TRUE(bIn);
        }
        EXPECT_EQ(set.DirectionMap(), c.map);
    }
}

TEST_F(SpriteSetTest, EmptySlotsAndDefaultHotSpot) {
    CSpriteSet set;
    Add(set, 0, 0, 1);
    // Skipping phase 1 makes the phase array grow past it and leaves that slot without a frame.
    Add(set, 0, 2, 2, 5, 3);
    EXPECT_EQ(Mark(set, 0, 1), -1) << "the slot between holds no frame";
    CSpriteFrameView view;
    set.GetFrame(view, 0, 1);
    EXPECT_EQ(view.nHandle, 0u);
    set.GetFrame(view, 0, 2);
    // The default hot spot is the middle in whole numbers: 5 / 2 = 2 and 3 / 2 = 1.
    EXPECT_EQ(view.nHotX, 2);
    EXPECT_EQ(view.nHotY, 1);
    // One row of 5 pixels padded to 8 bytes. The frame replaces the one already at (0, 0) and
    // brings its own hot spot.
    Bytes pixels(8, 0);
    set.AddFrame(0, 0, pixels.data(), 5, 1, 8, 3, 0);
    set.GetFrame(view, 0, 0);
    EXPECT_EQ(view.nHotX, 3) << "a given hot spot is kept";
    set.Release();
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(Mark(set, 0, 0), -1);
}

// Drawing code can ask for a direction or phase the set lacks and still get a picture, while the
// false answer tells it that the request was out of range.
TEST_F(SpriteSetTest, QueriesOutsideTheCountsWrapAndAnswerFalse) {
    CSpriteSet set;
    for (uint8_t d = 0; d < 3; ++d) Add(set, d, 0, uint8_t(10 + d));
    struct Case {
        int32_t d, p;
        int nMark;
        bool bIn;
    };
    // With three directions, a request for 4 wraps to 4 mod 3 = 1 and finds mark 11. A set without
    // phases ignores a phase of 2 and stays at the direction asked for.
    for (auto [d, p, nMark, bIn] : std::initializer_list<Case>{
             {1, 0, 11, true}, {4, 0, 11, false}, {1, 2, 11, false}, {2, 0, 12, true}}) {
        SCOPED_TRACE(testing::Message() << d << "," << p);
        bool bGot = true;
        EXPECT_EQ(Mark(set, d, p, &bGot), nMark);
        EXPECT_EQ(bGot, bIn);
    }
    CSpriteSet phases;
    Add(phases, 0, 0, 1);
    Add(phases, 0, 1, 2);
    bool bIn = true;
    EXPECT_EQ(Mark(phases, 0, 3, &bIn), 2) << "3 mod 2 phases";
    EXPECT_FALSE(bIn);
    EXPECT_EQ(Mark(phases, 5, 0, &bIn), 1) << "the direction is ignored";
    EXPECT_FALSE(bIn);
}

// Sectors are 45 degrees wide and centred on the axes: 0 at +z, 2 at -x, 4 at -z and 6 at +x. A
// turn moves the result on by one sector per pi / 4, so for an eye along +z a turn of pi / 2 gives
// 2 and one of 7 pi / 4 gives 7.
TEST_F(SpriteSetTest, ViewSectors) {
    struct Case {
        const char* pszName;
        double dx, dz, dRot;
        int32_t nSector;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"straight in front along +z", 0.0, 5.0, 0.0, 0},
             {"behind, along -z", 0.0, -5.0, 0.0, 4},
             {"|dx| below 0.001 counts as 0", 0.0009, -5.0, 0.0, 4},
             {"along +x", 5.0, 0.0, 0.0, 6},
             {"along -x", -5.0, 0.0, 0.0, 2},
             {"between +z and -x", -1.0, 1.0, 0.0, 1},
             {"between +x and +z", 1.0, 1.0, 0.0, 7},
             {"between -x and -z", -1.0, -1.0, 0.0, 3},
             {"between -z and +x", 1.0, -1.0, 0.0, 5},
             {"a turn that crosses 2 pi", 0.0, 5.0, 7.0 * kPi / 4.0, 7},
             {"a quarter turn", 0.0, 5.0, kPi / 2.0, 2},
         }) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(CSpriteSet::ViewSector(c.dx, c.dz, c.dRot), c.nSector);
    }
}

TEST_F(SpriteSetTest, DirectionForViewReadsTheEyeAndTheMap) {
    CSpriteSet set;
    // Five directions give the map 0, 1, 2, 3, 4, 4, 0, 0, so the test can tell a sector from the
    // direction it is mapped to.
    for (int32_t d = 0; d < 5; ++d) Add(set, d, 0, uint8_t(d));
    CVector eye{10.0f, 0.0f, 0.0f};
    // The function captures eye by reference, so each assignment below moves the viewer without
    // installing it again.
    SetSceneViewAccessForTest([&] { return eye; }, nullptr);
    CVector at{10.0f, 0.0f, -20.0f};
    // The eye is 20 in front of the sprite along +z, which is sector 0.
    EXPECT_EQ(set.DirectionForView(at, 0.0), 0);
    eye = CVector{10.0f, 0.0f, -40.0f};  // behind: sector 4
    EXPECT_EQ(set.DirectionForView(at, 0.0), 4);
    eye = CVector{30.0f, 0.0f, -20.0f};  // along +x: sector 6, mapped to 0
    EXPECT_EQ(set.DirectionForView(at, 0.0), 0);
    eye = CVector{30.0f, 0.0f, -40.0f};  // sector 5, mapped to 4
    EXPECT_EQ(set.DirectionForView(at, 0.0), 4);
    // Must be taken out before the test ends, as the installed function refers to a local
    // variable.
    SetSceneViewAccessForTest(nullptr, nullptr);
}

// Index 0 stands for transparent in a stored frame. A pixel of the key colour therefore becomes 0,
// and one that would otherwise end up as 0 is moved to 10. The key is compared with the index in
// the file, before any remapping.
TEST_F(SpriteSetTest, ImportBitmapRemapsKeysAndMirrors) {
    // 5 x 2, rows of 8 bytes: index 0 black, 1 the key colour, 2 pure red, 3 black again.
    Bytes pixels = {0, 1, 2, 3, 2, 0xEE, 0xEE, 0xEE,  // bottom row, 3 padding bytes
                    2, 2, 1, 0, 0, 0xEE, 0xEE, 0xEE};
    std::vector<std::array<uint8_t, 3>> colours = {
        {0, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}};
    std::string strPath = Bitmap8("five.bmp", 5, 2, pixels, colours);
    uint8_t nRed = NearestPaletteIndex(255, 0, 0);
    // A red that mapped to index 0 would be stored as 10, and the expected bytes below would not
    // hold.
    ASSERT_NE(nRed, 0);

    struct Case {
        const char* pszName;
        bool bRemap;
        int32_t nKey;
        bool bMirror;
        Bytes expect;
    };
    // In the first case the bottom row 0, 1, 2, 3, 2 becomes 10, 0, red, 10, red, because both
    // black entries map to 0 and are then moved. Without the remap, index 3 stays 3. The padding
    // bytes of 0xEE must survive in each case, which shows that the import touches just the five
    // pixels of a row.
    const std::vector<Case> cases = {
        {"remap with key 1: mapped 0 becomes 10, file index 1 becomes 0", true, 1, false,
         {10, 0, nRed, 10, nRed, 0xEE, 0xEE, 0xEE, nRed, nRed, 0, 10, 10, 0xEE, 0xEE, 0xEE}},
        {"no remap, key 2: 0 becomes 10, 2 becomes 0", false, 2, false,
         {10, 1, 0, 3, 0, 0xEE, 0xEE, 0xEE, 0, 0, 1, 10, 10, 0xEE, 0xEE, 0xEE}},
        {"no key leaves the indices", false, 0, false, pixels},
        {"mirrored: five pixels reversed, padding kept", false, 0, true,
         {2, 3, 2, 1, 0, 0xEE, 0xEE, 0xEE, 0, 0, 1, 2, 2, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSpriteSet set;
        ASSERT_TRUE(set.ImportBitmap(0, 1, strPath, c.bRemap, c.nKey, c.bMirror));
        CSpriteFrameView view;
        EXPECT_TRUE(set.GetFrame(view, 0, 1));
        ASSERT_NE(view.pPixels, nullptr);
        // Two rows of 8 bytes, padding included.
        EXPECT_EQ(Bytes(view.pPixels, view.pPixels + 16), c.expect);
        EXPECT_EQ(view.nWidth, 5);
        EXPECT_EQ(view.nHotX, 2);
        EXPECT_EQ(view.nHotY, 1);
    }
}

// A missing file is reported as 201 and a bitmap that is not 8-bit as 203. Neither may leave a
// frame behind.
TEST_F(SpriteSetTest, ImportBitmapErrors) {
    CSpriteSet set;
    std::string strMissing = (m_folder.Path() / "missing.bmp").string();
    EXPECT_FALSE(set.ImportBitmap(0, 0, strMissing, false, 0, false));
    EXPECT_TRUE(m_env.m_trace.Has("ErrorStr " + strMissing + " 201"));
    DIBHandle h24 = DIBCreate(2, 2, 24);
    std::string str24 = (m_folder.Path() / "deep.bmp").string();
    ASSERT_NE(DIBSave(h24, str24.c_str()), 0);
    EXPECT_FALSE(set.ImportBitmap(0, 0, str24, false, 0, false));
    EXPECT_TRUE(m_env.m_trace.Has("ErrorStr " + str24 + " 203"));
    EXPECT_TRUE(set.Empty());
}

TEST_F(SpriteSetTest, ImportFolderReadsMarkedNamesAndStoresTheSet) {
    using C = std::array<uint8_t, 3>;
    const C key{0, 255, 0};
    // Distances from the key: 0, 3 (within a tolerance of 3), 4 (beyond it), and pure red.
    Bitmap24("WALK!2!0.bmp", 4, 1, {key, C{1, 253, 0}, C{2, 253, 1}, C{255, 0, 0}});
    // The name carries the slot between exclamation marks, direction first and phase second. This
    // file goes to direction 0, phase 1, and its black pixel later shows that real black is kept
    // apart from transparent.
    Bitmap24("WALK!0!1.bmp", 1, 1, {C{0, 0, 0}});
    Bitmap24("WALK.bmp", 1, 1, {C{255, 0, 0}});
    // Has valid marks but another base name, so the import passes over it without a report.
    Bitmap24("OTHER!1!1.bmp", 1, 1, {C{255, 0, 0}});
    std::vector<std::string> stored;
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // Stands in for the sprite store. It records the name and accepts the set if frames have
    // arrived by then, so the store has to be called after the pictures are read.
    spaces.Set(&basetest::CSpacesPortFake::m_fnStoreSprite,
               [&](const std::string& strName, const CSpriteSet& set) {
                   stored.push_back(strName);
                   return !set.Empty();
               });
    // Records each switch of the busy cursor, so that a missing or doubled switch back shows up in
    // the list.
    std::vector<bool> cursor;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                [&](bool bBusy) { cursor.push_back(bBusy); });

    CSpriteSet set;
    ASSERT_TRUE(set.ImportFolder((m_folder.Path() / "walk").string(), "WALK", 0x00FF00u, 3));
    EXPECT_EQ(stored, std::vector<std::string>{"WALK"});
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    // A matching base name without marks is reported, but does not end the import, which still
    // returns true.
    EXPECT_TRUE(m_env.m_trace.Has("ErrorStr WALK.bmp 537"));
    EXPECT_FALSE(m_env.m_trace.Has("OTHER"));
    EXPECT_EQ(set.HasDirections(), 1);
    EXPECT_EQ(set.HasPhases(), 1);
    CSpriteFrameView view;
    ASSERT_TRUE(set.GetFrame(view, 2, 0));
    const uint8_t* p = view.pPixels;
    EXPECT_EQ(p[0], 0) << "the key colour";
    EXPECT_EQ(p[1], 0) << "within the tolerance";
    EXPECT_NE(p[2], 0) << "beyond the tolerance";
    EXPECT_EQ(p[3], NearestPaletteIndex(255, 0, 0));
    ASSERT_TRUE(set.GetFrame(view, 0, 1));
    EXPECT_EQ(view.pPixels[0], 10) << "opaque black is not transparent";

    // A picture of the wrong depth ends the import; the cursor still comes back.
    cursor.clear();
    // The folder import wants 24-bit pictures, the opposite of the single bitmap import, so an
    // 8-bit file serves as the bad one.
    DIBHandle h8 = DIBCreate(1, 1, 8);
    ASSERT_NE(DIBSave(h8, (m_folder.Path() / "walk" / "WALK!1!0.bmp").string().c_str()), 0);
    // The set still holds the frames of the first import, so the check for an empty set below
    // shows that a failed import also discards what was there before.
    EXPECT_FALSE(set.ImportFolder((m_folder.Path() / "walk").string(), "WALK", 0x00FF00u, 0));
    EXPECT_TRUE(m_env.m_trace.Has("ErrorStr WALK!1!0.bmp 531"));
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    // Still the one entry from the first import: a failed import does not reach the store.
    EXPECT_EQ(stored.size(), 1u);
}

// A set of every shape, written and read back: the same slots, 16-bit pixels from the palette.
TEST_F(SpriteSetTest, ArchiveRoundTripsEveryShape) {
    const uint8_t nIndex = 23;  // the palette's (200, 100, 55)
    // Palette triples are stored blue first, so {55, 100, 200} is red 200, green 100 and blue 55.
    ASSERT_EQ(ProgramPalette[nIndex], (CPaletteTriple{55, 100, 200}));
    // 200 / 8 = 25, 100 / 4 = 25 and 55 / 8 = 6. A blue of 50 also gives 6, which is why the call
    // below may use it.
    const uint16_t nExpect = (25 << 11) | (25 << 5) | 6;
    EXPECT_EQ(Pack565(200, 100, 50), nExpect) << "(red / 8) << 11 | (green / 4) << 5 | blue / 8";
    struct Case {
        const char* pszName;
        std::vector<std::pair<int32_t, int32_t>> slots;
        std::vector<std::pair<int32_t, int32_t>> empty;
    };
    const std::vector<Case> cases = {
        {"neither", {{0, 0}}, {}},
        {"phases with an empty slot", {{0, 0}, {0, 2}}, {{0, 1}}},
        {"directions", {{0, 0}, {1, 0}, {2, 0}}, {}},
        {"both with an empty phase slot", {{0, 0}, {1, 0}, {1, 3}}, {{1, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSpriteSet set;
        // Only the first byte of each frame is the marked index and the others are 0, so every
        // pixel after the first is expected to read back as black.
        for (auto [d, p] : c.slots) Add(set, d, p, nIndex, 3, 2);
        auto path = m_folder.Path() / "round.spr";
        ASSERT_TRUE(WriteSet(set, path));
        CSpriteSet back;
        Add(back, 0, 0, 1);  // replaced by the read
        ASSERT_TRUE(ReadSet(back, path));
        EXPECT_EQ(back.HasDirections(), set.HasDirections());
        EXPECT_EQ(back.HasPhases(), set.HasPhases());
        EXPECT_EQ(back.DirectionMap(), set.DirectionMap());
        for (auto [d, p] : c.slots) {
            CSpriteFrameView view;
            EXPECT_TRUE(back.GetFrame(view, d, p));
            ASSERT_NE(view.pPixels, nullptr);
            // Three 16-bit pixels take 6 bytes, padded to 8, which is why the second row is looked
            // up at offset 8.
            EXPECT_EQ(view.nWidth, 3);
            EXPECT_EQ(view.nHeight, 2);
            EXPECT_EQ(dib::Get16(view.pPixels), nExpect);
            EXPECT_EQ(dib::Get16(view.pPixels + 2), Pack565(0, 0, 0));
            EXPECT_EQ(dib::Get16(view.pPixels + 8), Pack565(0, 0, 0)) << "second row at 8 bytes";
        }
        // An empty slot must come back empty, so the archive has to record the gap and not close
        // it up.
        for (auto [d, p] : c.empty) EXPECT_EQ(Mark(back, d, p), -1);
    }
}

// A set read from its archive, given another frame and written again, reads back whole: the
// frames read are written as the 8-bit indices they came from, not as their 5-6-5 pixels.
TEST_F(SpriteSetTest, ASetReadChangedAndWrittenAgainKeepsItsFrames) {
    const uint8_t nIndex = 23;
    CSpriteSet set;
    Add(set, 0, 0, nIndex, 3, 2);
    auto path = m_folder.Path() / "grow.spr";
    ASSERT_TRUE(WriteSet(set, path));
    CSpriteSet read;
    ASSERT_TRUE(ReadSet(read, path));
    CSpriteFrameView view;
    ASSERT_TRUE(read.GetFrame(view, 0, 0));
    // A frame that was read keeps two forms: 16-bit pixels for drawing and the 8-bit indices
    // needed for writing it again.
    ASSERT_NE(view.pIndices, nullptr);
    EXPECT_EQ(view.pIndices[0], nIndex) << "the indices beside the 5-6-5 pixels";
    // The set now mixes a frame read from an archive with one added in memory, and the write has
    // to handle both in one pass.
    Add(read, 0, 1, 42, 5, 1);
    ASSERT_TRUE(WriteSet(read, path));
    CSpriteSet back;
    ASSERT_TRUE(ReadSet(back, path));
    EXPECT_EQ(back.PhaseCount(0), 2);
    ASSERT_TRUE(back.GetFrame(view, 0, 0));
    EXPECT_EQ(view.nWidth, 3);
    EXPECT_EQ(view.pIndices[0], nIndex);
    ASSERT_TRUE(back.GetFrame(view, 0, 1));
    EXPECT_EQ(view.nWidth, 5);
    EXPECT_EQ(view.pIndices[0], 42);
    // A frame made here is 8-bit already: its pixels are its indices.
    ASSERT_TRUE(set.GetFrame(view, 0, 0));
    EXPECT_EQ(view.pIndices, view.pPixels);
}

// Compares against stored bytes because a round trip alone would not notice a format change made
// to the writer and the reader together. The set has phases 0 and 2, so the bytes also cover an
// empty slot.
TEST_F(SpriteSetTest, ArchiveBytesMatchTheGoldenFile) {
    CSpriteSet set;
    Add(set, 0, 0, 5);
    // Two pixels padded to a row of 4 bytes.
    Bytes two = {7, 8, 0, 0};
    set.AddFrame(0, 2, two.data(), 2, 1, 4, 1, 0);
    auto path = m_folder.Path() / "tiny.spr";
    ASSERT_TRUE(WriteSet(set, path));
    Bytes golden = FromHexFile(kFixtures / "sprite_tiny_phases.hex");
    // Checked before the comparison, so a cut or badly parsed fixture is told apart from a wrong
    // write.
    ASSERT_EQ(golden.size(), 56u);
    EXPECT_EQ(FileBytes(path), golden);
    CSpriteSet back;
    ASSERT_TRUE(ReadSet(back, path));
    EXPECT_EQ(Mark(back, 0, 1), -1);
    CSpriteFrameView view;
    ASSERT_TRUE(back.GetFrame(view, 0, 2));
    EXPECT_EQ(view.nHotX, 1);
    // The second pixel starts at byte 2 and was index 8. The palette triple is blue first, so
    // element 2 is passed as the red.
    EXPECT_EQ(dib::Get16(view.pPixels + 2), Pack565(ProgramPalette[8][2], ProgramPalette[8][1],
                                                     ProgramPalette[8][0]));
}

// Archives arrive from other users: each of these is refused whole, the set left empty.
TEST_F(SpriteSetTest, DamagedArchivesAreRefused) {
    for (const char* pszName :
         {"record_size_15.spr", "width_0.spr", "height_times_row_beyond_file.spr",
          "directions_100000.spr", "flags_2.spr", "pixel_bytes_not_rows.spr",
          "width_4097.spr", "phases_257.spr", "truncated_map.spr"}) {
        SCOPED_TRACE(pszName);
        auto path = kFixtures / pszName;
        // Makes sure that a missing fixture is not mistaken for a refused archive.
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_LE(std::filesystem::file_size(path), 1024u);
        CSpriteSet set;
        // A frame is put in first, so the empty set afterwards shows that the failed read removed
        // the old contents as well.
        Add(set, 0, 0, 1);
        // Forgets the boxes of earlier rounds, so the count of one below belongs to this archive.
        m_dialogs.TakeCalls();
        EXPECT_FALSE(ReadSet(set, path));
        EXPECT_TRUE(set.Empty());
        EXPECT_EQ(set.HasDirections(), 0);
        EXPECT_EQ(m_dialogs.TakeCalls().size(), 1u) << "one file problem box";
    }
}

}  // namespace
