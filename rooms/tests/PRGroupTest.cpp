/*
 * Exercises CPRGroup and the furniture operations of CRoom against fakes for the renderer plug-in,
 * the peers, scripts, menus and the main frame. A test fills a descriptor, has InitFromDesc turn
 * it into a group, sets the state of the fakes and then acts on the group. Results are read from
 * three places: the group's own members, the calls the fakes wrote down as text, and the raw bytes
 * of frames sent to visitors or to the host. The fixture installs the global hooks, the symbol
 * table and the current room before a test and takes them down afterwards. Fake state that
 * building reads, such as the next chunk or the script routines, has to be set before the group is
 * made.
 */
#include "rooms/PRGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "base/program/AppHooks.h"
#include "base/crypt/UrlEncrypt.h"
#include "geometry/testing/ChunkFake.h"
#include "geometry/testing/PeerFake.h"
#include "geometry/testing/SceneFake.h"
#include "net/wire/PeerWire.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PRGroupSeams.h"
#include "rooms/Room.h"
#include "rooms/RoomNavigation.h"
#include "rooms/testing/FurniturePortsFake.h"
#include "rooms/testing/OwnActorPortFake.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Calls = std::vector<std::string>;
using Face = geometrytest::CChunkFake::Face;

// Compares the whole recorded line, arguments included, so "SpriteRegion 0 0" does not match a
// call with another region. Use CountPrefix where the arguments do not matter.
bool Has(const Calls& calls, const std::string& strCall) {
    return std::find(calls.begin(), calls.end(), strCall) != calls.end();
}

// Counts by the start of the line, so "PostUserMessage 1277" is found whatever arguments follow
// it. A recorded line shorter than the prefix compares unequal and is simply not counted.
size_t CountPrefix(const Calls& calls, const std::string& strPrefix) {
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& s) {
        return s.compare(0, strPrefix.size(), strPrefix) == 0;
    }));
}

// Copied with memcpy because the fields of a frame sit at offsets such as 14 and 18, which are not
// aligned for a float. There is no range check: the caller must know that four bytes are there.
float F32At(const std::vector<uint8_t>& bytes, size_t nAt) {
    float f;
    std::memcpy(&f, bytes.data() + nAt, sizeof f);
    return f;
}

int32_t I32At(const std::vector<uint8_t>& bytes, size_t nAt) {
    int32_t n;
    std::memcpy(&n, bytes.data() + nAt, sizeof n);
    return n;
}

// The kind of a sent frame whose header is whole and as long as what was sent; -1 otherwise.
int32_t KindOf(const std::vector<uint8_t>& bytes) {
    wire::CHeader header;
    if (wire::ReadHeader(bytes, header) != wire::EHeaderError::None ||
        header.nLength != bytes.size())
        return -1;
    return header.nKind;
}

// Reads up to the first zero byte, so the text in the frame must be terminated. The size checks
// count that byte too: "sofa" takes five.
std::string TextAt(const std::vector<uint8_t>& bytes, size_t nAt) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + nAt));
}

// A box's faces: top first.
std::vector<Face> PRGroupBoxFaces(float x0, float y0, float z0, float x1, float y1, float z1) {
    // Three faces are enough: the top and the bottom together already reach both extremes of x, y
    // and z, which is what the bounds need. The top is wound so that the cross product of its
    // first two edges points up, that of the bottom down.
    return {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}};
}

// Members are constructed before the constructor body runs, so the fakes exist by the time the
// hooks that capture this are installed. The destructor body in turn runs before any member goes,
// which lets it drop groups while room, fakes and symbols are still alive.
class PRGroupTest : public ::testing::Test {
protected:
    PRGroupTest() {
        // The symbol table comes first because the descriptors name themselves through
        // Symbols.Add. EXPECT is used since the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(SymbolsInit());
        PRGroupInit();
        // Settings are looked up as "Section/Name", for example "Communication/ASFurn". A setting
        // the test has not entered gives the caller's default, and a null default becomes an empty
        // string.
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                auto it = m_settings.find(std::string(pszSection) + "/" + pszName);
                if (it != m_settings.end()) return it->second;
                return std::string(pszDef ? pszDef : "");
            });
        // These three points are what a polygon reaches through kPRRoomVertexBase + 0 to + 2; the
        // second one supplies the x of 110 that the fore buffer test looks for.
        m_room.m_pVertices = {{100, 0, 100}, {110, 0, 100}, {110, 0, 110}};
        m_room.m_Materials.push_back(std::make_unique<CMaterial>());
        m_room.m_Materials[0]->SetRGB(0x0000FF);
        // The floor spans -1000 to 1000 in x and z. The drag test relies on this edge when it
        // picks a point at 5000 and expects a refusal.
        roomstest::AddRectRegion(m_room, -1000, -1000, 1000, 1000);
        g_pCurrentRoom = &m_room;
        m_spaces.m_pCurrent = roomstest::FakeSpace();
        // The chunk the fore buffer becomes: a box, so that bounds exist.
        m_prevRename = SetFurnRenameCall([this](const char* pszName, int32_t x, int32_t y,
                                                int32_t z, int32_t a, int32_t b, int32_t c,
                                                char* pBuffer, uint32_t nSize, CVector&) {
            // A call with no offset and no rotation is neither recorded nor answered, so m_renames
            // stays empty for a change that amounts to nothing. Otherwise the entry holds the
            // name, the x offset and the middle rotation value.
            if (!x && !y && !z && !a && !b && !c) return 0;
            m_renames.push_back(std::string(pszName) + " " + std::to_string(x) + " " +
                                std::to_string(b));
            // The size test uses >= because the terminator needs a byte as well: a name of exactly
            // nSize characters is turned down. Returning 0 leaves pBuffer untouched, which tells
            // the group to keep its old position name.
            if (m_strRenameTo.empty() || m_strRenameTo.size() >= nSize) return 0;
            std::memcpy(pBuffer, m_strRenameTo.c_str(), m_strRenameTo.size() + 1);
            return 1;
        });
    }
    ~PRGroupTest() override {
        // Groups still held by the fake are destroyed first, while the current room, the hooks and
        // the symbol table they may use are in place. Moving this below SymbolsExit would run
        // their teardown without a symbol table.
        m_furn.m_groups.clear();
        g_pCurrentRoom = nullptr;
        SetFurnRenameCall(std::move(m_prevRename));
        SetSettingsReader(std::move(m_previousReader));
        SymbolsExit();
    }

    // A descriptor of one box-shaped polygon set; the fake chunk is a box at the origin.
    std::unique_ptr<CPRGroupDesc> BoxDesc(const char* pszName, uint32_t nFlags) {
        auto pDesc = std::make_unique<CPRGroupDesc>();
        // The counts are polygons, lines, sprites, materials and vertices, in that order. Here
        // that is one polygon over three vertices and nothing else.
        pDesc->Allocate(&m_room, 1, 0, 0, 0, 3);
        pDesc->m_atomName = Symbols.Add(pszName);
        pDesc->m_nFlags = nFlags;
        pDesc->m_pVertices[0] = {0, 0, 0};
        pDesc->m_pVertices[1] = {10, 0, 0};
        pDesc->m_pVertices[2] = {10, 0, 10};
        // Material -1 means none, so the descriptor needs no material of its own. The fourth index
        // of -1 makes the polygon a triangle.
        pDesc->m_pPolygons[0].m_nMaterial = -1;
        pDesc->m_pPolygons[0].m_nVertex = {0, 1, 2, -1};
        return pDesc;
    }
    // A group built from the descriptor at the position, its chunk a 20-unit box.
    std::unique_ptr<CPRGroup> MakeGroup(CPRGroupDesc* pDesc, CVector position = {}) {
        // The chunk has to be registered before InitFromDesc, because the fake hands out
        // m_nNextChunk when the group asks for its chunk. Its bounds come from this box and not
        // from the descriptor's triangle.
        m_furn.m_nNextChunk = m_chunks.AddChunk(PRGroupBoxFaces(-10, 0, -10, 10, 20, 10));
        // Elements 9 to 11 of the matrix are its translation; the group takes its starting
        // position from them.
        pDesc->m_Matrix.m[9] = position.x;
        pDesc->m_Matrix.m[10] = position.y;
        pDesc->m_Matrix.m[11] = position.z;
        // The group only refers to the descriptor here, and the caller still owns it. Tests
        // declare pDesc before pGroup so that the group is destroyed first.
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->InitFromDesc(pDesc, 1);
        // The calls made while building are dropped, so a test sees what its own actions cause.
        // The records of m_script, m_menu and m_scene are left alone: the init hook test reads the
        // script calls made during building, and the menu tests clear theirs themselves.
        m_furn.TakeCalls();
        m_peer.TakeCalls();
        m_spaces.TakeCalls();
        m_actors.TakeCalls();
        m_renames.clear();
        return pGroup;
    }
    // The same for a descriptor the group keeps.
    std::unique_ptr<CPRGroup> MakeGroup(std::unique_ptr<CPRGroupDesc> pDesc,
                                        CVector position = {}) {
        std::unique_ptr<CPRGroup> pGroup = MakeGroup(pDesc.get(), position);
        // KeepDesc takes the pointer by reference and moves the ownership over only if it accepts;
        // the expectation catches a descriptor that would otherwise die at the end of this
        // function while the group still points to it.
        EXPECT_TRUE(pGroup->KeepDesc(pDesc));
        return pGroup;
    }

    // Keys have the form "Section/Name".
    std::map<std::string, std::string> m_settings;
    SettingsReader m_previousReader;
    FurnRenameCall m_prevRename;
    Calls m_renames;
    // What the rename hook answers with. While it is empty the hook still records the call but
    // declines to rename.
    std::string m_strRenameTo;
    CRoom m_room;
    geometrytest::CChunkFake m_chunks;
    geometrytest::CSceneFake m_scene;
    geometrytest::CPeerFake m_peer;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CMediaHooksFake m_media;
    toolkittest::CShellHooksFake m_shell;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CProblemDlgFake m_problems;
    toolkittest::CPopupMenuHooksFake m_menu;
    roomstest::COwnActorPortFake m_actors;
    roomstest::CFurniturePortsFake m_furn;
};

