#pragma once

// The client's real start on a fresh base folder up to the guest's house in the 3-D view, shared
// by the cases of the start-to-room program (a start takes seconds): the first case that asks for
// it starts the client, so the start's checks count in that case, and the suite's end ends it.
#include <gtest/gtest.h>

#include <cstdint>

#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

class CMainFrameWnd;
class CMHtmlViewWnd;
class CTessarandViewWnd;

struct CGuestsHouse {
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base{"start-to-room"};
    CMainFrameWnd* pWnd = nullptr;
    CMHtmlViewWnd* pHtml = nullptr;
    CTessarandViewWnd* pView = nullptr;
    uint32_t nPreviousMain = 0;
    // The desktop's drag side was installed before the start, so the suite's end removes it.
    bool bDragInstalled = false;
    // The modules' start ran, so the suite's end ends them.
    bool bStarted = false;
    // The start went through all its steps (a check on the way may have failed).
    bool bInHouse = false;
};

// The started client in the guest's house, started at the first call; null when its start failed.
CGuestsHouse* GuestsHouse();
// Whether the 3-D view's window shows a room: the room's surfaces and the own actor (eight colours
// or more), not only the room's plain colour (none on over 90 % of it).
bool ViewShowsARoom(CTessarandViewWnd& view);

class StartToRoomUi : public ::testing::Test {
public:
    // Closes the frame and ends the client the cases shared.
    static void TearDownTestSuite();
};
