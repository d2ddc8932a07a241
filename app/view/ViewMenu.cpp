/*
 * Chooses the menu for a right click in the 3-D view, builds the view's own one and carries out
 * its commands. OpenMenu hands picked actors, groups and features to their own menus and the rest
 * to ShowViewMenu. That keeps the client point in m_point and names this object as the popup's
 * sink, so a chosen id comes back through OnViewMenuCommand, which acts at the kept point. State
 * is read afresh for a command, since it may have changed while the menu was up.
 */
#include "app/view/ViewMenu.h"

#include <algorithm>
#include <cstdio>

#include "base/ports/ToolkitPort.h"
#include "base/text/TextTools.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

namespace {

constexpr int32_t kPickActor = 1;
constexpr int32_t kPickGroup = 2;
constexpr int32_t kPickFeature = 3;
constexpr int32_t kPickFloor = 4;

// The carried things' ids: above the shell items' range and the decorate item.
constexpr uint32_t kFirstCarriedCommand = 33001;

}  // namespace

// Index 0 gives 33001 and the last one offered, 19, gives 33020. OnViewMenuCommand reverses this
// by subtraction.
uint32_t CarriedThingCommand(size_t nIndex) { return kFirstCarriedCommand + uint32_t(nIndex); }

void CViewMenu::OpenMenu(uint32_t, int32_t x, int32_t y) {
    try {
        // A click that hits nothing still opens the view's menu, but as no floor hit, so "go
        // there" is disabled.
        const std::optional<CViewPick> pick = m_services.PickPoint(x, y);
        if (!pick) {
            ShowViewMenu(false, {x, y});
            return;
        }
        switch (pick->nKind) {
            case kPickActor:
                // While the studio is open its own menu stands for the actors'.
                if (m_services.MenuState().bStudioOpen) {
                    ShowViewMenu(false, {x, y});
                    return;
                }
                m_services.ActorMenu(pick->pItem, x, y);
                return;
            case kPickGroup:
                m_services.GroupMenu(pick->pItem, x, y);
                return;
            case kPickFeature:
                m_services.FeatureMenu(pick->pItem, x, y);
                return;
            default:
                ShowViewMenu(pick->nKind == kPickFloor, {x, y});
                return;
        }
    } catch (...) {
        m_services.Trace("C V::OM\n");
    }
}

void CViewMenu::ShowViewMenu(bool bFloorHit, const CUIPoint& point) {
    const CViewMenuState state = m_services.MenuState();
    // The studio's menu replaces the view's whole menu; OpenMenu relies on this when it sends an
    // actor click here.
    if (state.bStudioOpen) {
        m_services.StudioMenu(point.x, point.y);
        return;
    }
    std::shared_ptr<IToolkitPort> pMenu = ToolkitPort();
    // m_point is set only after the host has accepted the menu, so a refused one leaves the
    // earlier point alone.
    if (!pMenu->PopupMenuBegin(this, kMenuSinkView)) return;
    m_point = point;
    // The popup is tracked in screen coordinates, while the commands take client ones; hence the
    // converted copy.
    int32_t sx = point.x, sy = point.y;
    m_services.ClientToScreen(sx, sy);
    // The third argument disables an item and the fourth ticks it.
    pMenu->PopupMenuAddItemRes(kCmdGoThere, kCmdGoThere, !bFloorHit, false);
    pMenu->PopupMenuAddItemRes(kCmdDecorate, kCmdDecorate, state.bArchiveRoom || !state.bDecorate,
                               false);
    if (state.bFurnitureAdd) {
        // A visitor, or a space that bars adding, sees one disabled entry in place of the
        // sub-menu.
        if (state.bVisiting || state.bNoFurnitureAdd) {
            pMenu->PopupMenuAddItemRes(kCmdAddFurniture, kCmdAddFurniture, true, false);
        } else {
            pMenu->PopupMenuBeginSubMenu();
            for (const CFurnitureAddItem& item : kFurnitureAddItems)
                pMenu->PopupMenuAddItemRes(item.nCommand, item.nCommand, false, false);
            pMenu->PopupMenuEndSubMenu(kCmdAddFurniture);
        }
    }
    if (state.bServantAdd)
        pMenu->PopupMenuAddItem(state.strServantText, kCmdServantAdd, false, false);
    if (!state.bVisiting) {
        pMenu->PopupMenuAddSeparator();
        pMenu->PopupMenuAddItemRes(kCmdSpaceAccess, kCmdSpaceAccess, false, false);
        if (state.bSpaceValid)
            pMenu->PopupMenuAddItemRes(kCmdLockThings, kCmdLockThings, false,
                                       (state.nSpaceFlags & kSpaceThingsLockedBit) != 0);
    }
    pMenu->PopupMenuAddSeparator();
    // A single thing is named in the item itself, or stands alone if the resource text is missing.
    // Several get a sub-menu with one id each, cut off after kCarriedMenuMax.
    if (state.carried.size() == 1) {
        pMenu->PopupMenuAddItem(LoadResourceString(kCmdPutDown).value_or("") + state.carried[0],
                                kCmdPutDown, false, false);
    } else if (state.carried.size() > 1) {
        pMenu->PopupMenuBeginSubMenu();
        const size_t n = std::min(state.carried.size(), kCarriedMenuMax);
        for (size_t i = 0; i < n; ++i)
            pMenu->PopupMenuAddItem(state.carried[i], CarriedThingCommand(i), false, false);
        pMenu->PopupMenuEndSubMenu(kCmdPutDown);
    }
    if (state.bPluginBound && !state.bVisiting) {
        pMenu->PopupMenuAddSeparator();
        pMenu->PopupMenuAddItemRes(kCmdLighting, kCmdLighting, false, false);
    }
    if (state.bShowInternal) {
        pMenu->PopupMenuAddSeparator();
        pMenu->PopupMenuAddItemRes(kCmdSpaceInfo, kCmdSpaceInfo, state.bVisiting, false);
    }
    pMenu->PopupMenuTrack(sx, sy);
}

