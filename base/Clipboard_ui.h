#pragma once

// The clipboard of the toolkit, installed as the clipboard hook of base/AppHooks.h: the text
// goes on it as UTF-8 plain text, on the main thread (through the main task queue).
void InstallClipboardHook();
