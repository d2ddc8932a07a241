// The options dialog's rules without its windows: the tree, the order the pages are made and
// applied in, and each page's way from the settings through its controls back to the settings
// and the modules, over the real start-up. The controls are a map the test edits as a user
// would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "actors/world/Actor.h"
#include "app/Startup.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/SoundFX.h"
#include "media/video/Video.h"
#include "media/voice/VoiceChat.h"
#include "media/voice/VoiceCodecTable.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "ui/toolkit/style/UIStyle.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "spaces/QfSpace.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/LogView.h"
#include "ui/windows/WindowsPortImpl.h"
#include "ui/windows/options/Options.h"
#include "ui/windows/options/OptionsDisplay.h"
#include "ui/windows/options/OptionsGeneral.h"
#include "ui/windows/options/OptionsMedia.h"

namespace {

// A page window's controls as values.
class CControls : public IOptionsControls {
public:
    // Reading through [] adds a missing control with false, 0 or an empty text. A test that asks
    // for a control the page never set therefore gets that default and no error.
    bool GetCheck(int nId) override { return m_checks[nId]; }
    void SetCheck(int nId, bool bOn) override { m_checks[nId] = bOn; }
    std::string GetText(int nId) override { return m_texts[nId]; }
    void SetText(int nId, const std::string& strText) override { m_texts[nId] = strText; }
    void Enable(int nId, bool bEnable) override { m_enabled[nId] = bEnable; }
    // One map serves sliders, lists and combo boxes: the value is a slider position or the index
    // of the selected entry, with -1 for no selection.
    int GetPos(int nId) override { return m_pos[nId]; }
    void SetPos(int nId, int nPos) override { m_pos[nId] = nPos; }
    void SetRange(int nId, int nMin, int nMax) override { m_ranges[nId] = {nMin, nMax}; }
    void SetItems(int nId, const std::vector<std::string>& items) override { m_items[nId] = items; }
    void ShowControl(int nId, bool bShow) override { m_shown[nId] = bShow; }
    // A click on a radio button: it alone of its group is on, and the page hears it.
    void Click(COptionsPage& page, int nId, std::initializer_list<int> group) {
        // Setting the map alone tells the page nothing. Tests that change a value directly have to
        // call OnCommand or KillActive themselves before the page takes it over.
        for (int n : group) m_checks[n] = false;
        m_checks[nId] = true;
        page.OnCommand(nId);
    }

    std::map<int, bool> m_checks;
    std::map<int, int> m_pos;
    std::map<int, std::pair<int, int>> m_ranges;
    std::map<int, std::vector<std::string>> m_items;
    // Tests read this with at(), so a page that never decided whether to show a control fails the
    // test instead of passing as hidden.
    std::map<int, bool> m_shown;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_enabled;
};

// Controls for every page of a book, made as the dialog makes the windows.
struct CBookControls {
    // Hands a page its controls while the book creates it, so that the values the page loads have
    // somewhere to go. Call it once per book, before Of.
    void Make(COptionsBook& book) {
        book.CreatePages([this](COptionsPage& page) {
            m_controls[&page] = std::make_unique<CControls>();
            // The page gets a plain pointer and the map keeps ownership, so this object has to
            // live as long as a page may use its controls. The controls are on the heap and stay
            // put when the map grows.
            page.SetControls(m_controls[&page].get());
        });
    }
    // Throws for a null page or one this book did not make, so a wrong class name in Find shows up
    // here instead of as empty controls.
    CControls& Of(COptionsPage* pPage) { return *m_controls.at(pPage); }
    std::map<COptionsPage*, std::unique_ptr<CControls>> m_controls;
};

// ---- the table, with pages that note what happens to them ----

std::vector<uint32_t> g_made;
// The makers take no arguments and the book owns the pages, so the noting pages write to globals.
// The fixture empties them before each test.
std::vector<uint32_t> g_applied;
// The template number of the page whose Apply throws; 0 matches no page in the table and switches
// this off.
uint32_t g_nThrowAt = 0;

// Stands in for a real page in the order tests: Load and Apply note the template number and touch
// no controls, so it works without a window or a started application.
class CNotingPage : public COptionsPage {
public:
    using COptionsPage::COptionsPage;
    void Apply() override {
        // Throws before noting, so a failed page does not appear among the applied ones.
        if (Template() == g_nThrowAt) throw std::runtime_error("apply failed");
        g_applied.push_back(Template());
    }

protected:
    void Load() override { g_made.push_back(Template()); }
};

// One function per number, because a table row holds a maker without arguments and the number has
// to be part of the function itself.
template <uint32_t T>
std::unique_ptr<COptionsPage> MakeNoting() {
    return std::make_unique<CNotingPage>(T);
}

// The real table with every page noting, each row keeping its template.
std::vector<COptionsPageRow> NotingTable() {
    static const std::map<uint32_t, OptionsPageMaker> makers = {
        {451, &MakeNoting<451>}, {497, &MakeNoting<497>}, {520, &MakeNoting<520>},
        {513, &MakeNoting<513>}, {514, &MakeNoting<514>}, {515, &MakeNoting<515>},
        {430, &MakeNoting<430>}, {106, &MakeNoting<106>}, {529, &MakeNoting<529>},
        {516, &MakeNoting<516>}, {527, &MakeNoting<527>}, {528, &MakeNoting<528>},
        {517, &MakeNoting<517>}, {453, &MakeNoting<453>}, {452, &MakeNoting<452>}};
    std::vector<COptionsPageRow> rows(OptionsPageTable().begin(), OptionsPageTable().end());
    // Only the maker is exchanged; titles, depths and flags stay those of the shipped table. A new
    // row whose number is not in the map makes at() throw, so the map has to grow with the table.
    for (COptionsPageRow& row : rows) row.pfnMake = makers.at(row.nTemplate);
    return rows;
}

// Tests the page table alone, without starting the application. A small resource pack written on
// the spot supplies the titles, so the expected texts do not depend on the shipped languages.
class OptionsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_made.clear();
        g_applied.clear();
        g_nThrowAt = 0;
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        std::filesystem::create_directories(m_base.Path() / "res" / "tt");
        // One string per line, number, tab, text, where the text is T and the number: string 1063
        // reads "T1063". The tree's titles then show which string a row uses.
        std::ofstream out(m_base.Path() / "res" / "tt" / "strings.txt");
        for (uint32_t n : {555u, 599u, 1063u, 1064u, 1065u, 1066u, 1067u, 1068u, 1069u, 1070u,
                           1071u, 1072u, 1078u, 1198u})
            out << n << "\tT" << n << "\n";
        // Closed before the pack is loaded, as the lines may still be in the stream's buffer until
        // then.
        out.close();
        ASSERT_TRUE(platform::LoadResourcePack("tt"));
    }
    void TearDown() override {
        platform::UnloadResourcePack();
        platform::SetBaseFolder(m_prevBase);
    }
    testsupport::CTempFolder m_base{"optionstable"};
    std::filesystem::path m_prevBase;
};

TEST_F(OptionsTableTest, TheTreeShowsFifteenItemsInOrderWithTheStylePageOnlyForItsBit) {
    // Pairs of depth and title, where depth 1 belongs under the nearest item of depth 0 above it.
    // The two advanced voice pages share string 1064 and are told apart by the number added to it.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "T1063"}, {1, "T1064"}, {0, "T1078"}, {0, "T1065"}, {0, "T555"},
        {0, "T1068"}, {0, "T1066"}, {0, "T1067"}, {0, "T1198"}, {0, "T1069"},
        {1, "T1064 1"}, {1, "T1064 2"}, {0, "T1072"}, {0, "T1071"}, {0, "T1070"}};
    const std::vector<COptionsPageRow> rows = NotingTable();
    for (uint32_t nFlags : {0u, kUserFlagStylePage}) {
        SCOPED_TRACE(nFlags);
        COptionsBook book(nFlags, rows);
        std::vector<COptionsTreeItem> items = book.TreeItems();
        // Stops here on a wrong count, since the loop and the fixed positions 5 and 14 below rely
        // on it.
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].nDepth, expected[i].first) << i;
            EXPECT_EQ(items[i].strText, expected[i].second) << i;
        }
        // Item 5: the style page, or the empty page in its place.
        EXPECT_EQ(items[5].pPage->Template(), nFlags ? 515u : kTplOptionsNotAvail);
        EXPECT_EQ(items[0].pPage->Template(), 451u);
        EXPECT_EQ(items[14].pPage->Template(), 452u);
    }
    // The shipped table: every page is built; without the style bit the empty page stands in.
    for (uint32_t nFlags : {0u, kUserFlagStylePage}) {
        COptionsBook shipped(nFlags, OptionsPageTable());
        std::vector<uint32_t> templates;
        for (const COptionsTreeItem& item : shipped.TreeItems())
            templates.push_back(item.pPage->Template());
        // The same order as numbers. Without the bit, position 5 holds 521, the empty page, so the
        // positions of the others do not move.
        EXPECT_EQ(templates, (std::vector<uint32_t>{451, 497, 520, 513, 514, nFlags ? 515u : 521u,
                                                    430, 106, 529, 516, 527, 528, 517, 453, 452}));
    }
}

