// Things on a temporary space folder: record texts, visit messages against golden frames,
// placement, hanging, pictures and download stages. The ports around are recording fakes.
#include "spaces/Thing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/settings/UserSettings.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpacesInit.h"
#include "testsupport/RegistryScope.h"
#include "spaces/testing/ThingTestKit.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using thingtest::CountOf;
using thingtest::KindOf;
using thingtest::U32At;
using Calls = std::vector<std::string>;
using basetest::CPeerPortFake;
using basetest::CScenePortFake;
using basetest::CSpacesPortFake;

// Opened as binary so that no byte is changed on reading. A file that cannot be opened gives an
// empty string, so comparing a real frame with a lost fixture fails in the ordinary way.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the four bytes as U32At reads them and copies the bits into a float, which avoids an
// unaligned or wrongly typed read from the message.
float F32At(const std::vector<uint8_t>& b, size_t n) {
    uint32_t v = U32At(b, n);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A JPEG of the size, written through the codec.
void WriteJpeg(const fs::path& path, int nWidth, int nHeight) {
    // Rounds the row up to a multiple of four bytes: a width of 50 needs 150 bytes and gets 152,
    // while a width of 100 needs 300 and stays there.
    size_t nRow = (size_t(nWidth) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> rows(nRow * size_t(nHeight), 0x80);
    ASSERT_NE(JpegEncode24(rows.data(), nWidth, nHeight, path.string().c_str(), 90), 0);
}

// Surrounds the things with fakes whose answers come from members of the fixture. The lambdas read
// those members at each call, so a test changes the visitors, the visiting state or the handler
// setting simply by assigning, even after the thing has been made.
class ThingTest : public ::testing::Test {
protected:
    ThingTest() {
        EXPECT_TRUE(SymbolsInit());
        // Only the handler setting gets a test value; all other settings answer their default, so
        // the settings of the machine have no influence. The former reader is kept and put back by
        // the destructor.
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                if (std::string(pszSection) == "Settings" && std::string(pszName) == "ThingHandler")
                    return m_strHandler;
                // A null default is turned into an empty string, because building a std::string
                // from a null pointer is undefined.
                return std::string(pszDef ? pszDef : "");
            });
        m_spaces.Set(&CSpacesPortFake::m_fnItemFolder, [this] { return m_folder.Path().string(); });
        // The count starts at 0, which is why tests that set no visitors can expect m_sent to stay
        // empty.
        m_spaces.Set(&CSpacesPortFake::m_fnGetNrVisitor,
                     [this](const CSpaceRecord*) { return m_nVisitors; });
        m_spaces.Set(&CSpacesPortFake::m_fnSendToSpaceVisitors,
                     [this](const uint8_t* p, size_t n) { m_sent.emplace_back(p, p + n); });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        // New chunks are numbered from 10 upwards, so they cannot be mistaken for the chunk 4 that
        // many tests set by hand.
        m_scene.Set(&CScenePortFake::m_fnNewChunk, [this] { return m_nNextChunk++; });
        // Keeps the corners and the texture value of the last face that was set; each further face
        // replaces them. Hanging is checked through these and not through drawn pixels.
        m_scene.Set(
            &CScenePortFake::m_fnSetFPolyChunkFace,
            [this](int32_t, int32_t, int32_t nVertices, const CVector* p, const CChunkFace& f) {
                m_quad.assign(p, p + nVertices);
                m_nFaceTexture = f.m_nValueB;
            });
        g_pCurrentRoom = &m_room;
    }
    // Puts the process-wide settings, room pointer and settings reader back, so that the next test
    // starts clean. The members are destroyed only after this body, so the fakes are still in
    // place while it runs.
    ~ThingTest() override {
        SetUserSettings(m_savedSettings);
        g_pCurrentRoom = nullptr;
        SetSettingsReader(std::move(m_previousReader));
        SymbolsExit();
    }

    // A file of the space folder and a thing made from it (not built).
    std::unique_ptr<CThing> FileThing(const std::string& strName,
                                      const std::string& strContent = "x") {
        return thingtest::FileThing(m_folder.Path(), strName, strContent);
    }
    // A wall along x of that number facing +z.
    CWall* AddWall(int32_t nIndex) { return thingtest::AddWall(m_room, nIndex); }
    // Corners 0 and 1 span the width, corners 1 and 2 the height, so 0 and 2 differ by the full
    // height. The absolute value makes the direction unimportant. Call these only after a face has
    // been set, since m_quad starts empty.
    float QuadWidth() const { return std::fabs(m_quad[0].x - m_quad[1].x); }
    float QuadHeight() const { return std::fabs(m_quad[0].y - m_quad[2].y); }

    testsupport::CTempFolder m_folder{"things"};
    std::string m_strAnim = "0";
    // Copied while the fixture is being built, before a test can change the settings, and written
    // back in the destructor.
    const CUserSettings m_savedSettings = UserSettings();
    std::string m_strHandler = "0";
    SettingsReader m_previousReader;
    int32_t m_nVisitors = 0;
    bool m_bVisiting = false;
    int32_t m_nNextChunk = 10;
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<CVector> m_quad;
    int32_t m_nFaceTexture = 0;
    CRoom m_room;
    // The fakes are declared after the data their lambdas use. Members are destroyed in reverse
    // order, so no fake outlives the values it refers to.
    basetest::CPortFake<CSpacesPortFake> m_spaces;
    basetest::CPortFake<CPeerPortFake> m_peer;
    basetest::CPortFake<CScenePortFake> m_scene;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

// ---- record text ----

// The numbers are written as the C library's "%.4f" writes them: exact halves round to even,
// small negatives keep their sign, large values all their digits.
TEST_F(ThingTest, RecordNumbersAreWrittenAsTheCLibraryWritesThem) {
    auto pThing = FileThing("n.txt");
    // 0.03125 lies exactly between 0.0312 and 0.0313 and becomes 0.0312, with the even last digit;
    // 0.09375 becomes 0.0938 by the same rule. -0.00001 is written as -0.0000, and -3.4e38 needs
    // 39 digits before the point.
    for (float f : {0.03125f, 0.09375f, -0.03125f, 0.00048828125f, -0.00001f, -0.0f, 1e30f,
                    -3.4e38f, 123456.78f, 2.00005f}) {
        pThing->m_Placement.m_vPosition = {f, -f, 0.5f};
        char szExpected[256];
        std::snprintf(szExpected, sizeof szExpected, "n.txt\\%.4f\\%.4f\\0.5000\\", double(f),
                      double(-f));
        // Only the name and the three coordinates are compared; the fields after them belong to
        // the golden line test.
        EXPECT_TRUE(pThing->GetRecordText().starts_with(szExpected)) << szExpected;
    }
}

TEST_F(ThingTest, TheGoldenRecordLineIsWrittenAndReadBack) {
    auto pThing = FileThing("pic.jpg");
    pThing->m_Placement.m_vPosition = {1.0f, 2.5f, -3.0f};
    pThing->m_Placement.m_bOnWall = 1;
    pThing->m_Placement.m_nWall = 4;
    pThing->m_strTitle = "Home";
    pThing->m_strLink = "http://x/";
    pThing->m_nWallSizeStep = 2;
    pThing->m_nResolutionStep = 3;
    // Fourteen fields separated by backslashes. They begin with the name, x, y, z, the wall flag
    // and the wall number; the last seven are the support's name, kind and face, the title, the
    // link, the wall size step and the resolution step. A single dot stands for an empty text,
    // here the missing support.
    const std::string strGolden =
        "pic.jpg\\1.0000\\2.5000\\-3.0000\\1\\4\\0\\.\\0\\-1\\Home\\http://x/\\2\\3";
    EXPECT_EQ(pThing->GetRecordText(), strGolden);

    CThing read;
    // Reading succeeds only if the named file is in the folder; FileThing has put it there.
    ASSERT_EQ(read.ParseRecordText(strGolden, m_folder.Path().string()), 1);
    EXPECT_EQ(read.GetName(), "pic.jpg");
    EXPECT_EQ(std::string(GetAtomText(read.m_atomName)), "pic.jpg");
    EXPECT_EQ(read.m_Placement.m_vPosition.y, 2.5f);
    EXPECT_EQ(read.m_Placement.m_vPosition.z, -3.0f);
    EXPECT_EQ(read.m_Placement.m_bOnWall, 1);
    EXPECT_EQ(read.m_Placement.m_nWall, 4);
    EXPECT_EQ(read.m_strTitle, "Home");
    EXPECT_EQ(read.m_strLink, "http://x/");
    EXPECT_EQ(read.m_nSupportFace, -1);
    EXPECT_EQ(read.m_nKind, kThingKindEmpty);
    EXPECT_TRUE(read.m_strHeldSupport.empty());
    // Writing the read thing again must give the same line, which also covers the fields that are
    // not checked one by one.
    EXPECT_EQ(read.GetRecordText(), strGolden);
}

TEST_F(ThingTest, RecordTextsThatReadBackOrFail) {
    // The returned thing is dropped at once; the call is here for the file it leaves in the
    // folder.
    FileThing("pic.jpg");
    struct Case {
        const char* pszWhat;
        std::string strLine;
        int nResult;
        std::string strTitle;
    };
    // Fields two to ten, ending in a separator. Each case puts a name before it and title, link
    // and two steps after it: 1 + 9 + 4 = 14 fields. The "thirteen fields" case leaves out the
    // last step.
    const std::string strTail = "\\0.0000\\0.0000\\0.0000\\0\\-1\\0\\.\\0\\-1\\";
    for (const Case& c : std::initializer_list<Case>{
             {"empty title", "pic.jpg" + strTail + ".\\.\\2\\3", 1, ""},
             {"a title of one dot", "pic.jpg" + strTail + ".\\.\\2\\3", 1, ""},
             {"missing file", "gone.jpg" + strTail + "T\\.\\2\\3", 0, ""},
             {"thirteen fields", "pic.jpg" + strTail + "T\\.\\2", 0, ""},
             {"a name that leaves the folder", "..\\x.jpg" + strTail + "T\\.\\2\\3", 0, ""},
             {"a name with a slash", "a/pic.jpg" + strTail + "T\\.\\2\\3", 0, ""},
             {"a name with a colon", "c:pic.jpg" + strTail + "T\\.\\2\\3", 0, ""},
             {"an empty line", "", 0, ""}}) {
        SCOPED_TRACE(c.pszWhat);
        CThing read;
        // A starting value, so that an empty title is seen to replace the old one and not merely
        // to leave it alone.
        read.m_strTitle = "before";
        EXPECT_EQ(read.ParseRecordText(c.strLine, m_folder.Path().string()), c.nResult);
        // After a failed read nothing is promised here about the fields, so the title is compared
        // only on success.
        if (c.nResult) {
            EXPECT_EQ(read.m_strTitle, c.strTitle);
        }
    }
    auto pThing = FileThing("pic.jpg");
    // A fresh thing writes dots for its empty title and link, and its steps start at 2 and 3.
    EXPECT_EQ(pThing->GetRecordText(), "pic.jpg" + strTail + ".\\.\\2\\3");
}

TEST_F(ThingTest, ASupportIsWrittenByNameAndKindAndHeldOnReading) {
    auto pThing = FileThing("cup.jpg");
    CPolyGroup table;
    table.SetName("Table");
    table.m_nKind = 3;
    pThing->m_pSupport = &table;
    pThing->m_nSupportFace = 2;
    std::string strLine = pThing->GetRecordText();
    EXPECT_NE(strLine.find("\\Table\\3\\2\\"), std::string::npos) << strLine;
    // The table is declared after the thing and so is destroyed before it. The pointer has to be
    // cleared, or the thing would be left with a support that no longer exists.
    pThing->m_pSupport = nullptr;

    CThing read;
    ASSERT_EQ(read.ParseRecordText(strLine, m_folder.Path().string()), 1);
    // Reading keeps the support as a name in text form, together with its kind and face; no group
    // called Table has to exist at that moment.
    EXPECT_EQ(read.m_strHeldSupport, "Table");
    EXPECT_EQ(read.m_nKind, 3);
    EXPECT_EQ(read.m_nSupportFace, 2);
}

TEST_F(ThingTest, BackslashesAndLongTextsNeverCostAField) {
    auto pThing = FileThing("pic.jpg");
    // The backslash separates the fields, so one inside a text would shift all the fields behind
    // it. The writer replaces it with a slash and turns CR and LF into one blank each, which is
    // why two blanks come back.
    pThing->m_strTitle = "a\\b";
    pThing->m_strLink = "x\\y\r\nz";
    pThing->m_nWallSizeStep = 5;
    pThing->m_nResolutionStep = 6;
    CThing read;
    ASSERT_EQ(read.ParseRecordText(pThing->GetRecordText(), m_folder.Path().string()), 1);
    EXPECT_EQ(read.m_strTitle, "a/b");
    EXPECT_EQ(read.m_strLink, "x/y  z");  // one line in the record file
    EXPECT_EQ(read.m_nWallSizeStep, 5);
    EXPECT_EQ(read.m_nResolutionStep, 6);

    // Title and link together are far too long for a comfortable line. The link has to come back
    // whole and the title may be cut, though not to nothing; the two steps behind them must still
    // be found in their places.
    pThing->m_strTitle = std::string(3000, 't');
    pThing->m_strLink = std::string(500, 'l');
    std::string strLine = pThing->GetRecordText();
    EXPECT_LE(strLine.size(), kThingRecordMax);
    CThing longRead;
    ASSERT_EQ(longRead.ParseRecordText(strLine, m_folder.Path().string()), 1);
    EXPECT_EQ(longRead.m_strLink, std::string(500, 'l'));
    EXPECT_FALSE(longRead.m_strTitle.empty());
    EXPECT_EQ(longRead.m_nWallSizeStep, 5);
    EXPECT_EQ(longRead.m_nResolutionStep, 6);
}

TEST_F(ThingTest, PathsAreMadeOnlyFromPlainNames) {
    auto pThing = FileThing("photo.big.jpg");
    std::string strFolder = m_folder.Path().string();
    // Only the last extension is exchanged, so "photo.big.jpg" becomes "photo.big.xfer". A name
    // without an extension gets an empty result, and so does a remote thing, even though its name
    // would do.
    EXPECT_EQ(pThing->GetXferName(strFolder), (m_folder.Path() / "photo.big.xfer").string());
    EXPECT_EQ(pThing->GetPathInSpace(strFolder), (m_folder.Path() / "photo.big.jpg").string());
    auto pPlain = FileThing("README");
    EXPECT_EQ(pPlain->GetXferName(strFolder), "");
    pThing->m_nFlags |= kThingRemote;
    EXPECT_EQ(pThing->GetXferName(strFolder), "");

    CThing remote;
    remote.m_pFileEntry = std::make_unique<CThingFileEntry>();
    // These names are set directly in the entry, as a remote thing's name would be. A separator of
    // either kind, a colon, a control character and the parent folder must each yield an empty
    // path, so that nothing outside the folder can be named.
    for (const char* pszName : {"..\\evil.jpg", "../evil.jpg", "a:b.jpg", "x\x01.jpg", ".."}) {
        SCOPED_TRACE(pszName);
        remote.m_pFileEntry->m_find.m_strName = pszName;
        EXPECT_EQ(remote.GetPathInSpace(strFolder), "");
        EXPECT_EQ(remote.GetXferName(strFolder), "");
    }
    EXPECT_EQ(remote.GetPathInSpace(std::string(300, 'f')), "");
}

TEST_F(ThingTest, FindDataCarriesFileTimesSince1601AndTheSize) {
    std::ofstream(m_folder.Path() / "a.txt") << "12345";
    // The write time is set to a fixed moment, 1000000000 seconds after the start of 1970, so that
    // the expected value can be calculated.
    fs::last_write_time(m_folder.Path() / "a.txt",
                        fs::file_time_type::clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1000000000))));
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((m_folder.Path() / "a.txt").string(), find));
    EXPECT_EQ(find.m_nSize, 5u);
    EXPECT_EQ(find.m_strName, "a.txt");
    // Seconds since 1970 are shifted by the 11644473600 seconds between 1601 and 1970 and then
    // multiplied by 10000000, as the unit is 100 nanoseconds. The result is 126444736000000000.
    EXPECT_EQ(find.m_nWriteTime, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_FALSE(FindDataOfPath((m_folder.Path() / "none").string(), find));
}

