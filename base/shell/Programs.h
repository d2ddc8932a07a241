#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The utility library (Ovutil): starting programs and documents, and the clipboard. Failures
// are reported with the program's boxes. Its folder settings are in
// base/settings/FolderSettings.h, its files by age in base/files/FilesByAge.h.

// Puts nLength bytes of the 1252 text (0: up to its NUL) on the clipboard. Without a clipboard
// "Failed to open clipboard" is reported and the answer is false.
bool CopyToClipboard(const char* pszText, size_t nLength = 0);

// Starts a command line (quotes group, nothing is expanded, no shell) detached, in the base
// folder. A failure is reported as "Process file: %s (Title: %s)" ("Process file: %s" without a
// title) with the system error, and gives false.
bool StartProcess(const char* pszCommandLine, const char* pszTitle);

// Verbs of ShellExecFile.
inline constexpr int kVerbDefault = 0;
inline constexpr int kVerbOpen = 1;
inline constexpr int kVerbPrint = 2;
inline constexpr int kVerbExplore = 3;
// Runs an executable file with its parameters as arguments, or hands any other file to the
// desktop's document handling by the verb (open; print; explore opens the file's folder), in the
// base folder. Failures are reported unless bQuiet is set; an exhausted system always is. The
// show command has no counterpart on this host.
bool ShellExecFile(const char* pszFile, const char* pszParams, int nVerb, bool bQuiet,
                   int nShowCommand);
// The report of a request the shell refused, as ShellExecFile gives it: exhausted resources
// always, any other system error code unless bQuiet is set.
void ShellExecRefused(const char* pszFile, uint32_t nError, bool bQuiet);
// The addresses ShellExecFile hands to the desktop's opener as they are, for any verb: those
// that begin with "http://", "https://" or "mailto:" (case ignored).
bool IsDesktopUrl(std::string_view text);
