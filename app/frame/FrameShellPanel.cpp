// The shell port's members of the sprite panel and its scope: the panel functions' work on the
// panel a handle names, on the main thread.
#include "app/frame/FrameShellPort.h"
#include "app/frame/SpritePanel.h"

namespace {

CUIPoint UIPoint(const CPointL& pt) { return {pt.x, pt.y}; }

}  // namespace

// A missing main panel and a missing item give the same empty answer, so a caller cannot tell the
// two apart. The centre is in screen coordinates, as ItemScreenCenter supplies it.
std::optional<CUIPoint> CFrameShellPort::PanelItemCenter(int32_t nItem) {
    CSpritePanelModel* pPanel = CSpritePanelModel::Main();
    if (!pPanel) return std::nullopt;
    const std::optional<CPointL> pt = pPanel->ItemScreenCenter(nItem);
    if (!pt) return std::nullopt;
    return UIPoint(*pt);
}

std::optional<CUIPoint> CFrameShellPort::ScopeLeftCenter() {
    const std::optional<CPointL> pt = ScopeLeftCenterPoint();
    if (!pt) return std::nullopt;
    return UIPoint(*pt);
}

void CFrameShellPort::EnablePanel(bool bEnable) {
    if (CSpritePanelModel* pPanel = CSpritePanelModel::Main()) pPanel->Enable(bEnable);
}

void CFrameShellPort::RedrawSpritePanel() {
    if (CSpritePanelModel* pPanel = CSpritePanelModel::Main()) pPanel->Redraw();
}

// Zero stands for no main panel, so callers must test for it before they use the result as a
// handle.
uint32_t CFrameShellPort::MainPanelHandle() {
    CSpritePanelModel* pPanel = CSpritePanelModel::Main();
    return pPanel ? pPanel->Handle() : 0;
}

bool CFrameShellPort::PanelExists(uint32_t hPanel) {
    return CSpritePanelModel::FromHandle(hPanel) != nullptr;
}

// An empty result means that the handle names no panel. Otherwise the value is whatever SetHandler
// returns.
std::optional<uint32_t> CFrameShellPort::PanelSetHandler(uint32_t hPanel, uint32_t nAtom) {
    CSpritePanelModel* pPanel = CSpritePanelModel::FromHandle(hPanel);
    if (!pPanel) return std::nullopt;
    return pPanel->SetHandler(nAtom);
}

// Clearing the items is followed by a redraw of the same panel, so that the removed items do not
// stay on the screen. False means only that the handle names no panel; a panel that was already
// empty still gives true.
bool CFrameShellPort::PanelClear(uint32_t hPanel) {
    CSpritePanelModel* pPanel = CSpritePanelModel::FromHandle(hPanel);
    if (!pPanel) return false;
    pPanel->ClearItems();
    pPanel->Redraw();
    return true;
}

std::optional<int32_t> CFrameShellPort::PanelAddItem(uint32_t hPanel, const CPanelItemSpec& item,
                                                     bool bUpdate) {
    CSpritePanelModel* pPanel = CSpritePanelModel::FromHandle(hPanel);
    if (!pPanel) return std::nullopt;
    return pPanel->AddItem(item.nId, item.nImage, item.strCaption, item.strTip, item.nFlags,
                           bUpdate);
}

// Reads the state and, if nState holds a value, replaces it. The result is the state before the
// change: with 1 stored and nState 3, the call returns 1 and leaves 3. An empty nState leaves the
// item as it is.
std::optional<int32_t> CFrameShellPort::PanelItemState(uint32_t hPanel, int32_t nIndex,
                                                       std::optional<int32_t> nState,
                                                       bool bUpdate) {
    CSpritePanelModel* pPanel = CSpritePanelModel::FromHandle(hPanel);
    if (!pPanel) return std::nullopt;
    PanelItem* pItem = pPanel->Item(nIndex);
    // This marker differs from the empty result above, which stands for an unknown panel. A caller
    // has to check for both before it takes the number as a state.
    if (!pItem) return 2147483647;  // no item at the index
    const int32_t nPrevious = pItem->m_nState;
    if (nState) pItem->m_nState = *nState;
    if (bUpdate)
        if (CSpritePanelModel* pMain = CSpritePanelModel::Main()) pMain->Redraw();
    return nPrevious;
}

// Unlike PanelItemState, this gives the same empty result for an unknown panel and for an index
// without an item. The handler in the answer belongs to the whole panel, not to the item.
std::optional<CPanelItemInfo> CFrameShellPort::PanelItemInfo(uint32_t hPanel, int32_t nIndex) {
    CSpritePanelModel* pPanel = CSpritePanelModel::FromHandle(hPanel);
    if (!pPanel) return std::nullopt;
    PanelItem* pItem = pPanel->Item(nIndex);
    if (!pItem) return std::nullopt;
    const CRectL& rc = pItem->m_rcButton;
    return CPanelItemInfo{{rc.nLeft, rc.nTop, rc.nRight, rc.nBottom}, pItem->m_nId,
                          pPanel->Handler()};
}