// ---- the registry ----

TEST_F(ThingTest, OnlyLiveThingsAreValid) {
    CPolyGroup group;
    auto pThing = FileThing("a.jpg");
    // The bare address is kept beyond the life of the thing. After reset() it points to no object,
    // so the two lookups may only compare it with the live things and must not read through it.
    const void* p = pThing.get();
    EXPECT_TRUE(IsValidThing(p));
    EXPECT_FALSE(IsValidThing(&group));
    EXPECT_FALSE(IsValidThing(nullptr));
    // The address of the base part is handed in, which need not be the same number as the address
    // of the whole thing, and the thing itself must come back.
    EXPECT_EQ(ThingOfOwner(static_cast<CThingBase*>(pThing.get())), pThing.get());
    // Empties the record, so that the count at the end covers only what the destructor does.
    m_shell->m_rec.TakeCalls();
    pThing.reset();
    EXPECT_FALSE(IsValidThing(p));
    EXPECT_EQ(ThingOfOwner(p), nullptr);
    // A drag of the thing in the view ends with it.
    EXPECT_EQ(CountOf(m_shell->m_rec.Calls(), "StopTracking"), 1u);
}

TEST_F(ThingTest, TheHandlerSettingIsOnOnlyWithALeadingOne) {
    // The first character alone decides: "10" is on, while " 1" is off because it starts with a
    // blank.
    for (auto [pszValue, bOn] : std::initializer_list<std::pair<const char*, bool>>{
             {"0", false}, {"1", true}, {"10", true}, {"", false}, {" 1", false}}) {
        SCOPED_TRACE(pszValue);
        m_strHandler = pszValue;
        EXPECT_EQ(ThingInit(), 1);
        EXPECT_EQ(ThingHandlerFlag(), bOn);
    }
    // The flag outlives the test, so it is explicitly left off for those that follow.
    SetThingHandlerFlag(false);
}