// A group made without a descriptor already counts as valid, since its default kind of 1 is one
// that IsValidPRGroup accepts.
TEST_F(PRGroupTest, ConstructionTakesTheFurnitureDefaults) {
    CPRGroup group;
    EXPECT_EQ(group.m_nKind, 1);
    EXPECT_EQ(group.m_nLight, 0);
    EXPECT_EQ(group.m_bNoHeight, 0);
    EXPECT_EQ(group.m_bFixed, 1);
    EXPECT_EQ(group.m_bCullChunk, 1);
    EXPECT_EQ(group.m_nPluginTexture, -1);
    EXPECT_TRUE(IsValidPRGroup(&group));
}

TEST_F(PRGroupTest, PolygonsOfOwnAndRoomReferencesReachTheForeBuffer) {
    CPRGroupDesc desc;
    // Three polygons, one line, no sprites, one own material and four vertices. Indices below the
    // room bases refer to these, those from kPRRoomVertexBase and kPRRoomMaterialBase on to the
    // room's.
    desc.Allocate(&m_room, 3, 1, 0, 1, 4);
    desc.m_atomName = Symbols.Add("table");
    desc.m_pMaterials[0]->SetRGB(0x00FF00);
    desc.m_pVertices[0] = {0, 0, 0};
    desc.m_pVertices[1] = {10, 0, 0};
    desc.m_pVertices[2] = {10, 10, 0};
    desc.m_pVertices[3] = {0, 10, 0};
    // A quad whose third and fourth index are equal is drawn as a triangle.
    desc.m_pPolygons[0].m_nMaterial = 0;
    desc.m_pPolygons[0].m_nVertex = {0, 1, 2, 2};
    // No material: the polygon goes unchanged, colour -1 and full brightness.
    desc.m_pPolygons[1].m_nMaterial = -1;
    desc.m_pPolygons[1].m_nVertex = {0, 1, 2, 3};
    // Room vertices and a room material.
    desc.m_pPolygons[2].m_nMaterial = kPRRoomMaterialBase;
    desc.m_pPolygons[2].m_nVertex = {kPRRoomVertexBase, kPRRoomVertexBase + 1,
                                     kPRRoomVertexBase + 2, -1};
    desc.m_pLines[0].m_nMaterial = 0;
    desc.m_pLines[0].m_nFrom = 0;
    desc.m_pLines[0].m_nTo = 1;
    desc.m_pLines[0].m_fWidth = 2.0f;

    CPRGroup group;
    EXPECT_EQ(group.InitFromDesc(&desc, 0), 1);
    const std::vector<CSceneEntry>& fore = m_scene.Buffer(ESceneBuffer::Fore);
    // Three polygons plus two quads for the single line make five entries. ASSERT stops here on a
    // different count, because the checks below index up to 4.
    ASSERT_EQ(fore.size(), 5u);
    EXPECT_EQ(fore[0].m_poly.m_nVertices, 3);
    EXPECT_EQ(fore[0].m_poly.m_nTexOrColor, 0x00FF00);
    EXPECT_EQ(fore[1].m_poly.m_nVertices, 4);
    EXPECT_EQ(fore[1].m_poly.m_nTexOrColor, -1);
    EXPECT_EQ(fore[1].m_poly.m_nBrightness, 31);
    EXPECT_EQ(fore[2].m_poly.m_nTexOrColor, 0x0000FF);
    // The second point is room vertex 1, which is (110, 0, 100). A reference resolved among the
    // descriptor's own vertices could not give 110.
    EXPECT_FLOAT_EQ(fore[2].m_poly.m_points[1].x, 110.0f);
    // The line from (0,0,0) to (10,0,0): A x B is zero, so w is (1,1,1) normalised, each quad
    // offset by half the width.
    for (size_t i : {3u, 4u}) {
        // The line starts at the origin, so the length of the quad's first point is the offset
        // itself: a width of 2.0 halved gives 1.0.
        const CScenePolygon& quad = fore[i].m_poly;
        ASSERT_EQ(quad.m_nVertices, 4);
        const CVector& p = quad.m_points[0];
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-5);
    }
    // The normalised (1,1,1) has components of 1/sqrt(3), about 0.577, and half the width is 1, so
    // this is also the y of the shifted corner.
    EXPECT_NEAR(fore[3].m_poly.m_points[0].y, 1.0 / std::sqrt(3.0), 1e-5);
    // Any line clears the cull flag of the chunk.
    EXPECT_TRUE(Has(m_furn.Calls(), "FPolygonsToChunk 0"));
    EXPECT_EQ(group.m_bCullChunk, 0);
}

// An empty descriptor is not an error: InitFromDesc succeeds and still asks for a chunk, but the
// group is left with -1.
TEST_F(PRGroupTest, NothingToDrawLeavesNoChunk) {
    CPRGroupDesc desc;
    desc.Allocate(&m_room, 0, 0, 0, 0, 0);
    desc.m_atomName = Symbols.Add("empty");
    CPRGroup group;
    EXPECT_EQ(group.InitFromDesc(&desc, 1), 1);
    EXPECT_EQ(group.m_nChunk, -1);
    EXPECT_TRUE(Has(m_furn.Calls(), "FPolygonsToChunk 1"));
    // Moving a group without a chunk does nothing.
    group.MoveTo({50, 0, 50}, kMoveRedraw);
    // The position stays at 0 because MoveTo gives up on a group with neither a chunk nor plug-in
    // furniture behind it.
    EXPECT_FLOAT_EQ(group.m_Placement.m_vPosition.x, 0.0f);
}

// The sprite always asks for "tree". If the set is known it is used; if just "__Empty" exists,
// that one is used and the missing name is reported; if neither exists, the report is made and
// InitFromDesc fails without adding a sprite.
TEST_F(PRGroupTest, SpritesFallBackToTheEmptySet) {
    struct Case {
        std::map<std::string, int32_t> sets;
        int expect;
        size_t nSprites;
        bool bProblem;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{{"tree", 4}}, 1, 1, false},
             {{{"__Empty", 8}}, 1, 1, true},
             {{}, 0, 0, true},
         }) {
        SCOPED_TRACE(c.expect);
        m_furn.m_sprites = c.sets;
        // Sprite numbers restart for each case, so that the first sprite is number 0 and the
        // "SpriteRegion 0 0" check holds in the second round too.
        m_furn.m_nNextSprite = 0;
        m_problems.TakeCalls();
        m_furn.TakeCalls();
        CPRGroupDesc desc;
        desc.Allocate(&m_room, 0, 0, 1, 0, 0);
        desc.m_atomName = Symbols.Add("deco");
        desc.m_pSprites[0].m_strName = "tree";
        desc.m_pSprites[0].m_vPos = {5, 6, 7};
        CPRGroup group;
        EXPECT_EQ(group.InitFromDesc(&desc, 0), c.expect);
        EXPECT_EQ(CountPrefix(m_furn.Calls(), "AddSprite"), c.nSprites);
        EXPECT_EQ(Has(m_problems.Calls(), "ProblemDlg 522 tree null null null"), c.bProblem);
        if (c.nSprites) {
            EXPECT_TRUE(Has(m_furn.Calls(), "SpriteRegion 0 0"));
        }
    }
}

