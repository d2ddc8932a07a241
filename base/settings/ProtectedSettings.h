#pragma once

// Settings that scripts may read but never write or delete: those that name programs to start
// or libraries to load, switch protections off, or hold the program's own keys, folders and
// caps. A setting is a section and a value name below the product root or any user's root.
#include <string_view>

// The section (backslash-separated) and value name of a protected setting; later subsystems
// add the settings they own that name a program or a library.
void ProtectSetting(std::string_view section, std::string_view name);
// Whether the value strName of the key path strKey (from a registry root) is protected.
bool IsProtectedSettingValue(std::string_view strKey, std::string_view strName);
// Whether deleting the key strKey with its tree would delete a protected setting.
bool IsProtectedSettingTree(std::string_view strKey);
