#pragma once

// What the program-execution functions need of the application shell, which starts later: the
// main frame's user message 1293 that starts the user's e-mail client. The shell installs the
// set; the call is sent to the main thread and waited for. Without it there is no main window.
#include <functional>
#include <string>

struct CMainFrameHooks {
    // Starts the e-mail client; true once the main frame has handled the message.
    std::function<bool(const std::string& strParams)> m_fnStartEmailClient;
};

// Installs a set and answers the one it replaces.
CMainFrameHooks SetMainFrameHooks(CMainFrameHooks hooks);
// Sends message 1293 to the main frame and waits for its answer; false without the shell or
// when the main thread no longer takes messages.
bool SendStartEmailClient(const std::string& strParams);
