// The studio's dressing over the real script machine (a FUNCTION "__ActorPutSoul" that notes its
// calls), the real template compiler and assembly code, with actor records in place of the owner
// and the preview and a recorded panel: copying part graphics, wearing, reverting, the soul, and
// outfits loaded from packages on disk.
#include "actors/model/studio/StudioDressing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorFile.h"
#include "actors/model/ActorGD.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioPlugin.h"
#include "actors/model/testing/StudioActorPort.h"
#include "base/content/Store.h"
#include "base/image/Dib.h"
#include "base/image/TexDraw.h"
#include "base/ports/Port.h"
#include "base/settings/Registry.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

namespace fs = std::filesystem;
using actormodeltest::CActorRecordsPort;
using actormodeltest::CStudioActorPort;

// Passes both arguments on to the native DressTestNote, so a soul call that went through the
// script machine ends up in a C++ list the test can read.
constexpr const char* kScripts = "FUNCTION __ActorPutSoul(a, s)\nDressTestNote(a, s)\nRETURN 0\n";

// HEAD, Neck and Chest hang in a chain, one joint each. The tests count on this order in the
// actors they build: record 0 is the head, 1 the neck, 2 the chest.
constexpr const char* kThreeParts =
    "PART HEAD\r\n DIM 2 2 2\r\n"
    "PART Neck\r\n DIM 1 1 1\r\n"
    "PART Chest\r\n DIM 3 3 3\r\n"
    "JOINT J1 FROM ORIGIN 0 0 0\r\n TO HEAD 0 1 0\r\n"
    "JOINT J2 FROM HEAD 0 -1 0\r\n TO Neck 0 1 0\r\n"
    "JOINT J3 FROM Neck 0 0 0\r\n TO Chest 0 0 0";
// The same body without the neck: Chest is record 1 here but record 2 above, so a copy between the
// two has to match parts by name and not by index.
constexpr const char* kTwoParts =
    "PART HEAD\r\n DIM 2 2 2\r\n"
    "PART Chest\r\n DIM 3 3 3\r\n"
    "JOINT J1 FROM ORIGIN 0 0 0\r\n TO HEAD 0 1 0\r\n"
    "JOINT J3 FROM HEAD 0 0 0\r\n TO Chest 0 0 0";

// The actor pointer only tells the owner from the preview; it keeps nothing alive.
struct CSoulCall {
    CActor* pActor;
    std::string strSoul;
};
// The handler is a plain function without access to the fixture, so it reaches the running test's
// list through this pointer. SetUp points it at the list and TearDown sets it back to null; in
// between tests calls go unnoted.
std::vector<CSoulCall>* g_pSoulCalls = nullptr;

// Notes the actor and the soul of one call. An argument that is not a symbol is stored as a marker
// text, so a wrong type shows up as a failed comparison and its atom is not read.
CPoly SfDressTestNote(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (g_pSoulCalls)
        g_pSoulCalls->push_back(
            {static_cast<CActor*>(pArgs[0].PtrObject(kAtomActor).get()),
             pArgs[1].Tag() == kPolySymbol ? GetAtomText(pArgs[1].Atom()) : "<not a symbol>"});
    return CPoly::Nil();
}

// What the panel shows and was told.
class CDressPanelFake : public IStudioDressPanel {
public:
    // No value means nothing is selected, and loading the selected outfit then does nothing.
    std::optional<std::string> m_selected;
    std::string m_strFolder;
    std::array<uint32_t, kStudioWells> m_colours{};
    std::array<bool, kStudioWells> m_enabled{};
    bool m_bWear = false;
    // Each step of the preview's wipe in order, so a test can check where it began and ended.
    std::vector<int32_t> m_wipes;
    int m_nDrawn = 0;
    CAsmRef m_assembly;

