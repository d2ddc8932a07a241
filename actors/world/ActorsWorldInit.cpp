#include "actors/world/ActorsWorldInit.h"

#include <memory>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/CommunityLogIn.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "scene/plugin/RendererBinding.h"

namespace {

std::shared_ptr<IActorsPort> g_pReplaced;
std::shared_ptr<IActorsPort> g_pInstalled;
CActorWindowHooks g_windowHooks;

}  // namespace

const CActorWindowHooks& ActorWindowHooks() { return g_windowHooks; }

CActorWindowHooks SetActorWindowHooks(CActorWindowHooks hooks) {
    std::swap(g_windowHooks, hooks);
    return hooks;
}

void ActorsWorldInit() {
    if (g_pInstalled) return;
    g_pInstalled = std::make_shared<CActorsWorldPort>();
    g_pReplaced = InstallActorsPort(g_pInstalled);
    InitHttpRoute();
    // The plug-in asks for the ground under an actor it draws.
    SetRendererActorGround(AGI);
    // The registry started before this port was there to register the actor table.
    if (SyscallRunning()) ::SyscallTSInit();
}

void ActorsWorldExit() {
    if (!g_pInstalled) return;
    CommunityLogInExit();
    SyscallTSExit();
    if (RendererActorGround() == AGI) SetRendererActorGround(nullptr);
    // Only our own port goes; one installed over it since stays.
    if (ActorsPort() == g_pInstalled) InstallActorsPort(g_pReplaced);
    g_pInstalled.reset();
    g_pReplaced.reset();
}
