#pragma once

// The source editor as the console of the output functions and of MessageBox, and its CALL
// results through Out. Script threads reach the console editor only through the main thread.
#include <string>

// Installs the editor's hooks (SrcEditInstall) and those of this layer. The output functions
// reach the console through the toolkit port, whose windows serve it.
void InstallSrcEditConsole();
// Sets (1085) or appends to (1086) the console line of the console editor; from a script thread
// the text is sent to the main thread, which the caller waits for. False when none serves or the
// queue is closed.
bool SrcEditConsoleText(const std::string& strText, bool bAppend);