TEST_F(PRGroupTest, InitRunsTheScriptHookAndMarksPackages) {
    uint32_t nInit = Symbols.Add("__FurnInit");
    // Atoms listed in m_sources are those for which a script routine exists. This is set before
    // MakeGroup because the hook runs inside InitFromDesc.
    m_script.m_sources = {nInit};
    m_furn.m_textures = {"PACK"};
    auto pDesc = BoxDesc("parcel", 0);
    auto pGroup = MakeGroup(pDesc.get(), {5, 0, 5});
    EXPECT_TRUE(Has(m_script.Calls(), "CallFunction " + std::to_string(nInit) + " 1"));
    // The descriptor's flags are 0, so the package mark can only have come from the group's setup,
    // with "PACK" among the known textures.
    EXPECT_EQ(pGroup->m_nFlags & kFurnPackage, kFurnPackage);
    // With no position name given, the group starts out with the name of its descriptor. The last
    // number of the CallFunction entry above is the count of arguments passed.
    EXPECT_EQ(pGroup->m_szPosName, "parcel");
    EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.x, 5.0f);
}

TEST_F(PRGroupTest, PluginFurnitureNeedsItsTextureAndSurface) {
    m_scene.m_bRendererBound = true;
    struct Case {
        int32_t nTexture;
        std::string strFile;
        int expect;
        bool bCreated;
    };
    // The first row has both texture and surface file; the next two take one away each. Either gap
    // makes InitFromDesc fail before CreateFurn is reached.
    for (const Case& c : std::initializer_list<Case>{{9, "/srf/chair.srf", 1, true},
                                                      {-1, "/srf/chair.srf", 0, false},
                                                      {9, "", 0, false}}) {
        SCOPED_TRACE(c.expect);
        m_furn.m_nPluginTexture = c.nTexture;
        m_furn.m_strItemFile = c.strFile;
        m_furn.TakeCalls();
        auto pDesc = BoxDesc("chair", 0x30000);
        pDesc->m_strPluginTexture = "wood";
        pDesc->m_strPluginSurface = "chair";
        CPRGroup group;
        EXPECT_EQ(group.InitFromDesc(pDesc.get(), 0), c.expect);
        // The plug-in mark is expected in the failing rows as well, so it tells what the
        // descriptor asked for and not that the plug-in holds the furniture.
        EXPECT_EQ(group.m_nFlags & kFurnPluginOwn, kFurnPluginOwn);
        EXPECT_EQ(Has(m_furn.Calls(), "CreateFurn 9 /srf/chair.srf 3"), c.bCreated);
    }
}

// The flag matrix of moves and rotations: what goes to the peers and the main frame.
TEST_F(PRGroupTest, MoveAndRotateTellThePeersAndTheFrameByTheirFlags) {
    // The flags combine bits: 2 keeps a change from the peers, 4 asks for a rename together with
    // message 1277 and the actor's notice, and 8 suppresses those last two. So 5 (1+4) renames and
    // announces, while 13 (1+4+8) just renames.
    struct Case {
        const char* pszName;
        bool bRotate;
        uint32_t nFlags;
        bool bDynamic, bVisiting;
        int32_t nVisitors;
        bool bPeerChange;
        int32_t nKind;       // 0: nothing sent
        bool bToHost;
        bool b1277, bNotify, bRename;
    };
    // Moves and rotations differ for static groups: a static move is not sent even with a visitor
    // present, but a static rotation is. While visiting, the frame goes to the host instead of the
    // visitors. A change that is being applied for a peer is not sent on, which would otherwise
    // echo it back.
    for (const Case& c : std::initializer_list<Case>{
             {"dynamic to visitors", false, 1, true, false, 1, false, 112, false, false, false, false},
             {"static moves quietly", false, 1, false, false, 1, false, 0, false, false, false, false},
             {"visiting to the host", false, 1, true, true, 0, false, 112, true, false, false, false},
             {"nobody to tell", false, 1, true, false, 0, false, 0, false, false, false, false},
             {"flag 2", false, 3, true, false, 1, false, 0, false, false, false, false},
             {"peer change applied", false, 1, true, false, 1, true, 0, false, false, false, false},
             {"rename and announce", false, 5, false, false, 0, false, 0, false, true, true, true},
             {"rename only", false, 13, false, false, 0, false, 0, false, false, false, true},
             {"static rotation sent", true, 5, false, false, 1, false, 113, false, true, true, true},
             {"received rotation", true, 15, true, false, 1, false, 0, false, false, false, true},
             {"rotation while visiting", true, 1, false, true, 0, false, 113, true, false, false, false},
         }) {
        SCOPED_TRACE(c.pszName);
        auto pDesc = BoxDesc("sofa", c.bDynamic ? kFurnDynamic : 0);
        std::unique_ptr<CPRGroup> pGroup = MakeGroup(pDesc.get());
        // A static group leaves its descriptor with the test. For a dynamic one, KeepDesc empties
        // pDesc and the group is responsible for it from here on.
        if (c.bDynamic) {
            EXPECT_TRUE(pGroup->KeepDesc(pDesc));
        }
        m_peer.m_bVisiting = c.bVisiting;
        m_spaces.m_nVisitors = c.nVisitors;
        m_furn.m_bPeerChange = c.bPeerChange;
        m_spaces.m_sent.clear();
        m_furn.m_toHost.clear();
        // An empty answer makes the hook decline, so the position name does not change, yet the
        // attempt is still visible in m_renames.
        m_strRenameTo = "";
        if (c.bRotate)
            pGroup->RotateY(45, c.nFlags);
        else
            pGroup->MoveTo({30, 0, 40}, c.nFlags);
        // The channel that should stay silent is checked as well, so a frame sent to both the host
        // and the visitors fails the test.
        const auto& sent = c.bToHost ? m_furn.m_toHost : m_spaces.m_sent;
        const auto& other = c.bToHost ? m_spaces.m_sent : m_furn.m_toHost;
        EXPECT_TRUE(other.empty());
        if (c.nKind) {
            ASSERT_EQ(sent.size(), 1u);
            const std::vector<uint8_t>& msg = sent[0];
            EXPECT_EQ(KindOf(msg), c.nKind);
            if (c.nKind == 112) {
                // The header takes 14 bytes. Three floats follow at 14, 18 and 22, then the name
                // at 26 with its terminator, giving 31 bytes for "sofa".
                EXPECT_EQ(F32At(msg, 14), 30.0f);
                EXPECT_EQ(F32At(msg, 18), 0.0f);
                EXPECT_EQ(F32At(msg, 22), 40.0f);
                EXPECT_EQ(TextAt(msg, 26), "sofa");
                EXPECT_EQ(msg.size(), 26u + 5u);
            } else {
                // A rotation carries a single integer, the angle, so the name starts at 14 + 4 =
                // 18 and the frame has 23 bytes.
                EXPECT_EQ(I32At(msg, 14), 45);
                EXPECT_EQ(TextAt(msg, 18), "sofa");
                EXPECT_EQ(msg.size(), 18u + 5u);
            }
        } else {
            EXPECT_TRUE(sent.empty());
        }
        Calls furn = m_furn.TakeCalls();
        Calls actors = m_actors.TakeCalls();
        EXPECT_EQ(CountPrefix(furn, "PostUserMessage 1277"), c.b1277 ? 1u : 0u);
        EXPECT_EQ(Has(actors, c.bRotate ? "NotifyRotated" : "NotifyMoved"), c.bNotify);
        EXPECT_EQ(!m_renames.empty(), c.bRename);
        // A dynamic group deletes the descriptor it owns.
        pGroup.reset();
    }
}

// If the furniture moved on with the owner still attached, the two would come apart. The move
// therefore ends the attachment, and the place reported by the actor port, here (7, 8, 1.5), is
// posted in message 1241.
TEST_F(PRGroupTest, MovingTheGroupTheOwnerSitsOnPutsTheOwnerDown) {
    auto pDesc = BoxDesc("bench", 0);
    auto pGroup = MakeGroup(pDesc.get());
    m_actors.m_pAttachedTo = pGroup.get();
    m_actors.m_place = {7.0f, 8.0f, 1.5f};
    pGroup->MoveTo({1, 0, 1}, kMoveRedraw);
    EXPECT_TRUE(Has(m_actors.Calls(), "EndAttachment"));
    EXPECT_TRUE(Has(m_furn.Calls(), "PostUserMessage 1241 7 8 1.5"));
    EXPECT_EQ(m_actors.m_pAttachedTo, nullptr);
}

TEST_F(PRGroupTest, RenameHookReplacesThePositionName) {
    auto pDesc = BoxDesc("lamp", 0);
    auto pGroup = MakeGroup(pDesc.get());
    m_strRenameTo = "__DElamp_near_door";
    pGroup->MoveTo({12, 0, 0}, kMoveRedraw | kMoveRename);
    ASSERT_EQ(m_renames.size(), 1u);
    // The hook receives the change, not the target: from 0 to 12 gives 12, and 0 for the rotation.
    EXPECT_EQ(m_renames[0], "lamp 12 0");
    EXPECT_EQ(pGroup->m_szPosName, "__DElamp_near_door");
    // A name too long for the buffer is not taken.
    m_strRenameTo = std::string(172, 'x');
    pGroup->MoveTo({20, 0, 0}, kMoveRedraw | kMoveRename);
    EXPECT_EQ(pGroup->m_szPosName, "__DElamp_near_door");
}

