/*
 * Shows script output in the source editor's console and installs that route as the console hooks.
 * Text given to the hook passes through SrcEditConsoleText, which looks up and updates the console
 * on the main thread.
 */
#include "script/sysfuncs/SrcEditConsole.h"

#include "script/compiler/SrcEdit.h"
#include "script/sysfuncs/OutputSysfuncs.h"
#include "script/sysfuncs/ShellHooks.h"

bool SrcEditConsoleText(const std::string& strText, bool bAppend) {
    bool bShown = false;
    auto fn = [&] {
        CSrcEditDlg* pConsole = CSrcEditDlg::GetConsole();
        if (!pConsole) return;
        if (bAppend)
            pConsole->AppendConsoleText(strText);
        else
            pConsole->SetConsoleText(strText);
        bShown = true;
    };
    // The answer is false both when the queue is closed and when no console serves.
    return RunOnMainThread(fn, bAppend ? kSrcEditAppendConsole : kSrcEditSetConsole) && bShown;
}

void InstallSrcEditConsole() {
    SrcEditInstall();
    SetSrcEditOutHook(OutValue);
    CConsoleHooks console;
    // Asked on script threads, which must not reach an editor the main thread may close.
    console.m_fnWindow = [] { return CSrcEditDlg::ConsoleWindow(); };
    console.m_fnSetConsoleText = [](std::string_view text) {
        SrcEditConsoleText(std::string(text), false);
    };
    SetConsoleHooks(std::move(console));
}
