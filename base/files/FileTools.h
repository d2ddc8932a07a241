#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/math/CalendarTime.h"

// The tool library's (Misctool) file and folder functions: whole files, sizes and times, temporary,
// dated, numbered and content-named files, folder listings and creation, deletion by pattern, and
// the checking and cutting of names. Paths are Windows-style 1252 texts as the host layer's
// HostPath takes them (a path that begins with "/" is a host path). Nothing here throws: failures
// are results, and the folder scans catch everything, trace it and answer what they have.

// A path buffer: the platform's path limit, terminator included.
inline constexpr size_t kMaxPath = 260;
// The largest file ReadWholeFile takes.
inline constexpr size_t kMaxWholeFile = 5'000'000;

// The host path of a path as these functions take it; null is the empty path.
std::filesystem::path HostPathOf(const char* pszPath);

// The file's bytes followed by a NUL that the length counts; empty when the file cannot be
// opened, emptied when it is read short.
std::string FileToString(const char* pszPath);
// A file of 1 to kMaxWholeFile bytes in a new block of size + 1, NUL-terminated: 1. 0 and no
// block for an empty or larger file, one that cannot be opened, or one read short.
int ReadWholeFile(const char* pszPath, std::unique_ptr<char[]>& pBlock, size_t& nSize);
// Reads a file smaller than nCapacity into the buffer, terminates it and leaves its size in
// nCapacity: 1. 0 for an empty file, one not smaller than the capacity, or a failure.
int ReadFileToBuffer(const char* pszPath, char* pBuf, size_t& nCapacity);
// Up to nCount bytes from the start: the number read, 0 on any failure.
size_t ReadFileBytes(const char* pszPath, void* pBuf, size_t nCount);
// 0 when the file cannot be opened.
uint64_t GetFileSizeByName(const char* pszPath);
// The last write time as a file time (100 ns since 1601, UTC); 0 when the file cannot be opened.
int GetFileWriteTime(const char* pszPath, uint64_t& nFileTime);
// Sets the file's access and write times (the host has no creation time to set) while holding
// it for writing without sharing: 1, or 0.
int SetFileTimes(const char* pszPath, uint64_t nFileTime);
// 1 when the path exists and is a folder.
int IsDirectory(const char* pszPath);

namespace platform {
class File;
}
// "%d-%d-%d-%d-%d-%d-%d" of the open file's write time in UTC: day of week (0 = Sunday), day,
// month, year, hour, minute, second. Empty when the time cannot be read. Answers pszOut.
char* FileTimeText(const platform::File& file, char* pszOut, size_t nSize);
// The seven fields of FileTimeText back to a file time (the day of week is not checked): 1. 0
// as soon as a field is missing; a date the platform refuses traces "ST2FT %d\n" with the
// system error code and gives 0.
int TextToFileTime(const char* pszText, uint64_t& nFileTime);

