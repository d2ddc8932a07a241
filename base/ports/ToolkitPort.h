#pragma once

// The port of subsystem 5 ui/toolkit (its windows): what display-free code needs of the toolkit's windows: message, problem and information boxes, popup menus, style objects.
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

class IToolkitPort {
public:
    virtual ~IToolkitPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // The question dialog with a resource string; true when confirmed.
    virtual bool Question(int32_t nString) = 0;
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullToolkitPort : public IToolkitPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    bool Question(int32_t) override { return false; }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IToolkitPort> InstallToolkitPort(std::shared_ptr<IToolkitPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IToolkitPort> ToolkitPort();
bool ToolkitPortInstalled();
