#pragma once

// The port of subsystem 14 app, 15 ui/windows: what lower code needs of the application shell and its windows: the main frame, the 3D view, the log view, the master tick, dialogs of the application.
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
// User messages of the main frame.
inline constexpr uint32_t kMsgOwnerPutDown = 1241;      // x, z, heading
inline constexpr uint32_t kMsgFurnitureChanged = 1277;  // name atom
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IShellPort {
public:
    virtual ~IShellPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // The master tick on the main view: SetMainTick starts (nOn != 0) or stops it and answers the
    // system's timer result; MainTickRunning tells whether it runs.
    virtual int SetMainTick(int nOn) = 0;
    virtual bool MainTickRunning() = 0;
    // Shows the URL in the main view, switching the frame to browser mode first when asked.
    virtual void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) = 0;
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // A user message to the main frame with its arguments.
    virtual void PostUserMessage(uint32_t nMessage, double a, double b, double c) = 0;
    // The point the 3-D view keeps as the reference of a drag.
    virtual CVector DragReference() = 0;
    // Restarts the timer that clears the 3-D view's message line.
    virtual void StartMessageTimer() = 0;
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // The user interface speaks German (the source store's import caption).
    virtual bool GermanUI() = 0;
    // The program runs from CD: the source store opens for reading only.
    virtual bool CDMode() = 0;
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullShellPort : public IShellPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    int SetMainTick(int) override { return 0; }
    bool MainTickRunning() override { return false; }
    void MainFrameNavigate(const std::string&, bool) override {}
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    void PostUserMessage(uint32_t, double, double, double) override {}
    CVector DragReference() override { return {}; }
    void StartMessageTimer() override {}
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    bool GermanUI() override { return false; }
    bool CDMode() override { return false; }
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IShellPort> InstallShellPort(std::shared_ptr<IShellPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IShellPort> ShellPort();
bool ShellPortInstalled();
