#include "app/frame/FrameOwner.h"

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/program/AppHooks.h"

namespace {

// The template's sound of a new body has no place in the program's start; the flag comes back
// however the creation ends.
struct CSilentInterface {
    CSilentInterface() { InterfaceSoundsAllowed = false; }
    ~CSilentInterface() { InterfaceSoundsAllowed = true; }
};

}  // namespace

CActor* FrameCreateOwner() {
    CActor* pOwner = nullptr;
    {
        CSilentInterface silent;
        pOwner = OwnerCreateActor(nullptr, true, true);
    }
    if (pOwner) pOwner->SetVisible(false, false);
    return pOwner;
}
