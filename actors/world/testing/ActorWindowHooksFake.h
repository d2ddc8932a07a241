#pragma once

// Records what actors ask of their windows: "DestroyTalkWindow" and "RefreshTalkPicture" with
// the window's address, "RefreshInfoCard" with the actor's; "CreateTalkWindow", "OpenInfoCard"
// and "WhisperDlg" with the actor's name, "SetTalkSlot" with the window's number (1 for the
// first made) and the slot, "VisitorConfirm" with the actor's name and the text.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "base/testing/CallRecorder.h"

namespace actorworldtest {

class CActorWindowHooksFake {
public:
    basetest::CCallRecorder m_rec;
    // What the next window requests do: make a window, fail (null) or throw.
    enum class EWindow { Make, Fail, Throw };
    EWindow m_eNextWindow = EWindow::Make;
    bool m_bThrowInfoCard = false;
    int m_nConfirm = 1;

    // The window made n-th (1 for the first); null outside the made ones.
    void* Window(size_t n) { return n >= 1 && n <= m_nMade ? &m_windows[n - 1] : nullptr; }
    // The number of a window made here; 0 for any other pointer.
    size_t WindowNumber(const void* pWindow) const {
        for (size_t i = 0; i < m_nMade; ++i)
            if (pWindow == &m_windows[i]) return i + 1;
        return 0;
    }

    CActorWindowHooksFake() {
        CActorWindowHooks hooks;
        hooks.m_fnDestroyTalkWindow = [this](void* pWindow) {
            m_rec.Record("DestroyTalkWindow", uint64_t(reinterpret_cast<uintptr_t>(pWindow)));
        };
        hooks.m_fnRefreshTalkPicture = [this](void* pWindow) {
            m_rec.Record("RefreshTalkPicture", uint64_t(reinterpret_cast<uintptr_t>(pWindow)));
        };
        hooks.m_fnRefreshInfoCard = [this](CActor* pActor) {
            m_rec.Record("RefreshInfoCard", uint64_t(reinterpret_cast<uintptr_t>(pActor)));
        };
        hooks.m_fnCreateTalkWindow = [this](CActor* pActor) -> void* {
            m_rec.Record("CreateTalkWindow", pActor->GetName());
            if (m_eNextWindow == EWindow::Throw) throw std::runtime_error("no window");
            if (m_eNextWindow == EWindow::Fail || m_nMade == m_windows.size()) return nullptr;
            return &m_windows[m_nMade++];
        };
        hooks.m_fnSetTalkSlot = [this](void* pWindow, int32_t nSlot) {
            m_rec.Record("SetTalkSlot", WindowNumber(pWindow), nSlot);
        };
        hooks.m_fnOpenInfoCard = [this](CActor* pActor) {
            m_rec.Record("OpenInfoCard", pActor->GetName());
            if (m_bThrowInfoCard) throw std::runtime_error("no card");
        };
        hooks.m_fnWhisperDlg = [this](CActor* pActor) {
            m_rec.Record("WhisperDlg", pActor->GetName());
        };
        hooks.m_fnVisitorConfirm = [this](CActor* pActor, const std::string& strText) {
            m_rec.Record("VisitorConfirm", pActor->GetName(), strText);
            return m_nConfirm;
        };
        m_prev = SetActorWindowHooks(std::move(hooks));
    }
    ~CActorWindowHooksFake() { SetActorWindowHooks(std::move(m_prev)); }
    CActorWindowHooksFake(const CActorWindowHooksFake&) = delete;
    CActorWindowHooksFake& operator=(const CActorWindowHooksFake&) = delete;

private:
    CActorWindowHooks m_prev;
    std::array<char, 8> m_windows{};
    size_t m_nMade = 0;
};

}  // namespace actorworldtest