// Three orders are in play: the tree's, the one the pages are made in and the one they are applied
// in. The first two differ in 517, which is made last; the third is fixed on its own.
TEST_F(OptionsTableTest, PagesAreMadeAndAppliedInTheirFixedOrders) {
    const std::vector<COptionsPageRow> rows = NotingTable();
    {
        COptionsBook book(kUserFlagStylePage, rows);
        // No callback, so the pages get no controls. The noting pages do not need them, and Load
        // is still called.
        book.CreatePages({});
        EXPECT_EQ(g_made, (std::vector<uint32_t>{451, 497, 520, 513, 514, 515, 430, 106, 529, 516,
                                                 527, 528, 453, 452, 517}));
        std::vector<std::string> steps;
        // The callback hears the class name of each step. Read side by side with the list below,
        // the names give the numbers: COptionsXfer is 517, COptionsStyle 515 and COptionsCom, the
        // last, 430.
        book.Apply([&](const char* pszClass) { steps.push_back(pszClass); });
        EXPECT_EQ(steps, (std::vector<std::string>{
                             "COptionsGen", "COptionsGenAdv", "COptionsChat", "COptionsXfer",
                             "COptionsSnd", "COptionsAgent", "COptionsService", "COptionsStyle",
                             "COptionsDisp", "COptionsDispAdv", "COptionsVideo", "COptionsVoice",
                             "COptionsVoiceAdv0", "COptionsVoiceAdv1", "COptionsCom"}));
        EXPECT_EQ(g_applied, (std::vector<uint32_t>{451, 497, 520, 517, 106, 453, 452, 515, 513,
                                                    514, 529, 516, 527, 528, 430}));
    }
    // Without the style bit the empty page is made in the style page's place and the style
    // step is left out.
    g_made.clear();
    g_applied.clear();
    COptionsBook book(0, rows);
    book.CreatePages({});
    // Fourteen of the fifteen: the empty page comes from the book and not from a noting maker, so
    // it leaves no entry.
    EXPECT_EQ(g_made.size(), 14u);
    EXPECT_EQ(std::count(g_made.begin(), g_made.end(), 515u), 0);
    book.Apply();
    EXPECT_EQ(g_applied, (std::vector<uint32_t>{451, 497, 520, 517, 106, 453, 452, 513, 514, 529,
                                                516, 527, 528, 430}));
    // A page whose initialisation never ran has no step.
    g_applied.clear();
    COptionsBook unmade(0, rows);
    // CreatePages was not called on this book, so Apply finds no page with loaded values and
    // stores nothing over the settings.
    unmade.Apply();
    EXPECT_TRUE(g_applied.empty());
}

// Runs the same two fields for every text. A good first field lets the second be read; a bad one
// throws and leaves both variables as they were.
TEST(OptionsExchange, NumberFieldsValidateAndStopAtTheFailingControl) {
    struct Case {
        const char* pszText;
        bool bOk;
        int32_t nValue;
    };
    // The range is 1 to 9. Blanks around a number are accepted, as in " 9 ", but an empty text,
    // trailing letters, a sign that leads out of the range, and a number too big for 32 bits are
    // refused.
    const Case cases[] = {{"5", true, 5},   {" 9 ", true, 9},  {"1", true, 1},   {"0", false, 0},
                          {"10", false, 0}, {"12", false, 0},  {"x", false, 0},  {"", false, 0},
                          {"3x", false, 0}, {"-1", false, 0},  {"99999999999", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        CControls controls;
        controls.m_texts[1] = c.pszText;
        // The second field is good in every case, so if it is not read, that is because the first
        // one stopped the exchange.
        controls.m_texts[2] = "7";
        // With true the values go from the controls into the variables, the direction in which
        // they are checked.
        COptionsExchange dx(controls, true);
        // -5 is outside the range and in none of the texts, so it shows that a variable was not
        // written.
        int32_t nFirst = -5, nSecond = -5;
        try {
            dx.Number(1, nFirst, 1, 9);
            dx.Number(2, nSecond);
            EXPECT_TRUE(c.bOk);
            EXPECT_EQ(nFirst, c.nValue);
            EXPECT_EQ(nSecond, 7);
        } catch (const COptionsValidationError& error) {
            EXPECT_FALSE(c.bOk);
            // The error names the control that failed, and its text states the permitted range.
            EXPECT_EQ(error.m_nControl, 1);
            EXPECT_EQ(std::string(error.what()), WholeNumberRangeMessage(1, 9));
            EXPECT_EQ(nFirst, -5);
            EXPECT_EQ(nSecond, -5);
        }
    }
}

// ---- the pages over the real start-up ----

constexpr const char* kPetScripts =
    "FUNCTION __PetOptionChanged\n"
    "DictGlobalPut(#petcalls, DictGlobalGet(#petcalls) + 1)\nRETURN 0\n"
    "FUNCTION PetCalls\nRETURN DictGlobalGet(#petcalls)\n"
    "FUNCTION PetReset\nDictGlobalPut(#petcalls, 0)\nRETURN 0\n";
// The same helpers without __PetOptionChanged: applying the agent page finds nothing to call, and
// the count has to stay 0.
constexpr const char* kOtherScripts =
    "FUNCTION PetCalls\nRETURN DictGlobalGet(#petcalls)\n"
    "FUNCTION PetReset\nDictGlobalPut(#petcalls, 0)\nRETURN 0\n";

// Starts the application as the program does, with two exceptions: the log view has no window, and
// the dialog is replaced by a function the test supplies through Run.
class OptionsStartTest : public ::testing::Test {
protected:
    // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
    virtual CStartupOptions StartOptions() { return {}; }
    void SetUp() override {
        m_bUser = UserProfileActive.load();
        std::string strError;
        ASSERT_TRUE(AppInit(StartOptions(), strError)) << strError;
        ASSERT_EQ(WindowsStartup(), 1);
        // A user of our own, so that the product-wide settings lie apart from the user's.
        SetUserProfileName("optionsuser");
        UserProfileActive = true;
        // Works out the settings' path again from the name and the flag just set, so it has to
        // follow both. TearDown does the same after putting them back.
        RegSetBasePath();
        // A log view without a window, registered as the main one, so that the chat page has a
        // reader to tell about its changes.
        m_pView = std::make_unique<CLogView>(true);
        m_pView->ReadSettings(true, true);
        SetMainLogView(m_pView.get());
        // Messages about bad input are collected in m_messages instead of being shown, where
        // nobody could close them.
        m_prevSink = SetOptionsValidationSink(
            [this](const std::string& strText) { m_messages.push_back(strText); });
    }
    // The hooks that refer to this fixture go first, then the modules. The user's name and flag
    // come last, followed by the path that depends on them.
    void TearDown() override {
        SetOptionsValidationSink(std::move(m_prevSink));
        // The runner left by Run refers to the arguments of that call, so it must not stay
        // installed once the test is over.
        SetOptionsDialogRunner({});
        // Unregistered before the view is deleted below, so that no module is left with a pointer
        // to it during the shut-down.
        SetMainLogView(nullptr);
        WindowsExit();
        m_pView.reset();
        AppExit();
        ReleaseStartHooks();
        UserProfileActive = m_bUser;
        SetUserProfileName("");
        RegSetBasePath();
    }
    // Compiles the text into a new script store, opens that store for the running machine and sets
    // the counter to 0. Use it before the options run whose calls are to be counted.
    void LoadScripts(const char* pszText) {
        std::filesystem::path file = m_folder.Write("pet.uni", pszText);
        std::filesystem::path store = m_folder.Path() / "TARN2.AKA";
        // A store left by an earlier call is removed, so the new one holds just the functions of
        // this text.
        std::filesystem::remove(store);
        {
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            // The compiler closes the store, and its object ends with the block, before the
            // machine opens the same file.
            creator.Close();
        }
        std::string strError;
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
        CPoly result;
        // Gives the counter a whole number to start from. Without it PetCalls would read an entry
        // that was never written.
        ASSERT_TRUE(SimCallFunction(Symbols.Add("PetReset"), result, 0, nullptr,
                                    CurrentRuntimeThread()));
    }
    // The number of times the pages called __PetOptionChanged since LoadScripts. -1 means the
    // script function did not run and -2 that it gave no whole number, so neither looks like a
    // count.
    int PetCalls() {
        CPoly result;
        if (!SimCallFunction(Symbols.Add("PetCalls"), result, 0, nullptr, CurrentRuntimeThread()))
            return -1;
        return result.Tag() == kPolyInt ? int(result.AsInt()) : -2;
    }
    // One run of Options: fnUser works on the pages (their windows made), then OK or Cancel.
    int Run(const std::function<void(COptionsBook&, CBookControls&)>& fnUser, bool bOk) {
        // Takes the dialog's place inside Options. The controls end with this function, before the
        // pages are applied, so a page has to hold its values itself by then: an edit counts once
        // KillActive or OnCommand has taken it over.
        SetOptionsDialogRunner([&](COptionsBook& book) {
            CBookControls controls;
            controls.Make(book);
            if (fnUser) fnUser(book, controls);
            // 1 stands for OK and has the pages applied; 0 stands for Cancel and leaves them
            // unapplied.
            return bOk ? 1 : 0;
        });
        return Options();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"options"};
    std::unique_ptr<CLogView> m_pView;
    std::function<void(const std::string&)> m_prevSink;
    std::vector<std::string> m_messages;
    // The flag as it was before the test, put back in TearDown.
    bool m_bUser = false;
};

// Every setting the five pages keep, with a value other than its default.
const std::vector<std::pair<std::string, std::string>> kStored = {
    {"Settings\\AllowRemoteURLOpen", "0"}, {"Settings\\AltShortcuts", "1"},
    {"Settings\\Telegrams", "0"},          {"Settings\\ActorAutoAcquire", "0"},
    {"Settings\\FurnDownload", "0"},       {"Settings\\CamMove", "0"},
    {"Settings\\RestoreOnVisitor", "0"},   {"Settings\\AdvancedUser", "1"},
    {"Settings\\DefActTemplate", "BOX"},   {"Settings\\DefActOutfit", "BLUE"},
    {"Settings\\FurnSubstitute", "1"},     {"Pet\\PetName", "Rex"},
    {"Pet\\PetExcludeList", "A,B"},        {"Pet\\PetPic", "0"},
    {"Pet\\PetSnd", "3"},                  {"Pet\\PetTxt", "3"},
    {"Pet\\PetScanDepth", "4"},            {"Pet\\PetMaxDLSpace", "250"},
    {"Settings\\OpenXferedFile", "1"},     {"Settings\\OpenXferedQBXFile", "1"},
    {"Settings\\UseXFerCache", "0"},       {"Settings\\ChatShowMental", "1"},
    {"Settings\\ChatShowName", "0"},       {"Settings\\ChatShowDate", "1"},
    {"Settings\\ChatShowTime", "1"},       {"Settings\\LogWindowAutoScroll", "0"},
    {"Settings\\LogWindowWrite", "0"},     {"Settings\\LogWindowDaily", "0"},
    {"Settings\\LogWindowDayLimit", "30"}, {"Settings\\LogWindowFlush", "1"},
    {"Fonts\\LogWndFont", "Courier,10"}};

// Splits at the first backslash: "Pet\PetName" becomes section "Pet" and key "PetName". A missing
// value reads "<unset>", which none of the expected values equals.
std::string Stored(const std::string& strPath) {
    const size_t nCut = strPath.find('\\');
    return RegGetString(strPath.substr(0, nCut), strPath.substr(nCut + 1), "<unset>");
}

// Brings the store and the modules' own copies to the same values. Pages load some settings from a
// module instead of the store, and a difference would be written back on OK as if the user had
// changed it.
void StoreAll() {
    for (const auto& [strPath, strValue] : kStored) {
        const size_t nCut = strPath.find('\\');
        RegPutString(strPath.substr(0, nCut), strPath.substr(nCut + 1), strValue);
    }
    // Kept apart from kStored because it lies in the product-wide settings and not in the user's.
    RegPutProductString("Settings", "NoOverwrite", "0");
    // The modules that keep a copy read theirs as at a user's activation.
    CUserSettings s = UserSettings();
    s.m_bAllowRemoteURLOpen = false;
    s.m_bAltShortcuts = true;
    s.m_bTelegrams = false;
    s.m_bActorAutoAcquire = false;
    s.m_bUseXferCache = false;
    SetUserSettings(s);
    SceneState().dCamMove = 0.0;
    // Comes after the writes above, since it reads the stored values. The log view is deliberately
    // not read again here; the OK test uses its old state to see that OK does so.
    ReadSpaceOptions();
}

// No page is visited, so what is stored afterwards is what the pages loaded. A page that loads a
// wrong default or drops a value changes one of the entries of kStored.
TEST_F(OptionsStartTest, OkWithoutVisitingAPageWritesBackWhatThePagesLoadedAndTellsEveryModule) {
    LoadScripts(kPetScripts);
    StoreAll();
    // The store says the date is shown and the view does not know it yet. If the view shows it
    // after the run, then OK made it read its settings again.
    ASSERT_FALSE(m_pView->m_bShowDate);  // read before the date column was stored
    EXPECT_EQ(Run({}, true), 1);
    for (const auto& [strPath, strValue] : kStored) EXPECT_EQ(Stored(strPath), strValue) << strPath;
    EXPECT_EQ(RegGetProductString("Settings", "NoOverwrite"), "0");
    // The re-reads and the calls still ran.
    EXPECT_TRUE(m_pView->m_bShowDate);
    EXPECT_FALSE(m_pView->m_bShowName);
    // Exactly one call: the scripts are told once per OK, however many pet settings there are.
    EXPECT_EQ(PetCalls(), 1);
    EXPECT_EQ(SceneState().dCamMove, 0.0);
    EXPECT_TRUE(SpaceOptions().m_bOpenXferedFile);
    // The pointer to the running dialog is set only during the run; the Cancel test sees it set
    // from inside.
    EXPECT_EQ(RunningOptions(), nullptr);
}

TEST_F(OptionsStartTest, CancelAfterEditsLeavesTheStoreAndTheModulesAlone) {
    LoadScripts(kPetScripts);
    StoreAll();
    // Neither 0 nor 1, the two values the page's check box can stand for, so a page that wrote to
    // the scene would be noticed.
    SceneState().dCamMove = 0.4;
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      EXPECT_NE(RunningOptions(), nullptr);
                      for (const char* pszClass : {"COptionsGen", "COptionsChat", "COptionsAgent",
                                                   "COptionsXfer", "COptionsGenAdv"}) {
                          COptionsPage* pPage = book.Find(pszClass);
                          CControls& c = controls.Of(pPage);
                          // Turns over each check box the page touched while loading; the map
                          // holds exactly those. Any value that slipped through on Cancel would
                          // then differ from the stored one.
                          for (auto& [nId, bOn] : c.m_checks) bOn = !bOn;
                          c.m_texts[kOptPetName] = "Changed";
                          // Leaving a page moves the edits into the page itself. They have to stay
                          // there, since Cancel applies nothing.
                          EXPECT_TRUE(pPage->KillActive()) << pszClass;
                      }
                  },
                  false),
              0);
    for (const auto& [strPath, strValue] : kStored) EXPECT_EQ(Stored(strPath), strValue) << strPath;
    EXPECT_EQ(SceneState().dCamMove, 0.4);
    // The modules' copies are checked besides the store, because a page could leave the registry
    // alone and still change a running module.
    EXPECT_FALSE(UserSettings().m_bTelegrams);
    EXPECT_TRUE(SpaceOptions().m_bOpenXferedFile);
    EXPECT_FALSE(SpaceOptions().m_bRestoreOnVisitor);
    EXPECT_EQ(PetCalls(), 0);
    EXPECT_FALSE(m_pView->m_bShowDate);
}