    std::optional<std::string> SelectedOutfit() override { return m_selected; }
    const std::string& OutfitFolder() const override { return m_strFolder; }
    // The index is used as it comes, so n must lie between 0 and kStudioWells - 1.
    uint32_t WellColour(int n) override { return m_colours[size_t(n)]; }
    void EnableWell(int n, bool b) override { m_enabled[size_t(n)] = b; }
    void EnableWear(bool b) override { m_bWear = b; }
    void Wipe(int32_t n) override { m_wipes.push_back(n); }
    void DrawPreview() override { ++m_nDrawn; }
    void Redraw() override {}
    // Handed out by reference: the dressing code puts the loaded outfit here and empties it on a
    // revert, and the tests read the result from the same member.
    CAsmRef& LoadedAssembly() override { return m_assembly; }
    platform::CFontRequest DialogFont() override { return {"DejaVu Sans", 12}; }
};

// The owner's description is built again from the settings.
class CDressActorPort : public CStudioActorPort {
public:
    // Reports success so that writing the last actor file can finish, and leaves a record by which
    // a test counts one rebuild for each file.
    bool OwnerMakeActorDesc() override {
        m_rec.Record("OwnerMakeActorDesc");
        return true;
    }
};

// Sets up an owner and a preview actor with the same template and the same stamp, both made of
// plain records, and connects them to the studio state, the ports and the panel fake. Tests change
// stamps, meshes or files, call one studio function and read the records, the files and the
// recorded calls.
class StudioDressingTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // Comes before ActorFoldersInit, so the studio's folders are created inside the test's own
        // folder.
        platform::SetBaseFolder(m_folder.Path());
        // Static, so the record stays valid for the whole run; later tests register the same one
        // again.
        static SysfuncRecord note = SysfuncMake({.name = "DressTestNote",
                                                 .handler = SfDressTestNote,
                                                 .args = {kPolyPointer, kPolySymbol},
                                                 .result = kPolyNil});
        // The native is registered before the script that calls it by name is loaded.
        SysfuncRegister(note);
        Load(kScripts);
        ActorModelInit();
        m_ports.emplace(m_pActors, m_pSpaces);
        ASSERT_EQ(ActorFoldersInit(), 1);
        g_pSoulCalls = &m_soulCalls;
        // Template texts that reach the port go through the real compiler, so a rebuild yields a
        // real part list.
        m_pActors->m_fnTemplateFromText = [](const std::string& strText) {
            return TemplateFromText(strText, "dress");
        };
        // Owner and preview both start at stamp 100, so wearing copies no record until a test
        // changes a stamp.
        m_pOwner = MakeActor(kThreeParts, 100);
        m_pActors->m_pOwner = m_pOwner.get();
        StudioState().pPreview = MakeActor(kThreeParts, 100);
        SetStudioDressPanel(&m_panel);
    }
    // Lets go of things from the outside in: the panel is unhooked and its outfit dropped, then
    // the studio state and the owner release their actors, and only then do the ports and the
    // actor model go away.
    void TearDown() override {
        SetStudioDressPanel(nullptr);
        m_panel.m_assembly = CAsmRef();
        // A fresh state releases the preview actor and the part lists, and nothing carries over
        // into the next test.
        StudioState() = CActStudioState{};
        m_pOwner.reset();
        g_pSoulCalls = nullptr;
        m_ports.reset();
        ActorModelExit();
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }

    // Takes a bare actor from the port and gives it a compiled template plus one graphics record,
    // one corner entry and one matrix for each part, every record with the stamp nStamp.
    std::shared_ptr<CActor> MakeActor(const char* pszTemplate, int32_t nStamp) {
        std::shared_ptr<CActor> pActor = m_pActors->NewActor();
        std::shared_ptr<const CTemplate> pTemplate = TemplateFromText(pszTemplate, "dress");
        // A fatal assertion cannot be used in a function that returns a value, so a template that
        // fails to compile is reported here and the actor gets no parts.
        EXPECT_TRUE(pTemplate);
        const int32_t nParts = pTemplate ? int32_t(pTemplate->PartCount()) : 0;
        CActorRecordsPort::Of(pActor.get()).m_templates.m_pCurrent = pTemplate;
        CActorRecordsPort::Of(pActor.get()).m_parts = NewActorGDArray(nParts);
        CActorRecordsPort::Of(pActor.get()).m_corners.resize(size_t(nParts));
        CActorRecordsPort::Of(pActor.get()).m_matrices.resize(size_t(nParts));
        for (ActorGD& gd : Parts(pActor.get())) gd.m_nHeader = nStamp;
        return pActor;
    }
    // A view into the actor's current array. Fetch it again after a copy that changes the part
    // count, as the array is then a different one.
    static std::span<ActorGD> Parts(CActor* pActor) {
        return ActorGDSpan(CActorRecordsPort::Of(pActor).m_parts);
    }
    CActor* Preview() { return StudioState().pPreview.get(); }
    // Binary, so the line ends in the template texts reach the disk unchanged and a file can be
    // compared with its constant byte for byte.
    static void WriteFile(const std::string& strPath, const std::string& strText) {
        std::ofstream(platform::HostPath(strPath), std::ios::binary) << strText;
    }
    // A file that cannot be opened reads as an empty text, so the comparison in the test fails.
    static std::string ReadFile(const std::string& strPath) {
        std::ifstream in(platform::HostPath(strPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts whole lines only: "Rebuilding 1" does not match a line with anything more in it.
    size_t Count(const std::vector<std::string>& calls, const std::string& strCall) {
        return size_t(std::count(calls.begin(), calls.end(), strCall));
    }
    // Writes an outfit package into the studio's outfit folder and returns its path. An empty
    // strAsm leaves the assembly entry out altogether.
    std::string Package(const std::string& strName, const std::string& strAsm) {
        const std::string strPath = StudioFolders().strOutfits + strName + ".outfit";
        CStoreCreator creator(strPath.c_str(), kStoreOutfit);
        if (!strAsm.empty())
            creator.AddBuffer(strAsm.data(), uint32_t(strAsm.size()), "*ASM", kStoreCompressed);
        // Goes into every package, so one without an assembly is still a store with an entry in
        // it.
        creator.AddBuffer("x", 1, "note.txt", 0);
        EXPECT_EQ(creator.Commit(), kResultOk);
        return strPath;
    }

    // Holds both scoped ports in one object, so the optional below can install them in the middle
    // of SetUp and remove them at a chosen point of TearDown. They go in as actors, then spaces,
    // and come out in reverse.
    struct CPorts {
        CPorts(std::shared_ptr<IActorsPort> a, std::shared_ptr<ISpacesPort> s)
            : m_a(&InstallActorsPort, a), m_s(&InstallSpacesPort, s) {}
        CScopedPort<IActorsPort> m_a;
        CScopedPort<ISpacesPort> m_s;
    };
    testsupport::CRegistryScope m_registry;
    std::shared_ptr<CDressActorPort> m_pActors = std::make_shared<CDressActorPort>();
    std::shared_ptr<basetest::CSpacesPortFake> m_pSpaces =
        std::make_shared<basetest::CSpacesPortFake>();
    std::optional<CPorts> m_ports;
    std::shared_ptr<CActor> m_pOwner;
    std::vector<CSoulCall> m_soulCalls;
    CDressPanelFake m_panel;
};

TEST_F(StudioDressingTest, EqualStampsCopyNothingAndADifferentStampCopiesThatRecord) {
    // Wearing reads the template from this file, so it has to exist first.
    WriteFile(StudioFolders().strPreviewTpl, kThreeParts);
    std::span<ActorGD> owner = Parts(m_pOwner.get());
    std::span<ActorGD> preview = Parts(Preview());
    for (size_t i = 0; i < 3; ++i) {
        owner[i].m_strMesh = "owner" + std::to_string(i);
        preview[i].m_strMesh = "preview" + std::to_string(i);
    }
    // The only difference in stamps: 200 here against 100 on the owner, while records 0 and 2
    // agree.
    preview[1].m_nHeader = 200;
    // Drops the calls made during the setup, so the counts below belong to the wear alone.
    m_pActors->m_rec.TakeCalls();

    EXPECT_EQ(StudioWear(nullptr), 1);
    EXPECT_EQ(owner[0].m_strMesh, "owner0");
    EXPECT_EQ(owner[1].m_strMesh, "preview1");
    EXPECT_EQ(owner[1].m_nHeader, 200);
    EXPECT_EQ(owner[2].m_strMesh, "owner2");
    std::vector<std::string> calls = m_pActors->m_rec.TakeCalls();
    EXPECT_EQ(Count(calls, "BuildFromTemplateText"), 1u);
    // One call switches rebuilding on and one switches it off, so the wear does not leave the
    // actor in that state.
    EXPECT_EQ(Count(calls, "Rebuilding 1"), 1u);
    EXPECT_EQ(Count(calls, "Rebuilding 0"), 1u);
    // The worn template is the preview's from now on.
    EXPECT_EQ(ReadFile(StudioFolders().strOwnerTpl), kThreeParts);

    // Nothing changed since: no record is copied, but the template is read again.
    owner[1].m_strMesh = "kept";
    EXPECT_EQ(StudioWear(nullptr), 1);
    // Both sides now carry stamp 200, so the changed mesh name survives.
    EXPECT_EQ(owner[1].m_strMesh, "kept");
    EXPECT_EQ(Count(m_pActors->m_rec.TakeCalls(), "BuildFromTemplateText"), 1u);
}

// The target goes from two parts to three. HEAD is copied because its stamp is 50 against 100,
// Neck because the target has none, and Chest keeps the target's own record because both stamps
// are 100.
TEST_F(StudioDressingTest, DifferentPartCountsMoveRecordsOfTheSamePartAndStamp) {
    std::shared_ptr<CActor> pTarget = MakeActor(kTwoParts, 100);  // HEAD, Chest
    std::span<ActorGD> target = Parts(pTarget.get());
    ASSERT_EQ(target.size(), 2u);
    target[0].m_strMesh = "target head";
    target[0].m_nHeader = 50;  // older than the source's: copied
    target[1].m_strMesh = "target chest";
    target[1].m_nLight = 7;  // only a moved record keeps it
    std::span<ActorGD> source = Parts(m_pOwner.get());
    const char* apszSource[] = {"source head", "source neck", "source chest"};
    for (size_t i = 0; i < 3; ++i) source[i].m_strMesh = apszSource[i];
    WriteFile(StudioFolders().strPreviewTpl, kThreeParts);

    AsmPartList list;
    EXPECT_EQ(CopyActorParts(m_pOwner.get(), pTarget.get(), StudioFolders().strPreviewTpl, &list),
              1);
    // The record array was replaced, so the earlier view cannot be used any more.
    std::span<ActorGD> now = Parts(pTarget.get());
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].m_strMesh, "source head");
    EXPECT_EQ(now[0].m_nHeader, 100);
    EXPECT_EQ(now[1].m_strMesh, "source neck");
    // The target's chest moved from index 1 to index 2 with its own mesh and light, although the
    // source has a chest too.
    EXPECT_EQ(now[2].m_strMesh, "target chest");
    EXPECT_EQ(now[2].m_nLight, 7);
    // The target's template is the file's, and the list follows the target.
    EXPECT_EQ(CActorRecordsPort::Of(pTarget.get()).m_templates.m_pCurrent->PartCount(), 3u);
    EXPECT_EQ(AsmPartList::Count(list.m_pHead.get()), 3u);

    // A template file that does not build is the answer.
    EXPECT_EQ(
        CopyActorParts(m_pOwner.get(), pTarget.get(), StudioFolders().strPreviewTpl + "x", nullptr),
        0);
}