TEST_F(ThingTest, RemovalMovesAwayLeavesTheSpaceAndRenders) {
    auto pThing = FileThing("a.jpg");
    // Chunk and top face are set by hand, since the thing was not built; without a top face to
    // begin with, the reset to -1 would show nothing.
    pThing->m_nChunk = 4;
    pThing->m_nTopFace = 3;
    m_scene->m_rec.TakeCalls();
    EXPECT_EQ(pThing->RemoveFromSpace(), 1);
    // The thing is not destroyed by its removal: it is put at a height of 30000, far from the
    // room, and reported to the space once.
    EXPECT_EQ(pThing->m_Placement.m_vPosition.y, 30000.0f);
    EXPECT_EQ(pThing->m_nTopFace, -1);
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "RemoveThing"), 1u);
    EXPECT_EQ(CountOf(m_scene->m_rec.Calls(), "Render "), 1u);
    EXPECT_TRUE(m_sent.empty());
}

// ---- visit messages ----

// Golden frames: a JPEG thing standing on group 7, picture 400 x 300, steps 3 and 2.
CThingAnnouncement GoldenAnnouncement() {
    // These values are also stored in the golden fixture file, so changing one of them here means
    // that the fixture has to change as well.
    CThingAnnouncement a;
    a.m_nId = 5;
    a.m_vPosition = {10.5f, 0.0f, -20.25f};
    // Nine numbers of an identity rotation, followed by three zeros.
    float afIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(afIdentity), std::end(afIdentity), a.m_afOrientation);
    a.m_nSupportGroup = 7;
    a.m_nResolutionStep = 3;
    a.m_nWallSizeStep = 2;
    a.m_nPictureWidth = 400;
    a.m_nPictureHeight = 300;
    a.m_nWriteTime = 0x01D9ABCD12345678ULL;
    a.m_nSize = 123456;
    a.m_strName = "pic.jpg";
    a.m_strTitle = "Home";
    a.m_strLink = "http://x/";
    return a;
}