// Settings in, through the controls, settings out, and what the readers see.
TEST_F(OptionsStartTest, EachPageCarriesItsSettingsThroughItsControlsToTheirReaders) {
    LoadScripts(kOtherScripts);
    RegPutString("Pet", "PetPic", "1");
    // Takes the values "1" and "3x" through the page: the first loads as off and the second as on.
    // OK then writes "0" and "3", so the odd text does not survive.
    RegPutString("Pet", "PetSnd", "3x");
    RegPutString("Settings", "Telegrams", "1");
    RegPutString("Settings", "OpenXferedFile", "1");
    RegPutString("Settings", "OpenXferedQBXFile", "1");
    RegPutString("Settings", "CamMove", "1");
    RegPutProductString("Settings", "NoOverwrite", "1");
    ReadSpaceOptions();
    CUserSettings s = UserSettings();
    s.m_bTelegrams = true;
    SetUserSettings(s);
    SceneState().dCamMove = 0.4;
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      // The agent: "1" is not on, only a text beginning with "3" is.
                      CControls& agent = controls.Of(book.Find("COptionsAgent"));
                      EXPECT_FALSE(agent.m_checks[kOptPetPic]);
                      EXPECT_TRUE(agent.m_checks[kOptPetSnd]);
                      // Nothing is stored for these two, so they show the page's defaults.
                      EXPECT_EQ(agent.m_texts[kOptPetScanDepth], "1");
                      EXPECT_EQ(agent.m_texts[kOptPetName], "Boomer");
                      // The camera factor 0.4 shows as on.
                      CControls& gen = controls.Of(book.Find("COptionsGen"));
                      EXPECT_TRUE(gen.m_checks[kOptGenCamMove]);
                      gen.m_checks[kOptGenTelegrams] = false;
                      // The transfer page: turning 1265 off disables 1053, which keeps its value.
                      COptionsPage* pXfer = book.Find("COptionsXfer");
                      CControls& xfer = controls.Of(pXfer);
                      EXPECT_TRUE(xfer.m_enabled[kOptXferOpenQBX]);
                      EXPECT_FALSE(xfer.m_enabled[kOptXferDisabled]);
                      xfer.m_checks[kOptXferOpenFile] = false;
                      // The change in the map is silent, so the page is told as a click would tell
                      // it. This call also takes the value over, which is why the page needs no
                      // KillActive below.
                      pXfer->OnCommand(kOptXferOpenFile);
                      EXPECT_FALSE(xfer.m_enabled[kOptXferOpenQBX]);
                      CControls& adv = controls.Of(book.Find("COptionsGenAdv"));
                      EXPECT_TRUE(adv.m_checks[kOptAdvNoOverwrite]);
                      adv.m_checks[kOptAdvNoOverwrite] = false;
                      for (const char* pszClass : {"COptionsGen", "COptionsAgent", "COptionsGenAdv"})
                          EXPECT_TRUE(book.Find(pszClass)->KillActive());
                  },
                  true),
              1);
    EXPECT_EQ(RegGetString("Pet", "PetPic"), "0");
    EXPECT_EQ(RegGetString("Pet", "PetSnd"), "3");
    EXPECT_EQ(RegGetString("Pet", "PetScanDepth"), "1");
    // The check box knows only on and off: 0.4 was loaded as on, and OK writes on back as the full
    // factor 1.0.
    EXPECT_EQ(SceneState().dCamMove, 1.0);
    // The porter reads the flag at the next telegram.
    EXPECT_FALSE(UserSettings().m_bTelegrams);
    EXPECT_EQ(RegGetString("Settings", "Telegrams"), "0");
    EXPECT_FALSE(SpaceOptions().m_bOpenXferedFile);
    // The disabled box keeps its tick and its stored "1", so switching the first option on again
    // brings the old choice back.
    EXPECT_TRUE(SpaceOptions().m_bOpenXferedQBXFile);
    EXPECT_EQ(RegGetString("Settings", "OpenXferedQBXFile"), "1");
    // "NoOverwrite" is product-wide only.
    EXPECT_EQ(RegGetProductString("Settings", "NoOverwrite"), "0");
    // The user's settings have to stay without this key; a copy there would be a second value for
    // the same switch.
    EXPECT_EQ(RegGetString("Settings", "NoOverwrite", "<unset>"), "<unset>");
    EXPECT_EQ(RegGetString("Settings", "DefActTemplate"), "MARK");
    // No FUNCTION of that name: nothing is called, and nothing fails.
    EXPECT_EQ(PetCalls(), 0);
    EXPECT_TRUE(m_messages.empty());
}

