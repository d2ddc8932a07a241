// Registry key paths and value names come from scripts, which may come from peers. The input is
// a key path, a NUL and a value name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/settings/ProtectedSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    size_t n = input.find('\0');
    std::string_view key = input.substr(0, n);
    std::string_view name = n == std::string_view::npos ? std::string_view() : input.substr(n + 1);
    // A protected value's key may never be deleted with its tree.
    if (IsProtectedSettingValue(key, name) && !IsProtectedSettingTree(key)) abort();
    return 0;
}
