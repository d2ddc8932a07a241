#pragma once

// The 3-D view's context menu, without a display: what a right click opens (the menus of actors,
// things, furniture and room features, else the view's own menu), the view's menu built through
// the program's popup-menu host with its items' states, and the commands it runs. The menu's
// facts and commands go through IViewMenuServices; the popup host is the toolkit port's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/view/ViewMouse.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"

// The view menu's items (their ids are the resource strings of their texts).
inline constexpr uint32_t kCmdGoThere = 794;
inline constexpr uint32_t kCmdDecorate = 32794;
inline constexpr uint32_t kCmdAddFurniture = 938;
inline constexpr uint32_t kCmdServantAdd = 13;
inline constexpr uint32_t kCmdSpaceAccess = 1005;
inline constexpr uint32_t kCmdLockThings = 151;
inline constexpr uint32_t kCmdPutDown = 853;
inline constexpr uint32_t kCmdOtherView = 890;
inline constexpr uint32_t kCmdLighting = 116;
inline constexpr uint32_t kCmdSpaceInfo = 1177;
// The drop menu of a dragged web address.
inline constexpr uint32_t kCmdUrlLink = 929;
inline constexpr uint32_t kCmdUrlDownload = 930;
// The furniture-add sub-menu: each item's id and the kind the add routine gets.
struct CFurnitureAddItem {
    uint32_t nCommand;
    int32_t nKind;
};
inline constexpr CFurnitureAddItem kFurnitureAddItems[] = {{1163, 0}, {1164, 2}, {1165, 1},
                                                           {1174, 3}, {152, 4},  {153, 5}};
// At most this many carried things are offered, each with its id of the table.
inline constexpr size_t kCarriedMenuMax = 20;
uint32_t CarriedThingCommand(size_t nIndex);

// Bit 12 of a space's flags: its things cannot be moved.
inline constexpr uint32_t kSpaceThingsLockedBit = 0x1000;

// What the view's menu shows.
struct CViewMenuState {
    bool bStudioOpen = false;
    bool bVisiting = false;
    bool bArchiveRoom = false;
    bool bDecorate = false;      // a decorate routine is set
    bool bFurnitureAdd = false;  // a furniture-add routine is set
    bool bNoFurnitureAdd = false;
    bool bServantAdd = false;
    std::string strServantText;
    bool bSpaceValid = false;
    uint32_t nSpaceFlags = 0;
    std::vector<std::string> carried;  // the carried things' names
    bool bPluginBound = false;
    bool bShowInternal = false;
};

class IViewMenuServices {
public:
    virtual ~IViewMenuServices() = default;
    virtual std::optional<CViewPick> PickPoint(int32_t x, int32_t y) = 0;
    virtual CViewMenuState MenuState() = 0;
    virtual bool ClientToScreen(int32_t& x, int32_t& y) = 0;
    // The cursor on the screen.
    virtual std::optional<CUIPoint> CursorScreenPos() = 0;
    virtual void ActorMenu(void* pActor, int32_t x, int32_t y) = 0;
    virtual void GroupMenu(void* pGroup, int32_t x, int32_t y) = 0;
    virtual void FeatureMenu(void* pFeature, int32_t x, int32_t y) = 0;
    virtual void StudioMenu(int32_t x, int32_t y) = 0;

    // ---- the commands ----
    virtual void ClickUse(int32_t x, int32_t y) = 0;
    virtual void RunDecorate() = 0;
    virtual void FurnitureAdd(int32_t nKind, int32_t x, int32_t y) = 0;
    virtual void ServantAdd(int32_t x, int32_t y) = 0;
    // 1 when closed with OK.
    virtual int AccessDialog() = 0;
    // The current space's flags stored and its entry of the spaces list written.
    virtual void StoreSpaceFlags(uint32_t nFlags) = 0;
    // The carried thing of that index put down at the point, or in front of the owner.
    virtual void DropCarried(size_t nIndex, const CUIPoint* pPoint) = 0;
    virtual void OtherView() = 0;
    virtual void LightingDialog() = 0;
    // The current space's name and its identifier in braces.
    virtual std::pair<std::string, std::string> SpaceNameAndId() = 0;
    virtual void LogLine(const std::string& strLine) = 0;
    virtual void RunInteraction(uint32_t nCommand) = 0;

    // ---- dropped web addresses ----
    virtual bool UrlDownload() = 0;  // Settings "URLDownload" is "1"
    // Mode 1 places a link, 0 fetches what it names.
    virtual void AddUrlThing(const std::string& strUrl, const CUIPoint& at, int32_t nMode) = 0;
    virtual void Trace(const char* pszLine) = 0;
};

class CViewMenu : public CPopupMenuSink {
public:
    explicit CViewMenu(IViewMenuServices& services) : m_services(services) {}

    // V::OM: the menu of what lies under the client point.
    void OpenMenu(uint32_t nFlags, int32_t x, int32_t y);
    void ShowViewMenu(bool bFloorHit, const CUIPoint& point);
    int OnViewMenuCommand(uint32_t nCommand);
    int OnMenuCommand(uint32_t nCommand) override { return OnViewMenuCommand(nCommand); }
    const CUIPoint& MenuPoint() const { return m_point; }

private:
    IViewMenuServices& m_services;
    CUIPoint m_point;
};

// The services of the running program over the view's window.
std::unique_ptr<IViewMenuServices> MakeViewMenuServices(IViewWindow& window);
