#pragma once

// The script popup-menu host, recorded: "EndCapture", "Begin mode", "AddItemRes string command
// grey checked", "Track x y", "AddItem text command grey checked", "AddSeparator", "BeginSubMenu",
// "EndSubMenu caption", "TrackList records x y". Track chooses m_nChoice (0: nothing) and hands it to the target
// of Begin, answering what the target answers.
#include "base/testing/CallRecorder.h"
#include "ui/toolkit/PopupMenuHooks.h"

namespace toolkittest {

class CPopupMenuHooksFake : public basetest::CHooksFake<CPopupMenuHooks, &SetPopupMenuHooks> {
public:
    CPopupMenuHooksFake() {
        CPopupMenuHooks hooks;
        hooks.m_fnEndCapture = [this] {
            m_rec.Record("EndCapture");
            return 1;
        };
        hooks.m_fnBegin = [this](CMenuCommandTarget* pTarget, int32_t nMode) {
            m_rec.Record("Begin", nMode);
            if (!m_bCanBegin) return 0;
            m_pTarget = pTarget;
            return 1;
        };
        hooks.m_fnAddItemRes = [this](uint32_t nString, uint32_t nCommand, bool bGrey,
                                      bool bChecked) {
            m_rec.Record("AddItemRes", nString, nCommand, int(bGrey), int(bChecked));
        };
        hooks.m_fnTrack = [this](int32_t x, int32_t y) {
            m_rec.Record("Track", x, y);
            if (!m_nChoice || !m_pTarget) return 0;
            return m_pTarget->OnMenuCommand(m_nChoice);
        };
        hooks.m_fnAddItem = [this](const std::string& strText, uint32_t nCommand, bool bGrey,
                                   bool bChecked) {
            m_rec.Record("AddItem", strText, nCommand, int(bGrey), int(bChecked));
        };
        hooks.m_fnAddSeparator = [this] { m_rec.Record("AddSeparator"); };
        hooks.m_fnBeginSubMenu = [this] { m_rec.Record("BeginSubMenu"); };
        hooks.m_fnEndSubMenu = [this](uint32_t nCaption) { m_rec.Record("EndSubMenu", nCaption); };
        hooks.m_fnTrackList = [this](const std::vector<CScriptMenuRecord>& records, int32_t x,
                                     int32_t y) {
            m_rec.Record("TrackList", records.size(), x, y);
            return 1;
        };
        Install(std::move(hooks));
    }

    bool m_bCanBegin = true;
    uint32_t m_nChoice = 0;
    CMenuCommandTarget* m_pTarget = nullptr;
};

}  // namespace toolkittest