// Opening the file again empties it, so the text "kept" tells whether that happened: it has to
// survive a change of another setting.
TEST_F(OptionsStartTest, TheLogViewReopensItsFileOnlyWhenLogWritingChanged) {
    RegPutString("Settings", "LogWindowWrite", "1");
    RegPutString("Settings", "LogWindowDaily", "0");
    RegPutString("Settings", "QFLogFile", (m_folder.Path() / "chat.txt").string());
    // Opens the file named above. The settings have to be stored first, since this call is what
    // reads them.
    m_pView->ReadSettings(true, true);
    ASSERT_TRUE(m_pView->Writes());
    m_pView->AddLines("kept", 0, 4, 0);
    m_pView->FlushFile();
    // Reads the whole file from disk each time. The view may hold lines back, so FlushFile goes
    // before each use.
    auto logText = [&] {
        std::ifstream in(m_folder.Path() / "chat.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Without this check the later one could not tell an emptied file from a line that was never
    // written.
    ASSERT_NE(logText().find("kept"), std::string::npos);
    // Only the date column: the file is not opened again (which would empty it).
    EXPECT_EQ(Run(
                  [&](COptionsBook& book, CBookControls& controls) {
                      auto* pChat = dynamic_cast<COptionsChat*>(book.Find("COptionsChat"));
                      CControls& chat = controls.Of(pChat);
                      EXPECT_TRUE(chat.m_checks[kOptChatWrite]);
                      // Only the date column changes; log writing stays on, which is the case
                      // where the open file has to be left alone.
                      chat.m_checks[kOptChatDate] = true;
                      EXPECT_TRUE(pChat->KillActive());
                  },
                  true),
              1);
    EXPECT_TRUE(m_pView->m_bShowDate);
    // The view has read its settings again, as the date flag shows, and is still writing to the
    // file it had open.
    EXPECT_TRUE(m_pView->Writes());
    m_pView->FlushFile();
    EXPECT_NE(logText().find("kept"), std::string::npos);
    // Log writing off: the view is told and closes its file.
    EXPECT_EQ(Run(
                  [&](COptionsBook& book, CBookControls& controls) {
                      auto* pPage = dynamic_cast<COptionsChat*>(book.Find("COptionsChat"));
                      controls.Of(pPage).m_checks[kOptChatWrite] = false;
                      EXPECT_TRUE(pPage->KillActive());
                  },
                  true),
              1);
    EXPECT_FALSE(m_pView->Writes());
    EXPECT_EQ(RegGetString("Settings", "LogWindowWrite"), "0");
}

// The page is checked field by field in a fixed order: the name, then the scan depth with its
// range 1 to 9, then the space limit. "12" fails in the middle.
TEST_F(OptionsStartTest, AScanDepthOutOfRangeIsReportedAndThePageIsLeftAnyway) {
    RegPutString("Pet", "PetMaxDLSpace", "100");
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      auto* pAgent = dynamic_cast<COptionsAgent*>(book.Find("COptionsAgent"));
                      CControls& agent = controls.Of(pAgent);
                      agent.m_texts[kOptPetScanDepth] = "12";
                      agent.m_texts[kOptPetMaxDLSpace] = "500";
                      agent.m_texts[kOptPetName] = "Rex";
                      // The answer is false, but the dialog goes on, and the OK below still stores
                      // what the page holds.
                      EXPECT_FALSE(pAgent->KillActive());
                      // The controls before the failing one were taken, those after it not.
                      EXPECT_EQ(pAgent->m_strName, "Rex");
                      // The depth keeps its default 1 and the limit the stored 100, although "500"
                      // is a good value: the exchange stopped before reaching it.
                      EXPECT_EQ(pAgent->m_nScanDepth, 1);
                      EXPECT_EQ(pAgent->m_nMaxDLSpace, 100);
                  },
                  true),
              1);
    // One message for one failed attempt; OK does not check the controls a second time.
    EXPECT_EQ(m_messages, (std::vector<std::string>{WholeNumberRangeMessage(1, 9)}));
    // The failed page is applied with the values it has, so the new name is stored together with
    // the old depth.
    EXPECT_EQ(RegGetString("Pet", "PetScanDepth"), "1");
    EXPECT_EQ(RegGetString("Pet", "PetName"), "Rex");
}

// The chat page is the third step. The two steps before it stay stored, those after it do not run,
// and the answer is the same 0 as for Cancel.
TEST_F(OptionsStartTest, AnExceptionInAStepAnswersZeroAndKeepsTheEarlierSteps) {
    g_nThrowAt = kTplOptionsChat;
    std::vector<COptionsPageRow> rows(OptionsPageTable().begin(), OptionsPageTable().end());
    // Only the chat row gets the throwing page; the others are the shipped pages, so that their
    // stored values can be checked.
    for (COptionsPageRow& row : rows)
        if (row.nTemplate == kTplOptionsChat) row.pfnMake = &MakeNoting<kTplOptionsChat>;
    RegPutString("Settings", "FurnSubstitute", "1");
    // Installed by hand because Run goes through Options, which uses the shipped table; this test
    // passes its own rows to RunOptions.
    SetOptionsDialogRunner([](COptionsBook& book) {
        CBookControls controls;
        controls.Make(book);
        CControls& gen = controls.Of(book.Find("COptionsGen"));
        gen.m_checks[kOptGenFurnDownload] = false;
        EXPECT_TRUE(book.Find("COptionsGen")->KillActive());
        return 1;
    });
    EXPECT_EQ(RunOptions(rows), 0);
    // Switched off at once, as the number is global and would also make a later test's page throw.
    g_nThrowAt = 0;
    EXPECT_EQ(RegGetString("Settings", "FurnDownload"), "0");      // step 1
    EXPECT_EQ(RegGetString("Settings", "FurnSubstitute"), "1");    // step 2
    EXPECT_EQ(RegGetString("Settings", "DefActTemplate"), "MARK");  // step 2
    EXPECT_EQ(RegGetString("Settings", "OpenXferedFile", "<unset>"), "<unset>");  // step 4
    // The exception does not reach the caller, so the error log is the place where it leaves a
    // trace. The text looked for names Options as the function concerned.
    std::shared_ptr<CLogFile> pTrace = ProgramLog(EProgramLog::Error);
    ASSERT_NE(pTrace, nullptr);
    std::ifstream in(pTrace->Path(), std::ios::binary);
    const std::string strTrace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(strTrace.find("C Options\n"), std::string::npos);
}

// ---- the sound, video and voice pages ----

std::vector<uint8_t> RawSetting(const char* pszName) {
    // Offers room for four bytes, the size of one float. A missing value gives an empty list,
    // which differs from the four zero bytes of a stored 0.
    std::vector<uint8_t> bytes(4);
    if (!RegGetBinary("Settings", pszName, bytes)) bytes.clear();
    return bytes;
}

TEST_F(OptionsStartTest, TheSoundPageSetsTheSoundModuleAndStoresRawFactors) {
    // One slider position with the sound switch, the volume the module then uses and the bytes
    // stored. The slider's 0 to 100 stands for a factor from 0 to 1.
    struct Case {
        int nVolume;
        bool bSounds;
        float fModuleVolume;
        std::vector<uint8_t> raw;
    };
    // The last case is the telling one: with sounds off the module's volume is 0, but the chosen
    // 80 is still stored, ready for when sounds are switched on.
    const Case cases[] = {{35, true, 0.35f, {0x33, 0x33, 0xB3, 0x3E}},
                          {0, true, 0.0f, {0, 0, 0, 0}},
                          {80, false, 0.0f, {0xCD, 0xCC, 0x4C, 0x3F}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVolume);
        EXPECT_EQ(Run([&](COptionsBook& book, CBookControls& controls) {
                      COptionsPage* pPage = book.Find("COptionsSnd");
                      CControls& ctl = controls.Of(pPage);
                      EXPECT_EQ(ctl.m_ranges[kOptSndMasterVolume], (std::pair<int, int>{0, 100}));
                      ctl.m_pos[kOptSndMasterVolume] = c.nVolume;
                      ctl.m_checks[kOptSndSounds] = c.bSounds;
                      // 50 and 25 become the factors 0.5 and 0.25, which a float holds exactly, so
                      // the stored bytes can be compared without rounding.
                      ctl.m_pos[kOptSndDistFactor] = 50;
                      ctl.m_pos[kOptSndStereoFactor] = 25;
                      ctl.m_checks[kOptSndDoorBell] = false;
                      // Takes the positions into the page; without it OK would store the values
                      // loaded at the start.
                      pPage->KillActive();
                  }, true), 1);
        EXPECT_EQ(RawSetting("MasterVolume"), c.raw);
        // Computed in double and narrowed once, in the same way for the expected value as for the
        // case table, and compared with the user's setting rather than the module's volume.
        EXPECT_FLOAT_EQ(UserSettings().m_fMasterVolume, float(c.nVolume / 100.0));
        EXPECT_NEAR(SoundFXGetMasterVolume(), c.fModuleVolume, 0.01);
        EXPECT_EQ(RegGetString("Settings", "Sounds"), c.bSounds ? "1" : "0");
        EXPECT_EQ(UserSettings().m_bSounds, c.bSounds);
        EXPECT_FLOAT_EQ(SoundFXGetDistFactor(), 0.5f);
        EXPECT_FLOAT_EQ(SoundFXGetStereoFactor(), 0.25f);
        EXPECT_EQ(RawSetting("DistFactor"), (std::vector<uint8_t>{0, 0, 0, 0x3F}));
        EXPECT_EQ(RawSetting("StereoFactor"), (std::vector<uint8_t>{0, 0, 0x80, 0x3E}));
        EXPECT_EQ(RegGetString("Settings", "DoorBell"), "0");
        EXPECT_FALSE(UserSettings().m_bDoorBell);
    }
    // The next run loads what the last one set.
    Run([](COptionsBook& book, CBookControls& controls) {
        // Shows that the page loads the user's chosen volume and not the module's current one,
        // which is 0 after the last case.
        CControls& ctl = controls.Of(book.Find("COptionsSnd"));
        EXPECT_EQ(ctl.m_pos[kOptSndMasterVolume], 80);
        EXPECT_FALSE(ctl.m_checks[kOptSndSounds]);
        EXPECT_EQ(ctl.m_pos[kOptSndDistFactor], 50);
        EXPECT_EQ(ctl.m_pos[kOptSndStereoFactor], 25);
    }, false);
}

