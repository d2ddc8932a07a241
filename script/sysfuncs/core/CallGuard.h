#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "script/runtime/Poly.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/core/Sysfunc.h"

struct Routine;

// Guards that handlers call where a script could reach beyond its own: paths, program files,
// threads and disabled functions, and the reports for wrong arguments. Nothing checks a
// function's capability class at run time; each handler calls the guard it needs.

// The program folder as scripts write it: the base folder with a trailing '/'.
std::string ProgramFolder();
// "D:\Tessarand\" with the installation drive (Initial\InstallCDDrive; a letter before A gives
// E). On this host it names the base folder too.
std::string InstallDrivePrefix();

// A path that may be read, queried or opened: it lies in the program folder or below the drive
// prefix, holds no parent step, and its host path does not leave the base folder (symlinks
// followed). Answers the host path to use, or nothing.
std::optional<std::filesystem::path> ResolveAllowedPath(std::string_view path);
bool IsAllowedPath(std::string_view path);
// The host path of an allowed path; otherwise reports ".Attempt to access path '%s'" and raises
// the script exception, so the handler does not go on.
std::filesystem::path CheckPathAccess(const char* pszPath);
// The same drive root as the program folder: the first three characters, case ignored.
bool IsOnProgramDrive(std::string_view path);

// A path that a script may create, write, or rename or move to: in the program folder (not the
// drive prefix), no parent step, not a program file. Program files are those with one of the
// extensions the system runs, ".desktop" entries, and existing files that may be executed.
std::optional<std::filesystem::path> ResolveWritablePath(std::string_view path);
bool IsProgramFileName(std::string_view path);
// Otherwise reports ".Attempt to write file '%s'" and raises the script exception.
std::filesystem::path CheckWriteAccess(const char* pszPath);

// The name of the system function whose record holds the handler, "?" when none does.
const char* SysfuncName(SysfuncHandler pHandler);

// For handlers that must run on the main thread: true there; elsewhere reports
// "Sysfunc '%s' asserts IsMainThread()" and answers false, and the handler returns its neutral
// result without doing anything.
bool SysfuncOnMainThread(SysfuncHandler pHandler);
void SysfuncMainThreadError(SysfuncHandler pHandler);

// A disabled function was called: "Attempt to call Sysfunc '%s()'" is a run-time error on the
// developers' machines and only a debug-log line elsewhere.
void SysfuncRestrictedCall(SysfuncHandler pHandler);
// A disabled function whose first argument tells what was wanted: "Attempt to call Sysfunc
// '%s(%s)'" is a run-time error on every machine.
void SysfuncRestrictedCallArgs(SysfuncHandler pHandler, const CPoly& first);
// The upper-cased computer name names a developer machine.
bool IsDeveloperMachine(std::string_view computerName);
// The host's name, as the computer name.
std::string ComputerName();

// An argument of a type the handler cannot use: names the first of the first ten (at most the
// record's maximum) whose mask rejects it, or, when all fit, reports a general argument error.
void SysfuncArgTypeError(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs);
// For handlers that read arguments by their type, which a LOCAL may hold in any: true when each
// of the first ten arguments (at most the record's maximum) fits its mask, NIL counting as left
// out in an optional place. Otherwise the culprit is reported as SysfuncArgTypeError names it
// ("Arg %u for sysfunc '%s' has type %s instead of%s\n%s") and false; the handler then returns
// SysfuncNeutralResult without doing anything.
bool SysfuncArgsFit(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs);
// The same for the arguments at these places (from 0) only, where the others take defaults of
// any type.
bool SysfuncArgsFit(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs,
                    std::initializer_list<uint32_t> places);
// The default of the record's result type (PolyDefaultValue); NIL for a handler without record.
CPoly SysfuncNeutralResult(RuntimeThread& thread, SysfuncHandler pHandler);
// A POINTER of another class than the one expected.
void SysfuncPtrClassError(SysfuncHandler pHandler, const CPoly& value, uint32_t nExpectedClass);

// What the runtime's argument exits read of the record that holds a handler: the checked tables
// first, then any record; false for none.
bool SysfuncArgCheck(SysfuncHandler pHandler, CArgCheck& check);

// The routine a value names: a ROUTINE_HANDLE (not an ON method), or a SYMBOL or STRING looked
// up in the routine table (compiled on demand) while it runs. Null for SYMBOL 0 or a STRING without atom; for anything else that
// names no routine, after the debug-log line "%s(): Routine '%s' invalid". The record stays
// its owner's.
Routine* SysfuncRoutineInvalid(SysfuncHandler pHandler, const CPoly& value);
