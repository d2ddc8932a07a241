/*
 * Decides whether a registry value or key tree touches a protected setting. A key path is split
 * into parts, its root is matched, and what remains is compared with the section of each table
 * entry, without regard to case. The value check wants the whole section and the name to agree,
 * while the tree check is satisfied by any key at or above a protected section. One mutex guards
 * the table, which can grow while the program runs.
 */
#include "base/settings/ProtectedSettings.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/text/Text1252.h"

namespace {

struct CProtected {
    std::string m_strSection;
    std::string m_strName;
};

std::mutex g_lock;

// Built on first use, so a call during another unit's static initialisation still finds the
// entries in place. Callers hold g_lock while they use the reference.
std::vector<CProtected>& Table() {
    static std::vector<CProtected> table = {
        {"Settings", "RoomLoader"},        {"Settings", "EmailClient"},
        {"Settings", "Debugger"},          {"Settings", "ShowInternal"},
        {"Settings", "EditTROLM"},         {"Settings", "RefreshAkasha"},
        {"Settings", "ErrorMode"},         {"Directories", "PathName"},
        {"Settings", "UpdateKeyFile"},     {"Settings", "ScramblerKey"},
        {"Settings", "ScramblerStepAddend"}, {"Settings", "CipherExpansionMultiplier"},
        {"Settings", "TinyCryptAddend"},   {"Internet", "MaxDocument"},
    };
    return table;
}

// The non-empty names of a key path: the store refuses empty ones inside a path anyway.
std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t n = path.find('\\');
        std::string_view part = path.substr(0, n);
        if (!part.empty()) parts.push_back(part);
        if (n == std::string_view::npos) break;
        path.remove_prefix(n + 1);
    }
    return parts;
}

bool Same(std::string_view a, std::string_view b) { return platform::AnsiCompareNoCase(a, b) == 0; }

// The roots settings are read from: the product root, and each user's root (any user name).
// Answers how many parts of the key the root takes, or 0 when the key lies below neither; for
// a key above a root, the count of its own parts together with bAbove.
size_t RootParts(const std::vector<std::string_view>& key, bool& bAbove) {
    const std::vector<std::string_view> product = Parts(kRegProductRoot);
    // The empty last part matches any user name.
    const std::vector<std::string_view> user = {"Software", "velto", "User", ""};
    bAbove = false;
    for (const std::vector<std::string_view>* pRoot : {&product, &user}) {
        size_t nMatch = 0;
        while (nMatch < key.size() && nMatch < pRoot->size() &&
               ((*pRoot)[nMatch].empty() || Same(key[nMatch], (*pRoot)[nMatch])))
            ++nMatch;
        if (nMatch == pRoot->size()) return nMatch;
        if (nMatch == key.size()) bAbove = true;
    }
    return 0;
}

}  // namespace

void ProtectSetting(std::string_view section, std::string_view name) {
    std::lock_guard lock(g_lock);
    Table().push_back({std::string(section), std::string(name)});
}

bool IsProtectedSettingValue(std::string_view strKey, std::string_view strName) {
    std::vector<std::string_view> key = Parts(strKey);
    bool bAbove = false;
    size_t nRoot = RootParts(key, bAbove);
    if (nRoot == 0) return false;
    std::lock_guard lock(g_lock);
    for (const CProtected& entry : Table()) {
        std::vector<std::string_view> section = Parts(entry.m_strSection);
        // The depth must agree exactly: a value "Debugger" in a sub-key of "Settings" is not
        // covered by the entry for "Settings" itself.
        if (key.size() - nRoot != section.size() || !Same(strName, entry.m_strName)) continue;
        bool bSame = true;
        for (size_t i = 0; i < section.size() && bSame; ++i)
            bSame = Same(key[nRoot + i], section[i]);
        if (bSame) return true;
    }
    return false;
}

bool IsProtectedSettingTree(std::string_view strKey) {
    std::vector<std::string_view> key = Parts(strKey);
    bool bAbove = false;
    size_t nRoot = RootParts(key, bAbove);
    // A key above a root holds whole sets of settings, so no entry needs to be compared.
    if (bAbove) return true;
    if (nRoot == 0) return false;
    std::lock_guard lock(g_lock);
    for (const CProtected& entry : Table()) {
        std::vector<std::string_view> section = Parts(entry.m_strSection);
        // A key deeper than the section cannot contain the entry's value. A root itself leaves no
        // parts to compare, so it matches at the first entry and is protected as a whole.
        if (key.size() - nRoot > section.size()) continue;
        bool bSame = true;
        for (size_t i = nRoot; i < key.size() && bSame; ++i) bSame = Same(key[i], section[i - nRoot]);
        if (bSame) return true;
    }
    return false;
}
