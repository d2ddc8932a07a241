#pragma once

// What the toolkit, the geometry and the rooms need of the application shell: the 3-D view's
// keys and point conversion, the projection, the painted panes' shared background and the two
// moments around a style load. The shell installs the set once its view exists; until then
// there is no view, keys are not used and nothing else happens.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CActor;
class CPolyGroup;

struct CViewShellHooks {
    // Whether the 3-D view exists.
    std::function<bool()> m_fnViewExists;
    // A system key-down with the Alt context; non-zero when the view used the key.
    std::function<int(uint32_t nKey, uint32_t nFlags)> m_fnHandleAltKey;
    // Function key 1..12.
    std::function<void(int32_t nKey)> m_fnOnFunctionKey;
    // Converts a point of the view's client area to the screen; false without a view.
    std::function<bool(int32_t& x, int32_t& y)> m_fnClientToScreen;
    // Left, right, bottom, top, near, far.
    std::function<void(const std::array<double, 6>& frustum, int32_t nFlag)>
        m_fnSetProjectionFrustum;
    // Frees the painted panes' shared background picture (they make a new one when painted).
    std::function<void()> m_fnFreePaneBackground;
    // Before a style is loaded: the busy animation is stopped and closed.
    std::function<void()> m_fnBeforeStyleLoad;
    // After a style was loaded: the windows that keep style objects renew them and repaint.
    std::function<void()> m_fnAfterStyleLoad;
    // The view's pending hand-over: a thing dropped on another user's actor waits for the offer.
    std::function<void(CPolyGroup* pThing, CActor* pActor)> m_fnSetPendingHandOver;
    // The main frame's chat line (edit 101 of its chat pane): text set, caret at nCaret and
    // scrolled into view, focus, at most nLimit characters. Nothing without a main frame.
    std::function<void(const std::string& strText, int32_t nCaret, int32_t nLimit)>
        m_fnStartChatEntry;
    // The room-description processor: compiles the file into a stored room. The rooms
    // subsystem's own processor runs while this is unset.
    std::function<int(const std::string& strFile, const std::string& strPath,
                      bool bRecalcShadows, bool bRebuildCurrent)>
        m_fnProcessRoomDescription;
    // Registers a room name under the atom of a place text.
    std::function<void(uint32_t nPlaceAtom, const std::string& strRoom)> m_fnRegisterPlace;
};

CViewShellHooks SetViewShellHooks(CViewShellHooks hooks);

bool ShellViewExists();
int ShellHandleAltKey(uint32_t nKey, uint32_t nFlags);
void ShellOnFunctionKey(int32_t nKey);
bool ShellClientToScreen(int32_t& x, int32_t& y);
void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag);
void FreePaneBackground();
void ShellBeforeStyleLoad();
void ShellAfterStyleLoad();
void ShellSetPendingHandOver(CPolyGroup* pThing, CActor* pActor);
void ShellStartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit);
// Whether the shell replaced the room-description processor.
bool ShellHasRoomDescriptionProcessor();
int ShellProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                bool bRecalcShadows, bool bRebuildCurrent);
void ShellRegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom);
