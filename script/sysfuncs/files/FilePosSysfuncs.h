#pragma once

// The program file's name (AppName, ExeName), the disabled getenv, file sizes by handle or name
// (GetFileSize, GetCompressedFileSize) and the fixed positioning of an open file (FTell,
// FRewind, FEnd).
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> FilePosSysfuncTable();
