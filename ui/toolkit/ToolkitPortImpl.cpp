#include "ui/toolkit/ToolkitPortImpl.h"
// [h2 includes]
#include "script/sysfuncs/PopupMenuHost.h"
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2]
int CToolkitPort::PopupMenuEndCapture() {
    return PopupMenuHost() ? PopupMenuHost()->EndCapture() : 0;
}

int CToolkitPort::PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) {
    return PopupMenuHost() ? PopupMenuHost()->Begin(nMode, pTarget) : 0;
}

void CToolkitPort::PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                                       bool bChecked) {
    if (PopupMenuHost()) PopupMenuHost()->AddItemRes(nString, nCommand, bGrey, bChecked);
}

int CToolkitPort::PopupMenuTrack(int32_t x, int32_t y) {
    return PopupMenuHost() ? PopupMenuHost()->Track(0, x, y) : 0;
}

void CToolkitPort::PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                                    bool bChecked) {
    if (PopupMenuHost()) PopupMenuHost()->AddItem(strText, nCommand, bGrey, bChecked);
}

void CToolkitPort::PopupMenuAddSeparator() {
    if (PopupMenuHost()) PopupMenuHost()->AddSeparator();
}

void CToolkitPort::PopupMenuBeginSubMenu() {
    if (PopupMenuHost()) PopupMenuHost()->BeginSubMenu();
}

void CToolkitPort::PopupMenuEndSubMenu(uint32_t nCaption) {
    if (PopupMenuHost()) PopupMenuHost()->EndSubMenu(nCaption);
}

int CToolkitPort::PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                                     int32_t y) {
    return PopupMenuHost() ? PopupMenuHost()->TrackList(records, 0, x, y) : 0;
}
// [h2 end]
// [h3]
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// [h8 end]

void InstallToolkitPort() { InstallToolkitPort(std::make_shared<CToolkitPort>()); }

void RemoveToolkitPort() { InstallToolkitPort(nullptr); }