// The list index and the stored width are two forms of one setting. 160, 320, 640 and 1024 are the
// entries 0 to 3; an unknown or empty text falls back to entry 1.
TEST_F(OptionsStartTest, TheVideoPageMapsSizesAndTheModuleRereadsItsSettings) {
    EXPECT_EQ(VideoSizeIndex("160"), 0);
    EXPECT_EQ(VideoSizeIndex("640"), 2);
    EXPECT_EQ(VideoSizeIndex("1024"), 3);
    EXPECT_EQ(VideoSizeIndex("200"), 1);
    EXPECT_EQ(VideoSizeIndex(""), 1);
    // Stored text, index shown, text after OK. "200" is shown as entry 1 and therefore stored as
    // "320", so an unknown width is corrected by the first OK.
    for (const auto& [strStored, nIndex, strAfter] :
         std::vector<std::tuple<std::string, int, std::string>>{{"640", 2, "640"},
                                                                 {"200", 1, "320"}}) {
        SCOPED_TRACE(strStored);
        RegPutString("Communication", "VideoSize", strStored);
        EXPECT_EQ(Run([&](COptionsBook& book, CBookControls& controls) {
                      CControls& ctl = controls.Of(book.Find("COptionsVideo"));
                      EXPECT_EQ(ctl.m_pos[kOptVideoSize], nIndex);
                      // The page's own defaults for missing keys, then what the first run stored.
                      const bool bFirst = strStored == "640";
                      EXPECT_TRUE(ctl.m_checks[kOptVideoAutoSave]);
                      EXPECT_EQ(ctl.m_texts[kOptVideoMaxToSnap], bFirst ? "10" : "12");
                      EXPECT_EQ(ctl.m_pos[kOptVideoQuality], bFirst ? 50 : 70);
                      // These values are stored by the first round and shown by the second, which
                      // is how the test sees that the page loads them again.
                      ctl.m_pos[kOptVideoQuality] = 70;
                      ctl.m_texts[kOptVideoMaxToSnap] = "12";
                      book.Find("COptionsVideo")->KillActive();
                  }, true), 1);
        EXPECT_EQ(RegGetString("Communication", "VideoSize"), strAfter);
        // The module read the new values after they were stored.
        EXPECT_EQ(VideoSettings().nQuality, 70);
        EXPECT_EQ(VideoSettings().nMaxToSnap, 12);
    }
}

TEST_F(OptionsStartTest, TheTwoVoicePagesKeepTheirCodecEqualAndStoreItAsBraceText) {
    // A text that is no codec's identifier; both pages then show entry 1.
    RegPutString("Communication", "VoiceCodec", "{bad}");
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  COptionsPage* pVoice = book.Find("COptionsVoice");
                  COptionsPage* pAdv = book.Find("COptionsVoiceAdv0");
                  CControls& voice = controls.Of(pVoice);
                  CControls& adv = controls.Of(pAdv);
                  EXPECT_EQ(voice.m_pos[kOptVoiceCodec], 1);
                  EXPECT_EQ(adv.m_pos[kOptVoiceAdvCodec], 1);
                  // The slider runs from 0 to 6 and the list has seven entries, so both controls
                  // hold the same index into the codec table.
                  EXPECT_EQ(voice.m_ranges[kOptVoiceCodec], (std::pair<int, int>{0, 6}));
                  ASSERT_EQ(adv.m_items[kOptVoiceAdvCodec].size(), 7u);
                  EXPECT_EQ(adv.m_items[kOptVoiceAdvCodec][3], VoiceCodecTable()[3].pszName);
                  voice.m_pos[kOptVoiceCodec] = 3;
                  // Moving the control on one page sets the other page's control at once.
                  // Otherwise the two would store different codecs on OK, and the page applied
                  // later would win.
                  pVoice->OnCommand(kOptVoiceCodec);
                  EXPECT_EQ(adv.m_pos[kOptVoiceAdvCodec], 3);
                  adv.m_pos[kOptVoiceAdvCodec] = 5;
                  pAdv->OnCommand(kOptVoiceAdvCodec);
                  EXPECT_EQ(voice.m_pos[kOptVoiceCodec], 5);
              }, true), 1);
    // The last choice, 5, is stored although neither page was left: OnCommand had already put it
    // into both. The setting holds the codec's identifier and not its index.
    EXPECT_EQ(RegGetString("Communication", "VoiceCodec"),
              platform::GuidToText(VoiceCodecTable()[5].guid));
    EXPECT_EQ(RegGetString("Communication", "VoiceCodec").front(), '{');
}

// The page and the voice module read push-to-talk with the same default: OK on a fresh profile
// keeps it on rather than storing the page's own idea of it.
TEST_F(OptionsStartTest, TheVoicePageShowsPushToTalkAsTheVoiceModuleReadsItAndOkKeepsIt) {
    struct Case {
        const char* pszStored;  // nullptr: the key not there
        bool bShown;
        const char* pszAfterOk;
    };
    // The stored text, what page and module make of it, and the text after OK. The missing key
    // counts as on, and OK writes that out as "1".
    for (const Case& c : {Case{nullptr, true, "1"}, Case{"1", true, "1"}, Case{"0", false, "0"}}) {
        const std::string strCase = c.pszStored ? c.pszStored : "unset";
        if (c.pszStored)
            RegPutString("Communication", "VoicePushToTalk", c.pszStored);
        else
            RegDeleteValue("Communication", "VoicePushToTalk");
        // The module is asked before the run, so that page and module are compared on the same
        // stored state.
        VoiceConfig config;
        VoiceReadSettings(config);
        EXPECT_EQ(config.bPushToTalk, c.bShown) << strCase;
        // Nothing is edited, so the value stored by OK is the one the page loaded.
        EXPECT_EQ(Run(
                      [&](COptionsBook& book, CBookControls& controls) {
                          EXPECT_EQ(
                              controls.Of(book.Find("COptionsVoice")).m_checks[kOptVoicePushToTalk],
                              c.bShown)
                              << strCase;
                      },
                      true),
                  1);
        EXPECT_EQ(RegGetString("Communication", "VoicePushToTalk"), c.pszAfterOk) << strCase;
        // Read again after OK: writing the setting out must not change what the module makes of
        // it.
        VoiceReadSettings(config);
        EXPECT_EQ(config.bPushToTalk, c.bShown) << strCase;
    }
}