TEST_F(ThingTest, TheAnnouncementMatchesItsGoldenFrame) {
    std::vector<uint8_t> msg;
    ASSERT_TRUE(BuildThingAnnouncement(kMsgThingEnter, GoldenAnnouncement(), msg));
    // 113 bytes are there whatever the texts are; the name, title and link add 7, 4 and 9, which
    // makes 133.
    EXPECT_EQ(msg.size(), 113u + 7 + 4 + 9);
    std::string strGolden = ReadBytes(fs::path(TESS_SPACES_TESTS) / "fixtures/thing_enter.bin");
    EXPECT_EQ(std::string(msg.begin(), msg.end()), strGolden);
    // The support's number sits at offset 78, the same place the support test below reads.
    EXPECT_EQ(U32At(msg, 78), 7u);

    CThingAnnouncement big = GoldenAnnouncement();
    big.m_strTitle.clear();
    big.m_strLink.clear();
    // A frame may have at most 1023 bytes. With title and link empty, a name of 911 letters would
    // make 1024 and is refused; one letter less makes exactly 1023 and is accepted.
    big.m_strName = std::string(1023 - 113 + 1, 'n');
    EXPECT_FALSE(BuildThingAnnouncement(kMsgThingEnter, big, msg));
    big.m_strName.pop_back();
    EXPECT_TRUE(BuildThingAnnouncement(kMsgThingRefresh, big, msg));
    EXPECT_EQ(msg.size(), 1023u);
    EXPECT_EQ(KindOf(msg), kMsgThingRefresh);
}

// Receivers find the support by its number: the group's name atom, never its kind.
TEST_F(ThingTest, TheAnnouncementCarriesTheSupportsNumber) {
    CPolyGroup table;
    table.SetName("Side table");
    table.m_nKind = 3;
    auto pThing = FileThing("a.jpg");
    // Without a support the number is -1, so a receiver can tell standing free from standing on a
    // group.
    EXPECT_EQ(pThing->Announcement().m_nSupportGroup, -1);
    pThing->m_pSupport = &table;
    std::vector<uint8_t> msg;
    ASSERT_TRUE(BuildThingAnnouncement(kMsgThingEnter, pThing->Announcement(), msg));
    EXPECT_EQ(U32At(msg, 78), table.GetNameAtom());
    pThing->m_pSupport = nullptr;
}

