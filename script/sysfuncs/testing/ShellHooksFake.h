#pragma once

// Recording fakes of the application's windows as the output, timer, progress and message-box
// functions see them (the shell's, and the source editor's console of the toolkit), in the
// shell and toolkit port fakes for the life of the object. Window ids are plain numbers the
// test chooses (0: the window does not exist); every call is recorded as a line of text, and
// whether it ran on the main thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace sysfunctest {

struct CWindowCall {
    std::string strCall;  // "AddLines 4 text", "Console text", "Box owner type caption|text" ...
    bool bMainThread = false;
    bool operator==(const std::string& s) const { return strCall == s; }
};

class CShellHooksFake {
public:
    CShellHooksFake() {
        basetest::CShellPortFake& shell = *m_shell;
        shell.m_fnOwnerWindow = [this] { return Read(m_nOwnerWindow); };
        shell.m_fnOpenProgressDlg = [this](const std::string& strCaption) {
            Record("OpenProgressDlg " + strCaption);
            std::lock_guard lock(m_mutex);
            m_bProgressOpen = true;
            return true;
        };
        shell.m_fnSetProgressDlgPos = [this](int32_t nPos) {
            Record("SetProgressDlgPos " + std::to_string(nPos));
            std::lock_guard lock(m_mutex);
            return m_bProgressOpen;
        };
        shell.m_fnProgressDlgClose = [this] {
            Record("ProgressDlgClose");
            std::lock_guard lock(m_mutex);
            m_bProgressOpen = false;
        };
        shell.m_fnMessageBox = [this](const std::string& strText, const char* pszCaption,
                                      uint32_t nType, uint32_t nOwner) {
            Record("Box " + std::to_string(nOwner) + " " + std::to_string(nType) + " " +
                   (pszCaption ? pszCaption : "<default>") + "|" + strText);
            // What the box's modal loop does meanwhile, once.
            std::function<void()> fnWhileShown;
            {
                std::lock_guard lock(m_mutex);
                fnWhileShown = std::exchange(m_fnWhileBoxShown, nullptr);
            }
            if (fnWhileShown) fnWhileShown();
            return Read(m_nBoxAnswer);
        };
        shell.m_fnLogViewWindow = [this] { return Read(m_nLogWindow); };
        shell.m_fnLogViewAddLines = [this](std::string_view text, int32_t nKind) {
            Record("AddLines " + std::to_string(nKind) + " " + std::string(text));
            return true;
        };

        basetest::CToolkitPortFake& console = *m_console;
        console.m_fnConsoleWindow = [this] { return Read(m_nConsoleWindow); };
        console.m_fnSetConsoleText = [this](std::string_view text) {
            Record("Console " + std::string(text));
        };
    }
    CShellHooksFake(const CShellHooksFake&) = delete;
    CShellHooksFake& operator=(const CShellHooksFake&) = delete;

    void SetWindows(uint32_t nLog, uint32_t nConsole, uint32_t nOwner = 0) {
        std::lock_guard lock(m_mutex);
        m_nLogWindow = nLog;
        m_nConsoleWindow = nConsole;
        m_nOwnerWindow = nOwner;
    }
    void SetBoxAnswer(int nAnswer) {
        std::lock_guard lock(m_mutex);
        m_nBoxAnswer = nAnswer;
    }
    void WhileNextBoxShown(std::function<void()> fn) {
        std::lock_guard lock(m_mutex);
        m_fnWhileBoxShown = std::move(fn);
    }
    std::vector<CWindowCall> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The calls' texts, and clears them.
    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const CWindowCall& call : m_calls) texts.push_back(call.strCall);
        m_calls.clear();
        return texts;
    }

private:
    template <class T>
    T Read(const T& value) {
        std::lock_guard lock(m_mutex);
        return value;
    }
    void Record(std::string strCall) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({std::move(strCall), platform::IsMainThread()});
    }

    std::mutex m_mutex;
    std::vector<CWindowCall> m_calls;
    uint32_t m_nLogWindow = 0x100101;
    uint32_t m_nConsoleWindow = 0x100102;
    uint32_t m_nOwnerWindow = 0;
    int m_nBoxAnswer = 1;
    bool m_bProgressOpen = false;
    std::function<void()> m_fnWhileBoxShown;
    // Last: the ports forget the members before the state they use goes.
    basetest::CPortFake<basetest::CShellPortFake> m_shell{
        &basetest::CShellPortFake::m_fnOwnerWindow,
        &basetest::CShellPortFake::m_fnOpenProgressDlg,
        &basetest::CShellPortFake::m_fnSetProgressDlgPos,
        &basetest::CShellPortFake::m_fnProgressDlgClose,
        &basetest::CShellPortFake::m_fnMessageBox,
        &basetest::CShellPortFake::m_fnLogViewWindow,
        &basetest::CShellPortFake::m_fnLogViewAddLines};
    basetest::CPortFake<basetest::CToolkitPortFake> m_console{
        &basetest::CToolkitPortFake::m_fnConsoleWindow,
        &basetest::CToolkitPortFake::m_fnSetConsoleText};
};

// Runs fn on a new script thread while this (the main) thread runs the main queue, as the event
// loop would, until fn has returned.
template <class Fn>
void RunOnScriptThread(Fn&& fn) {
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        RuntimeThread& runtime = NewRuntimeThread();
        fn();
        SimThreadEnd(runtime);
        bDone = true;
    });
    while (!bDone) {
        platform::MainQueue().RunPending();
        std::this_thread::yield();
    }
    worker.join();
}

}  // namespace sysfunctest
