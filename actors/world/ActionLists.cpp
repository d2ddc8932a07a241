/*
 * Loads three lists of actions from the settings into shared arrays and hands out copies of them.
 * A read fills a local set without holding the lock, then replaces the shared set in one move
 * under g_lock, so readers are not held up by the settings access.
 */
#include "actors/world/ActionLists.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "platform/storage/RegistryStore.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"

namespace {

struct CActionList {
    std::vector<std::string> names;
    std::vector<uint16_t> atoms;
};

enum EList : size_t { kSelf, kInter, kFurn, kLists };
// Indexed by EList, so the order must match its enumerators.
constexpr std::array<const char*, kLists> kListKeys = {kSelfActionKey, kInterActionKey,
                                                       kFurnActionKey};

std::mutex g_lock;
std::array<CActionList, kLists> g_lists;

// The values of one list's key, in the order they were set.
bool ReadList(const char* pszList, CActionList& list) {
    platform::CRegKey key;
    const std::string strKey = RegBasePath() + "\\" + pszList;
    if (key.Create(platform::ERegRoot::CurrentUser, strKey, kRegKeyClass) !=
        platform::ERROR_SUCCESS)
        return false;
    std::string strName;
    platform::CRegValue value;
    for (uint32_t i = 0; key.EnumValue(i, strName, value) == platform::ERROR_SUCCESS; ++i) {
        // Both arrays grow once per value, which keeps entry i of one paired with entry i of the
        // other. The atom is cut to its low 16 bits.
        list.atoms.push_back(uint16_t(Symbols.Add(strName.c_str())));
        list.names.push_back(RegGetProductString(pszList, strName, "???"));
    }
    return true;
}

// The return value is built before the guard is destroyed, so the copy is made under the lock.
template <class T>
T Copy(EList eList, T CActionList::*pMember) {
    std::lock_guard guard(g_lock);
    return g_lists[eList].*pMember;
}

}  // namespace

int ReadActionLists() {
    std::array<CActionList, kLists> lists;
    int nResult = 1;
    for (size_t i = 0; i < kLists; ++i) {
        if (ReadList(kListKeys[i], lists[i])) continue;
        AppError(__FILE__, __LINE__, kErrorActionListKey);
        nResult = 0;
        // The partial set is still published below: if the second key fails, the first list is
        // filled and the other two are empty.
        break;
    }
    std::lock_guard guard(g_lock);
    g_lists = std::move(lists);
    return nResult;
}

std::vector<std::string> GetSelfActionNames() { return Copy(kSelf, &CActionList::names); }
std::vector<uint16_t> GetSelfActionAtoms() { return Copy(kSelf, &CActionList::atoms); }
std::vector<std::string> GetInterActionNames() { return Copy(kInter, &CActionList::names); }
std::vector<uint16_t> GetInterActionAtoms() { return Copy(kInter, &CActionList::atoms); }
std::vector<std::string> GetFurnActionNames() { return Copy(kFurn, &CActionList::names); }
std::vector<uint16_t> GetFurnActionAtoms() { return Copy(kFurn, &CActionList::atoms); }

std::string MakeCacheBuster() {
    // Three characters, up to eight hex digits and the terminator need 12 bytes; a tick count of
    // 255 gives "&r=ff".
    char szText[16];
    std::snprintf(szText, sizeof szText, "&r=%x", unsigned(platform::TickCount()));
    return szText;
}