TEST_F(OptionsStartTest, TheAdvancedVoicePagesLoadDefaultsByEmptinessAndKeepOtherFlagBits) {
    // Three stored values and a missing one. The volumes run from -10000 for silence to 0 for
    // full; a stored text, even "0", counts as the user's own choice, and only a missing one as
    // the default.
    RegPutString("Communication", "VoicePlaybackVolume", "0");
    RegPutString("Communication", "VoiceRecordVolume", "-10000");
    // 65 is 64 + 1. The page may change its own bits in this number but has to leave the others as
    // they are.
    RegPutString("Communication", "VoiceClFlags", "65");
    RegPutString("Communication", "VoiceQuality", "40");
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  COptionsPage* pAdv1 = book.Find("COptionsVoiceAdv1");
                  CControls& ctl = controls.Of(pAdv1);
                  // Volume 0 is full volume and puts the slider at 100. Because the text is there,
                  // the custom button is on and not the default one.
                  EXPECT_EQ(ctl.m_pos[kOptVoicePlayback], 100);
                  EXPECT_TRUE(ctl.m_checks[kOptVoiceDefPlaybackOff]);
                  EXPECT_FALSE(ctl.m_checks[kOptVoiceDefPlaybackOn]);
                  // Silence is a custom volume, not the default.
                  EXPECT_EQ(ctl.m_pos[kOptVoiceRecord], 0);
                  EXPECT_TRUE(ctl.m_checks[kOptVoiceDefRecordOff]);
                  // No threshold stored: the default one.
                  EXPECT_TRUE(ctl.m_checks[kOptVoiceDefThresholdOn]);
                  EXPECT_EQ(ctl.m_ranges[kOptVoiceThreshold], (std::pair<int, int>{0, 99}));
                  // Automatic gain shares its group with the two record volume buttons, so
                  // choosing it turns the custom volume off.
                  ctl.Click(*pAdv1, kOptVoiceAutoGain,
                            {kOptVoiceAutoGain, kOptVoiceDefRecordOn, kOptVoiceDefRecordOff});
                  ctl.Click(*pAdv1, kOptVoiceDefThresholdOff,
                            {kOptVoiceAutoActivate, kOptVoiceDefThresholdOn,
                             kOptVoiceDefThresholdOff});
                  // Set after the click that makes the threshold a custom one; KillActive below
                  // takes both over.
                  ctl.m_pos[kOptVoiceThreshold] = 30;
                  ctl.Click(*pAdv1, kOptVoiceDefPlaybackOn,
                            {kOptVoiceDefPlaybackOn, kOptVoiceDefPlaybackOff});
                  pAdv1->KillActive();
                  COptionsPage* pAdv0 = book.Find("COptionsVoiceAdv0");
                  CControls& adv0 = controls.Of(pAdv0);
                  EXPECT_EQ(adv0.m_pos[kOptVoiceQuality], 40);
                  EXPECT_TRUE(adv0.m_checks[kOptVoiceDefQualityOff]);
                  // No value is stored for this one, so the default button is on.
                  EXPECT_TRUE(adv0.m_checks[kOptVoiceDefAggrOn]);
                  EXPECT_TRUE(adv0.m_checks[kOptVoiceSession1]);
                  // This page is not left with KillActive; the clicks alone have to be enough for
                  // OK to store them.
                  adv0.Click(*pAdv0, kOptVoiceSession0, {kOptVoiceSession0, kOptVoiceSession1});
                  adv0.Click(*pAdv0, kOptVoiceDefQualityOn,
                             {kOptVoiceDefQualityOn, kOptVoiceDefQualityOff});
              }, true), 1);
    // The default playback volume is written as "0", the text that was there before, although it
    // was then shown as a custom value.
    EXPECT_EQ(RegGetString("Communication", "VoicePlaybackVolume"), "0");
    // Choosing automatic gain does not wipe out the record volume; the number stays in the
    // settings.
    EXPECT_EQ(RegGetString("Communication", "VoiceRecordVolume"), "-10000");
    EXPECT_EQ(RegGetString("Communication", "VoiceThreshold"), "30");
    // 73 is 65 + 8: the clicks add one bit, and 64 and 1 are still set.
    EXPECT_EQ(RegGetString("Communication", "VoiceClFlags"), "73");
    EXPECT_EQ(RegGetString("Communication", "VoiceSessionType"), "0");
    // Going back to the default replaces the stored 40 by "0".
    EXPECT_EQ(RegGetString("Communication", "VoiceQuality"), "0");
    EXPECT_EQ(RegGetString("Communication", "VoiceAggressiveness"), "0");
    // The voice module reads what the pages stored.
    VoiceConfig config;
    VoiceReadSettings(config);
    EXPECT_EQ(config.dwClientFlags, 73u);
    EXPECT_EQ(config.lRecordVolume, -10000);
}

// The page compares its check box with the module's own flag and acts only on a difference, so OK
// must neither start nor release voice without need.
TEST_F(OptionsStartTest, TheVoicePageSwitchesTheVoiceModuleByTheActiveFlag) {
    // Off and not active: nothing is called, nothing starts.
    VoiceSetActive(false);
    EXPECT_EQ(Run({}, true), 1);
    EXPECT_FALSE(VoiceModuleState().bVoiceOn);
    // No host object exists, so OK did not start a session just because the page was applied.
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    EXPECT_EQ(RegGetString("Communication", "Voice"), "0");
    // Off while active: voice is released and the flag goes off.
    VoiceSetActive(true);
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  // The settings say "0" since the first run, yet the box is on: the page shows
                  // the module's flag and not the stored value.
                  EXPECT_TRUE(controls.Of(book.Find("COptionsVoice")).m_checks[kOptVoiceOn]);
                  controls.Of(book.Find("COptionsVoice")).m_checks[kOptVoiceOn] = false;
                  book.Find("COptionsVoice")->KillActive();
              }, true), 1);
    EXPECT_FALSE(VoiceModuleState().bVoiceOn);
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    EXPECT_EQ(RegGetString("Communication", "Voice"), "0");
    // The voice state belongs to the module and not to the fixture, so it is reset here for the
    // tests that follow.
    VoiceModuleReset();
}

// The page's log boxes show which logs are open now, and OK opens or closes them on the spot. The
// ports are stored for the whole product, not for the user.
TEST_F(OptionsStartTest, TheServicePageSwitchesLogsAtOnceAndStoresPortsProductWide) {
    // Brings the logs to a known state: the network log closed and the transfer log open, so that
    // one box starts off and the other on.
    CloseProgramLog(EProgramLog::Net);
    CloseProgramLog(EProgramLog::Sleep);
    OpenProgramLog(EProgramLog::Xfer);
    // Kept to compare afterwards: a log that stays switched on has to be the same object and not
    // one opened anew.
    const std::shared_ptr<CLogFile> pXfer = XferLogFile();
    ASSERT_NE(pXfer, nullptr);
    const std::filesystem::path net = platform::BaseFolder() / "Q7Net.LOG";
    // Removed first, so that the file's existence after OK proves it was opened by this run.
    std::filesystem::remove(net);
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  COptionsPage* pPage = book.Find("COptionsService");
                  CControls& ctl = controls.Of(pPage);
                  EXPECT_TRUE(ctl.m_checks[kOptSvcXferLog]);
                  EXPECT_FALSE(ctl.m_checks[kOptSvcNetLog]);
                  // No port is stored yet, so the page shows the one the transfer module uses.
                  EXPECT_EQ(ctl.m_texts[kOptSvcXferPort], std::to_string(GetXferPort()));
                  // Show internal off: the debug buttons are hidden.
                  EXPECT_FALSE(ctl.m_shown.at(kOptSvcCommand));
                  EXPECT_FALSE(ctl.m_shown.at(kOptSvcMonitor));
                  ctl.m_checks[kOptSvcNetLog] = true;
                  ctl.m_texts[kOptSvcPorterPort] = "9700";
                  // Takes effect for the next run: this page has already decided which buttons to
                  // show.
                  ctl.m_checks[kOptSvcShowInternal] = true;
                  pPage->KillActive();
              }, true), 1);
    // The open log was kept, the new one exists at once.
    EXPECT_EQ(XferLogFile(), pXfer);
    ASSERT_NE(NetLogFile(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(net));
    EXPECT_EQ(RegGetString("Settings", "NetLog"), "1");
    // The new port goes to the product-wide settings, while the switches next to it are the user's
    // own.
    EXPECT_EQ(RegGetProductString("Communication", "Q7Port"), "9700");
    EXPECT_EQ(RegGetString("Settings", "ShowInternal"), "1");
    EXPECT_TRUE(UserSettings().m_bShowInternal);
    // Off: closed and dropped at once; the buttons show now that the switch is on.
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  COptionsPage* pPage = book.Find("COptionsService");
                  CControls& ctl = controls.Of(pPage);
                  EXPECT_TRUE(ctl.m_shown.at(kOptSvcCommand));
                  EXPECT_TRUE(ctl.m_shown.at(kOptSvcMonitor));
                  // The monitor button runs the application's command; the other does nothing.
                  struct CCommands : CNullShellPort {
                      std::vector<uint32_t> m_commands;
                      bool ExecCommand(uint32_t nCmd) override {
                          m_commands.push_back(nCmd);
                          return true;
                      }
                  };
                  auto pCommands = std::make_shared<CCommands>();
                  // Installing a port returns the one it replaces; that one is put back before the
                  // checks, so the rest of the run uses the application's own shell.
                  std::shared_ptr<IShellPort> pShell = InstallShellPort(pCommands);
                  pPage->OnCommand(kOptSvcCommand);
                  pPage->OnCommand(kOptSvcMonitor);
                  InstallShellPort(pShell);
                  // Two buttons were pressed and one command arrived, the monitor's.
                  EXPECT_EQ(pCommands->m_commands, std::vector<uint32_t>{32829});
                  ctl.m_checks[kOptSvcNetLog] = false;
                  ctl.m_checks[kOptSvcXferLog] = false;
                  // Beyond 65535, the largest port: leaving the page gives the message checked
                  // below. The second attempt with 9795 goes through, so the refusal is not
                  // remembered.
                  ctl.m_texts[kOptSvcXferPort] = "70000";
                  pPage->KillActive();
                  ctl.m_texts[kOptSvcXferPort] = "9795";
                  pPage->KillActive();
              }, true), 1);
    // One message in the whole test, so the first run's port and the corrected one were both
    // accepted silently.
    EXPECT_EQ(m_messages, (std::vector<std::string>{WholeNumberRangeMessage(1, 65535)}));
    EXPECT_EQ(NetLogFile(), nullptr);
    // The test still holds the old object in pXfer, but the program has dropped it: the global
    // access gives none.
    EXPECT_EQ(XferLogFile(), nullptr);
    EXPECT_EQ(RegGetString("Settings", "XferLog"), "0");
    EXPECT_EQ(RegGetProductString("Communication", "Q7XFerPort"), "9795");
}

TEST(PutServerURL, KeepsEitherSchemeAndPutsHttpBeforeAnythingElse) {
    // This test has no fixture, so it brings its own registry scope to keep the stored addresses
    // apart.
    testsupport::CRegistryScope registry;
    const std::pair<const char*, std::string> cases[] = {
        {"HTTP://a", "HTTP://a"}, {"http://a", "http://a"},   {"HtTp://a", "HtTp://a"},
        {"https://a", "https://a"}, {"HTTPS://a", "HTTPS://a"}, {"a.b", "http://a.b"},
        {"", "http://"},           {nullptr, "http://"},       {"http:/a", "http://http:/a"}};
    for (const auto& [pszIn, strOut] : cases) {
        SCOPED_TRACE(pszIn ? pszIn : "(null)");
        PutServerURL("ServerURL2", pszIn);
        EXPECT_EQ(RegGetProductString("Communication", "ServerURL2"), strOut);
    }
}

