#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The utility library (Ovutil): folder settings checked on reading, starting programs and
// documents, the clipboard, and the files of a folder by age. Failures are reported with the
// program's boxes.

// Directories\<name>, with a trailing separator. Empty: the default when one is given, else the
// base folder, unchecked. A folder that does not exist is reported (".Invalid directory '%s' for
// '%s'", an OK box only shown with ShowInternal) and gives an empty text when bEmptyOnError is
// set, else the base folder.
std::string GetDirSetting(const char* pszName, const char* pszDefault, bool bEmptyOnError);
// Stores the drive (at most 2 characters) and the folder (at most 256) of a Windows-style path as
// Directories\<name>.
bool PutDirSettingOfPath(const char* pszName, const char* pszPath);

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

// Adds one text per file of the search pattern (dot files and folders left out): its age (now
// minus its last change, in 100 ns) as "%8x%8x" of the high and low 32 bits, then its name, so
// that sorting the texts sorts the files by age. Empties the array first unless bAppend is set.
// Answers the number of texts in the array.
int TimeFlaggedDirToStrArray(const char* pszPattern, std::vector<std::string>& array, bool bAppend);

// Texts compared byte by byte, as unsigned characters: <0, 0 or >0.
using StringCompare = int (*)(const std::string& a, const std::string& b);
int CompareStringsAsc(const std::string& a, const std::string& b);
int CompareStringsDesc(const std::string& a, const std::string& b);
void StrArraySort(std::vector<std::string>& array, StringCompare fnCompare);
