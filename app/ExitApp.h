#pragma once

// The client's shut-down after its main window has closed: the exiting state first, the extra
// logs closed, the settings only the running program knows saved, the exit action list, the
// no-interface state, the source editors saved, the modules ended (AppExit), and the optional
// follow-up program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The initialised flag: set once the client's start completed (its main window exists). Only
// then does the shut-down save the log window's state and the owner's template information.
void SetAppInitialised(bool bInitialised);
bool AppInitialised();

// The resource string that names the follow-up program.
inline constexpr uint32_t kFollowUpProgramString = 1033;

// True when every step ran; false after an exception (reported, then "C ExitApp\n" traced), the
// remaining steps skipped.
bool ExitApp();

// The follow-up program's file: a plain file name (no folder, not "." or "..") beside the
// running program's own file; nothing for any other name.
std::optional<std::filesystem::path> FollowUpProgramPath(std::string_view name);
// When Settings\CalledByDKQF is "1": starts the program that resource string 1033 names, beside
// the executable, without arguments, then writes "0". A name that is not a plain file name is
// traced and nothing starts; the setting turns "0" all the same.
void RunFollowUpProgram();

// What starts the follow-up program (the file, its arguments; 0 or a system error code); tests
// put their own. Null restores the platform's.
using FollowUpStarter =
    std::function<uint32_t(const std::filesystem::path&, const std::vector<std::string>&)>;
FollowUpStarter SetFollowUpStarter(FollowUpStarter fn);
