#pragma once

// The port of subsystem 9 actor model, 10 actors in the world: what lower code needs of actors: the owner's actor, templates and postures of live actors, souls, servants and puppets.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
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

// [h2 fwd]
// One of the own actor's self actions: its atom and its text (name, tab, shortcut).
struct CSelfAction {
    uint32_t m_nAtom = 0;
    std::string m_strText;
};
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IActorsPort {
public:
    virtual ~IActorsPort() = default;
    // [h2]
    // The own actor's self actions.
    virtual std::vector<CSelfAction> SelfActions() = 0;
    // The own actor's soul answer to the action's query (-3); 0 for none, NIL or no method.
    virtual int32_t SoulQuery(uint32_t nAtom) = 0;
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

// The answers while the owner is not installed.
class CNullActorsPort : public IActorsPort {
public:
    // [h2]
    std::vector<CSelfAction> SelfActions() override { return {}; }
    int32_t SoulQuery(uint32_t) override { return 0; }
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

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IActorsPort> ActorsPort();
bool ActorsPortInstalled();
