#pragma once

// What actors need of their own windows (information card, talk window), which live in the
// user-interface target of this subsystem and install these when they start.
#include <functional>

struct CActorWindowHooks {
    // Destroys a talk window registered with an actor that ends.
    std::function<void(void* pWindow)> m_fnDestroyTalkWindow;
};

// The installed set; members left empty do nothing.
const CActorWindowHooks& ActorWindowHooks();
// Installs the set and answers the previous one. Main thread.
CActorWindowHooks SetActorWindowHooks(CActorWindowHooks hooks);