TEST_F(PRGroupTest, PeerMovesOutsideTheRoomOrNotFiniteAreRefused) {
    auto pDesc = BoxDesc("crate", 0);
    auto pGroup = MakeGroup(pDesc.get());
    roomstest::CTraceLogCapture trace;
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // NaN needs a case of its own because comparing it with a limit is false in either direction,
    // so a plain range test can let it through. The other rows step just over the limit on both
    // sides and try infinity in y.
    for (CVector bad : {CVector{fNaN, 0, 0}, CVector{95001, 0, 0}, CVector{0, 0, -95001},
                        CVector{0, std::numeric_limits<float>::infinity(), 0}}) {
        EXPECT_EQ(pGroup->ApplyPeerMove(bad), 0);
        EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.x, 0.0f);
    }
    EXPECT_EQ(pGroup->ApplyPeerRotate(std::nan("")), 0);
    // The limit itself is still accepted. It is independent of the fixture's floor, which ends at
    // 1000.
    EXPECT_EQ(pGroup->ApplyPeerMove({95000, 0, 0}), 1);
    EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.x, 95000.0f);
    // Applied changes are never sent back.
    EXPECT_TRUE(m_spaces.m_sent.empty());
}

TEST_F(PRGroupTest, BalloonTextIsCutAndLosesOneTilde) {
    auto pDesc = BoxDesc("radio", 0);
    auto pGroup = MakeGroup(pDesc.get());
    pGroup->SetBalloonColor(21, 0);
    // The text has 602 characters. Dropping one tilde leaves 601, which are then cut to 512 with
    // the second tilde in front. Cutting before dropping would have left 511.
    std::string strLong = "~~" + std::string(600, 'a');
    EXPECT_EQ(pGroup->Say(strLong.c_str(), 2, 1), 1);
    ASSERT_TRUE(pGroup->m_pBalloon);
    EXPECT_EQ(pGroup->m_pBalloon->m_strText.size(), 512u);
    EXPECT_EQ(pGroup->m_pBalloon->m_strText[0], '~');
    // Colour 21 arrives as 5, which is 21 modulo 16. The BuildBalloon entry below lists the text
    // length, this colour and the kind passed to Say.
    EXPECT_EQ(pGroup->m_pBalloon->m_nColor, 5);
    EXPECT_TRUE(Has(m_furn.Calls(), "BuildBalloon 512 5 2"));
    EXPECT_TRUE(Has(m_furn.Calls(), "StartMessageTimer"));
    pGroup->Say("hi", 0, 0);
    EXPECT_EQ(m_furn.m_nBalloons, 2);
    // Two balloons exist and three are removed: the extra call finds none and must leave the count
    // at 0.
    pGroup->RemoveBalloon();
    pGroup->RemoveBalloon();
    pGroup->RemoveBalloon();
    EXPECT_EQ(m_furn.m_nBalloons, 0);
    EXPECT_FALSE(pGroup->m_pBalloon);
}

TEST_F(PRGroupTest, PlaceBalloonRefusesPointsItCannotShow) {
    auto pDesc = BoxDesc("radio", 0);
    auto pGroup = MakeGroup(pDesc.get());
    EXPECT_EQ(pGroup->PlaceBalloon(1, 2), 0);  // no balloon
    pGroup->Say("hello", 0, 0);
    struct Case {
        double dW;
        CProjectedPoint projected;
        int expect;
    };
    // The first four rows each break one condition: a w close to zero, the third member of the
    // projected point being true, x above 1000, and y below -1000. The last row satisfies them
    // all.
    for (const Case& c : std::initializer_list<Case>{{0.0005, {10, 10, false}, 0},
                                                      {1.0, {10, 10, true}, 0},
                                                      {1.0, {1001, 0, false}, 0},
                                                      {1.0, {0, -1001, false}, 0},
                                                      {1.0, {10, -20, false}, 1}}) {
        m_furn.m_dW = c.dW;
        m_furn.m_projected = c.projected;
        EXPECT_EQ(pGroup->PlaceBalloon(1, 2), c.expect);
    }
    // The projected point (10, -20) is shown at (330, 220), that is, shifted by 320 and 240. The
    // last two numbers are the arguments of PlaceBalloon.
    EXPECT_TRUE(Has(m_furn.Calls(), "ShowBalloon 330 220 1 2"));
}

// The text has eleven fields separated by backslashes: name, position, lower bounds, upper bounds
// and position name. With x at 12.5 and a box reaching 10 to either side, the bounds are 2.5 and
// 22.5; z at -3.25 gives -13.25 and 6.75.
TEST_F(PRGroupTest, PositionTextRoundTrips) {
    auto pDesc = BoxDesc("armchair", kFurnDynamic);
    auto pGroup = MakeGroup(std::move(pDesc), {12.5f, 0, -3.25f});
    pGroup->m_szPosName = "__DE_corner";
    EXPECT_EQ(pGroup->PositionText(),
              "armchair\\12.5000\\0.0000\\-3.2500\\2.5000\\0.0000\\-13.2500\\22.5000\\20.0000\\"
              "6.7500\\corner");
    CPRGroup restored;
    // Starts with a value that is not zero, so the check further down proves that parsing resets
    // the orientation, which the text does not contain.
    restored.m_Placement.m_mOrientation.m[1] = 0.5f;
    EXPECT_EQ(restored.ParsePositionText(pGroup->PositionText()), 1);
    EXPECT_EQ(restored.GetName(), "armchair");
    EXPECT_FLOAT_EQ(restored.m_Placement.m_vPosition.z, -3.25f);
    EXPECT_FLOAT_EQ(restored.m_vMax.x, 22.5f);
    // The first five characters, "__DE_", were dropped when the text was written, so parsing
    // brings back "corner" and not the full position name.
    EXPECT_EQ(restored.m_szPosName, "corner");
    // The flags are not part of the text either: a group restored from it is always dynamic.
    EXPECT_EQ(restored.m_nFlags, kFurnDynamic);
    EXPECT_EQ(restored.m_Placement.m_mOrientation.m[1], 0.0f);
    // Ten fields are not enough; a number that is no number neither.
    CPRGroup other;
    // A name and nine numbers make ten fields. The next lines have all eleven but spoil the third
    // number; "nan" and "inf" need their own refusal because the C library's number parsing
    // accepts them.
    EXPECT_EQ(other.ParsePositionText("a\\1\\2\\3\\4\\5\\6\\7\\8\\9"), 0);
    EXPECT_EQ(other.ParsePositionText("a\\1\\2\\x\\4\\5\\6\\7\\8\\9\\n"), 0);
    EXPECT_EQ(other.ParsePositionText("a\\1\\2\\nan\\4\\5\\6\\7\\8\\9\\n"), 0);
    EXPECT_EQ(other.ParsePositionText("a\\1\\2\\inf\\4\\5\\6\\7\\8\\9\\n"), 0);
    // Parsing sets the dynamic flag on success, so flags of 0 show that none of the failed
    // attempts got that far.
    EXPECT_EQ(other.m_nFlags, 0u);
}

TEST_F(PRGroupTest, DeletedGroupIsNoLongerValid) {
    auto pGroup = std::make_unique<CPRGroup>();
    // This pointer dangles after the reset and serves as an address only. IsValidPRGroup has to
    // answer from its record of living groups; reading the object first would touch freed memory.
    const CPolyGroup* pOld = pGroup.get();
    EXPECT_TRUE(IsValidPRGroup(pOld));
    pGroup.reset();
    EXPECT_FALSE(IsValidPRGroup(pOld));
    EXPECT_FALSE(IsValidPRGroup(nullptr));
    CPRGroup odd;
    // Being alive is not enough: the object exists, but its kind is not one of those that count as
    // a group.
    odd.m_nKind = 108;
    EXPECT_FALSE(IsValidPRGroup(&odd));
}

TEST_F(PRGroupTest, AssignmentIsRefused) {
    roomstest::CTraceLogCapture trace;
    CPRGroup a, b;
    a.SetName("left");
    b.SetName("right");
    // Assignment leaves the target as it was and writes a trace line, so code that copies a group
    // gets no compile error and no copy.
    a = b;
    EXPECT_EQ(a.GetName(), "left");
    EXPECT_TRUE(trace.Has("CPRGroup::operator= left!!!\n"));
}

