#pragma once

// What the subcommands that compile a source file share: reading the file, printing the
// compiler's messages, and cutting the file into entities and compiling each one as an import
// would.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CCompiler;
struct Routine;

// Source files are read whole; a larger one is refused.
inline constexpr uintmax_t kTrolmMaxSourceSize = 16u << 20;

// The text of the one file named in args; false after printing "trolm COMMAND: ..." to stderr.
bool TrolmReadSource(const char* pszCommand, std::span<char* const> args, std::string& strSource);
// A regular file of at most kTrolmMaxSourceSize bytes: no folder, device or FIFO. It is looked
// at, not opened.
bool TrolmIsReadableFile(const char* pszFile);
// The text of the file; false after printing "trolm COMMAND: cannot read FILE" to stderr.
bool TrolmReadFile(const char* pszCommand, const char* pszFile, std::string& strSource);

// Prints each message of the compilation as it is reported: "!LEVEL TEXT".
void TrolmPrintMessages(CCompiler& c);

// Called after a FUNCTION, ACTION, ON method or run-time text compiled without ending.
using TrolmRoutineFn = std::function<void(CCompiler& c, Routine& routine)>;

// Compiles each entity of the source with the user block's options, printing its header
// (keyword in capitals and names, "TEXT" for run-time text), its messages, fnRoutine's output or
// a CLASS's member slots, and "errors: N[, compilation ended]". A text without any header line
// is run-time text: one statement list. CLASSes enter the class table, so that ON methods later
// in the file find their members; POSTUREs and TEMPLATEs print their entries (a PARENT is not
// looked up). False when a compilation ended.
bool TrolmCompileEntities(const std::string& strSource, const TrolmRoutineFn& fnRoutine);
