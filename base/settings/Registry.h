#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/RegistryStore.h"

// The settings layer. A setting is a value addressed by a section (a sub-key of the current root)
// and a name; every read names the default it gives when the key or value is missing or cannot
// be read. The current root is the user's own root while a user profile is active
// (UserProfileActive and UserProfileName of base/program/AppHooks.h), else the product root.
// Explicit keys lie below the current user's root of the registry store. Texts are 1252 bytes.

// The key every product-wide setting lies below.
inline constexpr char kRegProductRoot[] = "Software\\velto\\Tessarand\\1.0";
// The class name of every key the layer creates.
inline constexpr char kRegKeyClass[] = "Tessarand";

// "Software\velto\User\<name>" while a user profile is active, else the product root.
std::string RegBasePath();
std::string RegProductBasePath();
// "Software\velto\User": the key below which each user profile has its own root.
std::string RegUsersPath();
// Rebuilds the shared key-path buffer from the profile state, under the registry lock.
void RegSetBasePath();
bool RegSectionExists(std::string_view strSection);

// Reads take a value's bytes as text whatever its type, up to its first NUL: a 32-bit number
// comes back as its four raw bytes.
std::string RegGetString(std::string_view strSection, std::string_view strName,
                         std::string_view strDef = {});
std::string RegGetProductString(std::string_view strSection, std::string_view strName,
                                std::string_view strDef = {});
std::string RegGetStringKey(std::string_view strKey, std::string_view strName,
                            std::string_view strDef = {});
// Creates the key when it is missing.
std::string RegGetStringAt(std::string_view strKey, std::string_view strName,
                           std::string_view strDef = {});
// Appends the non-empty parts between "," and ";" to list; 1 when the value was not empty.
int RegGetStringList(std::string_view strSection, std::string_view strName,
                     std::vector<std::string>& list);
// True only when a value of exactly 4 bytes was read; nValue is left alone otherwise.
bool RegGetValue(std::string_view strSection, std::string_view strName, uint32_t& nValue);
bool RegGetValueKey(std::string_view strKey, std::string_view strName, uint32_t& nValue);
// True only when the value holds exactly buffer.size() bytes; the buffer is left alone otherwise.
bool RegGetBinary(std::string_view strSection, std::string_view strName, std::span<uint8_t> buffer);
bool RegGetProductBinary(std::string_view strSection, std::string_view strName,
                         std::span<uint8_t> buffer);

// Setters create the key when it is missing. A key that cannot be created is reported
// ("Couldn't create reg key '%s'") and gives false; a failed value write gives false silently.
// Texts are stored with their NUL, numbers as REG_DWORD, bytes as REG_BINARY.
bool RegPutString(std::string_view strSection, std::string_view strName, std::string_view strText);
bool RegPutStringKey(std::string_view strKey, std::string_view strName, std::string_view strText);
bool RegPutProductString(std::string_view strSection, std::string_view strName,
                         std::string_view strText);
bool RegPutDWord(std::string_view strSection, std::string_view strName, uint32_t nValue);
bool RegPutDWordKey(std::string_view strKey, std::string_view strName, uint32_t nValue);
bool RegPutBinary(std::string_view strSection, std::string_view strName,
                  std::span<const uint8_t> data);
bool RegPutProductBinary(std::string_view strSection, std::string_view strName,
                         std::span<const uint8_t> data);

// Deletes the sub-key tree strName of a section of the current root; traces "F RegDE" when the
// section cannot be opened.
bool RegDeleteSectionKey(std::string_view strSection, std::string_view strName);
// Deletes the value strName of a section of the current root; false when the section cannot
// be opened or holds no such value.
bool RegDeleteValue(std::string_view strSection, std::string_view strName);
// Deletes the sub-key strName of an explicit key; it must have no sub-keys of its own.
bool RegDeleteSubKey(std::string_view strKey, std::string_view strName);
// Both delete the sub-key with everything below it, at once. An empty name deletes nothing:
// RegDeleteKeyTree answers ERROR_BADKEY for it, as it answers the store's code for any failure.
bool RegDeleteTree(platform::CRegKey& parent, std::string_view strSubKey);
uint32_t RegDeleteKeyTree(platform::CRegKey& parent, std::string_view strSubKey);

// Copies the tree of one explicit key into another (created when missing).
bool RegCopyKey(std::string_view strSource, std::string_view strTarget);
// Copies values and sub-keys into target, merging with what is there, all or nothing. Sub-keys
// named exactly "SPID" (with case) are left out at any depth.
bool RegCopyKeyTree(const platform::CRegKey& source, platform::CRegKey& target);
// Copies the values alone, with their types.
bool RegCopyValues(platform::CRegKey& target, const platform::CRegKey& source);
// Makes targetParent\strTarget a copy of sourceParent\strSource, replacing an existing target
// entirely. The source is read whole before anything changes, so it may lie inside the target.
// On failure a partly written target is deleted.
bool RegCopyTreeTo(platform::CRegKey& targetParent, std::string_view strTarget,
                   const platform::CRegKey& sourceParent, std::string_view strSource);
// RegCopyTreeTo, then the source is deleted. A key never moves into its own tree (false,
// nothing changed); a move onto the key itself keeps it.
bool RegMoveKey(platform::CRegKey& targetParent, std::string_view strTarget,
                platform::CRegKey& sourceParent, std::string_view strSource);

// Installs the layer as the reader of settings for the modules below it, and takes it away.
void RegistryInit();
void RegistryExit();
