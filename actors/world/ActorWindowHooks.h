#pragma once

// What actors need of their own windows (information card, talk window), which live in the
// user-interface target of this subsystem and install these when they start.
#include <cstdint>
#include <functional>
#include <string>

class CActor;
struct CCardQuestion;

struct CActorWindowHooks {
    // Destroys a talk window registered with an actor that ends.
    std::function<void(void* pWindow)> m_fnDestroyTalkWindow;
    // The actor's picture changed (a new expression): a registered talk window and the open
    // information card of that actor draw it again.
    std::function<void(void* pWindow)> m_fnRefreshTalkPicture;
    std::function<void(CActor* pActor)> m_fnRefreshInfoCard;
    // A talk window for the actor (no text, mode 0); null when its creation fails. It may
    // throw. The window is then told the slot it holds with the actor.
    std::function<void*(CActor* pActor)> m_fnCreateTalkWindow;
    std::function<void(void* pWindow, int32_t nSlot)> m_fnSetTalkSlot;
    // The actor's information card (mode 1): the main frame disabled and the card shown without
    // activation. It may throw.
    std::function<void(CActor* pActor)> m_fnOpenInfoCard;
    // The whisper dialog for the actor, modal.
    std::function<void(CActor* pActor)> m_fnWhisperDlg;
    // VisitorConfirm: the question with the actor's portrait; non-zero when confirmed.
    std::function<int(CActor* pActor, const std::string& strText)> m_fnVisitorConfirm;
    // A peer's question on the question card, modal; the card sends the answer itself.
    std::function<int(const CCardQuestion& question)> m_fnShowQuestion;
};

// The installed set; members left empty do nothing.
const CActorWindowHooks& ActorWindowHooks();
// Installs the set and answers the previous one. Main thread.
CActorWindowHooks SetActorWindowHooks(CActorWindowHooks hooks);
