#pragma once

// The application shell as the toolkit sees it, recorded: "HandleAltKey key flags",
// "OnFunctionKey n", "ClientToScreen x y", "SetProjectionFrustum l r b t n f flag",
// "FreePaneBackground", "BeforeStyleLoad", "AfterStyleLoad", "SetPendingHandOver" (the thing
// and actor kept), "StartChatEntry text caret limit", "ProcessRoomDescription file path recalc
// rebuild" (answering m_nProcessResult; left unset with bProcessor false, so that the rooms'
// own processor runs), "RegisterPlace atom room". The view exists, and its client
// area lies at m_nScreenX, m_nScreenY on the screen.
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/RoomsPortFake.h"
#include "base/testing/ShellPortFake.h"

namespace toolkittest {

class CShellHooksFake : public basetest::CPortFake<basetest::CShellPortFake> {
public:
    explicit CShellHooksFake(bool bProcessor = true) {
        Set(&basetest::CShellPortFake::m_fnViewExists, [this] { return m_bViewExists; });
        Set(&basetest::CShellPortFake::m_fnHandleAltKey, [this](uint32_t nKey, uint32_t nFlags) {
            m_rec.Record("HandleAltKey", nKey, nFlags);
            return m_nAltKeyResult;
        });
        Set(&basetest::CShellPortFake::m_fnOnFunctionKey, [this](int32_t nKey) { m_rec.Record("OnFunctionKey", nKey); });
        Set(&basetest::CShellPortFake::m_fnClientToScreen, [this](int32_t& x, int32_t& y) {
            m_rec.Record("ClientToScreen", x, y);
            if (!m_bViewExists) return false;
            x += m_nScreenX;
            y += m_nScreenY;
            return true;
        });
        Set(&basetest::CShellPortFake::m_fnSetProjectionFrustum, [this](const std::array<double, 6>& f, int32_t nFlag) {
            m_rec.Record("SetProjectionFrustum", f[0], f[1], f[2], f[3], f[4], f[5], nFlag);
        });
        Set(&basetest::CShellPortFake::m_fnFreePaneBackground, [this] { m_rec.Record("FreePaneBackground"); });
        Set(&basetest::CShellPortFake::m_fnBeforeStyleLoad, [this] { m_rec.Record("BeforeStyleLoad"); });
        Set(&basetest::CShellPortFake::m_fnAfterStyleLoad, [this] { m_rec.Record("AfterStyleLoad"); });
        Set(&basetest::CShellPortFake::m_fnSetPendingHandOver, [this](CPolyGroup* pThing, CActor* pActor) {
            m_rec.Record("SetPendingHandOver");
            m_pHandOverThing = pThing;
            m_pHandOverActor = pActor;
        });
        Set(&basetest::CShellPortFake::m_fnStartChatEntry, [this](const std::string& strText, int32_t nCaret,
                                          int32_t nLimit) {
            m_rec.Record("StartChatEntry", strText, nCaret, nLimit);
        });
        if (bProcessor)
            m_rooms.Set(&basetest::CRoomsPortFake::m_fnProcessRoomDescription, [this](const std::string& strFile,
                                                      const std::string& strPath,
                                                      bool bRecalc, bool bRebuild) {
                m_rec.Record("ProcessRoomDescription", strFile, strPath, int(bRecalc),
                             int(bRebuild));
                return m_nProcessResult;
            });
        Set(&basetest::CShellPortFake::m_fnRegisterPlace, [this](uint32_t nAtom, const std::string& strRoom) {
            m_rec.Record("RegisterPlace", nAtom, strRoom);
        });
    }

    // The room-description processor is the rooms'.
    basetest::CPortFake<basetest::CRoomsPortFake>
        m_rooms;
    bool m_bViewExists = true;
    int m_nAltKeyResult = 0;
    int m_nProcessResult = 1;
    int32_t m_nScreenX = 0;
    int32_t m_nScreenY = 0;
    CPolyGroup* m_pHandOverThing = nullptr;
    CActor* m_pHandOverActor = nullptr;
};

}  // namespace toolkittest
