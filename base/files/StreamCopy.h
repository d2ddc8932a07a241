#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/image/Dib.h"

// The tool library's (Misctool) copies between plain files, compound-file streams and file objects,
// with their shared error reports. Storage failures go to StgErrorBox, file failures inside the
// copies to AppErrorBox, both with the source "Misctool.cpp"; failures of the file-object functions
// to FileErrorBox. No exception leaves these functions. Stream names are 1252 texts.

namespace platform {
class CStorage;
class CStream;
class File;
class FileException;
}  // namespace platform

// The platform's access-denied result of CopyCountedBlockToFile.
inline constexpr int32_t E_ACCESSDENIED = int32_t(0x80070005u);
// Copies go through blocks of these sizes.
inline constexpr size_t kStreamCopyBlock = 32'001;
inline constexpr size_t kArchiveCopyBlock = 32'000;
inline constexpr size_t kCountedCopyBlock = 4'000;

// The stream name of a file: its title, with the extension kept as spelled when it is ".JPG" in
// any case.
std::string DefaultStreamName(const char* pszPath);

// Copies the file into a new stream (the default name when none is given), committed
// only-if-current also after a failure. A file that cannot be opened is reported unless bQuiet.
// 1, or 0.
int CopyFileToStream(const char* pszPath, platform::CStorage* pStorage, bool bQuiet,
                     const char* pszStream);
// Copies the stream into the target file. With bSkip and Settings\NoOverwrite "1" (the default)
// an existing target is kept and the answer is 1. The copy goes into a new file beside the
// target that replaces it only when the whole stream was copied, so a failure leaves no new file
// and an old target as it was. 1, or 0 (a target that cannot be made traces "E CSTF %s\n").
int CopyStreamToFile(bool bSkip, const char* pszTarget, platform::CStorage* pStorage,
                     const char* pszStream);
// The same for an open stream, from its start.
int CopyOpenStreamToFile(const char* pszTarget, platform::CStream* pStream);
// The stream as a DIB, through a temporary ".BMP" file that is deleted again; null on failure.
DIBHandle CopyStreamToDIB(platform::CStorage* pStorage, const char* pszStream);
// A new stream holding the text with its NUL, committed only-if-current. 1 when written; a
// failure traces "F SWS CrSt x%x %s\n" or "F SWS W x%x %s\n".
int WriteStreamString(platform::CStorage* pStorage, const char* pszStream, const char* pszText);
// The first line of the stream (ReadStreamString) into the buffer: 1; 0 with the trace
// "E SRS OpSt x%x %s\n" when the stream cannot be opened.
int OpenStreamReadString(platform::CStorage* pStorage, const char* pszStream, char* pBuf,
                         size_t nSize);
// Reads bytes up to a line feed (not stored; a carriage return before it is), nSize - 1 bytes,
// the end or a failure, and terminates the buffer. 1 when the line ended with a line feed.
int ReadStreamString(platform::CStream* pStream, char* pBuf, size_t nSize);
// 1 when the stream can be opened.
int StreamExists(platform::CStorage* pStorage, const char* pszStream);
// Seeks to the position from the start: 1, or 0.
int StreamSeek(platform::CStream* pStream, uint64_t nPosition);
// Writes the text without its NUL into a new file; the write's result, 0 when the file cannot be
// made (an exception traces "C S2F %p %s\n").
int StringToFile(const char* pszText, const char* pszPath);
// Copies a counted block (32-bit little-endian count, then the bytes) from the source's position
// into the target, in blocks of at most kCountedCopyBlock. 0 on success; the system error code
// when the target cannot be made; E_ACCESSDENIED when the count cannot be read or exceeds what
// the source holds, or a read or write fails. The target appears only on success.
int32_t CopyCountedBlockToFile(platform::File& source, const char* pszTarget);

// File objects: each catches the file's exception, shows FileErrorBox and answers 0.
int ArchiveWrite(platform::File& file, const void* pData, size_t nCount);
// 1 only when all nCount bytes were read.
int ArchiveRead(platform::File& file, void* pBuf, size_t nCount);
// Moves the position nCount bytes from where it is.
int ArchiveSeek(platform::File& file, int64_t nCount);
// A 32-bit little-endian length (0 for a null text) and the characters without their NUL.
int ArchiveWriteString(platform::File& file, const char* pszText);
// Reads such a text: a length of 0 or less is an empty text; else the smaller of the length and
// nSize - 1 characters, terminated.
int ArchiveReadString(platform::File& file, char* pBuf, size_t nSize);
// Appends the whole file at the path to the file object: 1, 0 when it cannot be opened or a
// write fails.
int CopyFileToArchive(platform::File& file, const char* pszPath);
// Closes the file and deletes it when it holds nothing (or cannot be opened), setting bEmpty.
// 0 (and bEmpty cleared) for a null file; else 1.
int CloseFileDeleteIfEmpty(platform::File* pFile, bool& bEmpty);
// Reports the file exception for the path: string 1088 with the path and the system's text,
// traced as "FF %s\n" and shown in an error box captioned with string 1089. Nothing for null.
void FileErrorBox(const platform::FileException* pException, const char* pszPath);