TEST_F(PRGroupTest, InformationAddressEncodesUserAndPositionName) {
    auto pDesc = BoxDesc("sofa", 0);
    auto pGroup = MakeGroup(pDesc.get());
    pGroup->m_szPosName = "__DEsofa";
    m_actors.m_strCacheBuster = "&cb=3e8";
    // The position name loses its first five characters whatever they are, so "__DEsofa" becomes
    // "ofa". In the user name the umlaut is encoded as the single byte F6, not as a UTF-8 pair.
    std::string strBase = std::string(kBuiltInServerURL) + "/as.dll?ecfurn&ln=de&un=J%F6rg&fn=ofa";
    EXPECT_EQ(pGroup->InfoPageURL(), strBase + "&cb=3e8");
    m_actors.m_strLocalAddr = "10.0.0.7";
    // The local address is added only when there is one, and goes before the cache buster, which
    // stays last.
    EXPECT_EQ(pGroup->InfoPageURL(), strBase + "&in=10.0.0.7&cb=3e8");
    m_settings["Communication/ASFurn"] = "/f?x=1";
    // The setting replaces the path but not the server. It brings its own question mark, so the
    // first parameter has to be joined with an ampersand; "/f?x=1&" is the seven characters
    // compared.
    EXPECT_EQ(pGroup->InfoPageURL().substr(strlen(kBuiltInServerURL), 7), "/f?x=1&");
}

