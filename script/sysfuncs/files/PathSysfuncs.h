#pragma once

// The system-information and path functions of scripts: the computer's name, processor and
// version facts, disk space of the program drive, path texts (full, short, valid and split
// names), new temporary files, byte-range locks of open files, pointer texts, the compiler's
// idle release, the extra log files, and the disabled folder and drive functions.
#include <span>
#include <string>
#include <string_view>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> PathSysfuncTable();

namespace sysfuncs {

// Every path text answered is at most this long.
inline constexpr size_t kPathTextMax = 259;

// The text with each character a file name may not hold replaced by '_', cut to 259.
std::string ValidPathName(std::string_view name);

// The C runtime's split: the drive is the first two characters when the second is a colon, the
// folder runs to the last slash or backslash, the extension starts at the last dot after it.
struct CPathParts {
    std::string m_strDrive, m_strDir, m_strName, m_strExt;
};
CPathParts SplitPathParts(std::string_view path);

// The full Windows form of a path whose current folder is driveFolder ("D:\Tessarand\"), the
// program folder as the guards read it; a path in hostFolder (the same folder in host form,
// ending in '/') is written with driveFolder. '/' becomes '\', "." and ".." steps are taken
// (never above a root). "" for an empty path or a result beyond 259 characters.
std::string FullPathName(std::string_view path, std::string_view hostFolder,
                         std::string_view driveFolder);
// The part after the last backslash; "" for a path ending in one.
std::string_view FilePartOf(std::string_view fullPath);

}  // namespace sysfuncs
