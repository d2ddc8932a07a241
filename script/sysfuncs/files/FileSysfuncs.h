#pragma once

// The file functions of scripts: whole files (FileStr, StrFile), open files as FILE_HANDLE
// handles of the handle table (FOpen, FCreate, FReadStr, FReadLine, FWrite, FWriteLine, FSeek,
// FTrunc, FChSize, FFlush, FClose), file management (DeleteFile, FRename, MoveFile, CopyFile)
// and file information (GetFileTimes, SetFileTimes, GetFileType, GetFileAttributes,
// SetFileAttributes).
#include <cstddef>
#include <span>
#include <string_view>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> FileSysfuncTable();

namespace sysfuncs {

// Only BOOL TRUE counts; a value of another type than BOOL or NIL is the value's type error and
// counts as FALSE.
bool BoolArg(CPoly v);

// Where the line of a block read by FReadLine ends: its text is the first m_nText bytes, and the
// file pointer belongs after the first m_nUsed bytes. A block that ends in CR asks for one more
// byte: the LF of a CR LF that the block cut is used too, any other byte stays unread.
struct CLineSplit {
    size_t m_nText = 0;
    size_t m_nUsed = 0;
    bool m_bCrAtEnd = false;
};
// A line ends at the first LF (with a CR right before it), else at a 0x16 or a CR that ends the
// block; without one the whole block is the text.
CLineSplit SplitLine(std::string_view block);

}  // namespace sysfuncs
