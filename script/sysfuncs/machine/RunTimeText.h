#pragma once

// Script text that exists only at run time (settings' command lists, exec lines of imported
// files, menu actions, typed text) compiled into free-standing routines. A text that begins with
// "." is a statement list (ACTION) without the "."; any other is an expression, compiled as
// "RETURN " and the text (FUNCTION). Compilation errors are logged, never shown (QUIET).
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>

#include "script/runtime/Poly.h"

struct Routine;
union CCell;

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

// StringExec's temporary code: the code block of a routine compiled from the text (as
// CompileString), kept until StringExecFree; null when it did not compile or the script system
// has not started. The free of a code block that StringExecCompile did not give does nothing.
const CCell* StringExecCompile(const char* pChars, uint32_t nLength);
void StringExecFree(const CCell* pCode);
// The temporary routines of StringExec not freed yet.
size_t StringExecLiveCount();

// Runs an exec line of an imported file (ExecString); nothing while the script system is down.
void RunTimeTextExecLine(const std::string& strText);

// Run-time text compiles from the script system's start to its end; the end frees the code that
// a THROW left behind.
void RunTimeTextInit();
void RunTimeTextExit();
