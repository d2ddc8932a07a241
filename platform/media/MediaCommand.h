#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command strings of the media devices, as scripts send them. Only these are accepted:
//   open NAME [type TYPE] [alias ALIAS]   NAME is a device type, a file, or TYPE!FILE
//   play NAME [from N] [to N] [notify]
//   stop NAME
//   close NAME | close all
//   status NAME mode | length | position | number of tracks
// Words are split as command lines are (blanks separate, double quotes group). Anything else
// (recording, saving, settings) is an unrecognised command and changes nothing. Devices opened here
// are found by name only here; "close all" closes just those.
namespace platform {

// The host path a file name of a command may be opened as, or nothing when it may not.
using MediaElementResolver =
    std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// Carries the command out; the answer, or "" with the error number in nError.
std::string MediaCommand(std::string_view command, const MediaElementResolver& fnResolve,
                         uint32_t& nError);

}  // namespace platform
