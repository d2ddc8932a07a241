// The view's context menu and dropped web addresses over recording services and the popup
// host's fake: what a right click opens, the view menu's items with their states, the command
// table, and which dragged addresses are placed, offered in the drop menu or refused.
#include "app/view/ViewMenu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/view/ViewUrlDrop.h"
#include "base/text/TextTools.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"

namespace {

// Each action becomes one line of text with its arguments, while pick, state and bDownload supply
// the answers the menu asks for. Reading those answers is not recorded, so a test's list holds
// only actions.
class CMenuServicesFake : public IViewMenuServices {
public:
    std::optional<CViewPick> PickPoint(int32_t, int32_t) override {
        // Throwing from the first question a right click asks takes OpenMenu through its exception
        // path before any menu is chosen.
        if (bThrow) throw std::runtime_error("pick");
        return pick;
    }
    CViewMenuState MenuState() override { return state; }
    // The large, unequal offsets make a mix-up of client and screen coordinates visible: the click
    // at 5, 6 must open the menu at 1005, 2006.
    bool ClientToScreen(int32_t& x, int32_t& y) override {
        x += 1000, y += 2000;
        return true;
    }
    // The drop menu opens at the cursor and not at the drop point, so this position differs from
    // the 30, 40 used for dropping.
    std::optional<CUIPoint> CursorScreenPos() override { return CUIPoint{77, 88}; }
    void ActorMenu(void*, int32_t x, int32_t y) override { Rec("ActorMenu %d %d", x, y); }
    void GroupMenu(void*, int32_t x, int32_t y) override { Rec("GroupMenu %d %d", x, y); }
    void FeatureMenu(void*, int32_t x, int32_t y) override { Rec("FeatureMenu %d %d", x, y); }
    void StudioMenu(int32_t x, int32_t y) override { Rec("StudioMenu %d %d", x, y); }
    void ClickUse(int32_t x, int32_t y) override { Rec("ClickUse %d %d", x, y); }
    void RunDecorate() override { Rec("Decorate"); }
    void FurnitureAdd(int32_t k, int32_t x, int32_t y) override {
        Rec("FurnitureAdd %d %d %d", k, x, y);
    }
    void ServantAdd(int32_t x, int32_t y) override { Rec("ServantAdd %d %d", x, y); }
    int AccessDialog() override {
        Rec("AccessDialog");
        return 1;
    }
    void StoreSpaceFlags(uint32_t n) override { Rec("StoreSpaceFlags 0x%x", n); }
    // A null point means that no place was chosen. The two forms of the record keep a thing put
    // down at the click apart from one put down in front of the owner.
    void DropCarried(size_t n, const CUIPoint* p) override {
        if (p)
            Rec("DropCarried %zu at %d %d", n, p->x, p->y);
        else
            Rec("DropCarried %zu", n);
    }
    void OtherView() override { Rec("OtherView"); }
    void LightingDialog() override { Rec("Lighting"); }
    std::pair<std::string, std::string> SpaceNameAndId() override {
        return {"Home", "{0A1B2C3D-0000-0000-0000-000000000001}"};
    }
    void LogLine(const std::string& s) override { Rec("Log %s", s.c_str()); }
    void RunInteraction(uint32_t n) override { Rec("Interaction %u", n); }
    bool UrlDownload() override { return bDownload; }
    void AddUrlThing(const std::string& s, const CUIPoint& at, int32_t nMode) override {
        Rec("AddUrlThing %s at %d %d mode %d", s.c_str(), at.x, at.y, nMode);
    }
    void Trace(const char* psz) override { Rec("Trace %s", psz); }

    // The arguments go straight to snprintf, so they must match the format, and strings are passed
    // as C strings. Text beyond 1199 characters would be cut, which leaves ample room for the
    // longest address placed here, 518 characters.
    template <class... A>
    void Rec(const char* pszFormat, A... args) {
        char sz[1200];
        std::snprintf(sz, sizeof(sz), pszFormat, args...);
        calls.push_back(sz);
    }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::optional<CViewPick> pick;
    CViewMenuState state;
    bool bThrow = false, bDownload = false;
    std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

// The menu is built on the services fake, which therefore comes before it. Nothing hands the popup
// fake to the menu, yet it receives the menu's calls, so it has to exist while a menu is opened.
class ViewMenu : public ::testing::Test {
protected:
    Lines Menu() { return m_popup.TakeCalls(); }