// Appends "\" unless the text ends with one (or is empty); the buffer holds kMaxPath.
char* AppendBackslash(char* pszFolder);
std::string& AppendBackslash(std::string& strFolder);
// A new empty file "Q7…" in the temporary folder, its path (never re-cased) in the buffer of
// kMaxPath: ending ".TMP", or the extension given (cut to four characters with its dot). Null
// for a null buffer or when no file could be made. The name carries this process's id, so that
// RemoveStaleTempFiles can tell what a killed process left.
char* MakeTempFileName(char* pszOut, const char* pszExt = nullptr);
// Removes the "Q7…" files with extension ".TMP" of the temporary folder whose process is gone;
// how many.
size_t RemoveStaleTempFiles();
// The name after the last separator ("\" or "/"), the whole text without one; cut to nSize.
char* FileNameOfPath(const char* pszPath, char* pszOut, size_t nSize);
// From the last "." on, dot included; null when there is no dot.
char* GetExtension(const char* pszPath, char* pszOut, size_t nSize);
// The title (between the last separator and the last dot of the name) upper-cased; null for a
// null path.
char* FileTitleUpper(const char* pszPath, char* pszOut, size_t nSize);
// 0 for a null or empty name, one that begins with ".", or one holding "*", "\", "/", "?", "|"
// or a control character (a name must stay one name in its folder); else 1.
int IsValidFileName(const char* pszName);
// A name from outside that may become part of a path: no separators, no "..", no ":" and no
// control characters, not empty, at most nMax characters.
bool IsPlainFileName(const std::string& strName, size_t nMax = 260);
// Replaces what IsValidFileName refuses inside a name by "_".
void MakeValidFileName(char* pszName);
// "%04d-%02d-%02d.%s" of year, month, day and the extension.
char* DatedFileName(const SYSTEMTIME& date, const char* pszExt, char* pszOut, size_t nSize);
// Clears the date; 0 unless the title is 10 characters long; else year, month and day from
// title positions 0, 5 and 8, and 1.
int ParseDatedFileName(const char* pszPath, SYSTEMTIME& date);
// The first folder + prefix + number + suffix from nFirst on (below 999999) that cannot be
// opened for reading, with prefix + number as the name: 1; 0 when the numbers run out.
int UniqueNumberedFileName(const char* pszFolder, const char* pszPrefix, const char* pszSuffix,
                           char* pszPath, size_t nPathSize, char* pszName, size_t nNameSize,
                           int nFirst);
// Renames the file in its folder to its MD5 digest read as a GUID, braced, with its extension:
// 0 when the digest cannot be made, else whether the move succeeded (never over another file).
int RenameToGUIDName(const char* pszPath);

// Creates every folder along the path (the last component is a folder too; a drive never is).
// The result of the last creation (0 when that folder was there already), or 1 when none was
// tried; 0 for an empty path.
int CreatePathFolders(const char* pszPath);
// The names of the files of the pattern (folders and names beginning with "." left out), without
// regard to case; the array is emptied first unless bAppend. Answers the array's size.
int DirToStrArray(const char* pszPattern, std::vector<std::string>& array, bool bAppend);
// The number of such files; with bStopAtFirst at most 1.
int DirCount(const char* pszPattern, bool bStopAtFirst);
// The sub-folders of the folder (with its trailing "\"), dot names left out, under the wait
// cursor; the count, 0 after an exception.
int SubDirsToStrArray(const char* pszFolder, std::vector<std::string>& array);
// Deletes the files (not folders) of the folder matching "*" + suffix (".*": every file). 1, 0
// after an exception.
int _DelDir(const char* pszFolder, const char* pszSuffix);
// Deletes the dated files of the folder + pattern whose age in rough days (year × 365 +
// month × 30 + day) is more than nDays. Always 1.
int DelDatedFilesOlderThan(const char* pszFolder, const char* pszPattern, const SYSTEMTIME& today,
                           int nDays);
// Copies the files of the source folder that match the pattern (default "*.*") into the target
// folder, overwriting, under the wait cursor. 1, 0 after an exception.
int CopyFolderFiles(const char* pszSource, const char* pszTarget, const char* pszPattern = nullptr);
// Asks before an existing target is replaced (AskOverwriteFile), copies under the wait cursor and
// shows a failure in the problem dialog (string 911: source, target, system text). 1 when copied.
int CopyFileWithCursor(const char* pszSource, const char* pszTarget, intptr_t nValue);
// Writes the binary resource (type and name, of the resource packs) to a new file: 1. 0 when it
// is missing or the file cannot be made; a failed write is reported with the module's name as
// its source and leaves no file.
int ExtractResourceToFile(const char* pszTarget, const char* pszName, const char* pszType,
                          const char* pszModule);

// Closes and releases the file; a file that is then empty, or cannot be opened again, is deleted
// and bDeleted set. Without a file bDeleted is 0 and the result 0, else 1.
int ArchiveClose(std::unique_ptr<platform::File>& pFile, int& bDeleted);