// Ids are tried against the furniture table, then the carried range, then the fixed commands; what
// is left goes to RunInteraction as an interaction's id. A new item's id must therefore not fall
// into an earlier group.
int CViewMenu::OnViewMenuCommand(uint32_t nCommand) {
    const int32_t x = m_point.x, y = m_point.y;
    for (const CFurnitureAddItem& item : kFurnitureAddItems) {
        if (item.nCommand != nCommand) continue;
        m_services.FurnitureAdd(item.nKind, x, y);
        return 1;
    }
    if (nCommand >= CarriedThingCommand(0) && nCommand < CarriedThingCommand(kCarriedMenuMax)) {
        // In front of the owner: no point.
        const size_t nIndex = nCommand - CarriedThingCommand(0);
        // 33003 means index 2. If fewer things are carried by now, nothing is dropped, yet the
        // command counts as handled.
        if (nIndex < m_services.MenuState().carried.size()) m_services.DropCarried(nIndex, nullptr);
        return 1;
    }
    switch (nCommand) {
        case kCmdGoThere:
            m_services.ClickUse(x, y);
            return 1;
        case kCmdDecorate:
            m_services.RunDecorate();
            return 1;
        case kCmdServantAdd:
            m_services.ServantAdd(x, y);
            return 1;
        case kCmdSpaceAccess:
            // The dialog's own result is returned here, so closing it without OK does not report
            // 1.
            return m_services.AccessDialog();
        case kCmdLockThings:
            // XOR flips only the lock bit of the current flags: 0x1005 becomes 0x0005, and the
            // next use sets it again.
            m_services.StoreSpaceFlags(m_services.MenuState().nSpaceFlags ^ kSpaceThingsLockedBit);
            return 1;
        case kCmdPutDown:
            // The single-thing item puts it down where the menu was opened, unlike the sub-menu's
            // items.
            m_services.DropCarried(0, &m_point);
            return 1;
        case kCmdOtherView:
            m_services.OtherView();
            return 1;
        case kCmdLighting:
            m_services.LightingDialog();
            return 1;
        case kCmdSpaceInfo: {
            const auto [strName, strId] = m_services.SpaceNameAndId();
            char szLine[512];
            // snprintf cuts a long name or identifier to 511 characters and still ends the line
            // with a zero.
            std::snprintf(szLine, sizeof(szLine), "%s: %s", strName.c_str(), strId.c_str());
            m_services.LogLine(szLine);
            return 1;
        }
        default:
            m_services.RunInteraction(nCommand);
            return 1;
    }
}