    CMenuServicesFake m_s;
    toolkittest::CPopupMenuHooksFake m_popup;
    CViewMenu m_menu{m_s};
};

TEST_F(ViewMenu, ARightClickOpensTheMenuOfWhatLiesUnderIt) {
    // Only the address is used, as something for a pick to point at. The fake ignores the pointer,
    // so its value plays no part.
    int item = 0;
    struct Case {
        const char* name;
        std::optional<CViewPick> pick;
        bool bStudio;
        Lines expect;
        const char* pszGoThere;  // the view menu's first item, when it opens
    };
    // The kind in the pick decides: 1 to 3 each open a menu of their own, and an open studio takes
    // over the actor's. Floor, wall and sky all open the view menu, but its first item is greyed,
    // shown by the third number 1, except on the floor.
    const std::vector<Case> cases = {
        {"an actor", CViewPick{1, &item, {}}, false, {"ActorMenu 5 6"}, nullptr},
        {"an actor while the studio is open",
         CViewPick{1, &item, {}},
         true,
         {"StudioMenu 5 6"},
         nullptr},
        {"a thing", CViewPick{2, &item, {}}, false, {"GroupMenu 5 6"}, nullptr},
        {"a room feature", CViewPick{3, &item, {}}, false, {"FeatureMenu 5 6"}, nullptr},
        {"the floor", CViewPick{4, nullptr, {}}, false, {}, "AddItemRes 794 794 0 0"},
        {"a wall", CViewPick{5, nullptr, {}}, false, {}, "AddItemRes 794 794 1 0"},
        {"the empty sky", std::nullopt, false, {}, "AddItemRes 794 794 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.pick = c.pick;
        m_s.state.bStudioOpen = c.bStudio;
        m_menu.OpenMenu(0, 5, 6);
        EXPECT_EQ(m_s.Take(), c.expect);
        const Lines menu = Menu();
        // A pick with a menu of its own must leave the popup untouched. Going on to the next case
        // here also keeps the checks below from indexing an empty list.
        if (!c.pszGoThere) {
            EXPECT_TRUE(menu.empty());
            continue;
        }
        ASSERT_GE(menu.size(), 2u);
        EXPECT_EQ(menu[0], "Begin 14");
        EXPECT_EQ(menu[1], c.pszGoThere);
        EXPECT_EQ(menu.back(), "Track 1005 2006") << "at the screen point";
    }
    // The exception must not leave OpenMenu. It is turned into a single trace line, and the popup
    // is not even begun.
    m_s.bThrow = true;
    m_menu.OpenMenu(0, 5, 6);
    EXPECT_EQ(m_s.Take(), (Lines{"Trace C V::OM\n"}));
    EXPECT_TRUE(Menu().empty()) << "no menu after an exception";
}

TEST_F(ViewMenu, TheViewMenusItemsAndStates) {
    // With just one thing carried, the item's text is this resource string followed by the thing's
    // name, so the expected line is built from the same string.
    const std::string strPutDown = LoadResourceString(kCmdPutDown).value_or("");
    // Where furniture may be added, this whole submenu appears. Where it may not, a single greyed
    // item 938 stands in its place.
    const Lines furniture = {"BeginSubMenu",
                             "AddItemRes 1163 1163 0 0",
                             "AddItemRes 1164 1164 0 0",
                             "AddItemRes 1165 1165 0 0",
                             "AddItemRes 1174 1174 0 0",
                             "AddItemRes 152 152 0 0",
                             "AddItemRes 153 153 0 0",
                             "EndSubMenu 938"};
    auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        bool bFloor;
        CViewMenuState state;
        Lines expect;
    };
    // This state has everything switched on, and the three after it are copies with a few fields
    // changed, so a difference between two expected menus comes from those fields alone.
    CViewMenuState full;
    full.bDecorate = full.bFurnitureAdd = full.bServantAdd = full.bSpaceValid = true;
    full.strServantText = "Add a butler";
    // This bit puts the check mark on item 151, the last number in "AddItemRes 151 151 0 1". The
    // state with flags 0 shows the same item unchecked.
    full.nSpaceFlags = 0x1000;
    full.carried = {"cup", "hat"};
    full.bPluginBound = full.bShowInternal = true;
    // Away from home, items 1005, 151 and 116 disappear, while 938 and 1177 stay but are greyed.
    // The carried things can still be put down.
    CViewMenuState visiting = full;
    visiting.bVisiting = true;
    CViewMenuState noFurniture = full;
    noFurniture.bNoFurnitureAdd = true;
    // One carried thing gives a plain item with command 853, while two give a submenu in which
    // each thing has its own command, from 33001 upwards.
    noFurniture.carried = {"cup"};
    noFurniture.nSpaceFlags = 0;
    // An archive room greys item 32794 even though decorating is allowed in the state. Without a
    // space record item 151 is left out, but 1005 remains.
    CViewMenuState archive = full;
    archive.bArchiveRoom = true;
    archive.carried.clear();
    archive.bSpaceValid = false;
    archive.bPluginBound = archive.bShowInternal = false;
    const std::vector<Case> cases = {
        {"nothing set, the sky",
         false,
         {},
         {"Begin 14", "AddItemRes 794 794 1 0", "AddItemRes 32794 32794 1 0", "AddSeparator",
          "AddItemRes 1005 1005 0 0", "AddSeparator", "Track 1005 2006"}},
        {"all set at home, two carried", true, full,
         join({{"Begin 14", "AddItemRes 794 794 0 0", "AddItemRes 32794 32794 0 0"},
               furniture,
               {"AddItem Add a butler 13 0 0", "AddSeparator", "AddItemRes 1005 1005 0 0",
                "AddItemRes 151 151 0 1", "AddSeparator", "BeginSubMenu", "AddItem cup 33001 0 0",
                "AddItem hat 33002 0 0", "EndSubMenu 853", "AddSeparator", "AddItemRes 116 116 0 0",
                "AddSeparator", "AddItemRes 1177 1177 0 0", "Track 1005 2006"}})},
        {"visiting",
         true,
         visiting,
         {"Begin 14", "AddItemRes 794 794 0 0", "AddItemRes 32794 32794 0 0",
          "AddItemRes 938 938 1 0", "AddItem Add a butler 13 0 0", "AddSeparator", "BeginSubMenu",
          "AddItem cup 33001 0 0", "AddItem hat 33002 0 0", "EndSubMenu 853", "AddSeparator",
          "AddItemRes 1177 1177 1 0", "Track 1005 2006"}},
        {"furniture adding off, one carried",
         true,
         noFurniture,
         {"Begin 14", "AddItemRes 794 794 0 0", "AddItemRes 32794 32794 0 0",
          "AddItemRes 938 938 1 0", "AddItem Add a butler 13 0 0", "AddSeparator",
          "AddItemRes 1005 1005 0 0", "AddItemRes 151 151 0 0", "AddSeparator",
          "AddItem " + strPutDown + "cup 853 0 0", "AddSeparator", "AddItemRes 116 116 0 0",
          "AddSeparator", "AddItemRes 1177 1177 0 0", "Track 1005 2006"}},
        {"in an archive room, no space record", true, archive,
         join({{"Begin 14", "AddItemRes 794 794 0 0", "AddItemRes 32794 32794 1 0"},
               furniture,
               {"AddItem Add a butler 13 0 0", "AddSeparator", "AddItemRes 1005 1005 0 0",
                "AddSeparator", "Track 1005 2006"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.state = c.state;
        m_menu.ShowViewMenu(c.bFloor, {5, 6});
        EXPECT_EQ(Menu(), c.expect);
    }

    // Twenty-five things are five more than the menu lists. The last one shown has index 19 and so
    // the command 33001 + 19 = 33020.
    m_s.state.carried.assign(25, "thing");
    m_menu.ShowViewMenu(true, {5, 6});
    const Lines menu = Menu();
    EXPECT_EQ(std::count(menu.begin(), menu.end(),
                         "AddItem thing " + std::to_string(CarriedThingCommand(19)) + " 0 0"),
              1);
    EXPECT_EQ(std::count_if(menu.begin(), menu.end(),
                            [](const std::string& s) { return s.rfind("AddItem thing", 0) == 0; }),
              20)
        << "at most twenty carried things";

    // When the popup refuses to begin, neither items nor tracking may follow, so Begin is the only
    // call.
    m_popup.m_bCanBegin = false;
    m_menu.ShowViewMenu(true, {5, 6});
    EXPECT_EQ(Menu(), (Lines{"Begin 14"})) << "a refused start shows nothing";
    m_s.state.bStudioOpen = true;
    m_menu.ShowViewMenu(true, {5, 6});
    // The services' record has not been taken before in this test. That it holds only the studio
    // menu also shows that none of the menus above ran a command.
    EXPECT_EQ(m_s.Take(), (Lines{"StudioMenu 5 6"}));
}

TEST_F(ViewMenu, TheCommandTable) {
    m_s.state.carried = {"cup", "hat"};
    m_s.state.nSpaceFlags = 0x1005;
    // The menu has to be shown first, because the commands carry no position of their own and use
    // the point it was opened at, 5, 6.
    m_menu.ShowViewMenu(true, {5, 6});
    struct Case {
        uint32_t nCommand;
        Lines expect;
    };
    // The furniture kinds do not follow the order of the commands: 1164 adds kind 2 and 1165 kind
    // 1. An index past the carried things, here 2 with only two carried, does nothing, and a
    // number outside the table runs as an interaction. The result is 1 in each case.
    for (const Case& c : std::vector<Case>{
             {794, {"ClickUse 5 6"}},
             {32794, {"Decorate"}},
             {1163, {"FurnitureAdd 0 5 6"}},
             {1164, {"FurnitureAdd 2 5 6"}},
             {1165, {"FurnitureAdd 1 5 6"}},
             {1174, {"FurnitureAdd 3 5 6"}},
             {152, {"FurnitureAdd 4 5 6"}},
             {153, {"FurnitureAdd 5 5 6"}},
             {13, {"ServantAdd 5 6"}},
             {1005, {"AccessDialog"}},
             {151, {"StoreSpaceFlags 0x5"}},
             {853, {"DropCarried 0 at 5 6"}},
             {CarriedThingCommand(1), {"DropCarried 1"}},
             {CarriedThingCommand(2), {}},
             {890, {"OtherView"}},
             {116, {"Lighting"}},
             {1177, {"Log Home: {0A1B2C3D-0000-0000-0000-000000000001}"}},
             {4242, {"Interaction 4242"}},
         }) {
        SCOPED_TRACE(c.nCommand);
        EXPECT_EQ(m_menu.OnViewMenuCommand(c.nCommand), 1);
        EXPECT_EQ(m_s.Take(), c.expect);
    }
    // Command 151 flips the bit 0x1000 and leaves the others alone: 0x1005 became 0x5 above, and
    // 0x5 becomes 0x1005 here. The fake does not carry stored flags back into the state, so the
    // test sets them by hand.
    m_s.state.nSpaceFlags = 0x5;
    m_menu.OnViewMenuCommand(151);
    EXPECT_EQ(m_s.Take(), (Lines{"StoreSpaceFlags 0x1005"})) << "the bit set again";
}

TEST_F(ViewMenu, ChoosingACarriedThingPutsItDownInFrontOfTheOwner) {
    m_s.state.carried = {"cup", "hat"};
    // The popup fake answers with this command when the menu is tracked, so ShowViewMenu runs it
    // in the same call. No point is recorded, unlike for the single item 853.
    m_popup.m_nChoice = CarriedThingCommand(1);
    m_menu.ShowViewMenu(false, {5, 6});
    EXPECT_EQ(m_s.Take(), (Lines{"DropCarried 1"}));
}

// Deriving from the menu's fixture gives the drop handling the same recording services and the
// same popup fake.
class ViewUrlDrop : public ViewMenu {
protected:
    bool m_bVisiting = false;
    // Visiting is asked through a function that reads the member at each call, so a test can
    // change it after the drop object is made.
    CViewUrlDrop m_drop{m_s, [this] { return m_bVisiting; }};
};

TEST_F(ViewUrlDrop, WhichAddressesArePlacedOfferedOrRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool bDownload, bVisiting;
        EDropEffect effect;
        Lines placed;
        Lines menu;
    };
    // Host and path may each have up to 511 characters, and the path's leading slash counts: "/"
    // with 511 letters is 512 and too long.
    const std::string strLongHost = "http://" + std::string(512, 'h') + "/ab";
    const std::string strHost511 = "http://" + std::string(511, 'h');
    const std::string strLongPath = "http://host/" + std::string(511, 'p');
    // A query, another scheme, visiting or a NUL is refused as soon as the drag enters. An address
    // that is too long is accepted with Link and only dropped without being placed. With downloads
    // on, at least two characters after the slash bring up the menu, while a shorter path is
    // placed at once with mode 1.
    const std::vector<Case> cases = {
        {"a query", "http://a/b?c", true, false, EDropEffect::Base, {}, {}},
        {"not a web address", "ftp://host/ab", true, false, EDropEffect::Base, {}, {}},
        {"a path of two with downloads",
         "HTTP://host/ab",
         true,
         false,
         EDropEffect::Link,
         {},
         {"Begin 14", "AddItemRes 929 929 0 0", "AddItemRes 930 930 0 0", "Track 77 88"}},
        {"a path of two without downloads",
         "HTTP://host/ab",
         false,
         false,
         EDropEffect::Link,
         {"AddUrlThing HTTP://host/ab at 30 40 mode 1"},
         {}},
        {"a path of one",
         "http://host/a",
         true,
         false,
         EDropEffect::Link,
         {"AddUrlThing http://host/a at 30 40 mode 1"},
         {}},
        {"visiting", "http://host/ab", true, true, EDropEffect::Base, {}, {}},
        {"a host of 512 characters", strLongHost, false, false, EDropEffect::Link, {}, {}},
        {"a path of 512 characters", strLongPath, false, false, EDropEffect::Link, {}, {}},
        {"a host of 511 characters",
         strHost511,
         false,
         false,
         EDropEffect::Link,
         {"AddUrlThing " + strHost511 + " at 30 40 mode 1"},
         {}},
        // Held, it would be placed as the address "hosO".
        {"a NUL inside", std::string("HTTP://hosO\0\0\0", 14), false, false, EDropEffect::Base,
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.bDownload = c.bDownload;
        m_bVisiting = c.bVisiting;
        EXPECT_EQ(m_drop.OnDragEnter(c.text), c.effect);
        EXPECT_EQ(m_drop.OnDragOver(), c.effect);
        // The drop reports true whenever the drag was accepted, even if nothing is placed, as for
        // the host of 512 characters.
        EXPECT_EQ(m_drop.OnDrop({30, 40}), c.effect == EDropEffect::Link);
        EXPECT_EQ(m_s.Take(), c.placed);
        EXPECT_EQ(Menu(), c.menu);
        // Where the menu opened, this check is left out. The test of the menu's choices covers
        // those addresses.
        if (c.menu.empty()) {
            EXPECT_FALSE(m_drop.Holding()) << "freed on every path";
        }
        // Ending the drag here lets the next case start with a drag of its own.
        m_drop.OnDragLeave();
    }
    EXPECT_EQ(m_drop.OnDragEnter(std::nullopt), EDropEffect::Base) << "no text";
}

// Linking places the address with mode 1 and downloading with mode 0. An unknown command places
// nothing, yet the address must be let go all the same.
TEST_F(ViewUrlDrop, TheDropMenusChoices) {
    m_s.bDownload = true;
    for (auto [nCommand, expect] : std::initializer_list<std::pair<uint32_t, Lines>>{
             {kCmdUrlLink, {"AddUrlThing http://host/ab at 30 40 mode 1"}},
             {kCmdUrlDownload, {"AddUrlThing http://host/ab at 30 40 mode 0"}},
             {4242, {}}}) {
        SCOPED_TRACE(nCommand);
        m_drop.OnDragEnter(std::string("http://host/ab"));
        // The choice has to be set before the drop, because OnDrop opens the menu and acts on the
        // answer within the same call.
        m_popup.m_nChoice = nCommand;
        m_drop.OnDrop({30, 40});
        EXPECT_EQ(m_s.Take(), expect);
        EXPECT_FALSE(m_drop.Holding()) << "any choice frees the address";
    }
}

TEST(SplitDroppedUrl, HostAndPathOrNothing) {
    using Parts = std::optional<std::pair<std::string, std::string>>;
    struct Case {
        std::string url;
        Parts parts;
    };
    for (const Case& c : std::vector<Case>{
             {"HTTP://host/ab", Parts{{"host", "/ab"}}},
             {"hTtP://host", Parts{{"host", ""}}},
             {"http://", Parts{{"", ""}}},
             {"http:/host", std::nullopt},
             {"https://host/a", std::nullopt},
             {"http://" + std::string(511, 'h') + "/x", Parts{{std::string(511, 'h'), "/x"}}},
             {"http://" + std::string(512, 'h'), std::nullopt},
             {"http://h/" + std::string(510, 'p'), Parts{{"h", "/" + std::string(510, 'p')}}},
             {"http://h/" + std::string(511, 'p'), std::nullopt},
             // A NUL would cut the address short: "hosO" is not what was dragged.
             {std::string("HTTP://hosO\0\0\0", 14), std::nullopt},
             {std::string("http://host/a\0b", 15), std::nullopt},
             {std::string("http://host/\0", 13), std::nullopt},
         }) {
        // Only the first 20 characters name the case, which keeps the addresses of over 500
        // characters out of a failure message.
        SCOPED_TRACE(c.url.substr(0, 20));
        EXPECT_EQ(SplitDroppedUrl(c.url), c.parts);
    }
}

}  // namespace