TEST_F(ThingTest, TheDragFramesMatchTheirGoldenBytes) {
    std::vector<uint8_t> msg;
    ASSERT_TRUE(BuildThingDragTo(5, kPlaceOnWall, {1.0f, 2.0f, 3.0f}, 7, 9, msg));
    EXPECT_EQ(std::string(msg.begin(), msg.end()),
              ReadBytes(fs::path(TESS_SPACES_TESTS) / "fixtures/thing_dragto.bin"));
    // This frame names its target twice, by the number 7 and by the text "Table", whereas the
    // plain drag frame above carries numbers only.
    ASSERT_TRUE(BuildThingDragToGroup(5, {1.0f, 2.0f, 3.0f}, 7, "Table", msg));
    EXPECT_EQ(std::string(msg.begin(), msg.end()),
              ReadBytes(fs::path(TESS_SPACES_TESTS) / "fixtures/thing_dragtog.bin"));
}

// ---- placement ----

TEST_F(ThingTest, MoveToTheFloorPlaysTheSoundAndStepsWithAnimPhysics) {
    for (const char* pszAnim : {"0", "1"}) {
        SCOPED_TRACE(pszAnim);
        m_strAnim = pszAnim;
        CUserSettings settings = UserSettings();
        settings.m_bAnimPhysics = m_strAnim == "1";
        // The user settings are global to the process; the fixture's destructor restores the saved
        // ones after both rounds.
        SetUserSettings(settings);
        auto pThing = FileThing("a.jpg");
        pThing->m_nChunk = 4;
        m_scene->m_rec.TakeCalls();
        m_sound->m_rec.TakeCalls();
        ASSERT_EQ(pThing->MoveTo(kPlaceOnFloor, {50, 0, 60}, nullptr, 3, 0), 1);
        // With animation the way is covered in six chunk moves, without it in a single one. The
        // sound is played once in either case, and the thing ends at the same point.
        EXPECT_EQ(CountOf(m_scene->m_rec.TakeCalls(), "MoveChunk"), m_strAnim == "1" ? 6u : 1u);
        EXPECT_EQ(m_sound->m_rec.TakeCalls(), (Calls{"PlaySlotSound 1 0"}));
        EXPECT_EQ(pThing->m_Placement.m_vPosition.x, 50.0f);
        EXPECT_TRUE(m_sent.empty());  // alone
    }
}

TEST_F(ThingTest, MoveToRefusesCeilingsAndHungTargetsAndTellsVisitors) {
    auto pThing = FileThing("a.jpg");
    pThing->m_nChunk = 4;
    CPolyGroup hung;
    // A group that itself hangs on a wall cannot carry a thing, so the move onto it returns 0, as
    // does a move to the ceiling.
    hung.m_Placement.m_bOnWall = 1;
    EXPECT_EQ(pThing->MoveTo(kPlaceOnCeiling, {0, 0, 0}, nullptr, 1, 0), 0);
    EXPECT_EQ(pThing->MoveTo(kPlaceOnObject, {0, 0, 0}, &hung, 0, 0), 0);

    m_nVisitors = 2;
    ASSERT_EQ(pThing->MoveTo(kPlaceOnFloor, {1, 2, 3}, nullptr, 3, 9), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    // The frame has a fixed length of 42 bytes: the place is at 18, the position's x, y and z
    // begin at 22, and the last two numbers, here the 3 and the 9 passed to MoveTo, are at 34 and
    // 38.
    EXPECT_EQ(m_sent[0].size(), 42u);
    EXPECT_EQ(KindOf(m_sent[0]), kMsgThingDragTo);
    EXPECT_EQ(U32At(m_sent[0], 14), 3u);
    EXPECT_EQ(U32At(m_sent[0], 18), uint32_t(kPlaceOnFloor));
    EXPECT_EQ(F32At(m_sent[0], 26), 2.0f);
    EXPECT_EQ(U32At(m_sent[0], 34), 3u);
    EXPECT_EQ(U32At(m_sent[0], 38), 9u);

    m_sent.clear();
    CPolyGroup table;
    table.SetName("Table");
    table.m_nKind = 7;
    pThing->MoveTo(kPlaceOnObject, {4, 5, 6}, &table, 0, 0);
    ASSERT_EQ(m_sent.size(), 1u);
    // 34 bytes come before the name, then the five letters of "Table" and the closing zero, 40 in
    // all. The check of the text below reads up to that zero.
    EXPECT_EQ(m_sent[0].size(), 34u + 6);
    EXPECT_EQ(KindOf(m_sent[0]), kMsgThingDragToGroup);
    EXPECT_EQ(U32At(m_sent[0], 30), table.GetNameAtom()) << "the group's number, not its kind";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_sent[0].data()) + 34), "Table");

    m_sent.clear();
    CPolyGroup noGive;
    // A group of this kind keeps the message back: two visitors are still present, yet nothing is
    // sent.
    noGive.m_nKind = kGroupThingNoGive;
    pThing->MoveTo(kPlaceOnObject, {4, 5, 6}, &noGive, 0, 0);
    EXPECT_TRUE(m_sent.empty());
}

