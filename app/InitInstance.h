#pragma once

// The application object's start (InitInstance), idle work and end in their order, without
// windows: the windows' parts come from the application object as calls (CAppWindowSteps), so
// that the client and a test run the one list with the real modules. Each step is noted by name
// as it begins (InitInstanceSteps), and the progress marker of a start that an exception ends
// counts them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Startup.h"

// What the windows add to the start; a call left empty is skipped.
struct CAppWindowSteps {
    // The wait cursor (true), early, or the arrow, once the listeners run.
    std::function<void(bool bWait)> fnCursor;
    // The splash made, shown and painted, the busy cursor on it.
    std::function<void()> fnSplash;
    // The program-wide drawing objects and the display sides of the libraries, once the modules
    // stand; the event loop's driver and the endpoint for other programs come with them.
    std::function<void()> fnWindowsStart;
    // The waiting windows' program, before the busy thread starts.
    std::function<void()> fnWaitProgram;
    // The document, the main frame and the start view; false when they cannot be made.
    std::function<bool()> fnCreateFrame;
    // The frame's placement and its chat pane ("ChatPaneQ7" as given), then shown.
    std::function<void(bool bChatPane)> fnPlaceFrame;
    // The splash destroyed.
    std::function<void()> fnEndSplash;
    // The frame on top, neither moved nor sized.
    std::function<void()> fnRaiseFrame;
    // The start page's command, posted.
    std::function<void()> fnStartPage;
    // Instead, for a start without a community (OfflineStartWanted), the frame's offline start,
    // posted.
    std::function<void()> fnOfflineStart;
};

// The client's start: true when the loop may run. False when another client took the start over
// (SecondInstance: nothing started, nothing to end), or when the start failed (what started is
// ended by ExitInstance).
// The modules' options are asked for where the modules start, after the source store's reset,
// and once before for the renderer probe's folder.
bool InitInstance(const CAppWindowSteps& windows,
                  const std::function<CStartupOptions()>& fnOptions);
inline bool InitInstance(const CAppWindowSteps& windows, const CStartupOptions& options) {
    return InitInstance(windows, [&options] { return options; });
}
// The names of the steps the last InitInstance began, in their order.
const std::vector<std::string>& InitInstanceSteps();
// Why the last InitInstance failed; empty when it did not, or left it to the trace log.
const std::string& InitInstanceError();
// Set when a running client took the start over; ExitInstance then ends no module.
bool SecondInstance();
// The sockets could be used and the porter started (or is still to start).
bool SocketsAvailable();

// The language of the resource pack "ResourceDLL" names: "LocDe.dll" German, "LocEn.dll"
// English (either case); empty: the locale's. Another name has no pack and falls back to English.
std::string ResourceLanguageOf(std::string_view strSetting);
// The pack "ResourceDLL" chooses loaded, English when it does not load. Its language.
std::string LoadResourceLibrary();

// The start's switches into the user settings ("WaitAnim" keeps "SmallScope"
// off); whether the small scope's pictures are asked for.
bool ReadStartSettings();

// The sockets' start: off with "NoSock" "1" without a word; else box 115 when no socket can be
// made at all, now or (bShowBox false) once ShowNoSocketsBox is called. Whether sockets are
// available.
bool StartSockets(bool bShowBox = true);
void ShowNoSocketsBox();

// The program's feature flags word as the start's settings make it.
uint32_t AppFeatureFlags();

// The idle work's calls that belong to windows; one left empty is skipped.
struct CAppIdleSteps {
    // Whether the main frame is the foreground window and the 3-D view exists; the view's idle
    // work with the count.
    std::function<bool()> fnViewActive;
    std::function<void(long)> fnViewIdle;
    // Whether the rooms window exists and whether it is in front; its information popup's idle
    // work with the count, or the popup closed.
    std::function<int()> fnRoomsWndState;  // 0 none, 1 behind, 2 in front
    std::function<void(long)> fnRoomsPopupIdle;
    std::function<void()> fnRoomsPopupClose;
    // The frame bar's hover tip checked (closed once the pointer has left).
    std::function<void()> fnFrameBarHover;
};
// The idle work after the toolkit's (bMore its answer): the view, the rooms window's popup, the
// frame bar's tip, the source editors' one restore, the compiler's buffers. Answers bMore.
bool AppOnIdle(const CAppIdleSteps& steps, long nCount, bool bMore);
// The names of the idle steps the last AppOnIdle ran, in their order.
const std::vector<std::string>& AppIdleSteps();

// The end: without a second instance the modules (ExitApp) and sound; always the external
// object. An exception is reported and answers 0; else nExit.
int ExitInstance(int nExit);