// The leading word is dropped whatever its case, and only when it is complete: "Sou" is too short
// and stays, while "Soul" leaves an empty text. The scripts still get the full name.
TEST_F(StudioDressingTest, TheSoulGoesToOwnerThenPreviewAndItsTextLosesALeadingSoul) {
    struct {
        const char* pszName;
        const char* pszText;
    } const cases[] = {{"SoulMale", "Male"},
                       {"Male", "Male"},
                       {"soulKnight", "Knight"},
                       {"Soul", ""},
                       {"Sou", "Sou"}};
    for (const auto& c : cases) {
        m_soulCalls.clear();
        StudioState().bModified = false;
        // Every round starts with a loaded outfit and Wear enabled, so the revert has something to
        // clear each time.
        m_panel.m_assembly = CAssembly::Create();
        m_panel.m_bWear = true;
        StudioSetSoul(c.pszName);
        EXPECT_EQ(StudioState().strSoul, c.pszText) << c.pszName;
        // Fatal, as the next lines index both entries.
        ASSERT_EQ(m_soulCalls.size(), 2u) << c.pszName;
        EXPECT_EQ(m_soulCalls[0].pActor, m_pOwner.get());
        EXPECT_EQ(m_soulCalls[1].pActor, Preview());
        for (const CSoulCall& call : m_soulCalls) EXPECT_EQ(call.strSoul, c.pszName);
        EXPECT_TRUE(StudioState().bModified);
        // The preview was reverted: the panel forgot its outfit.
        EXPECT_FALSE(m_panel.m_assembly);
        EXPECT_FALSE(m_panel.m_bWear);
    }
    EXPECT_EQ(StudioSoulText("SOULX"), "X");
}