// The context menu by state: the items and their order as the popup host receives them.
TEST_F(PRGroupTest, ContextMenuIsComposedByState) {
    uint32_t nAdd = Symbols.Add("__FurnitureAdd");
    uint32_t nSit = Symbols.Add("AF_Sit");
    m_actors.m_furnActions = {{AtomAFClimb(), "Climb"}, {AtomAFUse(), "Use"}, {nSit, "Sit"}};
    // The furniture-add block. Greyed, the submenu shrinks to one disabled entry with the
    // submenu's own number, 938; the separator follows either way. The third value of an item is
    // its grey state.
    auto add = [](bool bGrey) {
        return bGrey ? Calls{"AddItemRes 938 938 1 0", "AddSeparator"}
                     : Calls{"BeginSubMenu",           "AddItemRes 1163 1163 0 0",
                             "AddItemRes 1164 1164 0 0", "AddItemRes 1165 1165 0 0",
                             "AddItemRes 1174 1174 0 0", "AddItemRes 153 153 0 0",
                             "EndSubMenu 938",         "AddSeparator"};
    };
    // The interaction items carry their atoms as command numbers. Climb and Use have a grey state
    // of their own, and bAllGrey overrides both and covers Sit too.
    auto actions = [&](bool bClimbGrey, bool bUseGrey, bool bAllGrey) {
        auto item = [](const char* pszText, uint32_t nAtom, bool bGrey) {
            return "AddItem " + std::string(pszText) + " " + std::to_string(nAtom) + " " +
                   (bGrey ? "1" : "0") + " 0";
        };
        return Calls{item("Climb", AtomAFClimb(), bClimbGrey || bAllGrey),
                     item("Use", AtomAFUse(), bUseGrey || bAllGrey),
                     item("Sit", nSit, bAllGrey)};
    };
    // The block for dynamic furniture: rotation as a submenu or as one disabled entry, then the
    // remove command 939, which is greyed independently.
    auto rotate = [](bool bGrey, bool bRemoveGrey) {
        Calls calls{"AddSeparator"};
        if (bGrey) {
            calls.push_back("AddItemRes 965 965 1 0");
        } else {
            calls.insert(calls.end(), {"BeginSubMenu", "AddItemRes 966 966 0 0",
                                       "AddItemRes 967 967 0 0", "AddItemRes 971 971 0 0",
                                       "EndSubMenu 965"});
        }
        calls.push_back(std::string("AddItemRes 939 939 ") + (bRemoveGrey ? "1" : "0") + " 0");
        return calls;
    };
    // Wraps the blocks in the start and the final Track call, whose point must equal the one given
    // to ShowContextMenu below.
    auto join = [](std::initializer_list<Calls> parts) {
        Calls all{"Begin 2"};
        for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
        all.push_back("Track 40 50");
        return all;
    };
    struct Case {
        const char* pszName;
        bool bLink, bPackage, bDynamic, bFixed, bVisiting, bArc, bNoHeight, bAddRoutine;
        uint32_t nRights;
        int32_t nVisitors;
        const char* pszPosName;
        Calls expect;
    };
    // A link or a package replaces the usual items, though a dynamic group with a link still gets
    // the rotate block and a package does not. Without the script routine the add block is missing
    // altogether; an archive room, visitors, visiting or m_bNoHeight grey it. "__DE" in the
    // position name greys Use, "__CA" greys every interaction. While visiting, the right 0x200
    // frees rotation, but removal stays grey.
    std::vector<Case> cases = {
        {"static with a link", true, false, false, false, false, false, false, true, 0, 0, "x",
         join({{"AddItemRes 838 838 0 0"}})},
        {"dynamic with a link", true, false, true, false, false, false, false, true, 0, 0, "x",
         join({{"AddItemRes 838 838 0 0"}, rotate(false, false)})},
        {"package", false, true, true, false, false, false, false, true, 0, 0, "x",
         join({{"AddItemRes 1032 1032 0 0"}})},
        {"plain at home", false, false, false, false, false, false, false, true, 0, 0, "x",
         join({add(false), actions(false, false, false)})},
        {"no add routine", false, false, false, false, false, false, false, false, 0, 0, "x",
         join({actions(false, false, false)})},
        {"archive room", false, false, false, false, false, true, false, true, 0, 0, "x",
         join({add(true), actions(false, false, false)})},
        {"visitors present", false, false, false, false, false, false, false, true, 0, 2, "x",
         join({add(true), actions(false, false, false)})},
        {"carries nothing", false, false, false, false, false, false, true, true, 0, 0, "x",
         join({add(true), actions(true, false, false)})},
        {"desk name", false, false, false, false, false, false, false, true, 0, 0, "__DEdesk",
         join({add(false), actions(false, true, false)})},
        {"cabinet name", false, false, false, false, false, false, false, true, 0, 0, "__CAbox",
         join({add(false), actions(false, false, true)})},
        {"dynamic at home", false, false, true, false, false, false, false, true, 0, 0, "x",
         join({add(false), actions(false, false, false), rotate(false, false)})},
        {"dynamic fixed", false, false, true, true, false, false, false, true, 0, 0, "x",
         join({add(false), actions(false, false, false), rotate(true, false)})},
        {"visiting without the right", false, false, true, false, true, false, false, true, 0, 0,
         "x", join({add(true), actions(false, false, false), rotate(true, true)})},
        {"visiting with the right", false, false, true, false, true, false, false, true, 0x200, 0,
         "x", join({add(true), actions(false, false, false), rotate(false, true)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pDesc = BoxDesc("shelf", 0);
        auto pGroup = MakeGroup(pDesc.get());
        // The state is put on the finished group and its descriptor, since the menu is composed
        // from what holds at the moment of the click.
        if (c.bLink) pDesc->m_pLink = std::make_unique<CRoomLink>();
        pGroup->m_nFlags = (c.bPackage ? kFurnPackage : 0) | (c.bDynamic ? kFurnDynamic : 0);
        pGroup->m_bFixed = c.bFixed;
        pGroup->m_bNoHeight = c.bNoHeight;
        pGroup->m_szPosName = c.pszPosName;
        m_peer.m_bVisiting = c.bVisiting;
        m_scene.m_bInArcRoom = c.bArc;
        m_furn.m_nHostRights = c.nRights;
        m_spaces.m_nVisitors = c.nVisitors;
        m_script.m_sources = c.bAddRoutine ? std::set<uint32_t>{nAdd} : std::set<uint32_t>{};
        // MakeGroup does not clear the menu's record, so it is emptied here before the exact
        // comparison.
        m_menu.TakeCalls();
        EXPECT_EQ(pGroup->ShowContextMenu(40, 50), 1);
        EXPECT_EQ(m_menu.TakeCalls(), c.expect);
    }
}

TEST_F(PRGroupTest, ContextMenuGivesWayToScriptsAndScriptMenus) {
    uint32_t nDown = Symbols.Add("__FurnRButtonDown");
    auto pDesc = BoxDesc("stool", 0);
    auto pGroup = MakeGroup(pDesc.get());
    m_script.m_sources = {nDown};
    // A script routine that answers false takes the click for itself: ShowContextMenu returns 0
    // and no menu is begun. Any menu is composed only after a true answer.
    m_script.m_result = CPoly::Bool(0);
    EXPECT_EQ(pGroup->ShowContextMenu(1, 2), 0);
    EXPECT_TRUE(m_menu.Calls().empty());
    m_script.m_result = CPoly::Bool(1);
    // Two records registered under the group's atom replace the built-in items. "TrackList 2 1 2"
    // is their count followed by the point.
    m_furn.m_menus[pGroup->m_atomName] = {CScriptMenuRecord{}, CScriptMenuRecord{}};
    EXPECT_EQ(pGroup->ShowContextMenu(1, 2), 1);
    EXPECT_EQ(m_menu.TakeCalls(), (Calls{"Begin 2", "TrackList 2 1 2"}));
}

TEST_F(PRGroupTest, MenuCommandsDoWhatTheirItemsSay) {
    uint32_t nAdd = Symbols.Add("__FurnitureAdd");
    uint32_t nSit = Symbols.Add("AF_Sit");
    struct Case {
        uint32_t nCommand;
        int32_t nKind;  // of the furniture-add call; -1 none
    };
    // The kinds do not follow the order of the command numbers: 1164 maps to 2 and 1165 to 1.
    for (const Case& c : std::initializer_list<Case>{
             {1163, 0}, {1164, 2}, {1165, 1}, {1174, 3}, {153, 5}}) {
        SCOPED_TRACE(c.nCommand);
        auto pDesc = BoxDesc("table", 0);
        auto pGroup = MakeGroup(pDesc.get());
        // The menu has to be shown first: its point is remembered and handed to the script later
        // as the second and third argument, 70 and 80.
        pGroup->ShowContextMenu(70, 80);
        // Drops what building and the menu itself may have called, so exactly one argument list
        // remains for the command.
        m_script.m_args.clear();
        m_script.TakeCalls();
        EXPECT_EQ(pGroup->OnMenuCommand(c.nCommand), 1);
        ASSERT_EQ(m_script.m_args.size(), 1u);
        EXPECT_TRUE(Has(m_script.Calls(), "CallFunction " + std::to_string(nAdd) + " 4"));
        const std::vector<CPoly>& args = m_script.m_args[0];
        EXPECT_EQ(int32_t(args[0].Word()), c.nKind);
        EXPECT_EQ(int32_t(args[1].Word()), 70);
        EXPECT_EQ(int32_t(args[2].Word()), 80);
        EXPECT_EQ(args[3].Tag(), uint32_t(kPolyBool));
        EXPECT_EQ(args[3].Word(), 1u);
    }
    auto pDesc = BoxDesc("table", 0);
    auto pGroup = MakeGroup(pDesc.get());
    // A command number that is an interaction's atom goes to the actor instead of the script.
    EXPECT_EQ(pGroup->OnMenuCommand(nSit), 1);
    EXPECT_TRUE(Has(m_actors.Calls(), "RunFurnInteraction " + std::to_string(nSit)));
    // A turn picked from the menu counts as the owner's own change, so the main frame is told
    // once.
    EXPECT_EQ(pGroup->OnMenuCommand(966), 1);
    EXPECT_EQ(CountPrefix(m_furn.Calls(), "PostUserMessage 1277"), 1u);
    EXPECT_EQ(pGroup->OnMenuCommand(1032), 1);
    ASSERT_FALSE(m_shell.Calls().empty());
}

TEST_F(PRGroupTest, GroupWithALinkAnswersOtherCommandsWithoutActing) {
    auto pDesc = BoxDesc("portal", kFurnDynamic);
    pDesc->m_pLink = std::make_unique<CRoomLink>();
    auto pGroup = MakeGroup(std::move(pDesc));
    // With a link, commands are answered with 1 even if they are unknown, like 4711, and the
    // remove command does not even ask its question. Just 838 has an effect: it follows the
    // group's link.
    for (uint32_t nCommand : {1163u, 939u, 966u, 1032u, 4711u}) {
        EXPECT_EQ(pGroup->OnMenuCommand(nCommand), 1);
    }
    EXPECT_TRUE(m_script.m_args.empty());
    EXPECT_TRUE(m_actors.Calls().empty());
    EXPECT_TRUE(m_furn.Calls().empty());
    EXPECT_EQ(pGroup->OnMenuCommand(838), 1);
    EXPECT_EQ(m_scene.m_pLastLink, pGroup->GetLink());
}

TEST_F(PRGroupTest, RemoveCommandAsksFirst) {
    auto pDesc = BoxDesc("vase", kFurnDynamic);
    // Read before the descriptor is moved into the group, since pDesc is null afterwards.
    uint32_t nNumber = pDesc->m_atomName;
    m_furn.m_groups[nNumber] = MakeGroup(std::move(pDesc));
    CPRGroup* pGroup = m_furn.m_groups[nNumber].get();
    m_furn.m_bConfirm = false;
    // Declining still returns 1, because the command was handled; the group must stay in the map.
    EXPECT_EQ(pGroup->OnMenuCommand(939), 1);
    EXPECT_EQ(m_furn.m_groups.size(), 1u);
    m_furn.m_bConfirm = true;
    // This call destroys the group it is made on, so pGroup must not be used after it.
    EXPECT_EQ(pGroup->OnMenuCommand(939), 1);
    EXPECT_TRUE(m_furn.m_groups.empty());
    EXPECT_EQ(CountPrefix(m_furn.Calls(), "Question 940"), 2u);
}

TEST_F(PRGroupTest, ToolTipComesFromTheScript) {
    uint32_t nTip = Symbols.Add("__ToolTip");
    auto pDesc = BoxDesc("clock", 0);
    auto pGroup = MakeGroup(pDesc.get());
    EXPECT_EQ(pGroup->GetToolTip(), "");
    m_script.m_sources = {nTip};
    // Static storage keeps the bytes valid for as long as m_result may refer to them. The length
    // is passed without the terminator: sizeof minus one.
    static const char kTip[] = "It is late";
    m_script.m_result = CPoly::String(kTip, sizeof kTip - 1);
    EXPECT_EQ(pGroup->GetToolTip(), "It is late");
    // A long answer is cut to the tooltip buffer, as the teleporters' and things' are.
    static const std::string strLong(300, 't');
    m_script.m_result = CPoly::String(strLong.c_str(), uint32_t(strLong.size()));
    // 300 characters come back as 275.
    EXPECT_EQ(pGroup->GetToolTip(), strLong.substr(0, 275));
    m_script.m_result = CPoly::String("", 0);
    EXPECT_EQ(pGroup->GetToolTip(), "");
}

TEST_F(PRGroupTest, TempDragFollowsTheFloorAndRefusesTheCeiling) {
    auto pDesc = BoxDesc("chest", 0);
    auto pGroup = MakeGroup(pDesc.get());
    struct Case {
        EPickKind nKind;
        CVector point;
        int expect;
        float fY;  // the group's y afterwards
    };
    // Wall and floor picks both leave the group at y 10, although the wall was hit at 30, so the
    // height of the pick is not taken over. The ceiling and a floor point beyond the region are
    // refused, while a pick of nothing returns 1 and moves nothing.
    for (const Case& c : std::initializer_list<Case>{
             {EPickKind::Floor, {50, 0, 50}, 1, 10.0f},
             {EPickKind::Wall, {60, 30, 60}, 1, 10.0f},
             {EPickKind::Ceiling, {70, 200, 70}, 0, 10.0f},
             {EPickKind::Floor, {5000, 0, 5000}, 0, 10.0f},
             {EPickKind::None, {80, 0, 80}, 1, 10.0f}}) {
        m_chunks.m_pick = CScenePick{c.nKind, c.point, nullptr, nullptr, 1};
        // The position carries over from row to row: the refused and empty picks are compared with
        // the 60 left by the wall row, not with the start.
        float fBefore = pGroup->m_Placement.m_vPosition.x;
        EXPECT_EQ(pGroup->TempDraggedTo(1, 1), c.expect);
        bool bMoved = c.expect && c.nKind != EPickKind::None;
        EXPECT_EQ(pGroup->m_Placement.m_vPosition.x, bMoved ? c.point.x : fBefore);
        if (bMoved) {
            EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.y, c.fY);
        }
    }
    EXPECT_TRUE(m_spaces.m_sent.empty());
}

TEST_F(PRGroupTest, DropRenamesAndTellsTheFrame) {
    auto pDesc = BoxDesc("crate", kFurnDynamic);
    auto pGroup = MakeGroup(std::move(pDesc));
    m_spaces.m_nVisitors = 1;
    m_chunks.m_pick = CScenePick{EPickKind::Floor, {40, 0, 0}, nullptr, nullptr, -1};
    // The drag began at x 10 and ends at 40, so the rename hook is told 30. Measuring from the
    // group's own position at the drop would lose the distance already covered during the drag.
    CVector start{10, 0, 0};
    int32_t nKind = 0;
    EXPECT_EQ(pGroup->DragDropTo(1, 1, &start, &nKind, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(nKind, int32_t(EPickKind::Floor));
    EXPECT_EQ(m_renames, (Calls{"crate 30 0"}));
    EXPECT_EQ(CountPrefix(m_furn.Calls(), "PostUserMessage 1277"), 1u);
    EXPECT_TRUE(Has(m_actors.Calls(), "NotifyMoved"));
    // A dynamic group with one visitor sends a single move frame for the whole drop.
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    EXPECT_EQ(KindOf(m_spaces.m_sent[0]), wire::MG_PRGROUPMOVE);
    m_chunks.m_pick = CScenePick{EPickKind::Ceiling, {40, 0, 0}, nullptr, nullptr, -1};
    // A refused drop returns 0, and the caller may pass null for the results it does not want.
    EXPECT_EQ(pGroup->DragDropTo(1, 1, &start, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(PRGroupTest, ReleaseVisualFreesSpritesBalloonAndOwnedDescriptor) {
    uint32_t nExit = Symbols.Add("__FurnExit");
    m_script.m_sources = {nExit};
    m_furn.m_sprites = {{"tree", 1}};
    auto pDesc = BoxDesc("plant", kFurnDynamic);
    // Allocates again for two sprites and no polygons, replacing the box's single polygon.
    pDesc->Allocate(&m_room, 0, 0, 2, 0, 0);
    pDesc->m_pSprites[0].m_strName = "tree";
    pDesc->m_pSprites[1].m_strName = "tree";
    auto pGroup = MakeGroup(std::move(pDesc));
    pGroup->Say("hello", 0, 0);
    EXPECT_EQ(pGroup->ReleaseVisual(), 1);
    Calls calls = m_furn.Calls();
    EXPECT_TRUE(Has(calls, "RemoveSprite 0"));
    EXPECT_TRUE(Has(calls, "RemoveSprite 1"));
    EXPECT_FALSE(pGroup->m_pBalloon);
    // The dynamic group owned its descriptor, so its pointer is cleared along with the sprites and
    // the balloon. The exit hook is called with one argument.
    EXPECT_EQ(pGroup->m_pDesc, nullptr);
    EXPECT_TRUE(Has(m_script.Calls(), "CallFunction " + std::to_string(nExit) + " 1"));
}

// --- The room's furniture operations.

TEST_F(PRGroupTest, AddFurnitureAnnouncesDynamicGroupsToVisitors) {
    roomstest::CTraceLogCapture trace;
    EXPECT_EQ(m_room.AddFurniture(Symbols.Add("ghost"), nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(trace.Has("AddFurniture: Furn ghost NULL!\n"));

    m_furn.m_bNoVisitors = false;
    // AddFurniture builds the group itself, so the chunk is prepared here rather than in
    // MakeGroup.
    m_furn.m_nNextChunk = m_chunks.AddChunk(PRGroupBoxFaces(-10, 0, -10, 10, 20, 10));
    auto pDesc = BoxDesc("desk", kFurnDynamic);
    pDesc->m_Matrix.m[9] = 100.0f;
    uint32_t nNumber = pDesc->m_atomName;
    CPRGroup* pGroup = m_room.AddFurniture(nNumber, pDesc, 0, "__DEdesk");
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pDesc, nullptr) << "the group took its descriptor";
    EXPECT_EQ(pGroup->m_bFixed, 0);
    EXPECT_EQ(pGroup->m_szPosName, "__DEdesk");
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    // The frame begins with the position at 14 to 25. The text at 26 is PositionText, from which
    // ParsePositionText can rebuild name, bounds and position name.
    const std::vector<uint8_t>& msg = m_spaces.m_sent[0];
    EXPECT_EQ(KindOf(msg), wire::MG_FURNADD);
    EXPECT_EQ(F32At(msg, 14), 100.0f);
    EXPECT_EQ(F32At(msg, 18), 0.0f);
    EXPECT_EQ(TextAt(msg, 26), pGroup->PositionText());

    // Visiting, without visitors, or for a static descriptor nothing is announced.
    struct Case {
        bool bVisiting, bNoVisitors;
        uint32_t nFlags;
    };
    for (const Case& c : std::initializer_list<Case>{
             {true, false, kFurnDynamic}, {false, true, kFurnDynamic}, {false, false, 0}}) {
        m_spaces.m_sent.clear();
        m_peer.m_bVisiting = c.bVisiting;
        m_spaces.m_pVisited = roomstest::FakeSpace();
        m_furn.m_bNoVisitors = c.bNoVisitors;
        auto pOther = BoxDesc("stool", c.nFlags);
        m_room.m_GroupDescs.clear();
        uint32_t nAtom = pOther->m_atomName;
        // The two overloads differ in ownership: the dynamic descriptor is passed as the
        // unique_ptr itself and may be taken, the static one as a plain pointer that the test
        // keeps.
        CPRGroup* pAdded = c.nFlags & kFurnDynamic
                               ? m_room.AddFurniture(nAtom, pOther, 0, nullptr)
                               : m_room.AddFurniture(nAtom, pOther.get(), 0, nullptr);
        EXPECT_NE(pAdded, nullptr);
        EXPECT_TRUE(m_spaces.m_sent.empty());
        // The group has to go before pOther leaves scope, since the static one still points to
        // that descriptor.
        m_furn.m_groups.erase(nAtom);
    }
}

// A descriptor handed over stays with the caller until a group made from it takes it: a failed
// incarnation, a group of another descriptor or a missing space leave it there to be freed.
TEST_F(PRGroupTest, FailedIncarnationLeavesTheDescriptorWithTheCaller) {
    auto pDesc = BoxDesc("ghost", kFurnDynamic);
    const uint32_t nAtom = pDesc->m_atomName;
    // Null is set as an answer here, so making the group fails and pDesc must still hold the
    // descriptor.
    m_furn.m_incarnateAnswer = nullptr;
    EXPECT_EQ(m_room.AddFurniture(nAtom, pDesc, 0, nullptr), nullptr);
    ASSERT_NE(pDesc, nullptr);

    std::unique_ptr<CPRGroup> pOld = MakeGroup(BoxDesc("ghost", kFurnDynamic));
    CPRGroup* pFound = pOld.get();
    m_furn.m_incarnateAnswer = pFound;
    // A group already built from another descriptor is a valid result, but it has no use for this
    // one; taking it anyway would replace a descriptor in use.
    EXPECT_EQ(m_room.AddFurniture(nAtom, pDesc, 0, nullptr), pFound);
    ASSERT_NE(pDesc, nullptr);
    EXPECT_NE(pFound->m_pDesc, pDesc.get());

    m_spaces.m_pCurrent = nullptr;
    EXPECT_EQ(m_room.AddFurniture(nAtom, pDesc, 0, nullptr), nullptr);
    EXPECT_NE(pDesc, nullptr);
}

TEST_F(PRGroupTest, RemoveAllFurnitureTakesOnlyDynamicGroups) {
    m_furn.m_bNoVisitors = false;
    auto pStatic = BoxDesc("wardrobe", 0);
    m_furn.m_groups[1] = MakeGroup(pStatic.get());
    m_furn.m_groups[2] = MakeGroup(BoxDesc("chair", kFurnDynamic));
    m_furn.m_groups[3] = MakeGroup(BoxDesc("lamp", kFurnDynamic));
    // The lamp is being carried. Its removal must clear that reference too, or the actor would
    // hold a pointer to a deleted group.
    m_actors.m_pCarried = m_furn.m_groups[3].get();
    m_scene.TakeCalls();
    EXPECT_EQ(m_room.RemoveAllFurniture(), 1);
    ASSERT_EQ(m_furn.m_groups.size(), 1u);
    EXPECT_EQ(m_furn.m_groups.begin()->first, 1u);
    Calls calls = m_furn.Calls();
    EXPECT_TRUE(Has(calls, "DeleteGroup 2"));
    EXPECT_TRUE(Has(calls, "DeleteGroup 3"));
    EXPECT_EQ(CountPrefix(calls, "ForgetPending"), 2u);
    EXPECT_TRUE(Has(calls, "SpaceChanged"));
    EXPECT_GE(CountPrefix(calls, "PostUserMessage 1241"), 2u);
    EXPECT_EQ(m_actors.m_pCarried, nullptr);
    EXPECT_TRUE(Has(m_scene.Calls(), "Render 0"));
    // Two groups go, but a single frame is sent. It is 14 bytes long, the bare header, because
    // "all gone" needs no names.
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    EXPECT_EQ(KindOf(m_spaces.m_sent[0]), wire::MG_FURNALLGONE);
    EXPECT_EQ(m_spaces.m_sent[0].size(), 14u);

    m_spaces.m_pCurrent = nullptr;
    EXPECT_EQ(m_room.RemoveAllFurniture(), 0);
}

TEST_F(PRGroupTest, RemoveGroupAnnouncesTheNumber) {
    m_furn.m_bNoVisitors = false;
    auto pDesc = BoxDesc("table", kFurnDynamic);
    uint32_t nNumber = pDesc->m_atomName;
    m_furn.m_groups[nNumber] = MakeGroup(std::move(pDesc));
    // A number without a group returns 0 and announces nothing; the single frame counted below
    // belongs to the second call.
    EXPECT_EQ(m_room.RemoveGroup(nNumber + 1000), 0);
    EXPECT_EQ(m_room.RemoveGroup(nNumber), 1);
    EXPECT_TRUE(m_furn.m_groups.empty());
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    EXPECT_EQ(KindOf(m_spaces.m_sent[0]), wire::MG_FURNDEL);
    // The visitors are sent the name and not the number, which comes from this process's own
    // symbol table.
    EXPECT_EQ(TextAt(m_spaces.m_sent[0], 14), "table");
    EXPECT_TRUE(Has(m_furn.Calls(), "RemoveGroupNr " + std::to_string(nNumber)));
}

TEST_F(PRGroupTest, ArchiveDeliveryPrefersTheMarkedGroup) {
    // Starts away from zero, so the origin expected next shows that the point is written even when
    // there is no place to deliver to.
    CVector point{9, 9, 9};
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_ARCDELIVERY), 0);
    EXPECT_EQ(point.x, 0.0f);  // no door either: the origin
    auto pDesc = BoxDesc("__ardeli", 0);
    uint32_t nNumber = pDesc->m_atomName;
    m_furn.m_groups[nNumber] = MakeGroup(pDesc.get(), {200, 0, 300});
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_ARCDELIVERY), 0);
    EXPECT_FLOAT_EQ(point.x, 200.0f);
    // Half way up the box, which reaches from 0 to 20.
    EXPECT_FLOAT_EQ(point.y, 10.0f);
    EXPECT_FLOAT_EQ(point.z, 300.0f);
    // The descriptor belongs to this test, so the group pointing to it is dropped before the test
    // returns.
    m_furn.m_groups.clear();
}

}  // namespace

namespace {

TEST_F(PRGroupTest, OffTheMainThreadTheDestructorReportsWithoutThrowing) {
    platform::MainThreadId();  // the test's thread is the main thread
    roomstest::CTraceLogCapture trace;
    auto pGroup = std::make_unique<CPRGroup>();
    bool bReleaseThrew = false;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the program, so it is caught here and
        // reported through the flag. The destructor below cannot throw at all for the same reason:
        // it is noexcept by default, and so it has to log instead.
        try {
            pGroup->ReleaseVisual();
        } catch (...) {
            bReleaseThrew = true;
        }
        pGroup.reset();
    });
    // The join comes before bReleaseThrew is read; it is what makes the worker's write visible to
    // this thread without a lock.
    worker.join();
    EXPECT_TRUE(bReleaseThrew);
    EXPECT_FALSE(pGroup);
    EXPECT_TRUE(trace.Has("Wrong Thread"));
    EXPECT_TRUE(trace.Has("Prgroup"));
}

TEST_F(PRGroupTest, StairsPutThingsOnTheirTopPoint) {
    auto pDesc = BoxDesc("stairs", 0);
    auto pStairs = MakeGroup(pDesc.get(), {50, 0, 50});
    // The kind is changed after building, since PlaceOn reads it when something is put down.
    pStairs->m_nKind = GT_STAIRS;
    auto pOtherDesc = BoxDesc("vase", 0);
    auto pVase = MakeGroup(pOtherDesc.get(), {500, 0, 500});
    CGridPoint screen{5, 5};
    // With or without a window point: the top of the stairs, never an unset point.
    for (const CGridPoint* pScreen : std::array<const CGridPoint*, 2>{&screen, nullptr}) {
        // Sends the vase back to 500, so that the second round cannot pass on the position left by
        // the first.
        pVase->MoveTo({500, 0, 500}, kMoveNoPeers);
        EXPECT_EQ(pStairs->PlaceOn(pVase.get(), pScreen, 0, 0), 1);
        EXPECT_FLOAT_EQ(pVase->m_Placement.m_vPosition.x, 50.0f);
        EXPECT_FLOAT_EQ(pVase->m_Placement.m_vPosition.y, 20.0f);
        EXPECT_EQ(pVase->m_pSupport, pStairs.get());
    }
    // A group cannot be put on itself, which would make it its own support.
    EXPECT_EQ(pStairs->PlaceOn(pStairs.get(), &screen, 0, 0), 0);
}

TEST_F(PRGroupTest, PlainFurnitureTakesTheHitFaceElseItsTop) {
    auto pDesc = BoxDesc("table", 0);
    auto pTable = MakeGroup(pDesc.get(), {0, 0, 0});
    auto pCupDesc = BoxDesc("cup", 0);
    auto pCup = MakeGroup(pCupDesc.get(), {300, 0, 300});
    CGridPoint screen{5, 5};
    // With a hit, the cup goes to the exact point of the face, so x is 3. Once the hit is reset,
    // the table's top at y 20 is used.
    m_furn.m_rayHit = CVector{3, 20, 4};
    EXPECT_EQ(pTable->PlaceOn(pCup.get(), &screen, 0, 0), 1);
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.x, 3.0f);
    EXPECT_EQ(pCup->m_nSupportFace, 7);
    m_furn.m_rayHit.reset();
    EXPECT_EQ(pTable->PlaceOn(pCup.get(), &screen, 0, 0), 1);
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.y, 20.0f);
}

}  // namespace

