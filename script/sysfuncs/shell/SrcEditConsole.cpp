/*
 * Writes text to the source editor's console on the main thread and installs the editor's hooks.
 */
#include "script/sysfuncs/shell/SrcEditConsole.h"

#include "script/compiler/SrcEdit.h"
#include "script/sysfuncs/shell/OutputSysfuncs.h"
#include "script/sysfuncs/shell/ShellCalls.h"

bool SrcEditConsoleText(const std::string& strText, bool bAppend) {
    // Tells a lambda that ran but found no console from one that passed the text on.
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
    return RunOnMainThread(fn, bAppend ? kSrcEditAppendConsole : kSrcEditSetConsole) && bShown;
}

void InstallSrcEditConsole() {
    SrcEditInstall();
}
