#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/sysfuncs/core/Sysfunc.h"

// Files and programs handed to the desktop: ExecFile, ExecApp and ExecShell.
std::span<SysfuncRecord> ProgramExecSysfuncTable();

// The scheme of an address in lower case ("http" of "HTTP://x"), empty for a path; a drive
// letter ("C:") is a path.
std::string UrlScheme(std::string_view text);
// The path of a "file://" URL of this machine (no host, or "localhost"), percent-decoded and in
// 1252; nothing for another host or another scheme.
std::optional<std::string> FileUrlPath(std::string_view url);