namespace {

TEST_F(PRGroupTest, RendererPluginKeepsItsCopyInStep) {
    // Must be set before the group is built; the plug-in's copy is created during building, and
    // its handle is checked next.
    m_scene.m_bRendererBound = true;
    auto pDesc = BoxDesc("bed", 0);
    auto pGroup = MakeGroup(pDesc.get(), {0, 30, 0});
    EXPECT_EQ(pGroup->m_hPlugin, PluginHandle{55});
    pGroup->MoveTo({10, 30, 0}, kMoveRedraw | kMoveNoPeers);
    // The whole list is compared, so the order counts: the old copy goes, a new one is made from
    // the chunk, its lower bound of 30 is handed over, and then the scene is drawn.
    EXPECT_EQ(m_furn.TakeCalls(),
              (Calls{"DelGroup", "CreateGroup " + std::to_string(pGroup->m_nChunk),
                     "SetGroupData 0 30", "RenderExternal"}));
    // Low bounds are handed over as 0; a drag hands the offset instead.
    pGroup->MoveTo({10, 2, 0}, kMoveNoPeers);
    EXPECT_TRUE(Has(m_furn.TakeCalls(), "SetGroupData 0 0"));
    // From y 2 to y 2 the offset is 0. While dragging, the copy is kept and merely shifted,
    // without the delete and create of an ordinary move.
    pGroup->MoveTo({12, 2, 0}, kMoveNoPeers | kMoveDrag);
    EXPECT_EQ(m_furn.TakeCalls(), (Calls{"SetGroupData 1 0", "RenderExternal"}));
    pGroup->ReleaseVisual();
    EXPECT_TRUE(Has(m_furn.TakeCalls(), "DelGroup"));
}

TEST_F(PRGroupTest, PluginFurnitureAsksThePluginForBoundsAndHeights) {
    m_scene.m_bRendererBound = true;
    m_furn.m_strItemFile = "/srf/sofa.srf";
    auto pDesc = BoxDesc("sofa", 0);
    pDesc->m_strPluginTexture = "velvet";
    pDesc->m_strPluginSurface = "sofa";
    // Built by hand because MakeGroup discards the calls made during loading, which are what this
    // test looks at first.
    auto pGroup = std::make_unique<CPRGroup>();
    ASSERT_EQ(pGroup->InitFromDesc(pDesc.get(), 1), 1);
    Calls loaded = m_furn.Calls();
    EXPECT_TRUE(Has(loaded, "LoadPluginTex velvet"));
    EXPECT_TRUE(Has(loaded, "AddTexRef 9")) << "the group holds its texture";
    EXPECT_EQ(pGroup->m_nChunk, -1);
    // 40 and the height of 33 below are the plug-in's answers; the chunk box of the other tests is
    // only 20 high.
    EXPECT_FLOAT_EQ(pGroup->m_vMax.y, 40.0f);
    EXPECT_FLOAT_EQ(pGroup->GetHeightAtXZ(1, 1), 33.0f);
    m_furn.TakeCalls();
    // Plug-in furniture moves without a chunk.
    pGroup->MoveTo({5, 0, 5}, kMoveNoPeers);
    EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.x, 5.0f);
    pGroup->RotateY(90, kMoveNoPeers);
    Calls calls = m_furn.TakeCalls();
    EXPECT_EQ(CountPrefix(calls, "SetFurnData 1"), 1u);
    EXPECT_EQ(CountPrefix(calls, "CreateGroup"), 0u);
    // Destroying the group gives back both things it holds: the plug-in furniture and the
    // reference to texture 9 taken while loading.
    pGroup.reset();
    calls = m_furn.TakeCalls();
    EXPECT_TRUE(Has(calls, "DelFurn"));
    EXPECT_TRUE(Has(calls, "ReleaseTexRef 9"));
}

}  // namespace
