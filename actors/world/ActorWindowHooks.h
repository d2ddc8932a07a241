#pragma once

// What actors need of their own windows (information card, talk window), which live in the
// user-interface target of this subsystem and install these when they start.
#include <functional>

class CActor;

struct CActorWindowHooks {
    // Destroys a talk window registered with an actor that ends.
    std::function<void(void* pWindow)> m_fnDestroyTalkWindow;
    // The actor's picture changed (a new expression): a registered talk window and the open
    // information card of that actor draw it again.
    std::function<void(void* pWindow)> m_fnRefreshTalkPicture;
    std::function<void(CActor* pActor)> m_fnRefreshInfoCard;
};

// The installed set; members left empty do nothing.
const CActorWindowHooks& ActorWindowHooks();
// Installs the set and answers the previous one. Main thread.
CActorWindowHooks SetActorWindowHooks(CActorWindowHooks hooks);
