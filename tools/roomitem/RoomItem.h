#pragma once

// The maker of the shipped room items: each room description becomes the agency's room item
// exactly as a script's RoomEnter stores one, the description parsed into a new room and the
// room written as its room file.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// Parses the description into a new room and writes the room's item file. The room's name must
// be the description's file name without its extension, since the item is found by that name.
// False with the reason when the description does not parse, names another room or the file
// cannot be written.
bool MakeRoomItem(const std::string& strDescription, const std::filesystem::path& item,
                  std::string& strError);

// "roomitem [--check] DESCRIPTIONS ITEMS": every "*.RDE" of the folder DESCRIPTIONS becomes
// ITEMS/<name>.ROM. With --check nothing is written: it fails when an item differs from what its
// description makes now, is missing, or has no description. The description paths are stored in
// the items as given, so run it from the same folder each time. The exit code: 0 done, 1 a room
// failed, 2 bad arguments.
int RunRoomItem(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
