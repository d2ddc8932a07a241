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
#include <array>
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
class CActor;
class CPolyGroup;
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

class IShellPort {
public:
    virtual ~IShellPort() = default;
    // [h2]
    // Whether the 3-D view exists.
    virtual bool ViewExists() = 0;
    // A system key-down with the Alt context; non-zero when the view used the key.
    virtual int HandleAltKey(uint32_t nKey, uint32_t nFlags) = 0;
    // Function key 1..12.
    virtual void OnFunctionKey(int32_t nKey) = 0;
    // A point of the view's client area to the screen; false without a view.
    virtual bool ClientToScreen(int32_t& x, int32_t& y) = 0;
    // Left, right, bottom, top, near, far.
    virtual void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) = 0;
    // Frees the painted panes' shared background picture (they make a new one when painted).
    virtual void FreePaneBackground() = 0;
    // Before a style is loaded the busy animation stops; after it, the windows that keep style
    // objects renew them and repaint.
    virtual void BeforeStyleLoad() = 0;
    virtual void AfterStyleLoad() = 0;
    // A thing dropped on another user's actor waits for the offer.
    virtual void SetPendingHandOver(CPolyGroup* pThing, CActor* pActor) = 0;
    // The main frame's chat line: text set, caret at nCaret and scrolled into view, focus, at most
    // nLimit characters.
    virtual void StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) = 0;
    // Registers a room name under the atom of a place text.
    virtual void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) = 0;
    // Opens a file or folder with the desktop's opener; 1 when started.
    virtual int ShellOpenFile(const std::string& strPath) = 0;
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
class CNullShellPort : public IShellPort {
public:
    // [h2]
    bool ViewExists() override { return false; }
    int HandleAltKey(uint32_t, uint32_t) override { return 0; }
    void OnFunctionKey(int32_t) override {}
    bool ClientToScreen(int32_t&, int32_t&) override { return false; }
    void SetProjectionFrustum(const std::array<double, 6>&, int32_t) override {}
    void FreePaneBackground() override {}
    void BeforeStyleLoad() override {}
    void AfterStyleLoad() override {}
    void SetPendingHandOver(CPolyGroup*, CActor*) override {}
    void StartChatEntry(const std::string&, int32_t, int32_t) override {}
    void RegisterPlace(uint32_t, const std::string&) override {}
    // Without a shell, the platform's opener.
    int ShellOpenFile(const std::string& strPath) override;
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
std::shared_ptr<IShellPort> InstallShellPort(std::shared_ptr<IShellPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IShellPort> ShellPort();
bool ShellPortInstalled();
