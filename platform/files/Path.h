#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Content, settings and scripts write paths the Windows way, in 1252 and in any case
// ("TROLM\x.uni"); the host has case-sensitive UTF-8 names. These helpers are the one place
// where the one becomes the other.
namespace platform {

// Where the content lies: TESSARAND_HOME if set, else $XDG_DATA_HOME/tessarand, else
// $HOME/.local/share/tessarand, unless SetBaseFolder named another (an empty path undoes that).
std::filesystem::path BaseFolder();
void SetBaseFolder(const std::filesystem::path& folder);

// The running program's file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramFile();

// The user's desktop folder: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else
// $HOME/.config/user-dirs.dirs), with a leading "$HOME/" read as the home folder, else
// $HOME/Desktop. Empty when that is no existing folder.
std::filesystem::path UserDesktopFolder();

// A trusted Windows-style path as a host path: '\' or '/' separate; a relative path, one with a
// drive prefix or one that starts with '\' lies under the base folder ("." drops out, ".." never
// climbs above it); one that starts with '/' is a host path and keeps its place. Each existing
// component is matched without regard to 1252 case (the exact spelling first, else the first
// match in byte order); the rest keep their spelling. The path ends at an embedded NUL, as it
// did for the C strings it came from.
std::filesystem::path HostPath(std::string_view winPath);

// "file://" and the host path, with every byte outside the unreserved characters and "/"
// percent-encoded: a blank, "#", "%" or "?" in a folder's name neither ends nor changes the
// address.
std::string FileUrlOf(const std::filesystem::path& path);

// The entry of an existing host folder that a 1252 name means, matched as HostPath matches one
// component (one lstat when the spelling is exact); nothing when there is none. The name is one
// component: the caller has checked that it holds no separator.
std::optional<std::filesystem::path> MatchInFolder(const std::filesystem::path& folder,
                                                   std::string_view name);
// The same for a plain file (links followed): a folder or device of that name is none.
std::optional<std::filesystem::path> MatchFileInFolder(const std::filesystem::path& folder,
                                                       std::string_view name);

// A Windows-style path from outside (a peer, a script argument, a name inside a container) under
// its folder, matched as HostPath does. Refused when it is empty, absolute, has a drive prefix or
// a NUL, climbs above the folder at any point, or reaches through an existing entry (a symlink
// included) to anything outside the folder. The result never holds "..".
std::optional<std::filesystem::path> ResolveUnder(const std::filesystem::path& folder,
                                                  std::string_view untrusted);

// Whether an existing entry that is not a folder carries an execute permission for anyone
// (links followed). False when it does not exist.
bool HasExecuteBit(const std::filesystem::path& path);

}  // namespace platform
