#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the desktop knows of a file type by its extension, from the shared MIME database.
namespace platform {

// The type's description ("plain text document") for an extension with its dot (".txt"), in
// 1252; nothing when the database does not know the extension.
std::optional<std::string> FileTypeDescription(std::string_view ext);

// The type's generic icon as an index into the program-wide list of icon names: the same name
// always gives the same index, and an unknown type the index of the generic file icon. Icons
// are named, not sized, so large and small share an index.
int FileTypeIconIndex(std::string_view ext);
// The icon name of an index ("text-x-generic"); empty for an index never given out.
std::string FileTypeIconName(int nIndex);

}  // namespace platform
