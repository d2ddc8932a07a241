#pragma once

// The object a script popup menu reports its chosen command to: an actor, a scene group, a room
// prop or the main view. The menu's owner value for scripts is made from MenuObject (a handle
// of the handle table) by the sink kind given to the host.
#include <cstdint>
#include <memory>

class CPopupMenuSink {
public:
    virtual ~CPopupMenuSink() = default;
    virtual int OnMenuCommand(uint32_t nCommand) = 0;
    // The actor (kind 1) or group (kind 2) the owner value stands for; null for none.
    virtual std::shared_ptr<void> MenuObject() { return nullptr; }
};