TEST_F(StudioDressingTest, WellsFollowTheColourSlotsAndCarryIntoTheOutfit) {
    m_panel.m_strFolder = StudioFolders().strOutfits;
    // Eight different values, so a colour that lands in the wrong slot would show.
    m_panel.m_colours = {1, 2, 3, 4, 5, 6, 7, 8};
    m_panel.m_enabled.fill(true);
    // MAXCOL 3 leaves wells 0 to 2 enabled out of the eight that were switched on above. Two parts
    // with one decoration each show that the colours reach every part.
    Package("Coat", "ASM Coat\nMAXCOL 3\nChest ADD 1 1 one\nNeck ADD 2 2 two\n");
    m_panel.m_selected = "Coat";
    StudioLoadSelectedOutfit(m_panel);
    ASSERT_TRUE(m_panel.m_assembly);
    EXPECT_EQ(m_panel.m_enabled, (std::array<bool, kStudioWells>{true, true, true, false, false,
                                                                 false, false, false}));
    const CAssembly& coat = *m_panel.m_assembly;
    ASSERT_EQ(coat.m_parts.size(), 2u);
    for (const std::unique_ptr<AsmPart>& pPart : coat.m_parts) {
        ASSERT_EQ(pPart->m_decorations.size(), 1u);
        // All eight colours are carried over, also those of the five wells that are disabled.
        EXPECT_EQ(pPart->m_decorations[0].colours, (AsmColourBlock{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    EXPECT_TRUE(m_panel.m_bWear);
    ASSERT_FALSE(m_panel.m_wipes.empty());
    EXPECT_EQ(m_panel.m_wipes.front(), 0);
    // INT_MAX closes the wipe, whatever steps came between it and the opening 0.
    EXPECT_EQ(m_panel.m_wipes.back(), INT_MAX);

    // From the first recolourable decoration on only.
    CAsmRef assembly = CAssembly::Create();
    auto pPart = std::make_unique<AsmPart>();
    pPart->m_decorations.resize(3);
    // Of three decorations the first lies before the limit and keeps its unset colours; those at
    // index 1 and 2 take the new block.
    pPart->m_nFirstRecolour = 1;
    assembly->m_parts.push_back(std::move(pPart));
    StudioCarryWellColours(*assembly, AsmColourBlock{9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(assembly->m_parts[0]->m_decorations[0].colours, kAsmUnsetBlock);
    EXPECT_EQ(assembly->m_parts[0]->m_decorations[2].colours[7], 9u);

    // No selection: nothing happens.
    m_panel.m_selected.reset();
    // Emptied so that even the first step of a wipe would be noticed.
    m_panel.m_wipes.clear();
    StudioLoadSelectedOutfit(m_panel);
    EXPECT_TRUE(m_panel.m_wipes.empty());
}

TEST_F(StudioDressingTest, APackageWithoutAnAssemblyLeavesThePreviewAsTheOwner) {
    WriteFile(StudioFolders().strOwnerTpl, kThreeParts);
    Parts(m_pOwner.get())[2].m_strMesh = "owner chest";
    // Newer than the preview's 100, so the revert has to copy the chest over.
    Parts(m_pOwner.get())[2].m_nHeader = 300;
    // Taken after the mesh and the stamp are set, so the worn list describes the owner as the test
    // expects it.
    StudioState().worn.FromActor(m_pOwner.get());
    m_panel.m_strFolder = StudioFolders().strOutfits;
    Package("Empty", "");
    m_panel.m_selected = "Empty";
    StudioLoadSelectedOutfit(m_panel);
    // The rebuilt preview may order its parts anew: the chest is found by name.
    std::span<ActorGD> preview = Parts(Preview());
    ASSERT_EQ(preview.size(), 3u);
    const auto& parts = CActorRecordsPort::Of(Preview()).m_templates.m_pCurrent->Arrays().parts;
    // Adding a text the table already holds gives its existing id, so the part can be found by
    // comparing numbers.
    const uint32_t nChest = Symbols.Add("Chest");
    auto it = std::find_if(parts.begin(), parts.end(),
                           [&](const TemplatePart& tp) { return tp.nName == nChest; });
    ASSERT_NE(it, parts.end());
    // The iterator's distance from the start is the part index, which is also the index of its
    // graphics record.
    EXPECT_EQ(preview[size_t(it - parts.begin())].m_strMesh, "owner chest");
    EXPECT_EQ(AsmPartList::Count(StudioState().preview.m_pHead.get()), 3u);
    // The empty assembly has one colour slot.
    EXPECT_EQ(m_panel.m_enabled, (std::array<bool, kStudioWells>{true, false, false, false, false,
                                                                 false, false, false}));
}

TEST_F(StudioDressingTest, TheLastActorFileIsNamedSoundlyAndBecomesTheOwners) {
    // The slash would otherwise split the name into a folder "a" and a file "b"; the checks below
    // look for a_b.actor and for the absence of that folder.
    m_pSpaces->m_fnUserName = [] { return std::string("a/b"); };
    StudioState().worn.FromActor(m_pOwner.get());
    StudioState().strSoul = "Male";
    for (const char* pszSmall : {"0", "1"}) {
        RegPutString("Settings", "SmallThumbs", pszSmall);
        // Empties the record in each round, so one file must account for exactly one rebuilt
        // description.
        m_pActors->m_rec.TakeCalls();
        ASSERT_TRUE(WriteLastActorFile({"DejaVu Sans", 12})) << pszSmall;
        const std::string strPath = StudioFolders().strLast + "a_b.actor";
        EXPECT_TRUE(fs::exists(m_folder.Path() / "Actors" / "Last" / "a_b.actor"));
        EXPECT_FALSE(fs::exists(m_folder.Path() / "Actors" / "Last" / "a"));
        EXPECT_EQ(RegGetString("Owner", "OwnerActorFile"), strPath);
        EXPECT_EQ(Count(m_pActors->m_rec.TakeCalls(), "OwnerMakeActorDesc"), 1u);

        // Lives for one round only, so the file is closed again before the second round writes to
        // the same path.
        CStore store;
        ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
        DIBHandle hThumb;
        int32_t nWidth = 0, nHeight = 0;
        ASSERT_EQ(store.ReadThumbnail(hThumb, nWidth, nHeight), kResultOk);
        // The setting "1" asks for the small side of 32 pixels, "0" for 64.
        const int32_t nSide = pszSmall[0] == '1' ? 32 : 64;
        EXPECT_EQ(nWidth, nSide);
        EXPECT_EQ(nHeight, nSide);
    }
    // Without a user there is no name to write under.
    m_pSpaces->m_fnUserName = [] { return std::string(); };
    // Fails on the empty user name alone; an empty font request is enough here.
    EXPECT_FALSE(WriteLastActorFile({}));
}

TEST_F(StudioDressingTest, TheBadgeIsARingTouchingTheEdgesAroundItsText) {
    const uint32_t crBack = 0x336699;
    for (int32_t n : {32, 64}) {
        DIBHandle hBadge = MakeLastBadge(n, crBack, {"DejaVu Sans", 12});
        ASSERT_TRUE(hBadge);
        EXPECT_EQ(DIBWidth(hBadge.Lock()), n);
        const uint8_t* pBits = DIBBits(hBadge.Lock());
        // Two bytes a pixel, so 64 bytes a row for a side of 32 and 128 for 64.
        const size_t nStride = size_t(DIBRowBytes(n, 16));
        // Rows are stored bottom up.
        auto At = [&](int32_t x, int32_t y) {
            // With n = 32 the point (16, 0) lies in stored row 31, at byte 31 × 64 + 32 = 2016.
            return dib::Get16(pBits + size_t(n - 1 - y) * nStride + size_t(x) * 2);
        };
        // The background goes through the same reduction to 16 bits as the picture, since the full
        // colour value would not match a stored pixel.
        const uint16_t nBack = uint16_t(TexPixelValue(crBack, 16));
        // The middle of each edge is black: for 32 these are (16, 0), (0, 16), (31, 16) and (16,
        // 31).
        for (auto [x, y] : {std::pair{n / 2, 0}, {0, n / 2}, {n - 1, n / 2}, {n / 2, n - 1}})
            EXPECT_EQ(At(x, y), 0) << n << " " << x << "," << y;
        // The corners lie outside the ring. The fifth point, three rows below the top edge, lies
        // inside it and shows that the line is thin and the disc is not filled.
        for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}, {n / 2, 3}})
            EXPECT_EQ(At(x, y), nBack) << n << " " << x << "," << y;
        // The text left dark pixels in the middle band, inside the ring.
        int nInk = 0;
        // For 32 this covers rows 13 to 19 and columns 4 to 27, which leaves out the ring at both
        // sides. The limit of 5 pixels is low because the shape of the letters depends on the
        // font.
        for (int32_t y = n / 2 - 3; y <= n / 2 + 3; ++y)
            for (int32_t x = 4; x < n - 4; ++x) nInk += At(x, y) != nBack;
        EXPECT_GT(nInk, 5) << n;
    }
}

}  // namespace

// With the renderer plug-in bound the copied parts are duplicated objects, and every part of the
// target's template gets its size and origin again; the adjustment dialog's Cancel sends them
// to the parts that have an object.
class StudioDressingPluginTest : public StudioDressingTest {
protected:
    void SetUp() override {
        StudioDressingTest::SetUp();
        // Chosen before binding, as the binding looks for the renderer by this name.
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        // Forgets the calls the binding itself made.
        m_calls.Take();
    }
    // The plug-in goes first, so the base class releases the actors and their records with no
    // renderer bound.
    void TearDown() override {
        UnbindRendererPlugin();
        StudioDressingTest::TearDown();
    }
    // The SetSubPartData lines as "handle value first second".
    std::vector<std::string> Shapes() {
        // Takes the recorded calls, so a second use sees only what came after the first. Calls of
        // other kinds are dropped; a test that needs those has to read m_calls itself.
        std::vector<std::string> out;
        for (const std::string& line : m_calls.Take()) {
            if (line.rfind("SetSubPartData ", 0) != 0) continue;
            auto field = [&](const char* pszKey) {
                // The space in front keeps a key from matching the end of a longer one.
                const std::string probe = std::string(" ") + pszKey + "=";
                size_t n = line.find(probe) + probe.size();
                // For the last field on the line no space follows; the count then becomes huge and
                // substr stops at the end of the line.
                return line.substr(n, line.find(' ', n) - n);
            };
            // "SetSubPartData " is 15 characters long, so the handle starts at 15 and runs to the
            // next space.
            out.push_back(line.substr(15, line.find(' ', 15) - 15) + " " + field("value") + " " +
                          field("first") + " " + field("second") + " tex " + field("tex"));
        }
        return out;
    }
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
};

TEST_F(StudioDressingPluginTest, CopiedPartsAreDuplicatedAndEveryPartGetsItsShape) {
    WriteFile(StudioFolders().strPreviewTpl, kThreeParts);
    std::span<ActorGD> owner = Parts(m_pOwner.get());
    std::span<ActorGD> preview = Parts(Preview());
    for (size_t i = 0; i < 3; ++i) {
        // Made-up handles that differ everywhere, so a recorded line tells whose object it is: a1
        // is the owner's part 1, b1 the preview's.
        owner[i].m_hSubPart = 0xA0 + i;
        preview[i].m_hSubPart = 0xB0 + i;
    }
    preview[1].m_nHeader = 200;

    EXPECT_EQ(StudioWear(nullptr), 1);
    // Wearing copies the preview's part 1 onto the owner: its object is duplicated.
    EXPECT_NE(owner[1].m_hSubPart, 0xA1u);
    // The handle in hex without a prefix, the way the recorded calls write it.
    const std::string strNew = [&] {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%llx", (unsigned long long)owner[1].m_hSubPart);
        return std::string(sz);
    }();
    // Read as a whole and not through Shapes, which would throw the duplicate and delete lines
    // away.
    const std::vector<std::string> lines = m_calls.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DuplicateSubPart b1"), 1);
    // The owner's old object is deleted once, so the replaced record leaves none behind.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DelSubPart a1"), 1);
    std::vector<std::string> shapes;
    for (const std::string& line : lines)
        if (line.rfind("SetSubPartData ", 0) == 0) shapes.push_back(line);
    // Only one record was copied, yet all three parts get their shape.
    ASSERT_EQ(shapes.size(), 3u) << "one per template part";
    m_calls.Take();

    // Again through the shapes' fields: the part index, the size and origin of the template.
    const CTemplate& tpl = *CActorRecordsPort::Of(m_pOwner.get()).m_templates.m_pCurrent;
    // The stamps are equal by now, so no record is copied, but the shapes are sent again and can
    // be compared field by field.
    CopyActorParts(Preview(), m_pOwner.get(), StudioFolders().strPreviewTpl, nullptr);
    const std::vector<std::string> sent = Shapes();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& part = tpl.Arrays().parts[i];
        char sz[160];
        std::snprintf(sz, sizeof sz, "%llx %zu (%g,%g,%g) (%g,%g,%g) tex -1",
                      (unsigned long long)owner[i].m_hSubPart, i, part.size[0], part.size[1],
                      part.size[2], part.centre[0], part.centre[1], part.centre[2]);
        EXPECT_EQ(sent[i], sz);
    }
    // The shape of part 1 goes to the duplicated object, not to a1 or b1.
    EXPECT_EQ(sent[1].substr(0, strNew.size()), strNew);

    // Cancel of the adjustment dialog: only parts with an object hear of it.
    owner[2].Clear();
    ResendSubPartData(m_pOwner.get());
    const std::vector<std::string> resent = Shapes();
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(resent[0], sent[0]);
    EXPECT_EQ(resent[1], sent[1]);

    UnbindRendererPlugin();
    // Parts 0 and 1 still hold their handles, so it is the missing plug-in that keeps this call
    // silent.
    ResendSubPartData(m_pOwner.get());
    EXPECT_TRUE(m_calls.Take().empty()) << "nothing without a plug-in";
}
