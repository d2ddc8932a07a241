#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The strings of a language's resource pack, looked up by number as the string tables of the
// original's resource library were. A pack is the folder res/<lang>; its strings.txt holds one
// "number<TAB>text" a line in 1252, with \n, \t and \\ escapes; lines that begin with '#' and
// empty lines are skipped.
namespace platform {

class CResourcePack {
public:
    // Reads strings.txt of the folder. A malformed file leaves the pack as it was and returns
    // false with a message that names the file and the line.
    bool Load(const std::filesystem::path& folder, std::string* pstrError = nullptr);
    // Parses the text of a strings file (name only for messages).
    bool Parse(std::string_view text, std::string_view name, std::string* pstrError = nullptr);
    // nullptr when the pack has no string of that number.
    const std::string* String(uint32_t nId) const;
    size_t Size() const { return m_mapStrings.size(); }
    // The folder Load read; empty for a parsed text.
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::unordered_map<uint32_t, std::string> m_mapStrings;
};

// The largest string number: the original's string tables were keyed by 16 bits.
inline constexpr uint32_t kMaxResourceId = 65535;

// The pack folder of a language: <base folder>/res/<lang> when it exists, else the source
// tree's data/res/<lang> (so that tests and runs from the build tree find the shipped packs).
std::filesystem::path ResourceFolder(std::string_view lang);
// "de" under a German locale of Germany (LC_ALL, LC_MESSAGES or LANG), else "en".
std::string DefaultResourceLanguage();

// The program-wide pack. LoadResourcePack replaces it (false, and the old one kept, when the
// pack cannot be read); the first look-up without a loaded pack loads the default language.
bool LoadResourcePack(std::string_view lang, std::string* pstrError = nullptr);
std::optional<std::string> ResourceString(uint32_t nId);
// The bytes of a binary resource of the program-wide pack: the file bin/<TYPE>/<NAME> of its
// folder, type and name upper-cased as the resource compiler kept them (a number is written in
// decimal). Nothing when the file is missing or cannot be read, or when type or name is not a
// plain name (empty, ".", "..", or holding a separator or NUL).
std::optional<std::string> ResourceData(std::string_view type, std::string_view name);
// The same, from the English pack when the program-wide one lacks it: pictures that do not
// depend on the language are shipped once.
std::optional<std::string> ResourceDataOrEnglish(std::string_view type, std::string_view name);
// The language of the program-wide pack (its folder's name); empty while none is loaded.
std::string ResourcePackLanguage();
// Forgets the program-wide pack (tests).
void UnloadResourcePack();

}  // namespace platform