// Another thread holding the space manager's busy lock delays the message; it is never lost.
TEST_F(ThingTest, AMessageWaitsForTheBusyLock) {
    auto pThing = FileThing("a.jpg");
    pThing->m_nChunk = 4;
    m_nVisitors = 2;
    int nBusy = 3, nHeld = 0;
    m_spaces.Set(&CSpacesPortFake::m_fnTryLockBusy, [&] {
        // The counter is tested before it is lowered, so the calls that see 3, 2 and 1 fail and
        // the fourth, which sees 0, gets the lock.
        if (nBusy-- > 0) return false;
        ++nHeld;
        return true;
    });
    m_spaces.Set(&CSpacesPortFake::m_fnUnlockBusy, [&] { --nHeld; });
    m_spaces.Set(&CSpacesPortFake::m_fnSendToSpaceVisitors, [&](const uint8_t* p, size_t n) {
        // The message must go out while the lock is held exactly once. The check for 0 after the
        // move shows that the lock is given back.
        EXPECT_EQ(nHeld, 1);
        m_sent.emplace_back(p, p + n);
    });
    ASSERT_EQ(pThing->MoveTo(kPlaceOnFloor, {1, 2, 3}, nullptr, 3, 9), 1);
    EXPECT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(nHeld, 0);
}

TEST_F(ThingTest, MoveToAWallHangsTheThing) {
    AddWall(7);
    auto pThing = FileThing("a.jpg");
    pThing->m_nChunk = 4;
    // The file holds no real picture, so the size that hanging needs is set by hand.
    pThing->m_nPictureWidth = 400;
    pThing->m_nPictureHeight = 300;
    ASSERT_EQ(pThing->MoveTo(kPlaceOnWall, {100, 10, 0}, nullptr, 7, 0), 1);
    EXPECT_EQ(pThing->m_Placement.m_bOnWall, 1);
    EXPECT_EQ(pThing->m_Placement.m_nWall, 7);
    // The room has no wall numbered 8, so there is nothing to hang the thing on and the move
    // returns 0.
    EXPECT_EQ(pThing->MoveTo(kPlaceOnWall, {100, 10, 0}, nullptr, 8, 0), 0);
}

TEST_F(ThingTest, TakingDownStandsTheThingAtThePoint) {
    CWall* pWall = AddWall(1);
    auto pThing = FileThing("a.jpg");
    pThing->m_nPictureWidth = 400;
    pThing->m_nPictureHeight = 300;
    ASSERT_EQ(pThing->HangOnWall({0, 10, 0}, pWall, 0, 0, 0), 1);
    m_scene->m_rec.TakeCalls();
    EXPECT_EQ(pThing->TakeOffWall({7, 0, 8}, 1, 0, 0), 1);
    EXPECT_EQ(pThing->m_Placement.m_bOnWall, 0);
    // Taking down also forgets the wall's number, so the flag and the number never disagree.
    EXPECT_EQ(pThing->m_Placement.m_nWall, -1);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.x, 7.0f);
    EXPECT_EQ(CountOf(m_scene->m_rec.Calls(), "Render "), 1u);
    // A thing that is not hung is left alone.
    m_scene->m_rec.TakeCalls();
    // The call still reports success, but the point (9, 0, 9) is not taken over and the scene is
    // not touched.
    EXPECT_EQ(pThing->TakeOffWall({9, 0, 9}, 1, 0, 0), 1);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.x, 7.0f);
    EXPECT_TRUE(m_scene->m_rec.Calls().empty());
}

TEST_F(ThingTest, ADragOntoTheFloorTellsVisitorsTheFloorsNumber) {
    auto pFloor = std::make_unique<CFloor>();
    pFloor->m_nIndex = 2;
    m_room.m_pFloors.push_back(std::move(pFloor));
    m_room.m_nFloors = 1;
    // The pick answers with the same floor point for any pixel, so the drag coordinates 10 and 20
    // play no part in the result.
    m_scene.Set(&CScenePortFake::m_fnPickPoint, [](int32_t, int32_t, const void*) {
        return CScenePick{EPickKind::Floor, {5, 0, 6}, nullptr, nullptr, 0};
    });
    auto pThing = FileThing("a.jpg");
    pThing->m_nChunk = 4;
    ASSERT_EQ(pThing->DraggedTo(10, 20), 1);
    EXPECT_TRUE(m_sent.empty());  // alone
    // The change of the space is noted even when nobody is visiting; only the message depends on
    // visitors.
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "SetSpaceChanged"), 1u);

    m_nVisitors = 1;
    ASSERT_EQ(pThing->DraggedTo(10, 20), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(KindOf(m_sent[0]), kMsgThingDragTo);
    EXPECT_EQ(U32At(m_sent[0], 18), uint32_t(kPlaceOnFloor));
    EXPECT_EQ(F32At(m_sent[0], 22), 5.0f);
    // A floor is told to visitors as 1000000 plus its index, here 1000000 + 2, which keeps floor
    // numbers apart from small wall numbers.
    EXPECT_EQ(U32At(m_sent[0], 34), 1000002u);
}

TEST_F(ThingTest, DraggingWhileVisitingDoesNothing) {
    m_bVisiting = true;
    auto pThing = FileThing("a.jpg");
    EXPECT_EQ(pThing->DraggedTo(10, 10), 0);
    // The refusal comes before anything is changed, so the visited space is not marked as changed
    // either.
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "SetSpaceChanged"), 0u);
}