TEST_F(OptionsStartTest, TheServerPageCountsOnlyTheUsersChangesAndLeavesTheOldServerWhenOnline) {
    // 0 selects none of the three servers. The controls 1229 to 1231 are their radio buttons and
    // stand for the digits 1 to 3.
    RegPutProductString("Communication", "ActiveServer", "0");
    RegPutProductString("Communication", "ServerURL1", "http://one.example/");
    RegPutProductString("Communication", "ServerURL2", "https://two.example/");
    // Online at the start, since going offline is the effect by which the test tells a counted
    // change from an ignored one.
    SetClientOnline(true);
    // Stored addresses and OK without edits: no change, so the user stays online.
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  auto* pPage = dynamic_cast<COptionsCom*>(book.Find("COptionsCom"));
                  ASSERT_NE(pPage, nullptr);
                  CControls& ctl = controls.Of(pPage);
                  for (int nId : {1229, 1230, 1231}) EXPECT_FALSE(ctl.m_checks[nId]) << nId;
                  EXPECT_EQ(ctl.m_texts[1226], "http://one.example/");
                  EXPECT_EQ(ctl.m_texts[1228], "");
                  // Filling the controls while loading does not set the mark; only a command from
                  // the user does.
                  EXPECT_EQ(pPage->m_bChanged, 0);
              }, true), 1);
    EXPECT_TRUE(ClientOnline());
    EXPECT_EQ(RegGetProductString("Communication", "ActiveServer"), "0");
    EXPECT_EQ(RegGetProductString("Communication", "ServerURL2"), "https://two.example/");
    EXPECT_EQ(RegGetProductString("Communication", "ServerURL3"), "http://");
    // A click on the second server while online: the user goes offline, the digit is stored.
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  COptionsPage* pPage = book.Find("COptionsCom");
                  // The click alone marks the change and takes the digit over; the page is not
                  // left with KillActive here.
                  controls.Of(pPage).Click(*pPage, 1230, {1229, 1230, 1231});
              }, true), 1);
    EXPECT_FALSE(ClientOnline());
    EXPECT_EQ(RegGetProductString("Communication", "ActiveServer"), "2");
    // An edited address counts as a change too.
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls& controls) {
                  auto* pPage = dynamic_cast<COptionsCom*>(book.Find("COptionsCom"));
                  CControls& ctl = controls.Of(pPage);
                  // The digit "2" stored by the run before selects the second button.
                  EXPECT_TRUE(ctl.m_checks[1230]);
                  ctl.m_texts[1228] = "three.example";
                  // The text in the map changes silently. The command is what marks the page as
                  // changed, as typing into the field would.
                  pPage->OnCommand(1228);
                  EXPECT_EQ(pPage->m_bChanged, 1);
                  pPage->KillActive();
              }, true), 1);
    // The address was typed without a scheme and is stored with one.
    EXPECT_EQ(RegGetProductString("Communication", "ServerURL3"), "http://three.example");
}

// ---- the display, advanced display and style pages ----

// A font chooser that "chooses" the given font for every key it is asked about, or cancels.
class CFontChoice {
public:
    // Installs itself as the font chooser and keeps the previous one for the destructor. The
    // chooser refers to this object, so the object has to stay where it is while installed.
    explicit CFontChoice(std::string strFont) : m_strFont(std::move(strFont)) {
        m_prev = SetOptionsFontChooser([this](std::string_view strName, std::string_view strDef) {
            m_asked.push_back(std::string(strName) + "|" + std::string(strDef));
            // An empty font plays the user's Cancel: 0 is returned and nothing is stored, but the
            // question has already been noted.
            if (m_strFont.empty()) return 0;
            RegPutString("Fonts", strName, m_strFont);
            return 1;
        });
    }
    ~CFontChoice() { SetOptionsFontChooser(std::move(m_prev)); }
    std::string m_strFont;
    // One entry per question, key and default font joined by a bar, as in "MessageFont|Arial,12".
    std::vector<std::string> m_asked;

private:
    OptionsFontChooser m_prev;
};

// Each switch has up to three places to reach: the stored text, the user's settings in memory and
// the module that acts on it. The balloons also have to leave the screen when they are turned off.
TEST_F(OptionsStartTest, TheDisplayPageSwitchesTheModulesAndDropsBalloonsWhenTurnedOff) {
    CUserSettings s = UserSettings();
    s.m_bUseBalloons = true;
    s.m_bShowNames = false;
    s.m_bSmallThumbs = false;
    SetUserSettings(s);
    // The scene keeps its own flag beside the user's setting; both start as on, so that the page
    // sees a real change.
    SetUseBalloons(true);
    // Records what the actors' module is asked to do; the deletion gets a fixed answer on the next
    // line.
    basetest::CPortFake<basetest::CActorsPortFake> actors;
    actors.Set(&basetest::CActorsPortFake::m_fnDeleteActorBalloons, [] { return 1; });
    CSceneBalloon spoken;  // a balloon on screen
    ASSERT_EQ(LiveBalloonCount(), 1);
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      COptionsPage* pPage = book.Find("COptionsDisp");
                      CControls& c = controls.Of(pPage);
                      EXPECT_TRUE(c.m_checks[kOptDispBalloons]);
                      EXPECT_FALSE(c.m_checks[kOptDispNames]);
                      c.m_checks[kOptDispBalloons] = false;
                      c.m_checks[kOptDispNames] = true;
                      c.m_checks[kOptDispSmallThumbs] = true;
                      EXPECT_TRUE(pPage->KillActive());
                  },
                  true),
              1);
    // Taking the calls also empties the record, so the check at the end sees just those of the
    // second run.
    const std::vector<std::string> calls = actors->m_rec.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteActorBalloons"), 1);
    EXPECT_FALSE(UseBalloons());
    EXPECT_FALSE(UserSettings().m_bUseBalloons);
    EXPECT_TRUE(UserSettings().m_bShowNames);
    EXPECT_TRUE(UserSettings().m_bSmallThumbs);
    ASSERT_NE(TheScene(), nullptr);
    // The scene's copy changed too, so names appear without a restart.
    EXPECT_TRUE(TheScene()->m_bShowNames);
    EXPECT_EQ(RegGetString("Settings", "UseBalloons"), "0");
    EXPECT_EQ(RegGetString("Settings", "ShowNames"), "1");
    EXPECT_EQ(RegGetString("Settings", "SmallThumbs"), "1");
    // Turned on again: nothing is deleted, the next line gets its balloon.
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      COptionsPage* pPage = book.Find("COptionsDisp");
                      controls.Of(pPage).m_checks[kOptDispBalloons] = true;
                      pPage->KillActive();
                  },
                  true),
              1);
    EXPECT_TRUE(UseBalloons());
    // Compared with an empty list, so turning the balloons on may not call the actors' module at
    // all.
    EXPECT_EQ(actors->m_rec.TakeCalls(), std::vector<std::string>{});
}

// Fonts are the exception to the page's rule that nothing is stored before OK: the chooser writes
// the key itself, and Cancel does not take it back.
TEST_F(OptionsStartTest, AChosenFontIsStoredAtOnceAndStaysAfterCancel) {
    RegPutString("Fonts", "MessageFont", "Arial,9");
    CFontChoice choice("Courier,14");
    EXPECT_EQ(Run(
                  [&](COptionsBook& book, CBookControls&) {
                      COptionsPage* pPage = book.Find("COptionsDisp");
                      pPage->OnCommand(kOptDispMessageFont);
                      // Stored before the dialog ends.
                      EXPECT_EQ(RegGetString("Fonts", "MessageFont"), "Courier,14");
                      choice.m_strFont.clear();  // the next chooser is cancelled
                      pPage->OnCommand(kOptDispNamesFont);
                  },
                  false),
              0);
    // The second question was asked although it was cancelled. The default passed on is the page's
    // own and not the font stored at the time.
    EXPECT_EQ(choice.m_asked, (std::vector<std::string>{"MessageFont|Arial,12", "NamesFont|Arial,12"}));
    EXPECT_EQ(RegGetString("Fonts", "MessageFont"), "Courier,14");
    EXPECT_EQ(RegGetString("Fonts", "NamesFont", "<unset>"), "<unset>");
}

// Style items in the agency's style folder, each a copy of the shipped style.
void WriteStyles(std::initializer_list<const char*> names) {
    // The folder is looked up through the agency, as the style page does, and turned into a path
    // of the host system; it is created if missing.
    const std::filesystem::path folder = HostPathOf(TheAgency()->TypeFolder(kAgencySTY).c_str());
    std::filesystem::create_directories(folder);
    // Every item has the same content under another name, so a test can tell the loaded style by
    // its path only. Existing items are overwritten.
    for (const char* pszName : names)
        std::filesystem::copy_file(std::string(TESS_STYLE_DIR) + "/STANDARD.style",
                                   folder / (std::string(pszName) + ".style"),
                                   std::filesystem::copy_options::overwrite_existing);
}

// The folder may be written with either slash, and the extension is removed in any case. Only that
// last part goes: "Blue.Night.STYLE" keeps its inner dot.
TEST(OptionsStyleNames, ListNamesLoseFolderAndExtensionAndPrefixesIgnoreCase) {
    EXPECT_EQ(StyleListName("Dark"), "Dark");
    EXPECT_EQ(StyleListName("Dark.style"), "Dark");
    EXPECT_EQ(StyleListName("AG\\STY\\Blue.Night.STYLE"), "Blue.Night");
    EXPECT_EQ(StyleListName("a/b/Plain"), "Plain");
    const std::vector<std::string> entries = {"Dark", "STANDARD", "Standard2"};
    // "standard" fits both entry 1 and entry 2, and the first one wins. The longer "STANDARD2"
    // fits only entry 2, and a text that fits nothing gives -1.
    EXPECT_EQ(FindEntryWithPrefix(entries, "standard"), 1);
    EXPECT_EQ(FindEntryWithPrefix(entries, "STANDARD2"), 2);
    EXPECT_EQ(FindEntryWithPrefix(entries, "d"), 0);
    EXPECT_EQ(FindEntryWithPrefix(entries, "Light"), -1);
    EXPECT_EQ(FindEntryWithPrefix({}, "x"), -1);
}

