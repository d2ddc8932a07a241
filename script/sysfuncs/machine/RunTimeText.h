#pragma once

// Script text that exists only at run time (settings' command lists, exec lines of imported
// files, menu actions, typed text) compiled into free-standing routines. A text that begins with
// "." is a statement list (ACTION) without the "."; any other is an expression, compiled as
// "RETURN " and the text (FUNCTION). Compilation errors are logged, never shown (QUIET).
#include <cstdint>
#include <memory>

#include "script/runtime/Poly.h"

struct Routine;

// The routine of the text (compile-string block, __StringCompile), or null for an empty text or
// one that did not compile. Its code block lives while the routine is owned.
std::shared_ptr<Routine> CompileString(const char* pChars, uint32_t nLength);

// Compiles the text (run-time text block, __StringExec) and runs it at once on the calling
// thread; the routine is freed afterwards. The result goes to result, a constant of the text
// copied into the heap first. False when nothing ran (empty text, compile error).
bool ExecString(const char* pChars, uint32_t nLength, CPoly& result);

// Compiles the text as ACTION statements (a leading "." dropped; __StringExecThread), keeps the
// routine on the old-routines list and starts it on a new script thread: the thread handle, 0
// when nothing compiled, -1 when the thread could not start.
int64_t ExecStringOnThread(const char* pChars, uint32_t nLength);

// CompileString becomes the runtime's string-compile hooks (StringExec) and ExecString the
// source store's exec hook; the removal gives the previous ones back.
void InstallRunTimeTextHooks();
void RemoveRunTimeTextHooks();