TEST_F(ThingTest, HangingSizesTheFrameByThePicturesAspect) {
    CWall* pWall = AddWall(2);
    auto pThing = FileThing("a.jpg");
    pThing->m_nPictureWidth = 400;
    pThing->m_nPictureHeight = 300;
    pThing->m_nWallSizeStep = 2;
    ASSERT_EQ(pThing->HangOnWall({0, 10, 0}, pWall, 0, 0, 0), 1);
    // Step 2 makes the frame 128 wide; the height follows from the picture, 128 * 300 / 400 = 96.
    EXPECT_EQ(QuadWidth(), 128.0f);
    EXPECT_EQ(QuadHeight(), 96.0f);
    // The face carries a marker for the private picture here; with an icon it carries the number
    // of the icon's texture slot, as the 6 below shows.
    EXPECT_EQ(m_nFaceTexture, CThingBase::kPicture);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.y, 48.0f);  // raised to half the height

    // No picture and no icon: nothing to hang. A size of 0 x 5 counts as no picture.
    auto pBare = FileThing("b.txt");
    EXPECT_EQ(pBare->HangOnWall({0, 10, 0}, pWall, 0, 0, 0), 0);
    pBare->m_nPictureWidth = 0;
    pBare->m_nPictureHeight = 5;
    pBare->m_nIconTex = 6;
    // Only slot 6 is known to the fake. Its 32 x 32 size is what the frame takes when there is no
    // picture.
    m_scene.Set(&CScenePortFake::m_fnTexSlot, [](int32_t n, CTexSlot& slot) {
        if (n != 6) return false;
        slot.m_nWidth = 32;
        slot.m_nHeight = 32;
        slot.m_bUsed = true;
        return true;
    });
    ASSERT_EQ(pBare->HangOnWall({0, 10, 0}, pWall, 0, 0, 0), 1);
    EXPECT_EQ(QuadWidth(), 32.0f);
    EXPECT_EQ(m_nFaceTexture, 6);
    pBare->m_nIconTex = -1;  // the fake's slot holds no reference
}

TEST_F(ThingTest, PlacementTextsPlaceOnScreenOrOnlyRecordOffScreen) {
    auto pThing = FileThing("a.jpg");
    pThing->m_nChunk = 4;
    // The text holds a place, x, y, z, a further number and the number of the surface, separated
    // by bars. 1000003 is a floor number, 1000000 + 3.
    ASSERT_EQ(pThing->PlaceFromText("4|1|0|2|0|1000003"), 1);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.x, 1.0f);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.z, 2.0f);

    // This thing has no chunk, so the text can only be recorded in its placement. Place 5 sets the
    // wall flag and takes 7 as the wall; place 4 leaves the flag at 0.
    CThing off;
    ASSERT_EQ(off.SetPlacementText("4|1|0|2|0|1000003"), 1);
    EXPECT_EQ(off.m_Placement.m_vPosition.z, 2.0f);
    EXPECT_EQ(off.m_Placement.m_bOnWall, 0);
    ASSERT_EQ(off.SetPlacementText("5|1|0|2|0|7"), 1);
    EXPECT_EQ(off.m_Placement.m_bOnWall, 1);
    EXPECT_EQ(off.m_Placement.m_nWall, 7);

    CThing none;
    // Refused are a text with five fields in place of six, a place of 0, an empty text and a place
    // that is not a number.
    for (const char* pszText : {"4|1|0|2|0", "0|1|0|2|0|3", "", "x|1|0|2|0|3"}) {
        SCOPED_TRACE(pszText);
        EXPECT_EQ(none.SetPlacementText(pszText), 0);
        EXPECT_EQ(none.PlaceFromText(pszText), 0);
    }
    // A refused text leaves no trace: three of the texts carry an x of 1, yet x is still 0.
    EXPECT_EQ(none.m_Placement.m_vPosition.x, 0.0f);
}

TEST_F(ThingTest, DroppingIntoTheRoomStartsHighAndPlaysTheDropSound) {
    auto pThing = FileThing("a.jpg");
    EXPECT_EQ(pThing->DropIntoRoom(nullptr), 0);  // no chunk
    pThing->m_nChunk = 4;
    pThing->m_bFixed = 1;
    std::vector<float> heights;
    // Each chunk move is given as a difference from the present position, so the heights collected
    // here add up to the final one, 500 - 500 = 0.
    m_scene.Set(&CScenePortFake::m_fnMoveChunk,
                [&](int32_t, const CVector& delta) { heights.push_back(delta.y); });
    // The height of 555 is deliberately different from both 500 and 0, which shows that the drop
    // does not use the height of the given point.
    CVector point{30, 555, 40};
    m_scene->m_rec.TakeCalls();
    ASSERT_EQ(pThing->DropIntoRoom(&point), 1);
    EXPECT_EQ(pThing->m_Placement.m_vPosition.y, 0.0f);
    EXPECT_EQ(pThing->m_bFixed, 0);
    EXPECT_EQ(m_sound->m_rec.Calls(), (Calls{"PlaySlotSound 2 0"}));
    EXPECT_EQ(heights, (std::vector<float>{500.0f, -500.0f}));  // up to 500, then down to 0
}

// ---- pictures ----

TEST_F(ThingTest, AJpegIsReadAtTheLoweredResolutionAndItsTransferCopyWritten) {
    WriteJpeg(m_folder.Path() / "wide.jpg", 100, 50);
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((m_folder.Path() / "wide.jpg").string(), find));
    CThing thing(1, find, 0);
    // Step 3 is only a wish. Loading a file 100 wide writes the step back as 1 and gives a picture
    // 64 wide, so the field has to be read again after CreatePrivateTex.
    thing.m_nResolutionStep = 3;
    ASSERT_EQ(thing.CreatePrivateTex(1u), 1);
    EXPECT_EQ(thing.m_nPictureWidth, 64);
    EXPECT_EQ(thing.m_nResolutionStep, 1);
    EXPECT_TRUE(thing.HasPrivatePicture(CThingBase::kPicture));
    EXPECT_FALSE(thing.HasPrivatePicture(CThingBase::kNamePicture));

    std::string strXfer = ReadBytes(m_folder.Path() / "wide.xfer");
    // Needed because ReadBytes gives an empty string for a file it cannot open, and two such
    // strings would pass the comparison below.
    ASSERT_FALSE(strXfer.empty());
    // The transfer copy is made from the 16-bit picture held by the thing, at quality 65, and not
    // from the original file. Encoding the same pixels again must therefore give the same bytes.
    JpegEncode16(thing.m_pPicturePixels, thing.m_nPictureRowBytes, thing.m_nPictureWidth,
                 thing.m_nPictureHeight, (m_folder.Path() / "q65.jpg").string().c_str(), 65);
    EXPECT_EQ(strXfer, ReadBytes(m_folder.Path() / "q65.jpg"));
}

