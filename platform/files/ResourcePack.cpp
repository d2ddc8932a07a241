/*
 * Reads a language's strings and binary resources from its pack folder and keeps one current pack
 * for the whole program. Look-ups get the pack from CurrentPack, which loads the default language
 * when none is there, and hold a shared pointer, so a pack replaced or unloaded meanwhile lives
 * until they finish. A pack is filled before it is published and is only read afterwards, so the
 * mutex need guard just the pointer. Strings are answered from memory, while binary data is read
 * from disk at each call.
 */
#include "platform/files/ResourcePack.h"

#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr char kStringsFile[] = "strings.txt";

std::string LineError(std::string_view name, size_t nLine, std::string_view what) {
    return std::string(name) + " line " + std::to_string(nLine) + ": " + std::string(what);
}

bool ParseId(std::string_view digits, uint32_t& nId) {
    // Five digits reach at most 99999, so the sum cannot overflow before the range check. Leading
    // zeros count: "00042" is 42, but "000042" is refused. nId stays untouched on failure.
    if (digits.empty() || digits.size() > 5) return false;
    uint32_t nValue = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        nValue = nValue * 10 + uint32_t(ch - '0');
    }
    if (nValue > kMaxResourceId) return false;
    nId = nValue;
    return true;
}

bool Unescape(std::string_view raw, std::string& out) {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        char ch = raw[i];
        if (ch != '\\') {
            out += ch;
            continue;
        }
        // A backslash at the very end has nothing to escape and makes the text invalid.
        if (++i == raw.size()) return false;
        switch (raw[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

std::mutex g_packMutex;
std::shared_ptr<const CResourcePack> g_pPack;  // guarded by g_packMutex

std::shared_ptr<const CResourcePack> ReadPack(std::string_view lang, std::string* pstrError) {
    auto pPack = std::make_shared<CResourcePack>();
    if (!pPack->Load(ResourceFolder(lang), pstrError)) return nullptr;
    return pPack;
}

}  // namespace

bool CResourcePack::Parse(std::string_view text, std::string_view name, std::string* pstrError) {
    // Filled aside and moved into the pack only when the whole text is good, so an error on any
    // line leaves the old strings in place.
    std::unordered_map<uint32_t, std::string> mapStrings;
    size_t nLine = 0;
    size_t nPos = 0;
    while (nPos < text.size()) {
        size_t nEnd = text.find('\n', nPos);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        std::string_view line = text.substr(nPos, nEnd - nPos);
        // After a last line without a line feed this is one past the size, which ends the loop.
        nPos = nEnd + 1;
        ++nLine;
        // The file is read in binary mode, so lines that end in CR LF still carry the CR.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // The first tab ends the number; further tabs belong to the text.
        size_t nTab = line.find('\t');
        uint32_t nId = 0;
        auto fail = [&](std::string_view what) {
            if (pstrError) *pstrError = LineError(name, nLine, what);
            return false;
        };
        if (nTab == std::string_view::npos) return fail("no tab after the number");
        if (!ParseId(line.substr(0, nTab), nId)) return fail("the number is not 0 to 65535");
        std::string strText;
        if (!Unescape(line.substr(nTab + 1), strText)) return fail("unknown escape");
        // emplace does not overwrite, so a number already present shows up as a failed insertion.
        if (!mapStrings.emplace(nId, std::move(strText)).second)
            return fail("number " + std::to_string(nId) + " given twice");
    }
    m_mapStrings = std::move(mapStrings);
    return true;
}

bool CResourcePack::Load(const fs::path& folder, std::string* pstrError) {
    fs::path file = folder / kStringsFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (pstrError) *pstrError = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The input stream is tested, not `text`: copying an empty file sets the fail bit of `text`,
    // yet that is a valid pack without strings.
    if (in.bad()) {
        if (pstrError) *pstrError = file.string() + ": cannot be read";
        return false;
    }
    if (!Parse(text.str(), file.string(), pstrError)) return false;
    // Set only after Parse succeeded, so folder and strings change together or not at all.
    m_folder = folder;
    return true;
}

const std::string* CResourcePack::String(uint32_t nId) const {
    // The pointer leads into the map and holds only while the pack lives and no later Parse
    // replaces the strings.
    auto it = m_mapStrings.find(nId);
    return it == m_mapStrings.end() ? nullptr : &it->second;
}

fs::path ResourceFolder(std::string_view lang) {
    fs::path installed = BaseFolder() / "res" / std::string(lang);
    std::error_code ec;
    // Only the installed folder is tested; the fallback is returned whether or not it exists.
    if (fs::is_directory(installed, ec)) return installed;
    return fs::path(TESS_RESOURCE_DIR) / std::string(lang);
}

std::string DefaultResourceLanguage() {
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pszValue = getenv(pszName);
        if (!pszValue || !*pszValue) continue;
        std::string_view value(pszValue);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives "en" even
        // when LANG is de_DE.UTF-8. Only the first five characters count, so de_AT.UTF-8 gives
        // "en" too.
        return value.substr(0, 5) == "de_DE" ? "de" : "en";
    }
    return "en";
}

bool LoadResourcePack(std::string_view lang, std::string* pstrError) {
    // Read before the lock is taken, so look-ups go on with the old pack during the file access.
    std::shared_ptr<const CResourcePack> pPack = ReadPack(lang, pstrError);
    if (!pPack) return false;
    std::lock_guard lock(g_packMutex);
    g_pPack = std::move(pPack);
    return true;
}

namespace {

std::shared_ptr<const CResourcePack> CurrentPack() {
    std::lock_guard lock(g_packMutex);
    // Loaded under the lock, so that simultaneous first look-ups read the pack once. ReadPack must
    // therefore never take g_packMutex itself, as the mutex is not recursive.
    if (!g_pPack) g_pPack = ReadPack(DefaultResourceLanguage(), nullptr);
    // A default pack that cannot be read is tried again at the next look-up.
    return g_pPack;
}

// A resource's type or name as one component of a path below the pack.
std::optional<std::string> ResourceComponent(std::string_view text) {
    // The length is given because the set contains NUL, at which a plain C string would end.
    if (text.empty() || text == "." || text == ".." ||
        text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    // Upper-cased while still 1252, where one byte is one character, and converted to UTF-8
    // afterwards.
    std::string strUpper(text);
    for (char& ch : strUpper) ch = char(AnsiUpper(uint8_t(ch)));
    return AnsiToUtf8(strUpper);
}

}  // namespace

namespace {

std::optional<std::string> ReadPackFile(const fs::path& folder, std::string_view type,
                                        std::string_view name) {
    std::optional<std::string> strType = ResourceComponent(type);
    std::optional<std::string> strName = ResourceComponent(name);
    if (!strType || !strName) return std::nullopt;
    // Joined as spelled, without the case matching of MatchInFolder, so on a case-sensitive file
    // system the pack's folders and files must have upper-case names.
    fs::path file = folder / "bin" / *strType / *strName;
    std::error_code ec;
    // Keeps out folders, which a stream may open without an error. An empty file passes and gives
    // an empty string, not nothing.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

}  // namespace

std::optional<std::string> ResourceData(std::string_view type, std::string_view name) {
    std::shared_ptr<const CResourcePack> pPack = CurrentPack();
    if (!pPack) return std::nullopt;
    return ReadPackFile(pPack->Folder(), type, name);
}

std::optional<std::string> ResourceDataOrEnglish(std::string_view type, std::string_view name) {
    std::optional<std::string> data = ResourceData(type, name);
    if (data) return data;
    // Also reached when no program-wide pack could be loaded at all.
    return ReadPackFile(ResourceFolder("en"), type, name);
}

std::optional<std::string> ResourceString(uint32_t nId) {
    std::shared_ptr<const CResourcePack> pPack = CurrentPack();
    if (!pPack) return std::nullopt;
    const std::string* pstr = pPack->String(nId);
    if (!pstr) return std::nullopt;
    // Copied, because the pack may go away once pPack is released.
    return *pstr;
}

std::string ResourcePackLanguage() {
    // Reads the pointer directly, since CurrentPack would load a pack just to answer this.
    std::lock_guard lock(g_packMutex);
    return g_pPack ? g_pPack->Folder().filename().string() : std::string();
}

void UnloadResourcePack() {
    std::lock_guard lock(g_packMutex);
    // Look-ups under way keep their own reference; the next one loads the default language again.
    g_pPack.reset();
}

}  // namespace platform
