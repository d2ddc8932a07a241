#pragma once

// A recording fake of the shell port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ShellPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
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

namespace basetest {

class CShellPortFake : public CNullShellPort {
public:
    CCallRecorder m_rec;
    // [h2]
    std::function<bool()> m_fnViewExists;
    std::function<int(uint32_t, uint32_t)> m_fnHandleAltKey;
    std::function<void(int32_t)> m_fnOnFunctionKey;
    std::function<bool(int32_t&, int32_t&)> m_fnClientToScreen;
    std::function<void(const std::array<double, 6>&, int32_t)> m_fnSetProjectionFrustum;
    std::function<void()> m_fnFreePaneBackground;
    std::function<void()> m_fnBeforeStyleLoad;
    std::function<void()> m_fnAfterStyleLoad;
    std::function<void(CPolyGroup*, CActor*)> m_fnSetPendingHandOver;
    std::function<void(const std::string&, int32_t, int32_t)> m_fnStartChatEntry;
    std::function<void(uint32_t, const std::string&)> m_fnRegisterPlace;
    std::function<int(const std::string&)> m_fnShellOpenFile;

    bool ViewExists() override {
        m_rec.Record("ViewExists");
        return m_fnViewExists ? m_fnViewExists() : false;
    }
    int HandleAltKey(uint32_t nKey, uint32_t nFlags) override {
        m_rec.Record("HandleAltKey", nKey, nFlags);
        return m_fnHandleAltKey ? m_fnHandleAltKey(nKey, nFlags) : 0;
    }
    void OnFunctionKey(int32_t nKey) override {
        m_rec.Record("OnFunctionKey", nKey);
        if (m_fnOnFunctionKey) m_fnOnFunctionKey(nKey);
    }
    bool ClientToScreen(int32_t& x, int32_t& y) override {
        m_rec.Record("ClientToScreen", x, y);
        return m_fnClientToScreen ? m_fnClientToScreen(x, y) : false;
    }
    void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) override {
        m_rec.Record("SetProjectionFrustum", nFlag);
        if (m_fnSetProjectionFrustum) m_fnSetProjectionFrustum(frustum, nFlag);
    }
    void FreePaneBackground() override {
        m_rec.Record("FreePaneBackground");
        if (m_fnFreePaneBackground) m_fnFreePaneBackground();
    }
    void BeforeStyleLoad() override {
        m_rec.Record("BeforeStyleLoad");
        if (m_fnBeforeStyleLoad) m_fnBeforeStyleLoad();
    }
    void AfterStyleLoad() override {
        m_rec.Record("AfterStyleLoad");
        if (m_fnAfterStyleLoad) m_fnAfterStyleLoad();
    }
    void SetPendingHandOver(CPolyGroup* pThing, CActor* pActor) override {
        m_rec.Record("SetPendingHandOver");
        if (m_fnSetPendingHandOver) m_fnSetPendingHandOver(pThing, pActor);
    }
    void StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) override {
        m_rec.Record("StartChatEntry", strText, nCaret, nLimit);
        if (m_fnStartChatEntry) m_fnStartChatEntry(strText, nCaret, nLimit);
    }
    void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) override {
        m_rec.Record("RegisterPlace", nPlaceAtom, strRoom);
        if (m_fnRegisterPlace) m_fnRegisterPlace(nPlaceAtom, strRoom);
    }
    int ShellOpenFile(const std::string& strPath) override {
        m_rec.Record("ShellOpenFile", strPath);
        return m_fnShellOpenFile ? m_fnShellOpenFile(strPath) : CNullShellPort::ShellOpenFile(strPath);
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
};

}  // namespace basetest
