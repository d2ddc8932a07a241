#pragma once

// The script popup-menu host, recorded: "EndCapture", "Begin mode", "AddItemRes string command
// grey checked", "Track x y", "AddItem text command grey checked", "AddSeparator", "BeginSubMenu",
// "EndSubMenu caption", "TrackList records x y". Track chooses m_nChoice (0: nothing) and hands it to the target
// of Begin, answering what the target answers.
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

namespace toolkittest {

class CPopupMenuHooksFake : public basetest::CPortFake<basetest::CToolkitPortFake> {
public:
    CPopupMenuHooksFake() {
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuEndCapture, [this] {
            m_rec.Record("EndCapture");
            return 1;
        });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuBegin, [this](CPopupMenuSink* pTarget, int32_t nMode) {
            m_rec.Record("Begin", nMode);
            if (!m_bCanBegin) return 0;
            m_pTarget = pTarget;
            return 1;
        });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuAddItemRes, [this](uint32_t nString, uint32_t nCommand, bool bGrey,
                                      bool bChecked) {
            m_rec.Record("AddItemRes", nString, nCommand, int(bGrey), int(bChecked));
        });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuTrack, [this](int32_t x, int32_t y) {
            m_rec.Record("Track", x, y);
            if (!m_nChoice || !m_pTarget) return 0;
            return m_pTarget->OnMenuCommand(m_nChoice);
        });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuAddItem, [this](const std::string& strText, uint32_t nCommand, bool bGrey,
                                   bool bChecked) {
            m_rec.Record("AddItem", strText, nCommand, int(bGrey), int(bChecked));
        });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuAddSeparator, [this] { m_rec.Record("AddSeparator"); });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuBeginSubMenu, [this] { m_rec.Record("BeginSubMenu"); });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuEndSubMenu, [this](uint32_t nCaption) { m_rec.Record("EndSubMenu", nCaption); });
        Set(&basetest::CToolkitPortFake::m_fnPopupMenuTrackList, [this](const std::vector<CScriptMenuRecord>& records, int32_t x,
                                     int32_t y) {
            m_rec.Record("TrackList", records.size(), x, y);
            return 1;
        });
    }

    bool m_bCanBegin = true;
    uint32_t m_nChoice = 0;
    CPopupMenuSink* m_pTarget = nullptr;
};

}  // namespace toolkittest