TEST_F(ThingTest, ABitmapIsScaledToTheWallWidth) {
    DIBHandle hBitmap = DIBCreate(300, 100, 16);
    ASSERT_TRUE(DIBSave(hBitmap, (m_folder.Path() / "p.bmp").string().c_str()));
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((m_folder.Path() / "p.bmp").string(), find));
    CThing thing(1, find, 0);
    // For a bitmap the wall size step sets the width: step 1 gives 64, so the 300 pixels of the
    // file are scaled down.
    thing.m_nWallSizeStep = 1;
    ASSERT_EQ(thing.CreatePrivateTex(1u), 1);
    EXPECT_EQ(thing.m_nPictureWidth, 64);
}

TEST_F(ThingTest, TheDownloadStagesShowTheirPicturesOnce) {
    CThing remote;
    remote.m_nFlags = kThingRemote | kThingSharedPicture;
    // Each picture name has its own slot number. A name that is not listed makes at() throw, so a
    // wrongly chosen picture cannot go unnoticed.
    std::map<std::string, int32_t> slots{{"__download.jpg", 1},
                                         {"__download25.jpg", 2},
                                         {"__download50.jpg", 3},
                                         {"__download75.jpg", 4}};
    m_scene.Set(&CScenePortFake::m_fnAccessTex16,
                [&](const std::string& strName) { return slots.at(strName); });
    m_scene.Set(&CScenePortFake::m_fnTexSlot, [](int32_t n, CTexSlot& slot) {
        // The width tells which slot was used: slot 3 is 30 wide, and that is the width expected
        // at 50 percent.
        slot.m_nWidth = 10 * n;
        slot.m_nHeight = 5;
        return true;
    });
    struct Case {
        int32_t nPercent;
        uint32_t nStage;
        int32_t nWidth;
    };
    for (auto [nPercent, nStage, nWidth] : std::initializer_list<Case>{{0, kThingStage0, 10},
                                                                       {25, kThingStage25, 20},
                                                                       {50, kThingStage50, 30},
                                                                       {75, kThingStage75, 40}}) {
        SCOPED_TRACE(nPercent);
        m_scene->m_rec.TakeCalls();
        EXPECT_EQ(remote.SetDownloadProgress(nPercent), 1);
        // The second call with the same percentage must change nothing; the single Render counted
        // below covers both calls.
        remote.SetDownloadProgress(nPercent);
        EXPECT_EQ(remote.m_nFlags & kThingStageMask, nStage);
        EXPECT_EQ(remote.m_nPictureWidth, nWidth);
        EXPECT_EQ(CountOf(m_scene->m_rec.Calls(), "Render "), 1u);
    }
    CThing local;
    // A thing that is not remote has no download, so the call returns 0.
    EXPECT_EQ(local.SetDownloadProgress(50), 0);
}

// The shipped download pictures are system picture items the agency finds by their names.
TEST(ThingPictures, TheFourDownloadPicturesShipAsSystemItems) {
    // This test stands outside the fixture because it needs the real agency and real files, where
    // the fixture would put fakes.
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base{"thing-base"};
    fs::copy(fs::path(TESS_SPACES_TESTS) / "../../data/VELTO.ART", base.Path() / "VELTO.ART",
             fs::copy_options::recursive);
    // The base folder and the agency value have to be set before AgencyCreate, so that the agency
    // starts on the copied folder.
    platform::SetBaseFolder(base.Path());
    RegPutString(kAgencySection, kAgencyValue, "VELTO.ART\\");
    AgencyCreate();
    ASSERT_NE(TheAgency(), nullptr);
    for (const char* pszName :
         {"__download.jpg", "__download25.jpg", "__download50.jpg", "__download75.jpg"}) {
        SCOPED_TRACE(pszName);
        std::string strPath;
        ASSERT_TRUE(TheAgency()->FindTexturePath(pszName, strPath));
        // Finding the path is not enough: the picture is decoded too, which shows that the file is
        // a readable JPEG of the expected width.
        DIBHandle hPicture = JpegFileToDIB16(strPath.c_str());
        ASSERT_TRUE(hPicture);
        EXPECT_EQ(DIBWidth(hPicture.Lock()), 64);
    }
    // A picture that cannot be read shows the agency's "Missing".
    SpacesInit();
    testsupport::CTempFolder space{"thing-space"};
    BindSpaceFolder(space.Path().string());
    // The name promises a JPEG but the content cannot be decoded, so the loading has to fall back
    // on another picture.
    std::ofstream(space.Path() / "bad.jpg") << "not a picture";
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((space.Path() / "bad.jpg").string(), find));
    {
        // The inner block ends the thing's life before SpacesExit and AgencyDelete take away what
        // it was made with.
        CThing thing(1, find, 0);
        ASSERT_EQ(thing.CreatePrivateTex(1u), 1);
        DIBHandle hMissing = TheAgency()->LoadTextureDib("Missing");
        ASSERT_TRUE(hMissing);
        // The call above succeeds in spite of the unreadable file, and the width shows whose
        // picture the thing now holds as its own.
        EXPECT_EQ(thing.m_nPictureWidth, DIBWidth(hMissing.Lock()));
        EXPECT_TRUE(thing.HasPrivatePicture(CThingBase::kPicture));
    }
    SpacesExit();
    AgencyDelete();
    platform::SetBaseFolder({});
}

}  // namespace