TEST_F(OptionsStartTest, TheStylePageLoadsOnlyAnotherStyleAndOnlyWithTheStyleBit) {
    WriteStyles({"Dark", "standard"});
    // Written in other letters than the file "standard", so the page has to find it and recognise
    // it as the style already in use without regard to case.
    RegPutString("Selections", "LastStyle", "STANDARD");
    // The page itself, as the book makes it for a user with the style bit.
    auto run = [](uint32_t nFlags, const std::function<void(COptionsStyle&, CControls&)>& fnUser) {
        COptionsBook book(nFlags, OptionsPageTable());
        CBookControls controls;
        controls.Make(book);
        // Without the bit Find gives no style page, and fnUser is not called. The book is applied
        // either way, directly and without the dialog.
        if (auto* pPage = dynamic_cast<COptionsStyle*>(book.Find("COptionsStyle")))
            fnUser(*pPage, controls.Of(pPage));
        book.Apply();
    };
    run(kUserFlagStylePage, [](COptionsStyle& page, CControls& c) {
        EXPECT_EQ(c.m_items[kOptStyleList], (std::vector<std::string>{"Dark", "standard"}));
        EXPECT_EQ(c.m_pos[kOptStyleList], 1) << "the entry beginning with the last style";
        EXPECT_TRUE(page.KillActive());
        EXPECT_EQ(page.m_strSelected, "standard");
    });
    // Loading would have stored the list's spelling "standard"; the capitals are still there, so
    // the style was not loaded.
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "STANDARD") << "the same style: no load";
    run(kUserFlagStylePage, [](COptionsStyle& page, CControls& c) {
        // Entry 0 is "Dark", a style other than the last one, so applying the book has to load it.
        c.m_pos[kOptStyleList] = 0;
        page.KillActive();
    });
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Dark");
    EXPECT_NE(LoadedStylePath().find("Dark.style"), std::string::npos) << LoadedStylePath();
    // Without the bit the empty page stands in and the style is never touched.
    run(0, [](COptionsStyle&, CControls&) { ADD_FAILURE() << "no style page without the bit"; });
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Dark");
    // Nothing selected: nothing changes.
    run(kUserFlagStylePage, [](COptionsStyle& page, CControls& c) {
        c.m_pos[kOptStyleList] = -1;
        page.KillActive();
        // With no selection the page holds an empty name, which Apply treats as no choice.
        EXPECT_EQ(page.m_strSelected, "");
    });
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Dark");
}

TEST_F(OptionsStartTest, WithoutStyleItemsTheListIsEmptyAndOkChangesNothing) {
    // Takes the whole folder away, not just its items, so the page also has to cope with a folder
    // that does not exist.
    std::filesystem::remove_all(HostPathOf(TheAgency()->TypeFolder(kAgencySTY).c_str()));
    RegPutString("Selections", "LastStyle", "Dark");
    COptionsBook book(kUserFlagStylePage, OptionsPageTable());
    CBookControls controls;
    controls.Make(book);
    COptionsPage* pPage = book.Find("COptionsStyle");
    EXPECT_TRUE(controls.Of(pPage).m_items[kOptStyleList].empty());
    // The last style "Dark" has no entry to match, so nothing is selected, and the stored name
    // stays as it was.
    EXPECT_EQ(controls.Of(pPage).m_pos[kOptStyleList], -1);
    pPage->KillActive();
    book.Apply();
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Dark");
}

TEST_F(OptionsStartTest, WithoutAPluginTheSoftwareRendererIsChosen) {
    ASSERT_FALSE(ScenePort()->RendererBound());
    // A file is named here, but no plug-in is bound. The page goes by the binding, so entry 0 is
    // selected all the same.
    RegPutProductString("Settings", "ExtRenderToUse2", "Dx8Raster.dll");
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      CControls& c = controls.Of(book.Find("COptionsDispAdv"));
                      EXPECT_EQ(c.m_items[kOptDispAdvRenderer],
                                (std::vector<std::string>{"Software Renderer", "DirectX 8 Renderer"}));
                      EXPECT_EQ(c.m_pos[kOptDispAdvRenderer], 0);
                  },
                  true),
              1);
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "0");
    // Choosing the software renderer switches the external one off through the other key and
    // leaves the file name for later.
    EXPECT_EQ(RegGetProductString("Settings", "ExtRenderToUse2"), "Dx8Raster.dll");
}

// The advanced display page with the test's renderer plug-in bound at the start.
class OptionsPluginTest : public OptionsStartTest {
protected:
    // Runs inside the base fixture's SetUp, before the application starts. The renderer is bound
    // during the start, so the file asked for has to be set by then.
    CStartupOptions StartOptions() override {
        mockrenderer::AskFor("MockRaster.so");
        CStartupOptions options;
        options.m_rendererFolder = mockrenderer::Mock("complete");
        return options;
    }
};

TEST_F(OptionsPluginTest, TheRendererListFollowsTheBoundPluginsFileAndOkStoresTheChoice) {
    ASSERT_TRUE(ScenePort()->RendererBound());
    mockrenderer::CMockCalls mock(mockrenderer::Mock("complete"));
    struct Case {
        const char* pszUse;
        int nEntry;      // selected in the list
        int32_t nChoice;  // the page's choice
    };
    // Names are compared without regard to case. The DirectX 9 file gives choice 9, for which the
    // list has no entry, so nothing is selected; any other file counts as the software renderer.
    for (const Case& c : {Case{"DX8RASTER.dll", 1, 8}, Case{"dx9raster.DLL", -1, 9},
                          Case{"MockRaster.so", 0, 0}}) {
        SCOPED_TRACE(c.pszUse);
        RegPutProductString("Settings", "ExtRenderToUse2", c.pszUse);
        // The book is made and dropped without Apply, so a round shows only how the page loads and
        // leaves the key to the next one.
        COptionsBook book(0, OptionsPageTable());
        CBookControls controls;
        controls.Make(book);
        auto* pPage = dynamic_cast<COptionsDispAdv*>(book.Find("COptionsDispAdv"));
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(controls.Of(pPage).m_pos[kOptDispAdvRenderer], c.nEntry);
        EXPECT_EQ(pPage->m_nRenderer, c.nChoice);
    }
    // Apply: the software renderer leaves the plug-in's file alone; the DirectX 8 entry names it.
    RegPutProductString("Settings", "ExtRenderToUse2", "MockRaster.so");
    // Throws away the calls made so far, so that the counts below belong to the run that follows.
    mock.Take();
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      COptionsPage* pPage = book.Find("COptionsDispAdv");
                      CControls& c = controls.Of(pPage);
                      c.m_checks[kOptDispAdvNoFilter] = true;
                      c.m_pos[kOptDispAdvRenderer] = 0;
                      pPage->OnCommand(kOptDispAdvRenderer);
                      pPage->KillActive();
                  },
                  true),
              1);
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "0");
    EXPECT_EQ(RegGetProductString("Settings", "ExtRenderToUse2"), "MockRaster.so");
    EXPECT_EQ(RegGetString("Settings", "NoFilter"), "1");
    EXPECT_TRUE(UserSettings().m_bNoFilter);
    const std::vector<std::string> calls = mock.Take();
    // The second number follows the check box: 1 here with the filter off, 0 in the next run. One
    // signal per OK reaches the bound plug-in.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Signal 5 1"), 1);
    EXPECT_EQ(Run(
                  [](COptionsBook& book, CBookControls& controls) {
                      COptionsPage* pPage = book.Find("COptionsDispAdv");
                      CControls& c = controls.Of(pPage);
                      c.m_checks[kOptDispAdvNoFilter] = false;
                      c.m_pos[kOptDispAdvRenderer] = 1;
                      pPage->OnCommand(kOptDispAdvRenderer);
                      // The list's entry and the page's choice are different numbers: entry 1 is
                      // the choice 8. The command does the translation.
                      EXPECT_EQ(dynamic_cast<COptionsDispAdv*>(pPage)->m_nRenderer, 8);
                      pPage->KillActive();
                  },
                  true),
              1);
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "1");
    // Entry 1 replaces the plug-in's file by the DirectX 8 one. The plug-in bound at the start
    // still gets the signal checked below.
    EXPECT_EQ(RegGetProductString("Settings", "ExtRenderToUse2"), "Dx8Raster.dll");
    const std::vector<std::string> after = mock.Take();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Signal 5 0"), 1);
}

TEST_F(OptionsPluginTest, AChosenBalloonFontGoesToThePluginAtOnce) {
    mockrenderer::CMockCalls mock(mockrenderer::Mock("complete"));
    CFontChoice choice("Verdana,16");
    // The run ends with Cancel, so the call found below can only come from the button's command
    // and not from Apply.
    EXPECT_EQ(Run([](COptionsBook& book, CBookControls&) {
                  book.Find("COptionsDisp")->OnCommand(kOptDispBalloonFont);
              }, false),
              0);
    EXPECT_EQ(RegGetString("Fonts", "BalloonMedium"), "Verdana,16");
    const std::vector<std::string> calls = mock.Take();
    // The plug-in gets the chosen font as the text that was stored, and gets it once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetFont 1 Verdana,16"), 1);
}

}  // namespace

