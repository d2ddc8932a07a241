#pragma once

#include <span>
#include <string>
#include <string_view>

#include "script/compiler/TextEscape.h"
#include "tools/trolm/TrolmSession.h"

// Exit codes of trolm.
inline constexpr int kTrolmOk = 0;
inline constexpr int kTrolmFailed = 1;  // the compilation or the run ended in an error
inline constexpr int kTrolmUsage = 2;   // wrong arguments, unreadable files
// trolm run: a compile error, and a call that a run-time error (or a THROW) ended.
inline constexpr int kTrolmCompileError = 2;
inline constexpr int kTrolmRunError = 3;
// The program could not go on (its crash report is in the trace log); it ended through its exit
// steps.
inline constexpr int kTrolmFatal = 4;

// The text with every byte outside printable ASCII, and the backslash, written as an escape
// (\n, \r, \t, \\, \xHH), so that output stays one line per item: as the compiler's listings.
inline std::string TrolmEscape(std::string_view text) { return EscapedText(text); }

// The subcommands; args are what follows the subcommand's name.
int TrolmTokens(CTrolmSession& session, std::span<char* const> args);
int TrolmCode(CTrolmSession& session, std::span<char* const> args);
int TrolmTree(CTrolmSession& session, std::span<char* const> args);
int TrolmRun(CTrolmSession& session, std::span<char* const> args);
