#pragma once

// The open files of scripts: a FILE_HANDLE POINTER names a platform::File in the handle table,
// looked up with that class on every use, so a closed, forged or mistyped handle never reaches a
// file.
#include <memory>

#include "platform/files/File.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

// A POINTER of class FILE_HANDLE naming the open file; NIL when the handle table is full.
CPoly NewFileHandle(std::unique_ptr<platform::File> pFile);
// The open file a FILE_HANDLE names; null for a stale or forged handle, which sets last error 6.
std::shared_ptr<platform::File> FileOfHandle(const CPoly& handle);
// Frees the handle and closes the file (once no other call uses it); false for a handle that
// names no open file, or a failed close with its last error.
bool CloseFileHandle(const CPoly& handle);
// The open file that argument nIndex names. A strict place takes only a POINTER (another type is
// the argument-type report); a tag-only place takes any POINTER (another type is the value's own
// type error). Either way the handle must name a live FILE_HANDLE, else the pointer-class report:
// never another file. Null after a report, with last error 6.
std::shared_ptr<platform::File> FileHandleArg(SysfuncHandler pHandler, const CPoly* pArgs,
                                              uint32_t nArgs, uint32_t nIndex, bool bStrict);
